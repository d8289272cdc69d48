#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>
#include "Kits/ObjC/Class.h"
#include "Kits/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/Application/PlayerRender.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/2D/SplashScreen.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// The system slots and hooks as a test found them, put back afterwards.
class PlayerCoreTableScope
{
public:
    PlayerCoreTableScope()
    {
        std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), m_Slots.begin());
        m_Hooks = g_PlayerCoreHooks;
        std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
        g_PlayerCoreHooks = {};
    }
    ~PlayerCoreTableScope()
    {
        std::copy(m_Slots.begin(), m_Slots.end(), std::begin(g_PlayerLoopCallbacks));
        g_PlayerCoreHooks = m_Hooks;
    }

private:
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> m_Slots;
    PlayerCoreHooks m_Hooks;
};

// The recorder as the main-thread device for one test.
class RecorderDeviceScope
{
public:
    RecorderDeviceScope()
    {
        InitializeGfxDevice();
        m_Device = GfxDeviceRecorderScope::Device();
        m_Device->ClearLines();
    }
    ~RecorderDeviceScope() { DestroyGfxDevice(); }
    GfxDeviceRecorder& operator*() const { return *m_Device; }
    GfxDeviceRecorder* operator->() const { return m_Device; }

private:
    GfxDeviceRecorderScope m_Factory;
    GfxDeviceRecorder* m_Device = nullptr;
};

// The frame-level calls of the log: frames, sRGB write, projection inversion, statistics, jobs,
// recovery, render targets and presents.
std::vector<std::string> CallLog(const GfxDeviceRecorder& device)
{
    static const std::set<std::string> kFrameCalls = {"BeginFrame", "EndFrame", "HandleInvalidState", "SetSRGBWrite", "SetInvertProjectionMatrix",
        "ResetFrameStats", "BeginFrameStats", "Finish", "InvalidateState", "PresentFrame", "SyncAsyncJobs", "SetRenderTargets"};
    std::vector<std::string> calls;
    for (const std::string& name : device.GetCallNames())
        if (kFrameCalls.count(name) != 0)
            calls.push_back(name);
    return calls;
}

void RunSystem(PlayerLoopSystem::Index system)
{
    ASSERT_NE(nullptr, g_PlayerLoopCallbacks[system]);
    g_PlayerLoopCallbacks[system]();
}

std::vector<std::string> s_HookTrace;

// The shell's controller as the graphics layer and the frame-rate setter message it.
class FramerateDelegate : public UIApplicationDelegate
{
    KITS_OBJC_CLASS(FramerateDelegate, UIApplicationDelegate)
public:
    static std::vector<int32_t> s_Rates;
    static int s_Presents;
};
std::vector<int32_t> FramerateDelegate::s_Rates;
int FramerateDelegate::s_Presents = 0;
KITS_OBJC_IMPLEMENT_CLASS(FramerateDelegate, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "callbackFramerateChange:", std::function<void(kits::objc::Object*, int32_t)>([](kits::objc::Object*, int32_t rate) { FramerateDelegate::s_Rates.push_back(rate); }));
    kits::objc::class_addMethod(cls, "callbackPresent:", std::function<void(kits::objc::Object*, const KestuFrameStats*)>([](kits::objc::Object*, const KestuFrameStats*) { ++FramerateDelegate::s_Presents; }));
})

int ProbeCount(const char* name)
{
    return platformtest::CallFixtureProbe("PlayerCoreProbes", name);
}
}

