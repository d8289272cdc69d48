// Writes the seed corpus of the binary sub-program fuzz target: the program data the content
// builder's writer makes for its shader descriptions (each platform's), and entries of every
// version with constant-buffer blocks, structs and binding resources laid out word by word.
// Usage: kestu_fuzz_binary_subprogram_seeds <corpus folder>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/ContentBuild/BinaryProgramWriter.h"
#include "Tools/ContentBuild/ShaderWriter.h"

namespace
{
const auto Put = &AppendProgramWord;
const auto PutText = &AppendProgramString;

void PutParameter(std::vector<uint8_t>& out, const std::string& name, uint32_t matrix)
{
    PutText(out, name);
    for (uint32_t word : {0u, matrix != 0 ? 4u : 1u, 4u, matrix, 0u, 16u})
        Put(out, word);
}

// One entry of the version with blocks, structs (from 201703280) and resources of every kind.
std::vector<uint8_t> FullEntry(uint32_t version)
{
    std::vector<uint8_t> out;
    Put(out, version);
    Put(out, 23);
    for (int i = 0; i < 4; ++i)
        Put(out, 0);
    Put(out, 1);
    PutText(out, "SEED_KEYWORD");
    PutText(out, "code bytes");
    Put(out, 0x9);
    Put(out, 2);
    for (uint32_t word : {0u, 13u, 3u, 14u})
        Put(out, word);
    Put(out, 2);
    PutText(out, "");
    Put(out, 0);
    Put(out, 1);
    PutParameter(out, "_Color", 0);
    PutText(out, "Globals");
    Put(out, 100);
    Put(out, 2);
    PutParameter(out, "_Matrix", 1);
    PutParameter(out, "Lights.pos", 0);
    if (version >= 201703280u)
    {
        Put(out, 1);
        PutText(out, "Lights");
        for (uint32_t word : {32u, 4u, 16u, 1u})
            Put(out, word);
        PutParameter(out, "pos", 0);
    }
    Put(out, 5);
    const uint32_t kinds[] = {0, 1, 2, 3, 4};
    for (uint32_t kind : kinds)
    {
        PutText(out, "_Resource" + std::to_string(kind));
        Put(out, kind);
        Put(out, 1);
        Put(out, kind == 0 && version < 201802150u ? 0x00000102u : 3u);
        if (kind == 0 && version >= 201708220u)
            Put(out, 5);
    }
    return out;
}

bool WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

// Each platform block of a built shader, decompressed.
bool WriteShaderSeeds(const std::string& folder, const char* name)
{
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    ShaderWriteOutput output;
    bool ok = BuildShaderFromFile(std::string(KESTU_SHADER_SOURCES_DIR "/") + name + ".json", *shader, output);
    for (const std::string& error : output.errors)
        fprintf(stderr, "%s\n", error.c_str());
    const ShaderProgramBlobs* blobs = ok ? shader->GetProgramBlobsToWrite() : nullptr;
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; blobs != nullptr && decompressor != nullptr && i < blobs->platforms.size() && ok; ++i)
    {
        std::vector<uint8_t> data(blobs->decompressedLengths[i]);
        size_t sourceSize = blobs->compressedLengths[i];
        size_t destinationSize = data.size();
        ok = decompressor->DecompressMemory(blobs->compressedBlob.data() + blobs->offsets[i], sourceSize, data.data(), destinationSize) &&
             WriteSeed(folder + "/" + name + "-" + std::to_string(blobs->platforms[i]), data);
    }
    KESTU_DELETE(decompressor, MemLabelIdentifier::TempAlloc);
    DestroySingleObject(shader);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    const std::string folder = argv[1];
    bool ok = true;
    for (const char* name : {"Unlit-Color", "Internal-ErrorShader", "Internal-Colored"})
        ok = WriteShaderSeeds(folder, name) && ok;
    for (uint32_t version : {201609010u, 201703280u, 201708220u, 201802150u})
    {
        BinarySubProgram plain;
        plain.programType = 4;
        plain.code = "#version 300 es";
        plain.bindings = {{0, 0}};
        std::vector<uint8_t> data = WriteBinaryProgramData({plain});
        // The writer's entry, then one of the version laid out by hand.
        const std::vector<uint8_t> full = FullEntry(version);
        std::vector<uint8_t> table;
        Put(table, 2);
        Put(table, 20);
        Put(table, uint32_t(data.size() - 12));
        Put(table, uint32_t(20 + data.size() - 12));
        Put(table, uint32_t(full.size()));
        table.insert(table.end(), data.begin() + 12, data.end());
        table.insert(table.end(), full.begin(), full.end());
        ok = WriteSeed(folder + "/entries-" + std::to_string(version), table) && ok;
    }
    return ok ? 0 : 1;
}
