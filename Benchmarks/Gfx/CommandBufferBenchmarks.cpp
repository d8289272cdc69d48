// Command-buffer interpretation against its anchor in the same run:
//   BM_CommandBuffer_1000SetGlobalFloat: a buffer of 1,000 SetGlobalFloat commands (100 names)
//     executed on the recording device, with its state, save and restore.
//   BM_PassContext_1000SetFloat_Anchor: the same 1,000 values set on the pass context directly.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandStreamTestWriter.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
constexpr int kCommands = 1000;
constexpr int kNames = 100;
std::vector<FastPropertyName> s_Names;

void BM_CommandBuffer_1000SetGlobalFloat(benchmark::State& state)
{
    RenderingCommandBuffer* buffer = KESTU_NEW(RenderingCommandBuffer, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer, "Bench");
    commandstreamtest::CommandStreamWriter writer(*buffer);
    for (int i = 0; i < kCommands; ++i)
        writer.SetGlobalFloat(s_Names[size_t(i % kNames)].index, float(i));
    ShaderPassContext context;
    RenderNodeQueue queue(MemLabelIdentifier::Renderer);
    for (auto _ : state)
    {
        buffer->Execute(context, queue, 0, kCommandQueueGraphics);
        benchmark::ClobberMemory();
    }
    buffer->Release();
}
BENCHMARK(BM_CommandBuffer_1000SetGlobalFloat);

void BM_PassContext_1000SetFloat_Anchor(benchmark::State& state)
{
    ShaderPassContext context;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; ++i)
            context.properties.SetFloat(s_Names[size_t(i % kNames)], float(i));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PassContext_1000SetFloat_Anchor);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        GfxDeviceRecorder device;
        device.SetRecording(false);
        GfxDevice* previous = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
        SetGfxDevice(&device);
        for (int i = 0; i < kNames; ++i)
            s_Names.push_back(FastPropertyName(("_BenchValue" + std::to_string(i)).c_str()));
        Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_CommandBuffer_1000SetGlobalFloat", "BM_PassContext_1000SetFloat_Anchor");
        });
        SetGfxDevice(previous);
    }
    return Kestu::Bench::FinishBenchmarks();
}
