// The shell's per-frame engine entries against the plain forms they wrap, in one run:
// - KestuRunFrame once the first scene is loaded, against PlayerLoop called directly (same
//   empty loop): the entry's own cost per frame;
// - KestuProcessInputForFrame with no input, against an empty native call;
// - GetDisplayDeviceInfo of a known entry, against reading a plain array entry.
// - a cleared frame presented through the main display's OpenGL ES surface (320x480 points at
//   scale 2, 390x844 at scale 3; frames per second as "fps"), against clearing a framebuffer of
//   the same pixel size with plain GL; both wait for the GPU each frame.
// - the controller's repaint while the engine is paused (orientation check, surface check,
//   deferred requests, no engine frame), against an empty native call.
// - one frame of drawable handling on the software Metal display (start of frame, the drawable
//   fetched on first use, end of frame) at 320x480 points, scale 2, against asking the layer
//   for its next drawable directly. Informational: no GPU is involved.
// - the on-screen keyboard's edit filter per keystroke (KeyboardBenchmarks.cpp), against a plain
//   UTF-16 copy of the same text.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <array>
#include <GLES3/gl3.h>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Classes/KestuAppController.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace
{
void BM_RunFrame_KestuRunFrame(benchmark::State& state)
{
    GetFirstSceneLoadState().loaded = true;
    for (auto _ : state)
        KestuRunFrame();
}
BENCHMARK(BM_RunFrame_KestuRunFrame);

void BM_RunFrame_PlayerLoopDirect(benchmark::State& state)
{
    for (auto _ : state)
        PlayerLoop();
}
BENCHMARK(BM_RunFrame_PlayerLoopDirect);

void BM_InputFrame_KestuProcessInputForFrame(benchmark::State& state)
{
    KestuProcessInputForFrame();
    for (auto _ : state)
        KestuProcessInputForFrame();
}
BENCHMARK(BM_InputFrame_KestuProcessInputForFrame);

__attribute__((noinline)) void ShellBenchEmptyCall()
{
    benchmark::ClobberMemory();
}

void BM_InputFrame_EmptyNativeCall(benchmark::State& state)
{
    for (auto _ : state)
        ShellBenchEmptyCall();
}
BENCHMARK(BM_InputFrame_EmptyNativeCall);

void BM_Repaint_PausedController(benchmark::State& state)
{
    kits::Ref<KestuAppController> controller = kits::New<KestuAppController>();
    SetPlayerPauseState(kPlayerPaused);
    for (auto _ : state)
        controller->repaint();
    SetPlayerPauseState(kPlayerRunning);
}
BENCHMARK(BM_Repaint_PausedController);

void BM_DisplayInfo_GetDisplayDeviceInfo(benchmark::State& state)
{
    void* screens[] = {UIScreen::mainScreen()};
    KestuUpdateDisplayList(screens, 1);
    GetDisplayDeviceInfo(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(GetDisplayDeviceInfo(0));
    KestuUpdateDisplayList(nullptr, 0);
}
BENCHMARK(BM_DisplayInfo_GetDisplayDeviceInfo);

void BM_DisplayInfo_ArrayRead(benchmark::State& state)
{
    std::array<DisplayDeviceInfo, kMaxDisplays> entries = {};
    int index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(&entries[size_t(index)]);
    }
}
BENCHMARK(BM_DisplayInfo_ArrayRead);

// The main display on OpenGL ES 3 at the benchmark's screen size (points x, y, scale).
bool ShellBenchStartDisplays(benchmark::State& state)
{
    if (!kits::opengles::IsAvailable())
    {
        state.SkipWithError("no OpenGL ES through EGL");
        return false;
    }
    kits::sim::Config& config = kits::sim::GetConfig();
    config.screenWidth = double(state.range(0));
    config.screenHeight = double(state.range(1));
    config.screenScale = config.screenNativeScale = double(state.range(2));
    config.captureEveryFrames = 0;
    UIScreen::mainScreen()->applyConfiguration();
    const int32_t api = 3;
    SelectRenderingAPIFrom(&api, 1);
    DisplayManager::Instance();
    AppControllerCreateMainView();
    return InitializeGfxDevice() != nullptr;
}

void ShellBenchStopDisplays()
{
    DestroyDisplaysEngineSurfaces();
    DestroyGfxDevice();
    DisplayManager::Destroy();
    GetAppController() = AppControllerState();
    ResetRenderingAPI();
}

void BM_PresentGLES_ClearAndPresent(benchmark::State& state)
{
    if (!ShellBenchStartDisplays(state))
        return;
    GfxDevice& device = *GetGfxDevice();
    const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    for (auto _ : state)
    {
        device.BeginFrame();
        device.SetRenderTargets(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
        device.Clear(kGfxClearAll, color, 1.0f, 0);
        device.EndFrame();
        device.PresentFrameForwarded(-1);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    ShellBenchStopDisplays();
}
BENCHMARK(BM_PresentGLES_ClearAndPresent)->Args({320, 480, 2})->Args({390, 844, 3})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PresentGLES_RawClear(benchmark::State& state)
{
    if (!ShellBenchStartDisplays(state))
        return;
    const GLsizei width = GLsizei(state.range(0) * state.range(2)), height = GLsizei(state.range(1) * state.range(2));
    GLuint renderbuffers[2] = {}, framebuffer = 0;
    framebuffer = glestest::MakeColorDepthFramebuffer(width, height, renderbuffers);
    glViewport(0, 0, width, height);
    for (auto _ : state)
    {
        glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
    ShellBenchStopDisplays();
}
BENCHMARK(BM_PresentGLES_RawClear)->Args({320, 480, 2})->Args({390, 844, 3})->Unit(benchmark::kMillisecond)->UseRealTime();

// The main display on the software Metal at 320x480 points, scale 2.
KestuDisplaySurfaceMTL* ShellBenchStartMetalDisplay()
{
    kits::sim::Config& config = kits::sim::GetConfig();
    config.softMetal = true;
    config.screenWidth = 320;
    config.screenHeight = 480;
    config.screenScale = config.screenNativeScale = 2;
    UIScreen::mainScreen()->applyConfiguration();
    const int32_t api = 4;
    SelectRenderingAPIFrom(&api, 1);
    DisplayManager::Instance();
    AppControllerCreateMainView();
    if (InitializeGfxDevice() == nullptr)
        return nullptr;
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    return main->surface() != nullptr ? main->surfaceMTL() : nullptr;
}

void BM_MetalDrawable_SurfaceFrame(benchmark::State& state)
{
    KestuDisplaySurfaceMTL* surface = ShellBenchStartMetalDisplay();
    if (surface == nullptr)
    {
        state.SkipWithError("no Metal display");
        return;
    }
    for (auto _ : state)
    {
        StartFrameRenderingMTL(surface);
        benchmark::DoNotOptimize(AcquireDrawableTextureMTL(surface));
        benchmark::DoNotOptimize(AcquireDrawableTextureMTL(surface));
        EndFrameRenderingMTL(surface);
    }
    ShellBenchStopDisplays();
    kits::sim::GetConfig().softMetal = false;
}
BENCHMARK(BM_MetalDrawable_SurfaceFrame);

void BM_MetalDrawable_LayerNextDrawable(benchmark::State& state)
{
    KestuDisplaySurfaceMTL* surface = ShellBenchStartMetalDisplay();
    if (surface == nullptr)
    {
        state.SkipWithError("no Metal display");
        return;
    }
    CAMetalLayer* layer = surface->layer;
    for (auto _ : state)
    {
        kits::Ref<CAMetalDrawable> drawable = layer->nextDrawable();
        benchmark::DoNotOptimize(drawable->texture());
    }
    ShellBenchStopDisplays();
    kits::sim::GetConfig().softMetal = false;
}
BENCHMARK(BM_MetalDrawable_LayerNextDrawable);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        // An empty player loop: both sides run the same frame.
        std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_RunFrame_KestuRunFrame", "BM_RunFrame_PlayerLoopDirect");
            reporter.PrintRatio("BM_InputFrame_KestuProcessInputForFrame", "BM_InputFrame_EmptyNativeCall");
            reporter.PrintRatio("BM_DisplayInfo_GetDisplayDeviceInfo", "BM_DisplayInfo_ArrayRead");
            reporter.PrintRatio("BM_Repaint_PausedController", "BM_InputFrame_EmptyNativeCall");
            reporter.PrintRatio("BM_PresentGLES_ClearAndPresent/320/480/2", "BM_PresentGLES_RawClear/320/480/2");
            reporter.PrintRatio("BM_PresentGLES_ClearAndPresent/390/844/3", "BM_PresentGLES_RawClear/390/844/3");
            reporter.PrintRatio("BM_MetalDrawable_SurfaceFrame", "BM_MetalDrawable_LayerNextDrawable");
            reporter.PrintRatio("BM_KeyboardEditFilter_Typing", "BM_KeyboardEditFilter_UTF16Copy");
            reporter.PrintRatio("BM_KeyboardEditFilter_AtLimit", "BM_KeyboardEditFilter_UTF16Copy");
        });
        GetFirstSceneLoadState() = FirstSceneLoadState();
        CleanupPlayerLoop();
    }
    return Kestu::Bench::FinishBenchmarks();
}
