// Loading shaders against the plain forms of the same work, on a shader of 200 variants the
// content builder's shader writer makes (one pass, OpenGL ES 3 and Metal programs): reading the
// shader object with the layout reader, its program data step included (anchor: memcpy of the
// object's bytes, the least any reader does), and the program data step alone, which decodes the
// running platform's LZ4 block (anchor: LZ4_decompress_safe of the same block into a buffer of
// its size). Making the run-time sub-programs of 100 stored Metal variants (each with loose
// values, a constant buffer with a struct, and textures) against building the same GPU program
// parameters directly (anchor: the parameter adds alone). After the run, one "ratio" line per pair: engine time / anchor time.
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
#include "Runtime/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Tools/ContentBuild/ShaderWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr int kVariants = 200;

constexpr int kSubProgramVariants = 100;

std::vector<uint8_t> s_ObjectBytes;
std::vector<SerializedSubProgram>* s_Records = nullptr;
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

template<class List>
void AddNamed(List& list, const std::string& name, int32_t index)
{
    auto& record = list.push_back();
    record.m_Name = name.c_str();
    record.m_Index = index;
}

void PrepareSubProgramRecords()
{
    s_Records = new std::vector<SerializedSubProgram>(kSubProgramVariants);
    for (int v = 0; v < kSubProgramVariants; ++v)
    {
        SerializedSubProgram& record = (*s_Records)[size_t(v)];
        record.m_GpuProgramType = kShaderGpuProgramMetalVS;
        record.m_Channels.Bind(0, 13);
        record.m_Channels.Bind(3, 14);
        SerializedProgramParameters& p = record.m_Parameters;
        for (int i = 0; i < 4; ++i)
            AddNamed(p.m_VectorParams, "_BenchVector" + std::to_string(i), 16 * i);
        p.m_VectorParams[0].m_Dim = 4;
        AddNamed(p.m_MatrixParams, "kestu_ObjectToWorld", 64);
        p.m_MatrixParams[0].m_RowCount = 4;
        ConstantBuffer& buffer = p.m_ConstantBuffers.push_back();
        buffer.m_Name = "BenchBuffer";
        buffer.m_Size = 200;
        for (int i = 0; i < 3; ++i)
            AddNamed(buffer.m_VectorParams, "_BenchBuffered" + std::to_string(i), 16 * i);
        StructParameter& lights = buffer.m_StructParams.push_back();
        lights.m_Name = "BenchLights";
        lights.m_StructSize = 32;
        lights.m_ArraySize = 4;
        AddNamed(lights.m_VectorMembers, "BenchLights.pos", 0);
        AddNamed(lights.m_VectorMembers, "BenchLights.colour", 16);
        AddNamed(p.m_ConstantBufferBindings, "BenchBuffer", 1);
        for (int i = 0; i < 2; ++i)
            AddNamed(p.m_TextureParams, "_BenchTexture" + std::to_string(i), i);
    }
}

void BM_ShaderLoad_CreateSubProgram(benchmark::State& state)
{
    GpuProgramNameList names;
    for (auto _ : state)
    {
        for (const SerializedSubProgram& record : *s_Records)
        {
            ShaderLab::SubProgram* subProgram = ShaderLab::CreateSubProgram(record, &names, nullptr);
            benchmark::DoNotOptimize(subProgram);
            KESTU_DELETE(subProgram, MemLabelIdentifier::Shader);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSubProgramVariants);
}

void BM_ShaderLoad_CreateSubProgram_ParameterAdds(benchmark::State& state)
{
    GpuProgramNameList names;
    for (auto _ : state)
    {
        for (const SerializedSubProgram& record : *s_Records)
        {
            GpuProgramParameters* parameters = KESTU_NEW(GpuProgramParameters, MemLabelIdentifier::Shader);
            AddSerializedProgramParameters(record.m_Parameters, *parameters, &names);
            benchmark::DoNotOptimize(parameters);
            KESTU_DELETE(parameters, MemLabelIdentifier::Shader);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSubProgramVariants);
}

BENCHMARK(BM_ShaderLoad_ReadObject);
BENCHMARK(BM_ShaderLoad_ReadObject_Memcpy);
BENCHMARK(BM_ShaderLoad_ProgramData);
BENCHMARK(BM_ShaderLoad_ProgramData_Lz4DecompressSafe);
BENCHMARK(BM_ShaderLoad_CreateSubProgram);
BENCHMARK(BM_ShaderLoad_CreateSubProgram_ParameterAdds);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    if (!Prepare())
        return 1;
    PrepareSubProgramRecords();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_ShaderLoad_ReadObject", "BM_ShaderLoad_ReadObject_Memcpy");
        reporter.PrintRatio("BM_ShaderLoad_ProgramData", "BM_ShaderLoad_ProgramData_Lz4DecompressSafe");
        reporter.PrintRatio("BM_ShaderLoad_CreateSubProgram", "BM_ShaderLoad_CreateSubProgram_ParameterAdds");
    });
    KESTU_DELETE(s_Blobs, MemLabelIdentifier::Shader);
    delete s_Records;
    return Kestu::Bench::FinishBenchmarks();
}