TEST(PlayerCoreLoop, FillsExactlyItsSystemSlotsAndTheBeforeRenderHook)
{
    PlayerCoreTableScope table;
    RegisterPlayerCoreCallbacks();

    std::set<std::string> filled;
    for (int32_t system = 0; system < kPlayerLoopSystemCount; ++system)
        if (g_PlayerLoopCallbacks[system] != nullptr)
            filled.insert(GetPlayerLoopSystemTypeName(system));
    const std::set<std::string> expected = {
        "Initialization/PlayerUpdateTime", "Initialization/AsyncUploadTimeSlicedUpdate",
        "EarlyUpdate/GpuTimestamp", "EarlyUpdate/ExecuteMainThreadJobs", "EarlyUpdate/ProcessMouseInWindow",
        "EarlyUpdate/ClearLines", "EarlyUpdate/PresentBeforeUpdate", "EarlyUpdate/ResetFrameStatsAfterPresent",
        "EarlyUpdate/UpdateTextureStreamingManager", "EarlyUpdate/UpdatePreloading", "EarlyUpdate/RendererNotifyInvisible",
        "EarlyUpdate/PlayerCleanupCachedData", "EarlyUpdate/UpdateInputManager", "EarlyUpdate/ScriptRunDelayedStartupFrame",
        "EarlyUpdate/DeliverIosPlatformEvents",
        "FixedUpdate/ClearLines", "FixedUpdate/ScriptRunBehaviourFixedUpdate", "FixedUpdate/ScriptRunDelayedFixedFrameRate",
        "PreUpdate/CheckTexFieldInput", "PreUpdate/SendMouseEvents",
        "Update/ScriptRunBehaviourUpdate", "Update/ScriptRunDelayedDynamicFrameRate", "Update/ScriptRunDelayedTasks",
        "PreLateUpdate/ScriptRunBehaviourLateUpdate",
        "PostLateUpdate/PlayerSendFrameStarted", "PostLateUpdate/ScriptRunDelayedDynamicFrameRate",
        "PostLateUpdate/PlayerUpdateCanvases", "PostLateUpdate/UpdateCustomRenderTextures", "PostLateUpdate/UpdateAllRenderers",
        "PostLateUpdate/ProcessWebSendMessages", "PostLateUpdate/PlayerEmitCanvasGeometry",
        "PostLateUpdate/FinishFrameRendering", "PostLateUpdate/BatchModeUpdate", "PostLateUpdate/PlayerSendFrameComplete",
        "PostLateUpdate/PresentAfterDraw", "PostLateUpdate/ClearImmediateRenderers", "PostLateUpdate/PlayerSendFramePostPresent",
        "PostLateUpdate/UpdateResolution", "PostLateUpdate/InputEndFrame", "PostLateUpdate/TriggerEndOfFrameCallbacks",
        "PostLateUpdate/GUIClearEvents", "PostLateUpdate/ShaderHandleErrors", "PostLateUpdate/ResetInputAxis",
        "PostLateUpdate/MemoryFrameMaintenance", "PostLateUpdate/ProfilerEndFrame",
    };
    ASSERT_EQ(45u, expected.size());
    EXPECT_EQ(expected, filled);
    EXPECT_NE(nullptr, g_PlayerCoreHooks.beforeRender);
    // Only the before-render hook is the player core's own.
    EXPECT_EQ(nullptr, g_PlayerCoreHooks.canvasUpdateA);
    EXPECT_EQ(nullptr, g_PlayerCoreHooks.displayOverlay);
    EXPECT_EQ(nullptr, g_PlayerCoreHooks.frameStarted);

    // A second registration changes nothing.
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> first;
    std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), first.begin());
    RegisterPlayerCoreCallbacks();
    EXPECT_TRUE(std::equal(first.begin(), first.end(), std::begin(g_PlayerLoopCallbacks)));
}

