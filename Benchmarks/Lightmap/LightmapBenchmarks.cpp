// Scene lighting benchmarks, each against its anchor in the same run:
//   BM_AcquireGISettings / BM_SharedPtrCopy: a render job's snapshot of the lightmap settings'
//     shared record taken and dropped, against copying and destroying a std::shared_ptr.
//   BM_ApplyRenderSettings / BM_DirectStores: the active render settings pushed into global state
//     (fog off, flat ambient), against the same texture, float and vector stores on the global
//     sheet and the same built-in vector writes done with ready indices; the ratio shows the
//     name lookups and the steps' own work.
//   BM_RebuildRendererIndex / BM_StableSortUnique: the GI mapping's renderer index over 100,000
//     renderers in shuffled ID order (a tenth of them repeated), against std::stable_sort and
//     std::unique over a std::vector of the same (ID, index) pairs.
//   BM_TreeWindAdvance / BM_PlainWindLoop: one tree's wind step (no gusts), against a plain loop
//     sampling the same 27 curves and advancing the ten clocks.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GI/TreeWind.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
LightmapSettings* s_Lightmaps = nullptr;
RenderSettings* s_Render = nullptr;

void BM_AcquireGISettings(benchmark::State& state)
{
    for (auto _ : state)
    {
        const LightmapSettingsSharedData* data = s_Lightmaps->AcquireGISettings();
        benchmark::DoNotOptimize(data->giSettings.m_BounceScale);
        data->Release();
    }
}

void BM_SharedPtrCopy(benchmark::State& state)
{
    std::shared_ptr<GISettings> shared = std::make_shared<GISettings>();
    for (auto _ : state)
    {
        std::shared_ptr<GISettings> copy = shared;
        benchmark::DoNotOptimize(copy->m_BounceScale);
    }
}

void BM_ApplyRenderSettings(benchmark::State& state)
{
    for (auto _ : state)
        s_Render->ApplyRenderSettings();
}

// The stores ApplyRenderSettings makes with names interned and indices found beforehand.
void BM_DirectStores(benchmark::State& state)
{
    ShaderPropertySheet& sheet = *GetGlobalShaderPropertySheet();
    const FastPropertyName textures[4] = {FastPropertyName("_LightTextureB0"), FastPropertyName("_LightTexture0"),
        FastPropertyName("_ShadowMapTexture"), FastPropertyName("_HaloFalloff")};
    const FastPropertyName quad("_LightAsQuad");
    const FastPropertyName vectors[5] = {FastPropertyName("_LightPos"), FastPropertyName("_LightDir"), FastPropertyName("_LightColor"),
        FastPropertyName("kestu_Lightmap_HDR"), FastPropertyName("kestu_DynamicLightmap_HDR")};
    const char* const builtinNames[5] = {"kestu_FogStart", "kestu_FogEnd", "kestu_FogDensity", "kestu_FogParams", "kestu_FogColor"};
    int32_t builtins[5];
    for (int i = 0; i < 5; ++i)
        BuiltinPropertyNameIndex::FindVector(builtinNames[i], &builtins[i]);
    const TextureID white = GetBuiltinWhiteTexture()->GetTextureID();
    for (auto _ : state)
    {
        for (const FastPropertyName& name : textures)
            sheet.SetTextureWithID(name, white, kTexDim2D);
        sheet.SetFloat(quad, 0.0f);
        for (const FastPropertyName& name : vectors)
            sheet.SetVector(name, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        BuiltinShaderParamValues& values = GetGfxDevice()->GetBuiltinParamValues();
        for (int32_t index : builtins)
            values.vectors[index] = Vector4f(10000.0f, 10000.0f, 10000.0f, 10000.0f);
        values.dirty = 1;
        benchmark::ClobberMemory();
    }
}

constexpr int kRendererCount = 100000;

std::vector<int32_t> ShuffledRendererIDs()
{
    std::vector<int32_t> ids(kRendererCount);
    for (int i = 0; i < kRendererCount; ++i)
        ids[i] = i % 10 == 9 ? ids[i - 1] : 1000 + 2 * i;
    std::mt19937 random(7);
    std::shuffle(ids.begin(), ids.end(), random);
    return ids;
}

void BM_RebuildRendererIndex(benchmark::State& state)
{
    EnlightenSceneMapping mapping;
    for (int32_t id : ShuffledRendererIDs())
    {
        EnlightenRendererInformation renderer;
        renderer.renderer.SetInstanceID(id);
        mapping.m_Renderers.push_back(renderer);
    }
    for (auto _ : state)
    {
        mapping.RebuildRendererIndex();
        benchmark::DoNotOptimize(mapping.GetRendererIndex().data());
    }
}

void BM_StableSortUnique(benchmark::State& state)
{
    const std::vector<int32_t> ids = ShuffledRendererIDs();
    std::vector<std::pair<int32_t, int32_t>> index;
    for (auto _ : state)
    {
        index.clear();
        index.reserve(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            index.emplace_back(ids[i], int32_t(i));
        std::stable_sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        index.erase(std::unique(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.first == b.first; }), index.end());
        benchmark::DoNotOptimize(index.data());
    }
}

TreeWindParameters BenchWindParameters()
{
    TreeWindParameters parameters;
    parameters.strengthResponseTime = 2.0f;
    parameters.directionResponseTime = 2.0f;
    parameters.travelSpeed = 1.0f;
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 10; ++i)
            parameters.oscillationSpeeds[k].samples[i] = float(i + k);
    return parameters;
}

