// Materials against the plain forms of the same work, on a material the content builder's shader
// writer makes a shader for (one pass whose depth writes read the material's "_ZWriteOn"):
// changing that float and taking the data a render node holds, its state key rehashed (anchor:
// raw XXH32 of the same used-name values, the value stored first), and taking and letting go of
// the data of a material that is ready (anchor: an atomic increment and decrement). After the
// run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <xxhash.h>
#include <atomic>
#include <cstdio>
#include <string>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Tools/ContentBuild/ShaderWriter.h"

namespace
{
const char kDescription[] = R"({"name": "Bench/StateFloat", "properties": [{"name": "_Color", "type": "color"},
    {"name": "_ZWriteOn", "type": "float", "default": 1}], "subShaders": [{"passes": [{"state": {"zWrite": "_ZWriteOn"},
    "glsl": "Unlit-Color.glsl", "metal": "Unlit-Color.metal", "channels": {"position": 0}}]}]})";

Material* s_Material = nullptr;
const FastPropertyName s_ZWrite("_ZWriteOn");

bool Prepare()
{
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    ShaderDescription description;
    ShaderWriteOutput output;
    if (!ReadShaderDescriptionText("bench.json", KESTU_SHADER_SOURCES_DIR, kDescription, description, output.errors) ||
        !BuildShaderFromDescription("bench.json", description, *shader, output))
    {
        for (const std::string& error : output.errors)
            fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (shader->GetShaderLabShader() == nullptr)
        shader->ParseAndBuild();
    s_Material = Material::CreateMaterial(shader, 0);
    const ShaderLab::RuntimeShader* runtime = shader->GetShaderLabShader();
    if (s_Material == nullptr || runtime == nullptr || runtime->GetUsedPropertyNames().empty())
    {
        fprintf(stderr, "the material's shader reads no property in its states\n");
        return false;
    }
    return true;
}

void BM_Material_SetFloatAndRehash(benchmark::State& state)
{
    float value = 0.0f;
    for (auto _ : state)
    {
        s_Material->SetFloat(s_ZWrite, value);
        SharedMaterialData* data = s_Material->AcquireSharedMaterialData();
        benchmark::DoNotOptimize(data->stateKeyHash);
        data->Release();
        value = value == 0.0f ? 1.0f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Material_SetFloatAndRehash_RawXXH32(benchmark::State& state)
{
    volatile float stored = 0.0f;
    float value = 0.0f;
    for (auto _ : state)
    {
        stored = value;
        const float used[1] = {stored};
        benchmark::DoNotOptimize(XXH32(used, sizeof(used), 0x8F37154Bu));
        value = value == 0.0f ? 1.0f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Material_AcquireSharedData(benchmark::State& state)
{
    for (auto _ : state)
    {
        SharedMaterialData* data = s_Material->AcquireSharedMaterialData();
        benchmark::DoNotOptimize(data);
        data->Release();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Material_AcquireSharedData_AtomicIncrement(benchmark::State& state)
{
    std::atomic<int32_t> count{1};
    for (auto _ : state)
    {
        count.fetch_add(1, std::memory_order_relaxed);
        benchmark::DoNotOptimize(&count);
        count.fetch_sub(1, std::memory_order_release);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Material_SetFloatAndRehash);
BENCHMARK(BM_Material_SetFloatAndRehash_RawXXH32);
BENCHMARK(BM_Material_AcquireSharedData);
BENCHMARK(BM_Material_AcquireSharedData_AtomicIncrement);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    if (!Prepare())
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_Material_SetFloatAndRehash", "BM_Material_SetFloatAndRehash_RawXXH32");
        reporter.PrintRatio("BM_Material_AcquireSharedData", "BM_Material_AcquireSharedData_AtomicIncrement");
    });
    return Kestu::Bench::FinishBenchmarks();
}