TEST(PlayerCoreLoop, HooksRunInTheirSystemsInOrder)
{
    PlayerCoreTableScope table;
    RegisterPlayerCoreCallbacks();
    s_HookTrace.clear();
    g_PlayerCoreHooks.frameStarted = [] { s_HookTrace.push_back("frame started"); };
    g_PlayerCoreHooks.beforeRender = [] { s_HookTrace.push_back("before render"); };
    g_PlayerCoreHooks.canvasUpdateA = [] { s_HookTrace.push_back("canvas update A"); };
    g_PlayerCoreHooks.canvasUpdateB = [] { s_HookTrace.push_back("canvas update B"); };
    g_PlayerCoreHooks.canvasGeometryA = [] { s_HookTrace.push_back("canvas geometry A"); };
    g_PlayerCoreHooks.canvasGeometryB = [] { s_HookTrace.push_back("canvas geometry B"); };
    g_PlayerCoreHooks.afterPresent = [] { s_HookTrace.push_back("after present"); };
    g_PlayerCoreHooks.cachedDataCleanup = [] { s_HookTrace.push_back("cached data cleanup"); };

    using namespace PlayerLoopSystem;
    for (PlayerLoopSystem::Index system : {EarlyUpdate_PlayerCleanupCachedData, PostLateUpdate_PlayerSendFrameStarted, PostLateUpdate_PlayerUpdateCanvases,
                                           PostLateUpdate_PlayerEmitCanvasGeometry, PostLateUpdate_PlayerSendFramePostPresent})
        RunSystem(system);
    EXPECT_EQ((std::vector<std::string>{"cached data cleanup", "frame started", "before render", "canvas update A", "canvas update B",
                                        "canvas geometry B", "canvas geometry A", "after present"}),
              s_HookTrace);
}

// "EarlyUpdate/UpdateTextureStreamingManager" runs the streaming manager's update, which ends by
// forgetting the frame's cameras.
TEST(PlayerCoreLoop, UpdateTextureStreamingManagerRunsTheStreamingUpdate)
{
    PlayerCoreTableScope table;
    RegisterPlayerCoreCallbacks();
    TextureStreamingManager& streaming = GetTextureStreamingManager();
    streaming.SetActive(true);
    streaming.RegisterCamera(TextureStreamingCamera{Vector3f(0, 0, 0), 60.0f, 64.0f, 0.0f});
    ASSERT_EQ(1u, streaming.GetRegisteredCameraCount());
    RunSystem(PlayerLoopSystem::EarlyUpdate_UpdateTextureStreamingManager);
    EXPECT_EQ(0u, streaming.GetRegisteredCameraCount());
    streaming.SetActive(false);
    RunSystem(PlayerLoopSystem::EarlyUpdate_UpdateTextureStreamingManager);
}

// A texture record displaced in a frame stays readable through that frame's end and is freed by
// the frame loop's end-of-frame step of the next frame.
TEST(PlayerCoreLoop, TriggerEndOfFrameCallbacksFreesADisplacedTextureRecordAFrameLater)
{
    PlayerCoreTableScope table;
    RegisterPlayerCoreCallbacks();
    static int s_Freed = 0;
    struct Record : TextureIdRecord
    {
        ~Record() override { ++s_Freed; }
        int32_t value = 5;
    };
    constexpr uint32_t kID = 0xFFF00;
    s_Freed = 0;
    ASSERT_TRUE(TextureIdMap::UpdateResource(kID, KESTU_NEW(Record, MemLabelIdentifier::GfxDevice)));
    const Record* held = static_cast<const Record*>(TextureIdMap::GetResource(kID));
    TextureIdMap::RemoveResource(kID);
    RunSystem(PlayerLoopSystem::PostLateUpdate_TriggerEndOfFrameCallbacks);
    EXPECT_EQ(0, s_Freed);
    EXPECT_EQ(5, held->value);
    RunSystem(PlayerLoopSystem::PostLateUpdate_TriggerEndOfFrameCallbacks);
    EXPECT_EQ(1, s_Freed);
}

// Native plugins' messages go out in "PostLateUpdate/ProcessWebSendMessages"; one nobody takes
// is printed and gone.
TEST(PlayerCoreLoop, ProcessWebSendMessagesDeliversThePluginQueue)
{
    PlayerCoreTableScope table;
    RegisterPlayerCoreCallbacks();
    platformtest::ConsoleCapture console;
    QueuePluginMessage("NoSuchPluginReceiver", "Changed", "text");
    RunSystem(PlayerLoopSystem::PostLateUpdate_ProcessWebSendMessages);
    RunSystem(PlayerLoopSystem::PostLateUpdate_ProcessWebSendMessages);
    EXPECT_EQ(std::vector<std::string>{"SendMessage: object NoSuchPluginReceiver not found!\n"}, platformtest::ConsoleCapture::Lines());
    EXPECT_EQ(0u, GetPluginMessageQueue().messages.size());
}

