#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/ObjC/Class.h"
#include "Kits/UIKit/UIApplication.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// The boot options of one test: the store starts empty and is emptied again.
class BootOptionsScope
{
public:
    explicit BootOptionsScope(std::initializer_list<std::pair<const char*, const char*>> options)
    {
        BootConfig::GetBootConfig().Clear();
        for (const auto& [key, value] : options)
            BootConfig::GetBootConfig().Set(key, value);
    }
    ~BootOptionsScope() { BootConfig::GetBootConfig().Clear(); }
};

// A test factory per renderer; the recorders it makes are created with the GfxDevice label and
// freed by the device's destruction.
template<GfxDeviceRenderer Renderer>
GfxDevice* MakeRecorder()
{
    return KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice, Renderer);
}

class FactoryScope
{
public:
    FactoryScope(int32_t renderer, GfxDeviceFactory factory) : m_Renderer(renderer) { SetGfxDeviceFactoryForTesting(renderer, factory); }
    ~FactoryScope() { SetGfxDeviceFactoryForTesting(m_Renderer, nullptr); }

private:
    int32_t m_Renderer;
};

// An application delegate that counts the graphics-ready messages the shell passes on.
class GfxReadyDelegate : public UIApplicationDelegate
{
    KITS_OBJC_CLASS(GfxReadyDelegate, UIApplicationDelegate)
public:
    static int s_GfxInited;
};
int GfxReadyDelegate::s_GfxInited = 0;
KITS_OBJC_IMPLEMENT_CLASS(GfxReadyDelegate, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "callbackGfxInited", std::function<void(kits::objc::Object*)>([](kits::objc::Object*) { ++GfxReadyDelegate::s_GfxInited; }));
})

class GfxDeviceCreation : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(IsGfxDeviceCreated()); }
    void TearDown() override
    {
        DestroyGfxDevice();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
};
}

// The threading-mode suite's fixture shares its name with the mode's enumeration, so it lives
// in a namespace of its own.
namespace threadingtest
{
class GfxThreadingMode : public GfxDeviceCreation
{
};

TEST_F(GfxThreadingMode, TheOptionsChooseInOrder)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> options;
        bool interactive;
        int processors;
        ::GfxThreadingMode expected;
    };
    const Case cases[] = {
        {"no options, interactive, 8 cores", {}, true, 8, kGfxThreadingModeThreaded},
        {"direct wins over multi-threaded", {{"force-gfx-direct", nullptr}, {"force-gfx-mt", nullptr}}, true, 8, kGfxThreadingModeDirect},
        {"single-threaded client", {{"force-gfx-st", nullptr}}, true, 8, kGfxThreadingModeNonThreadedClient},
        {"a run that is not interactive", {}, false, 8, kGfxThreadingModeNonThreadedClient},
        {"multi-threaded even when not interactive", {{"force-gfx-mt", "yes"}}, false, 8, kGfxThreadingModeThreaded},
        {"multi-threaded rendering disabled", {{"gfx-disable-mt-rendering", nullptr}}, true, 8, kGfxThreadingModeDirect},
        {"not interactive comes before the disabled rendering", {{"gfx-disable-mt-rendering", nullptr}}, false, 8, kGfxThreadingModeNonThreadedClient},
        {"one core", {}, true, 1, kGfxThreadingModeDirect},
        {"a false value forces nothing", {{"force-gfx-st", "false"}}, true, 1, kGfxThreadingModeDirect},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BootOptionsScope options(c.options);
        EXPECT_EQ(c.expected, GetGfxThreadingModeFromOptions(c.interactive, c.processors));
    }
}

TEST_F(GfxThreadingMode, RenderersKeepOnlyTheModesTheyCanRunIn)
{
    // One character per mode 0 to 5: the mode the renderer runs in.
    const struct
    {
        int32_t renderer;
        const char* modes;
    } rows[] = {
        {0, "000000"}, {1, "000000"}, {2, "012335"}, {4, "012335"}, {8, "000000"}, {11, "000000"}, {13, "012345"},
        {16, "012335"}, {17, "000000"}, {18, "012345"}, {22, "012345"}, {23, "012345"}, {24, "000000"},
    };
    for (const auto& row : rows)
        for (int mode = 0; mode <= 5; ++mode)
            EXPECT_EQ(row.modes[mode] - '0', AdjustGfxThreadingModeForRenderer(::GfxThreadingMode(mode), row.renderer)) << "renderer " << row.renderer << " mode " << mode;
}

TEST_F(GfxThreadingMode, TheShellsInterfaceNamesTheRenderer)
{
    const std::pair<int32_t, GfxDeviceRenderer> rows[] = {
        {2, kGfxRendererOpenGLES20}, {3, kGfxRendererOpenGLES3x}, {4, kGfxRendererMetal}, {0, kGfxRendererNull}, {5, kGfxRendererNull}, {-1, kGfxRendererNull}};
    for (const auto& [api, renderer] : rows)
        EXPECT_EQ(renderer, GetRendererFromRenderingAPI(api)) << api;
}

