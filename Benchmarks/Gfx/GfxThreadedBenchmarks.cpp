// The threaded client against the same work done directly on the device:
//   BM_GfxClient_SetWorldMatrix: one recorded command (the render thread replays it), against a
//     direct virtual call on the recorder (BM_Recorder_SetWorldMatrix).
//   BM_GfxClient_StateBurst_64: 64 state commands, then one publication, against the recorder
//     direct (BM_Recorder_StateBurst_64).
//   BM_GfxClient_FenceRoundTrip: insert a CPU fence and wait for the render thread to pass it,
//     against a semaphore ping-pong between two threads (BM_SemaphorePingPong).
//   BM_CreateBlendState_CacheHit: a blend state the client made before, against a lookup in a
//     std::map of the same size (BM_StdMap_Lookup).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <map>
#include <thread>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Threads/Semaphore.h"
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientShaders.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

// The texture, buffer and dynamic vertex buffer benchmarks (GfxThreadedResourceBenchmarks.cpp).
void PrintGfxThreadedResourceRatios(Kestu::Bench::RatioReporter& reporter);
void SetGfxThreadedResourceDevices(GfxDevice* client, GfxDevice* direct);
// Readback polls, immediate-mode vertices and native queries (GfxThreadedOperationBenchmarks.cpp).
void PrintGfxThreadedOperationRatios(Kestu::Bench::RatioReporter& reporter);
void SetGfxThreadedOperationDevices(GfxDevice* client, GfxDevice* direct);
// The data-block and ring benchmarks (GfxThreadedStreamBenchmarks.cpp).
void PrintGfxThreadedStreamRatios(Kestu::Bench::RatioReporter& reporter);
void SetGfxThreadedStreamDevice(GfxDevice* client);

namespace
{
GfxDevice* s_Client = nullptr;
GfxDeviceRecorder* s_Direct = nullptr;

Matrix4x4f BenchMatrix(int64_t n)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[12] = float(n & 1023);
    return matrix;
}

void BM_GfxClient_SetWorldMatrix(benchmark::State& state)
{
    int64_t n = 0;
    for (auto _ : state)
        s_Client->SetWorldMatrix(BenchMatrix(++n));
    s_Client->Finish();
}

void BM_Recorder_SetWorldMatrix(benchmark::State& state)
{
    int64_t n = 0;
    GfxDevice* device = s_Direct;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device);
        device->SetWorldMatrix(BenchMatrix(++n));
    }
}

template<bool Client>
void StateBurst(benchmark::State& state)
{
    GfxDevice* device = Client ? s_Client : s_Direct;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device);
        for (int i = 0; i < 16; ++i)
        {
            device->SetWireframe((i & 1) != 0);
            device->SetSRGBWrite((i & 2) != 0);
            device->SetViewport(RectInt(i, i, 64, 64));
            device->DisableScissor();
        }
        device->Flush();
    }
    if (Client)
        s_Client->Finish();
}

void BM_GfxClient_StateBurst_64(benchmark::State& state)
{
    StateBurst<true>(state);
}

void BM_Recorder_StateBurst_64(benchmark::State& state)
{
    StateBurst<false>(state);
}

void BM_GfxClient_FenceRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
        s_Client->WaitOnCPUFence(s_Client->InsertCPUFence());
}

void BM_SemaphorePingPong(benchmark::State& state)
{
    Semaphore ping, pong;
    std::atomic<bool> stop{false};
    std::thread other([&] {
        for (;;)
        {
            ping.WaitForSignal();
            if (stop.load())
                return;
            pong.Signal();
        }
    });
    for (auto _ : state)
    {
        ping.Signal();
        pong.WaitForSignal();
    }
    stop.store(true);
    ping.Signal();
    other.join();
}

constexpr int kBlendStates = 64;

GfxBlendState BenchBlend(int i)
{
    GfxBlendState blend;
    blend.renderTarget[0].sourceColor = uint8_t(i & 7);
    blend.renderTarget[0].destinationColor = uint8_t((i >> 3) & 7);
    return blend;
}

void BM_CreateBlendState_CacheHit(benchmark::State& state)
{
    for (int i = 0; i < kBlendStates; ++i)
        s_Client->CreateBlendState(BenchBlend(i));
    const GfxBlendState blend = BenchBlend(kBlendStates / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Client->CreateBlendState(blend));
}

void BM_StdMap_Lookup(benchmark::State& state)
{
    std::map<int32_t, int32_t> map;
    for (int i = 0; i < kBlendStates; ++i)
        map.emplace(i, i);
    int32_t key = kBlendStates / 2;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(map.find(key));
    }
}
}

// Programs and display lists:
//   BM_SetShadersMainThread_Client: binding a vertex program whose values the client prepares
//     into the stream, against preparing the same values and binding them on the recorder
//     directly (BM_PrepareAndSetShadersThreadable).
//   BM_DisplayListCall_8Patches / _64Patches: calling a recorded list whose values come from the
//     global sheet, against recording the same commands anew each time (BM_DisplayListRecord_*).
namespace
{
struct BenchProgram
{
    explicit BenchProgram(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "_BenchValue" + std::to_string(i);
            parameters.AddValueParam(name.c_str(), i, 0, 0, 4, -1, -1, nullptr);
            global.SetVector(FastPropertyName(name.c_str()), Vector4f(float(i), 1.0f, 2.0f, 3.0f));
        }
        parameters.MakeReady();
        program.m_Kind = 1;
        stage.parameters = &parameters;
        stage.program = &program;
        pass.stages[kShaderVertex] = &stage;
        payload.programs[kShaderVertex] = &program;
        payload.parameters[kShaderVertex] = &parameters;
    }
    GpuProgramParameters parameters;
    GpuProgram program;
    GfxStageProgram stage;
    GfxPassPrograms pass;
    GfxShadersPayload payload;
    ShaderPropertySheet global;
};

