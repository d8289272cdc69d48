// Readback polls, immediate-mode vertices and native queries through the threaded client:
//   BM_UpdateAsyncReadbackData_Finished: polling a finished readback (two atomic loads, no
//     command), against a plain load of an int (BM_PlainLoad).
//   BM_ImmediateVertex_Client: one immediate-mode vertex written and published, against the same
//     vertex on the recorder directly (BM_ImmediateVertex_Direct).
//   BM_GetNativeTexturePointer_Client: a native query, two round trips to the render thread,
//     against the CPU fence round trip (BM_GfxClient_FenceRoundTrip).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"

namespace
{
GfxDevice* s_OperationsClient = nullptr;
GfxDevice* s_OperationsDirect = nullptr;

void BM_UpdateAsyncReadbackData_Finished(benchmark::State& state)
{
    GfxAsyncReadbackData* record = s_OperationsClient->CreateAsyncReadbackData();
    const AsyncReadbackParams request;
    s_OperationsClient->RequestAsyncReadbackData(record, &request);
    s_OperationsClient->UpdateAsyncReadbackData(record, true);
    for (auto _ : state)
    {
        s_OperationsClient->UpdateAsyncReadbackData(record, false);
        benchmark::DoNotOptimize(record->status);
    }
    s_OperationsClient->DeleteAsyncReadbackData(record);
    s_OperationsClient->Finish();
}

void BM_PlainLoad(benchmark::State& state)
{
    int32_t value = 0;
    const int32_t* pointer = &value;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pointer);
        int32_t loaded = *pointer;
        benchmark::DoNotOptimize(loaded);
    }
}

void ImmediateVertices(benchmark::State& state, GfxDevice& device)
{
    device.ImmediateBegin(kPrimitiveTriangles, 0);
    float x = 0.0f;
    for (auto _ : state)
    {
        device.ImmediateVertex(x, 1.0f, 2.0f);
        x += 1.0f;
    }
    device.ImmediateEnd();
    device.Finish();
}

void BM_ImmediateVertex_Client(benchmark::State& state)
{
    ImmediateVertices(state, *s_OperationsClient);
}

void BM_ImmediateVertex_Direct(benchmark::State& state)
{
    ImmediateVertices(state, *s_OperationsDirect);
}

void BM_GetNativeTexturePointer_Client(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_OperationsClient->GetNativeTexturePointer(TextureID(11)));
}
}

BENCHMARK(BM_UpdateAsyncReadbackData_Finished);
BENCHMARK(BM_PlainLoad);
BENCHMARK(BM_ImmediateVertex_Client);
BENCHMARK(BM_ImmediateVertex_Direct);
BENCHMARK(BM_GetNativeTexturePointer_Client)->UseRealTime();

void SetGfxThreadedOperationDevices(GfxDevice* client, GfxDevice* direct)
{
    s_OperationsClient = client;
    s_OperationsDirect = direct;
}

void PrintGfxThreadedOperationRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_UpdateAsyncReadbackData_Finished", "BM_PlainLoad");
    reporter.PrintRatio("BM_ImmediateVertex_Client", "BM_ImmediateVertex_Direct");
    reporter.PrintRatio("BM_GetNativeTexturePointer_Client/real_time", "BM_GfxClient_FenceRoundTrip/real_time");
}
