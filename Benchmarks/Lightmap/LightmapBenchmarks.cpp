// Scene lighting benchmarks, each against its anchor in the same run:
//   BM_AcquireGISettings / BM_SharedPtrCopy: a render job's snapshot of the lightmap settings'
//     shared record taken and dropped, against copying and destroying a std::shared_ptr.
//   BM_ApplyRenderSettings / BM_DirectStores: the active render settings pushed into global state
//     (fog off, flat ambient), against the same texture, float and vector stores on the global
//     sheet and the same built-in vector writes done with ready indices; the ratio shows the
//     name lookups and the steps' own work.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <memory>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/GfxDevice/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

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
} // namespace

BENCHMARK(BM_AcquireGISettings);
BENCHMARK(BM_SharedPtrCopy);
BENCHMARK(BM_ApplyRenderSettings);
BENCHMARK(BM_DirectStores);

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
