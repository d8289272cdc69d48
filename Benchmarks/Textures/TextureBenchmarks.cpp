// Texture format and texture base benchmarks, each against its anchor in the same run:
//   BM_ComputeTextureSize / BM_BytesPerPixelTimesArea: the size of a 100 x 60 image in each of the
//     66 texture formats against a table of bytes per pixel times the area (no block rules).
//   BM_GetGraphicsFormatName / BM_SnprintfFixedName: every format's display name against snprintf
//     of one fixed name into a stack buffer.
//   BM_TextureSettingsApply / BM_SetTextureParamsDirect: a changed texture's settings through
//     TextureSettings::Apply to the recorder device against the device call with a ready record.
//   BM_FindTextureByID / BM_StdMapFind: lookups among 10,000 registered texture IDs against
//     std::map<uint32_t, Texture*>::find.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture.h"

namespace
{
constexpr int32_t kWidth = 100, kHeight = 60;
constexpr int kRegisteredIDs = 10000;

GfxDeviceRecorder* s_Device = nullptr;
std::vector<TextureID> s_LookupOrder;

void BM_ComputeTextureSize(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint64_t total = 0;
        for (TextureFormat format = 0; format < kTexFormatCount; ++format)
            total += ComputeTextureSize(kWidth, kHeight, format);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexFormatCount);
}

void BM_BytesPerPixelTimesArea(benchmark::State& state)
{
    static const uint8_t kBytes[kTexFormatCount] = {
        0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 4, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0,
    };
    int32_t width = kWidth, height = kHeight;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(width);
        benchmark::DoNotOptimize(height);
        uint64_t total = 0;
        for (int format = 0; format < kTexFormatCount; ++format)
            total += uint64_t(width) * uint64_t(height) * kBytes[format];
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexFormatCount);
}

void BM_GetGraphicsFormatName(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
            benchmark::DoNotOptimize(GetGraphicsFormatName(format));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGraphicsFormatCount);
}

void BM_SnprintfFixedName(benchmark::State& state)
{
    char buffer[64];
    const char* name = "RGBA Compressed DXT5 sRGB";
    for (auto _ : state)
    {
        for (int i = 0; i < kGraphicsFormatCount; ++i)
        {
            // Opaque to the compiler, so that the call is not folded into a copy.
            benchmark::DoNotOptimize(name);
            std::snprintf(buffer, sizeof(buffer), "%s", name);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGraphicsFormatCount);
}

void BM_TextureSettingsApply(benchmark::State& state)
{
    TextureSettings settings;
    int32_t wrap = 0;
    for (auto _ : state)
    {
        settings.m_WrapU = wrap = (wrap + 1) & 3;
        settings.Apply(21, kTexDim2D, true, 0, Texture::kDefaultSamplerUsage, false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SetTextureParamsDirect(benchmark::State& state)
{
    GfxDevice& device = *s_Device;
    GfxTextureParams params;
    params.hasMips = true;
    params.samplerUsage = Texture::kDefaultSamplerUsage;
    int32_t wrap = 0;
    for (auto _ : state)
    {
        params.wrapU = wrap = (wrap + 1) & 3;
        device.SetTextureParams(21, params);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_FindTextureByID(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Texture::FindTextureByID(s_LookupOrder[next]));
        next = next + 1 == s_LookupOrder.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_StdMapFind(benchmark::State& state)
{
    std::map<uint32_t, Texture*> map;
    for (int i = 0; i < kRegisteredIDs; ++i)
        map[uint32_t(11 + i * 3)] = reinterpret_cast<Texture*>(uintptr_t(0x1000 + i * 16));
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(s_LookupOrder[next]));
        next = next + 1 == s_LookupOrder.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
} // namespace

BENCHMARK(BM_ComputeTextureSize);
BENCHMARK(BM_BytesPerPixelTimesArea);
BENCHMARK(BM_GetGraphicsFormatName);
BENCHMARK(BM_SnprintfFixedName);
BENCHMARK(BM_TextureSettingsApply);
BENCHMARK(BM_SetTextureParamsDirect);
BENCHMARK(BM_FindTextureByID);
BENCHMARK(BM_StdMapFind);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        GfxDeviceRecorder device;
        device.SetRecording(false);
        s_Device = &device;
        SetGfxDevice(&device);
        // 10,000 IDs in the map (the pointers are never followed), looked up in a scattered order.
        for (int i = 0; i < kRegisteredIDs; ++i)
            Texture::InsertTextureIDIntoMap(TextureID(11 + i * 3), reinterpret_cast<Texture*>(uintptr_t(0x1000 + i * 16)));
        for (int i = 0; i < kRegisteredIDs; ++i)
            s_LookupOrder.push_back(TextureID(11 + ((i * 7919) % kRegisteredIDs) * 3));
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_ComputeTextureSize", "BM_BytesPerPixelTimesArea");
            reporter.PrintRatio("BM_GetGraphicsFormatName", "BM_SnprintfFixedName");
            reporter.PrintRatio("BM_TextureSettingsApply", "BM_SetTextureParamsDirect");
            reporter.PrintRatio("BM_FindTextureByID", "BM_StdMapFind");
        });
        for (int i = 0; i < kRegisteredIDs; ++i)
            Texture::EraseTextureIDFromMap(TextureID(11 + i * 3));
        SetGfxDevice(nullptr);
        s_Device = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