TEST(PlayerCoreLoop, SendMouseEventsCallsScriptsOnlyWhenTheBuildUsesMouseEvents)
{
    PlayerCoreTableScope table;
    RegisterPlayerCoreCallbacks();
    // The frame step calls the probe in place of KestuEngine.SendMouseEvents.DoSendMouseEvents.
    CoreScriptingClasses& classes = const_cast<CoreScriptingClasses&>(GetCoreScriptingClasses());
    const ScriptingMethodPtr engineMethod = classes.sendMouseEventsDoSendMouseEvents;
    classes.sendMouseEventsDoSendMouseEvents = FindScriptingMethod("KestuTests.iPhonePlayer.dll", "KestuTests", "PlayerCoreProbes", "DoSendMouseEvents");
    ASSERT_NE(nullptr, classes.sendMouseEventsDoSendMouseEvents);
    const int before = ProbeCount("MouseEventCalls");

    // Without build settings: no call.
    ASSERT_EQ(nullptr, GetBuildSettingsPtr());
    RunSystem(PlayerLoopSystem::PreUpdate_SendMouseEvents);
    EXPECT_EQ(before, ProbeCount("MouseEventCalls"));

    // A build that uses mouse events (the default): one call with 1.
    BuildSettings* settings = ProduceObject<BuildSettings>();
    SetManagerPtrInContext(kBuildSettings, settings);
    ASSERT_TRUE(settings->UsesOnMouseEvents());
    RunSystem(PlayerLoopSystem::PreUpdate_SendMouseEvents);
    EXPECT_EQ(before + 1, ProbeCount("MouseEventCalls"));
    EXPECT_EQ(1, ProbeCount("LastMouseEventArgument"));

    // One that does not: no call. The flag is the sixth of the flag bytes after the four string
    // lists and the GUID; a new object's version "1.6.0" is too old to read back, "5.0.0" is not.
    std::vector<uint8_t> bytes = startuptest::WriteLayout(*settings);
    ASSERT_EQ(1, bytes.at(37));
    bytes[37] = 0;
    ASSERT_EQ("1.6.0", std::string(bytes.begin() + 44, bytes.begin() + 49));
    bytes[44] = '5';
    bytes[46] = '0';
    ASSERT_TRUE(startuptest::ReadLayout(bytes, *settings));
    ASSERT_FALSE(settings->UsesOnMouseEvents());
    RunSystem(PlayerLoopSystem::PreUpdate_SendMouseEvents);
    EXPECT_EQ(before + 1, ProbeCount("MouseEventCalls"));

    SetManagerPtrInContext(kBuildSettings, nullptr);
    DestroySingleObject(settings);
    classes.sendMouseEventsDoSendMouseEvents = engineMethod;
}