TEST_F(GfxThreadingMode, JobsSyncPointComesFromTheCaseSensitiveOption)
{
    struct Case
    {
        const char* value;
        GfxJobsSyncPoint point;
    };
    const Case cases[] = {{nullptr, kGfxJobsSyncPointEndOfFrame}, {"after-script-update", kGfxJobsSyncPointAfterScriptUpdate},
        {"after-script-late-update", kGfxJobsSyncPointAfterScriptLateUpdate}, {"wait-for-present", kGfxJobsSyncPointWaitForPresent},
        {"end-of-frame", kGfxJobsSyncPointEndOfFrame}, {"After-Script-Update", kGfxJobsSyncPointEndOfFrame}, {"", kGfxJobsSyncPointEndOfFrame}};
    GfxDeviceRecorder device;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(none)");
        BootOptionsScope options({});
        if (c.value != nullptr)
            BootConfig::GetBootConfig().Set("gfx-jobs-sync", c.value);
        device.SetGfxJobsSyncPoint(kGfxJobsSyncPointWaitForPresent);
        ReadGfxJobsSyncPointOption(device);
        EXPECT_EQ(c.point, device.GetGfxJobsSyncPoint());
    }
}

TEST_F(GfxThreadingMode, AfterScriptUpdateWaitsInItsPlayerLoopStepOnly)
{
    BootOptionsScope options({{"gfx-jobs-sync", "after-script-update"}});
    GfxDeviceRecorderScope recorder;
    ASSERT_NE(nullptr, InitializeGfxDevice());
    GfxDeviceRecorder& device = *GfxDeviceRecorderScope::Device();
    const auto waits = [&device](void (*step)()) {
        device.ClearLines();
        step();
        return device.CountCalls("SyncAsyncJobs");
    };
    EXPECT_EQ(1u, waits([] { g_PlayerLoopCallbacks[PlayerLoopSystem::PreLateUpdate_EndGraphicsJobsAfterScriptUpdate](); }));
    EXPECT_EQ(0u, waits([] { g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_EndGraphicsJobsAfterScriptLateUpdate](); }));
    EXPECT_EQ(0u, waits([] { SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointEndOfFrame); }));
    EXPECT_EQ(1u, waits([] { SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointImmediate); }));
    EXPECT_EQ(0u, waits([] { EndOfFrameGfxDeviceCleanup(*GetGfxDevice()); }));
}
}

TEST_F(GfxDeviceCreation, DirectDeviceIsBothGlobalsWithTheBackBufferActive)
{
    GfxDeviceRecorderScope recorder;
    GfxDevice* device = InitializeGfxDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxThreadingModeDirect, GetGfxThreadingMode());
    EXPECT_EQ(device, GetGfxDevice());
    EXPECT_EQ(device, GetRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
    EXPECT_TRUE(device->GetActiveRenderColorSurface(0)->backBuffer);
    EXPECT_EQ(device->GetBackBufferDepthSurface(), device->GetActiveRenderDepthSurface());
    EXPECT_TRUE(RenderSurfaceTextureMap::Exists());
    EXPECT_EQ(device, InitializeGfxDevice()) << "a second start keeps the device";

    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_FALSE(IsRealGfxDeviceCreated()) << "the real-device global never dangles";
    EXPECT_FALSE(RenderSurfaceTextureMap::Exists());
}

TEST_F(GfxDeviceCreation, GraphicsReadyIsSentOnceAndTheGraphicsJobsStepsAreInstalled)
{
    foundationtest::SimulatorScope simulator;
    kits::Ref<GfxReadyDelegate> controller = kits::New<GfxReadyDelegate>();
    UIApplication::sharedApplication()->setDelegate(controller.get());
    GfxReadyDelegate::s_GfxInited = 0;
    g_PlayerLoopCallbacks[PlayerLoopSystem::PreLateUpdate_EndGraphicsJobsAfterScriptUpdate] = nullptr;
    g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_EndGraphicsJobsAfterScriptLateUpdate] = nullptr;
    GfxDeviceRecorderScope recorder;
    ASSERT_NE(nullptr, InitializeGfxDevice());
    EXPECT_EQ(1, GfxReadyDelegate::s_GfxInited);
    EXPECT_NE(nullptr, g_PlayerLoopCallbacks[PlayerLoopSystem::PreLateUpdate_EndGraphicsJobsAfterScriptUpdate]);
    EXPECT_NE(nullptr, g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_EndGraphicsJobsAfterScriptLateUpdate]);
    InitializeGfxDevice();
    EXPECT_EQ(1, GfxReadyDelegate::s_GfxInited) << "a second start keeps the device and says nothing";
    DestroyGfxDevice();
    UIApplication::sharedApplication()->setDelegate(nullptr);
}