void BM_SetShadersMainThread_Client(benchmark::State& state)
{
    BenchProgram bench(8);
    for (auto _ : state)
        s_Client->SetShadersMainThread(&bench.pass, nullptr, &bench.global);
    s_Client->Finish();
}

void BM_PrepareAndSetShadersThreadable(benchmark::State& state)
{
    BenchProgram bench(8);
    for (auto _ : state)
    {
        dynamic_array<uint8_t> block(MemLabelIdentifier::TempAlloc);
        const uint8_t* values[kShaderTypeCount];
        PrepareStageProgramValues(bench.payload, nullptr, &bench.global, block, values);
        s_Direct->SetShadersThreadable(bench.payload.programs, bench.payload.parameters, values);
        benchmark::DoNotOptimize(values);
    }
}

GfxDisplayList* RecordBenchList(BenchProgram& bench)
{
    GfxDeviceClient& client = static_cast<GfxDeviceClient&>(*s_Client);
    client.BeginRecordingDisplayList();
    s_Client->SetShadersMainThread(&bench.pass, nullptr, &bench.global);
    GfxDisplayList* list = nullptr;
    client.EndRecordingDisplayList(list, &bench.global);
    return list;
}

void DisplayListCall(benchmark::State& state, int patches)
{
    BenchProgram bench(patches);
    GfxDisplayList* list = RecordBenchList(bench);
    for (auto _ : state)
        list->Call(&bench.global);
    list->Release();
    s_Client->Finish();
}

void DisplayListRecord(benchmark::State& state, int patches)
{
    BenchProgram bench(patches);
    for (auto _ : state)
        if (GfxDisplayList* list = RecordBenchList(bench))
            list->Release();
    s_Client->Finish();
}

void BM_DisplayListCall_8Patches(benchmark::State& state) { DisplayListCall(state, 8); }
void BM_DisplayListRecord_8Patches(benchmark::State& state) { DisplayListRecord(state, 8); }
void BM_DisplayListCall_64Patches(benchmark::State& state) { DisplayListCall(state, 64); }
void BM_DisplayListRecord_64Patches(benchmark::State& state) { DisplayListRecord(state, 64); }
}

BENCHMARK(BM_SetShadersMainThread_Client);
BENCHMARK(BM_PrepareAndSetShadersThreadable);
BENCHMARK(BM_DisplayListCall_8Patches);
BENCHMARK(BM_DisplayListRecord_8Patches);
BENCHMARK(BM_DisplayListCall_64Patches);
BENCHMARK(BM_DisplayListRecord_64Patches);

BENCHMARK(BM_GfxClient_SetWorldMatrix);
BENCHMARK(BM_Recorder_SetWorldMatrix);
BENCHMARK(BM_GfxClient_StateBurst_64);
BENCHMARK(BM_Recorder_StateBurst_64);
BENCHMARK(BM_GfxClient_FenceRoundTrip)->UseRealTime();
BENCHMARK(BM_SemaphorePingPong)->UseRealTime();
BENCHMARK(BM_CreateBlendState_CacheHit);
BENCHMARK(BM_StdMap_Lookup);

namespace
{
GfxDevice* MakeBenchRecorder()
{
    GfxDeviceRecorder* recorder = KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice, kGfxRendererMetal);
    recorder->SetRecording(false);
    recorder->EnableDynamicVBO();
    recorder->readbackSupported = true;
    recorder->shaderActive = true;
    return recorder;
}
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        GfxDeviceRecorder direct(kGfxRendererMetal);
        direct.SetRecording(false);
        direct.EnableDynamicVBO();
        direct.shaderActive = true;
        s_Direct = &direct;
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, &MakeBenchRecorder);
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        s_Client = CreateGfxDeviceWithThreadingMode(kGfxRendererMetal, false);
        SetGfxDevice(s_Client);
        SetGfxThreadedResourceDevices(s_Client, s_Direct);
        SetGfxThreadedStreamDevice(s_Client);
        SetGfxThreadedOperationDevices(s_Client, s_Direct);
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_GfxClient_SetWorldMatrix", "BM_Recorder_SetWorldMatrix");
            reporter.PrintRatio("BM_GfxClient_StateBurst_64", "BM_Recorder_StateBurst_64");
            reporter.PrintRatio("BM_GfxClient_FenceRoundTrip/real_time", "BM_SemaphorePingPong/real_time");
            reporter.PrintRatio("BM_CreateBlendState_CacheHit", "BM_StdMap_Lookup");
            reporter.PrintRatio("BM_SetShadersMainThread_Client", "BM_PrepareAndSetShadersThreadable");
            reporter.PrintRatio("BM_DisplayListCall_8Patches", "BM_DisplayListRecord_8Patches");
            reporter.PrintRatio("BM_DisplayListCall_64Patches", "BM_DisplayListRecord_64Patches");
            PrintGfxThreadedResourceRatios(reporter);
            PrintGfxThreadedStreamRatios(reporter);
            PrintGfxThreadedOperationRatios(reporter);
        });
        DestroyGfxDevice();
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, nullptr);
        s_Client = nullptr;
        s_Direct = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
