// An empty display frame of the Metal device (begin, bind the back buffer, clear it, end,
// present through the shell: the frame semaphore, the frame's command buffer committed with its
// completion handler and the drawable presented, the next frame begun) against the software
// Metal calls such a frame makes, issued directly (a command buffer, the layer's next drawable,
// the colour, depth and stencil fills, a completion handler on the same four-slot semaphore, the
// present and the commit). Both complete on the kit's GPU thread. The main display is 64x64
// points at scale 1 and 320x480 at scale 2.
// After the run, one "ratio" line per size: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Classes/KestuAppController.h"
#include "Kits/Metal/Metal.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
// The main display on the software Metal, its device driven on this thread.
KestuDisplaySurfaceMTL* MetalBenchStartDisplay(benchmark::State& state)
{
    BootConfig::GetBootConfig().Set("force-gfx-st", nullptr);
    kits::sim::Config& config = kits::sim::GetConfig();
    config.softMetal = true;
    config.screenWidth = double(state.range(0));
    config.screenHeight = double(state.range(1));
    config.screenScale = config.screenNativeScale = double(state.range(2));
    UIScreen::mainScreen()->applyConfiguration();
    const int32_t api = 4;
    SelectRenderingAPIFrom(&api, 1);
    DisplayManager::Instance();
    AppControllerCreateMainView();
    KestuDisplaySurfaceMTL* surface = nullptr;
    if (InitializeGfxDevice() != nullptr && GetGfxDeviceMetal() != nullptr)
    {
        DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
        surface = main->surface() != nullptr ? main->surfaceMTL() : nullptr;
    }
    if (surface == nullptr)
        state.SkipWithError("no Metal display");
    return surface;
}

void MetalBenchStopDisplay()
{
    kits::metal::WaitUntilGpuIdle();
    DestroyDisplaysEngineSurfaces();
    DestroyGfxDevice();
    DisplayManager::Destroy();
    GetAppController() = AppControllerState();
    ResetRenderingAPI();
    BootConfig::GetBootConfig().Clear();
    kits::sim::Reset();
}

void BM_MetalFrame_EmptyFrame(benchmark::State& state)
{
    if (MetalBenchStartDisplay(state) == nullptr)
        return;
    GfxDeviceMetalBase& device = *GetGfxDeviceMetal();
    const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    for (auto _ : state)
    {
        device.BeginFrame();
        device.SetRenderTargets(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
        device.Clear(kGfxClearAll, color, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame();
    }
    MetalBenchStopDisplay();
}
BENCHMARK(BM_MetalFrame_EmptyFrame)->Args({64, 64, 1})->Args({320, 480, 2})->UseRealTime();

void BM_MetalFrame_RawKitCalls(benchmark::State& state)
{
    KestuDisplaySurfaceMTL* surface = MetalBenchStartDisplay(state);
    if (surface == nullptr)
        return;
    CAMetalLayer* layer = surface->layer;
    MTLCommandQueue* queue = surface->commandQueue;
    MTLTexture* depth = surface->depthTexture;
    MTLTexture* stencil = surface->stencilTexture;
    CappedSemaphore frames(4);
    frames.Signal(4);
    const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    for (auto _ : state)
    {
        kits::Ref<MTLCommandBuffer> buffer = queue->commandBuffer();
        kits::Ref<CAMetalDrawable> drawable = layer->nextDrawable();
        drawable->texture()->fill(color);
        depth->fillDepth(1.0f);
        stencil->fillStencil(0);
        buffer->presentDrawable(drawable.get());
        frames.Wait();
        buffer->addCompletedHandler([&frames](MTLCommandBuffer*) { frames.Signal(1); });
        buffer->enqueue();
        buffer->commit();
    }
    MetalBenchStopDisplay();
}
BENCHMARK(BM_MetalFrame_RawKitCalls)->Args({64, 64, 1})->Args({320, 480, 2})->UseRealTime();
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_MetalFrame_EmptyFrame/64/64/1/real_time", "BM_MetalFrame_RawKitCalls/64/64/1/real_time");
        reporter.PrintRatio("BM_MetalFrame_EmptyFrame/320/480/2/real_time", "BM_MetalFrame_RawKitCalls/320/480/2/real_time");
    });
    return Kestu::Bench::FinishBenchmarks();
}