TEST_F(GfxDeviceCreation, NoDeviceForAnUnknownInterfaceRestoresTheMode)
{
    // The tests' shell chose no interface: renderer 4, which creates nothing without a factory.
    BootOptionsScope options({{"force-gfx-st", nullptr}});
    {
        LogCollector quiet(LogCollector::kQuietConsole);
        filetest::ConsoleCapture console;
        EXPECT_EQ(nullptr, InitializeGfxDevice());
        EXPECT_EQ("GfxDevice: creating device client; threaded=0\n", console.Text());
    }
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(kGfxThreadingModeNonThreadedClient, GetGfxThreadingMode()) << "the options' choice, before the renderer's adjustment";

    // Interface code 5 is no interface the engine knows: renderer 4, and the mode comes back.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(nullptr, CreateGfxDeviceWithThreadingMode(GetRendererFromRenderingAPI(5), false));
    EXPECT_EQ(kGfxThreadingModeThreaded, GetGfxThreadingMode());
}

TEST_F(GfxDeviceCreation, InterfaceCode3IsOpenGLES3RunningDirectWhateverTheMode)
{
    FactoryScope factory(kGfxRendererOpenGLES3x, &MakeRecorder<kGfxRendererOpenGLES3x>);
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    filetest::ConsoleCapture console;
    GfxDevice* device = CreateGfxDeviceWithThreadingMode(GetRendererFromRenderingAPI(3), false);
    ASSERT_NE(nullptr, device);
    SetGfxDevice(device);
    EXPECT_EQ(kGfxThreadingModeDirect, GetGfxThreadingMode());
    EXPECT_EQ(GetGfxDevice(), GetRealGfxDevice());
    EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
    EXPECT_EQ("", console.Text());
}

TEST_F(GfxDeviceCreation, MetalInModeTwoGetsAClientInFrontOfTheRealDevice)
{
    FactoryScope factory(kGfxRendererMetal, &MakeRecorder<kGfxRendererMetal>);
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    filetest::ConsoleCapture console;
    GfxDevice* device = CreateGfxDeviceWithThreadingMode(kGfxRendererMetal, false);
    ASSERT_NE(nullptr, device);
    SetGfxDevice(device);
    EXPECT_EQ("GfxDevice: creating device client; threaded=1\n", console.Text());
    EXPECT_EQ(kGfxThreadingModeThreaded, GetGfxThreadingMode());
    ASSERT_TRUE(device->IsThreadedClient());
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    EXPECT_TRUE(client->IsThreaded());
    GfxDeviceRecorder* real = dynamic_cast<GfxDeviceRecorder*>(GetRealGfxDevice());
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(real, client->GetRealDevice());
    EXPECT_NE(device, GetRealGfxDevice());
    EXPECT_EQ(kGfxRendererMetal, device->GetRenderer());
    device->Finish();
    // Once on the render thread as it starts (1), once while the client holds the device (0).
    std::vector<std::string> hooks;
    for (const std::string& line : real->GetLines())
        if (line.rfind("ThreadedCreationHook", 0) == 0)
            hooks.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"ThreadedCreationHook(1)", "ThreadedCreationHook(0)"}), hooks);
    EXPECT_EQ(0u, real->GetThreadViolations());

    // The render thread replays the frame; the client's own frame flag answers the main thread.
    real->ClearLines();
    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    device->EndFrame();
    device->Finish();
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "EndFrame", "Finish"}), real->GetCallNames());
    EXPECT_EQ(0u, real->GetThreadViolations());

    client->StopWorkerAndAcquireDevice();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    DestroyGfxDevice();
    EXPECT_FALSE(IsRealGfxDeviceCreated()) << "the client took its real device along";
}

TEST_F(GfxDeviceCreation, DestroyBeforeCreationDoesNothing)
{
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    // Code that may run outside the device's life asks the accessors and gets null.
    EXPECT_EQ(nullptr, GetGfxDevice());
    EXPECT_EQ(nullptr, GetRealGfxDevice());
    EXPECT_EQ(nullptr, GetUncheckedGfxDevice());
    EXPECT_EQ(nullptr, GetUncheckedRealGfxDevice());
    SyncGfxDeviceJobs();
    SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointImmediate);
}

TEST_F(GfxDeviceCreation, DestroyForgetsTheCapabilityData)
{
    GfxDeviceRecorderScope recorder;
    ASSERT_NE(nullptr, InitializeGfxDevice());
    GetGraphicsCaps().rendererString = "GPU";
    GetGraphicsCaps().maxRenderTextureSize = 16;
    DestroyGfxDevice();
    EXPECT_TRUE(GetGraphicsCaps().rendererString.empty());
    EXPECT_EQ(GraphicsCaps().maxRenderTextureSize, GetGraphicsCaps().maxRenderTextureSize);
}

TEST_F(GfxDeviceCreation, TheRealDeviceHearsOfEveryThreadChange)
{
    GfxDeviceRecorder device;
    SetRealGfxDevice(&device);
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    EXPECT_EQ(1u, device.CountCalls("OnRealDeviceThreadChanged"));
    EXPECT_TRUE(IsRealGfxDeviceThread());
    SetRealGfxDevice(nullptr);
}