TEST(PlayerCoreLoop, FrameRendersEachActiveDisplayAndPresents)
{
    PlayerCoreTableScope table;
    RegisterPlayerCoreCallbacks();
    RecorderDeviceScope device;
    void* screens[] = {reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0x20)};
    KestuUpdateDisplayList(screens, 2);
    RenderManager& renderManager = GetRenderManager();
    renderManager.ResetRenderCounts();
    static std::vector<int32_t> s_Overlays;
    s_Overlays.clear();
    g_PlayerCoreHooks.afterDisplayCameras = [](int32_t display) { s_Overlays.push_back(100 + display); };
    g_PlayerCoreHooks.displayOverlay = [](int32_t display) {
        // The overlay draws without sRGB write, and with transforms of its own.
        s_Overlays.push_back(GetGfxDevice()->GetSRGBWrite() ? -1 : display);
        GetGfxDevice()->SetViewMatrix(Matrix4x4f().SetTranslate(Vector3f(1, 2, 3)));
        GetGfxDevice()->SetWorldMatrix(Matrix4x4f().SetScale(Vector3f(4, 5, 6)));
    };
    device->SetSRGBWrite(true);
    const Matrix4x4f view = Matrix4x4f().SetTranslate(Vector3f(7, 8, 9));
    const Matrix4x4f world = Matrix4x4f().SetScale(Vector3f(2, 2, 2));
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    device->ClearLines();

    RunSystem(PlayerLoopSystem::PostLateUpdate_FinishFrameRendering);
    EXPECT_TRUE(device->IsInsideFrame());
    EXPECT_EQ(0u, device->CountCalls("PresentFrame"));
    RunSystem(PlayerLoopSystem::PostLateUpdate_PresentAfterDraw);
    RunSystem(PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame);

    // Only the main display renders; the overlay pass restores the sRGB write state it found.
    EXPECT_EQ(1u, renderManager.GetOffscreenRenderCount());
    EXPECT_EQ(1u, renderManager.GetOnscreenRenderCount(0));
    EXPECT_EQ(0u, renderManager.GetOnscreenRenderCount(1));
    EXPECT_EQ((std::vector<int32_t>{100, 0}), s_Overlays);
    // The overlay's transforms do not outlive it.
    EXPECT_TRUE(CompareApproximately(view, device->GetViewMatrix(), 0.0f));
    EXPECT_TRUE(CompareApproximately(world, device->GetWorldMatrix(), 0.0f));
    // Each back-buffer activation sets the projection upright.
    const std::vector<std::string> expected = {"SetSRGBWrite", "SetRenderTargets", "SetInvertProjectionMatrix", "BeginFrame", "SetSRGBWrite",
        "SetSRGBWrite", "SyncAsyncJobs", "SetRenderTargets", "SetInvertProjectionMatrix", "EndFrame", "SetInvertProjectionMatrix", "PresentFrame",
        "ResetFrameStats"};
    EXPECT_EQ(expected, CallLog(*device));
    EXPECT_FALSE(device->IsInsideFrame());
    EXPECT_FALSE(device->GetInvertProjectionMatrix());
    EXPECT_TRUE(device->GetActiveRenderColorSurface(0)->backBuffer);
}

TEST(PlayerCoreLoop, LostDeviceSkipsRenderingButStillPresents)
{
    PlayerCoreTableScope table;
    RegisterPlayerCoreCallbacks();
    RecorderDeviceScope device;
    GetRenderManager().ResetRenderCounts();
    const char* const kLost = "Skipped rendering frame because GfxDevice is in invalid state (device lost)";

    // A device that recovers renders as usual.
    device->SetValidState(false);
    device->SetRecoversFromInvalidState(true);
    {
        LogCollector log(LogCollector::kQuietConsole);
        PlayerRender(false);
        EXPECT_TRUE(log.Messages().empty());
    }
    EXPECT_EQ(1u, GetRenderManager().GetOffscreenRenderCount());

    // One that cannot: a warning, nothing rendered, and the present steps still run (ending the
    // frame the first render began).
    device->SetValidState(false);
    device->SetRecoversFromInvalidState(false);
    device->ClearLines();
    LogCollector log(LogCollector::kQuietConsole);
    RunSystem(PlayerLoopSystem::PostLateUpdate_FinishFrameRendering);
    RunSystem(PlayerLoopSystem::PostLateUpdate_PresentAfterDraw);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLost, log.Entries()[0].message);
    EXPECT_EQ(LogTypeWarning, log.Entries()[0].type);
    EXPECT_EQ(1u, GetRenderManager().GetOffscreenRenderCount());
    EXPECT_EQ((std::vector<std::string>{"HandleInvalidState", "EndFrame", "SetInvertProjectionMatrix", "PresentFrame"}), CallLog(*device));
}