void BM_TreeWindAdvance(benchmark::State& state)
{
    TreeWind wind(BenchWindParameters());
    wind.SetGustingEnabled(false);
    wind.SetTime(0.0);
    wind.SetDirectionAndStrength(Vector3f(0.0f, 0.0f, 1.0f), 0.55f);
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        wind.Advance(time);
        benchmark::DoNotOptimize(wind.GetResult(TreeWind::kWindLeaf2Twitch));
    }
}

void BM_PlainWindLoop(benchmark::State& state)
{
    const TreeWindParameters parameters = BenchWindParameters();
    float curves[27][10];
    for (int c = 0; c < 27; ++c)
        for (int i = 0; i < 10; ++i)
            curves[c][i] = parameters.oscillationSpeeds[c % 10].samples[i];
    float clocks[10] = {};
    float results[27];
    float strength = 0.55f;
    benchmark::DoNotOptimize(strength);
    for (auto _ : state)
    {
        const float dt = 1.0f / 60.0f;
        const float s = 9.0f * strength;
        const int i = int(s);
        const float fraction = s - float(i);
        for (int c = 0; c < 27; ++c)
            results[c] = curves[c][i] * (1.0f - fraction) + curves[c][i + 1] * fraction;
        for (int k = 0; k < 10; ++k)
            clocks[k] += dt * results[k];
        benchmark::DoNotOptimize(results);
        benchmark::DoNotOptimize(clocks);
    }
}
} // namespace

BENCHMARK(BM_AcquireGISettings);
BENCHMARK(BM_SharedPtrCopy);
BENCHMARK(BM_ApplyRenderSettings);
BENCHMARK(BM_DirectStores);
BENCHMARK(BM_RebuildRendererIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableSortUnique)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeWindAdvance);
BENCHMARK(BM_PlainWindLoop);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    {
        GfxDeviceRecorder device;
        device.SetRecording(false);
        SetGfxDevice(&device);
        CreateGlobalShaderPassContext();
        RenderSettings::InitializeClass();
        RenderSettings::PostInitializeClass();
        s_Lightmaps = ProduceObject<LightmapSettings>();
        s_Render = ProduceObject<RenderSettings>();
        s_Render->Reset();
        s_Render->m_AmbientMode = kAmbientFlat;
        // A cookie of its own: without built-in resources every apply would look for "Soft.psd".
        Texture2D* cookie = CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject);
        s_Render->m_SpotCookie = cookie;
        SetManagerPtrInContext(kRenderSettings, s_Render);
        Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_AcquireGISettings", "BM_SharedPtrCopy");
            reporter.PrintRatio("BM_ApplyRenderSettings", "BM_DirectStores");
            reporter.PrintRatio("BM_RebuildRendererIndex", "BM_StableSortUnique");
            reporter.PrintRatio("BM_TreeWindAdvance", "BM_PlainWindLoop");
        });
        SetManagerPtrInContext(kRenderSettings, nullptr);
        DestroySingleObject(s_Render);
        DestroySingleObject(s_Lightmaps);
        DestroySingleObject(cookie);
        RenderSettings::CleanupClass();
        DestroyGlobalShaderPassContext();
        SetGfxDevice(nullptr);
    }
    return Kestu::Bench::FinishBenchmarks();
}
