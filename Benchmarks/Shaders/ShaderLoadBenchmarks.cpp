// Loading shaders against the plain forms of the same work, on a shader of 200 variants the
// content builder's shader writer makes (one pass, OpenGL ES 3 and Metal programs): reading the
// shader object with the layout reader, its program data step included (anchor: memcpy of the
// object's bytes, the least any reader does), and the program data step alone, which decodes the
// running platform's LZ4 block (anchor: LZ4_decompress_safe of the same block into a buffer of
// its size). After the run, one "ratio" line per pair: engine time / anchor time.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <lz4.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/ContentBuild/ShaderWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr int kVariants = 200;

std::vector<uint8_t> s_ObjectBytes;
ShaderProgramBlobs* s_Blobs = nullptr;

// 200 of the keyword sets of eight keywords.
std::string Description()
{
    std::string variants;
    for (int v = 0; v < kVariants; ++v)
    {
        std::string keywords;
        for (int k = 0; k < 8; ++k)
            if ((v >> k) & 1)
                keywords += std::string(keywords.empty() ? "" : ", ") + "\"BENCH_KEYWORD_" + std::to_string(k) + "\"";
        variants += std::string(v == 0 ? "" : ", ") + "[" + keywords + "]";
    }
    return R"({"name": "Bench/Variants", "properties": [{"name": "_Color", "type": "color"}], "subShaders": [{"passes": [{
        "glsl": "Unlit-Color.glsl", "metal": "Unlit-Color.metal", "channels": {"position": 0}, "variants": [)" + variants + "]}]}]}";
}

bool Prepare()
{
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    ShaderDescription description;
    ShaderWriteOutput output;
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    if (!ReadShaderDescriptionText("bench.json", KESTU_SHADER_SOURCES_DIR, Description(), description, output.errors) ||
        !BuildShaderFromDescription("bench.json", description, *shader, output))
    {
        for (const std::string& error : output.errors)
            std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*shader, bytes);
    s_ObjectBytes.assign(bytes.begin(), bytes.end());
    s_Blobs = KESTU_NEW(ShaderProgramBlobs, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    *s_Blobs = *shader->GetProgramBlobsToWrite();
    DestroySingleObject(shader);
    return true;
}

void BM_ShaderLoad_ReadObject(benchmark::State& state)
{
    std::vector<uint8_t*> blocks;
    constexpr uint64_t kBlockSize = 64 * 1024;
    for (size_t at = 0; at < s_ObjectBytes.size(); at += kBlockSize)
        blocks.push_back(s_ObjectBytes.data() + at);
    MemoryCacherReadBlocks cacher(blocks.data(), s_ObjectBytes.size(), kBlockSize);
    for (auto _ : state)
    {
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        LayoutBinaryReader reader;
        reader.BeginReading(cacher, 0, s_ObjectBytes.size());
        reader.TransferObject(*shader);
        benchmark::DoNotOptimize(reader.EndReading());
        benchmark::DoNotOptimize(shader->GetProgramData().data());
        DestroySingleObject(shader);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_ObjectBytes.size()));
}

void BM_ShaderLoad_ReadObject_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> copy(s_ObjectBytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), s_ObjectBytes.data(), s_ObjectBytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_ObjectBytes.size()));
}

void BM_ShaderLoad_ProgramData(benchmark::State& state)
{
    dynamic_array<uint8_t> programData(MemLabelIdentifier::Shader);
    for (auto _ : state)
    {
        DecodeShaderProgramData(*s_Blobs, programData, "Bench/Variants", 0);
        benchmark::DoNotOptimize(programData.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_Blobs->decompressedLengths[0]));
}

void BM_ShaderLoad_ProgramData_Lz4DecompressSafe(benchmark::State& state)
{
    std::vector<char> out(s_Blobs->decompressedLengths[0]);
    const char* block = reinterpret_cast<const char*>(s_Blobs->compressedBlob.data()) + s_Blobs->offsets[0];
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LZ4_decompress_safe(block, out.data(), int(s_Blobs->compressedLengths[0]), int(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_Blobs->decompressedLengths[0]));
}

BENCHMARK(BM_ShaderLoad_ReadObject);
BENCHMARK(BM_ShaderLoad_ReadObject_Memcpy);
BENCHMARK(BM_ShaderLoad_ProgramData);
BENCHMARK(BM_ShaderLoad_ProgramData_Lz4DecompressSafe);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    if (!Prepare())
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_ShaderLoad_ReadObject", "BM_ShaderLoad_ReadObject_Memcpy");
        reporter.PrintRatio("BM_ShaderLoad_ProgramData", "BM_ShaderLoad_ProgramData_Lz4DecompressSafe");
    });
    KESTU_DELETE(s_Blobs, MemLabelIdentifier::Shader);
    return Kestu::Bench::FinishBenchmarks();
}
