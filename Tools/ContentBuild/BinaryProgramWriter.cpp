#include "Tools/ContentBuild/BinaryProgramWriter.h"
#include <lz4hc.h>
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr uint32_t kMetalProgramMagic = 0xf00dcafeu;
constexpr uint32_t kMetalProgramHeaderSize = 36;

std::vector<uint8_t> WriteEntry(const BinarySubProgram& entry)
{
    std::vector<uint8_t> out;
    AppendProgramWord(out, kBinarySubProgramVersion);
    AppendProgramWord(out, entry.programType);
    for (int i = 0; i < 4; ++i)
        AppendProgramWord(out, 0);
    AppendProgramWord(out, uint32_t(entry.keywords.size()));
    for (const std::string& keyword : entry.keywords)
        AppendProgramString(out, keyword);
    AppendProgramString(out, entry.code);
    AppendProgramWord(out, entry.sourceMap);
    AppendProgramWord(out, uint32_t(entry.bindings.size()));
    for (const std::pair<uint32_t, uint32_t>& binding : entry.bindings)
    {
        AppendProgramWord(out, binding.first);
        AppendProgramWord(out, binding.second);
    }
    AppendProgramWord(out, 0); // constant buffer blocks
    AppendProgramWord(out, 0); // structs
    AppendProgramWord(out, 0); // resources
    return out;
}
} // namespace

void AppendProgramWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void AppendProgramString(std::vector<uint8_t>& out, const std::string& bytes)
{
    AppendProgramWord(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

std::vector<uint8_t> WriteBinaryProgramData(const std::vector<BinarySubProgram>& entries)
{
    std::vector<std::vector<uint8_t>> written;
    for (const BinarySubProgram& entry : entries)
        written.push_back(WriteEntry(entry));
    std::vector<uint8_t> out;
    AppendProgramWord(out, uint32_t(written.size()));
    uint32_t offset = uint32_t(4 + 8 * written.size());
    for (const std::vector<uint8_t>& entry : written)
    {
        AppendProgramWord(out, offset);
        AppendProgramWord(out, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const std::vector<uint8_t>& entry : written)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

std::string WriteMetalProgramBlob(const std::string& entryName, const std::string& source)
{
    std::vector<uint8_t> header;
    AppendProgramWord(header, kMetalProgramMagic);
    AppendProgramWord(header, kMetalProgramHeaderSize);
    AppendProgramWord(header, 2);
    AppendProgramWord(header, uint32_t(kMetalProgramHeaderSize + entryName.size() + 1));
    for (int i = 0; i < 5; ++i)
        AppendProgramWord(header, 0);
    std::string blob(header.begin(), header.end());
    blob += entryName;
    blob += '\0';
    return blob + source;
}

bool PackShaderPlatforms(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& platforms, ShaderProgramBlobs& blobs, std::string& problem)
{
    for (const std::pair<uint32_t, std::vector<uint8_t>>& platform : platforms)
    {
        const std::vector<uint8_t>& data = platform.second;
        std::vector<char> block(size_t(LZ4_compressBound(int(data.size()))));
        const int length = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()), block.data(), int(data.size()), int(block.size()), LZ4HC_CLEVEL_MAX);
        if (length <= 0)
        {
            problem = "the programs of platform " + std::to_string(platform.first) + " cannot be compressed";
            return false;
        }
        blobs.platforms.push_back(platform.first);
        blobs.offsets.push_back(uint32_t(blobs.compressedBlob.size()));
        blobs.compressedLengths.push_back(uint32_t(length));
        blobs.decompressedLengths.push_back(uint32_t(data.size()));
        for (int i = 0; i < length; ++i)
            blobs.compressedBlob.push_back(uint8_t(block[size_t(i)]));
    }
    return true;
}