class PlayerCoreShell : public platformtest::SimulatorTest
{
};

TEST_F(PlayerCoreShell, TargetFrameRateAndPresentReachTheController)
{
    kits::Ref<FramerateDelegate> controller = kits::New<FramerateDelegate>();
    UIApplication::sharedApplication()->setDelegate(controller.get());
    FramerateDelegate::s_Rates.clear();
    FramerateDelegate::s_Presents = 0;
    const int32_t before = GetTargetFrameRate();

    SetTargetFrameRate(45);
    EXPECT_EQ(45, GetTargetFrameRate());
    EXPECT_EQ(45, KestuGetTargetFrameRate());
    // Not set (0 or -1): the shell's display link stays at 30.
    SetTargetFrameRate(0);
    EXPECT_EQ(30, KestuGetTargetFrameRate());
    SetTargetFrameRate(-1);
    EXPECT_EQ(30, KestuGetTargetFrameRate());
    EXPECT_EQ((std::vector<int32_t>{45, 0, -1}), FramerateDelegate::s_Rates);

    {
        RecorderDeviceScope device;
        PlayerRender(true);
        EXPECT_EQ(1, FramerateDelegate::s_Presents);
        EXPECT_FALSE(device->IsInsideFrame());
    }
    SetTargetFrameRate(before);
    UIApplication::sharedApplication()->setDelegate(nullptr);
}

namespace
{
double s_SplashClock = 0.0;
std::vector<int32_t> s_SplashStates;
void RecordSplashState(int32_t state)
{
    s_SplashStates.push_back(state);
}
} // namespace

// Without logos or the engine logo: logos end at once, the fade lasts half a second, then the
// splash is finished; every change reaches the state list.
TEST(PlayerCoreLoop, SplashScreenShowsThenFadesAndEnds)
{
    RecorderDeviceScope device;
    void* screens[] = {reinterpret_cast<void*>(0x10)};
    KestuUpdateDisplayList(screens, 1);
    SplashScreen::Reset();
    s_SplashClock = 10.0;
    SplashScreen::SetClockForTesting([] { return s_SplashClock; });
    s_SplashStates.clear();
    GlobalCallbacks::Get().splashScreenStateChanged.Register(&RecordSplashState);

    // Without player settings the splash screen is off: finished, and drawing changes nothing.
    ASSERT_EQ(nullptr, GetPlayerSettingsPtr());
    EXPECT_FALSE(SplashScreen::IsEnabled());
    EXPECT_TRUE(SplashScreen::IsFinished());
    PlayerRender(true);
    EXPECT_EQ(SplashScreenState::kNotStarted, SplashScreen::GetState().state);

    PlayerSettings* settings = ProduceObject<PlayerSettings>();
    settings->GetSplashScreenSettings().m_ShowKestuSplashScreen = true;
    SetManagerPtrInContext(kPlayerSettings, settings);
    EXPECT_FALSE(SplashScreen::IsFinished());

    device->ClearLines();
    PlayerRender(true);
    EXPECT_EQ(SplashScreenState::kShowingLogos, SplashScreen::GetState().state);
    EXPECT_FALSE(SplashScreen::IsFadingOrDone());
    PlayerRender(true);
    EXPECT_TRUE(SplashScreen::IsFadingOrDone());
    s_SplashClock = 10.4;
    PlayerRender(true);
    EXPECT_FALSE(SplashScreen::IsFinished());
    s_SplashClock = 10.5;
    PlayerRender(true);
    EXPECT_TRUE(SplashScreen::IsFinished());
    EXPECT_EQ(4u, device->CountCalls("PresentFrame"));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), s_SplashStates);

    GlobalCallbacks::Get().splashScreenStateChanged.Unregister(&RecordSplashState);
    SplashScreen::SetClockForTesting(nullptr);
    SetManagerPtrInContext(kPlayerSettings, nullptr);
    DestroySingleObject(settings);
    SplashScreen::Reset();
}
