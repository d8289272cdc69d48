// The real application controller launched through the simulator on a data folder written by the
// content builder: the engine's first stage runs in applicationDidFinishLaunchingWithOptions:,
// startKestu: on the run-loop turn after the first activation. Each test terminates the
// application, which shuts the engine and the managed runtime down: a binary of its own.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "Classes/KestuAppController.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/KestuViewController.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/QuartzCore/CALayer.h"
#include "Kits/Sim/Driver/Simulator.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIScreen.h"
#include "Modules/KestuWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequest.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequestManager.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Application/Tests/PlayerTestData.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
using shelltest::RecordingAssertionHandler;

std::vector<int> s_LaunchExits;

class LaunchedControllerTest : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        // Shutting the engine down stops the managed runtime, which cannot start again in the
        // same process: a whole-binary run launches once, a run per test launches every time.
        static bool s_RuntimeUsed = false;
        if (s_RuntimeUsed)
            GTEST_SKIP() << "the managed runtime starts once per process";
        s_RuntimeUsed = true;
        s_LaunchExits.clear();
        SetProcessExitHook([](int code) { s_LaunchExits.push_back(code); });
        kits::sim::SetVirtualTime(true);

        const std::string data = m_Bundle + "/Data";
        std::filesystem::create_directory(data);
        ASSERT_TRUE(BuildPlayerContent(playertest::PlayerTestContent(data)));
        std::filesystem::create_directory_symlink(KESTU_SHELL_MANAGED_DIR, data + "/Managed");

        BeforeLaunch();
        ASSERT_TRUE(kits::uikit::LaunchApplication("KestuAppController"));
        m_Launched = true;
        m_Controller = GetAppControllerInstance();
        ASSERT_NE(nullptr, m_Controller);
        ASSERT_FALSE(GetAppController().engineStarted) << "the start waits for the next turn";
        BeforeStart();
        // One turn: the scheduled start, before the display link's first tick.
        kits::sim::RunFor(0.001);
        ASSERT_TRUE(GetAppController().engineStarted);
        ASSERT_TRUE(s_LaunchExits.empty()) << "the start-up failed";
    }

    virtual void BeforeLaunch() {}
    virtual void BeforeStart() {}

    void TearDown() override
    {
        if (m_Launched)
        {
            kits::uikit::Terminate();
            m_Controller->destroyDisplayLink();
            m_Controller = nullptr;
            shelltest::TearDownDisplays();
            // Termination cleaned the runtime up; the test main expects one to clean up.
            RuntimeInitialize();
            EXPECT_EQ(std::vector<int>{}, s_LaunchExits);
        }
        SetProcessExitHook(nullptr);
    }

    // The display link follows the target frame rate, which may skip refreshes.
    static void RunUntilNextEngineFrame()
    {
        const uint64_t frames = GetTimeManager().GetFrameCount();
        for (int i = 0; i < 8 && GetTimeManager().GetFrameCount() == frames; ++i)
            kits::sim::RunFrames(1);
        ASSERT_NE(frames, GetTimeManager().GetFrameCount()) << "no display-link tick";
    }

    // The rendering interface is OpenGL ES 3 (the content lists only it).
    static CAEAGLLayer* MainLayer() { return static_cast<CAEAGLLayer*>(GetAppControllerInstance()->kestuView()->layer()); }

    bool m_Launched = false;
    KestuAppController* m_Controller = nullptr;
};

// The suites the checks belong to.
class AppControllerLifecycle : public LaunchedControllerTest
{
};

// Counts the engine frames and the main layer's presents of the start.
class DisplayLinkFrames : public LaunchedControllerTest
{
protected:
    void BeforeStart() override
    {
        PlayerLoopCallback& endFrame = g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame];
        s_EndFrameSystem = endFrame;
        endFrame = &CountEndedFrame;
        s_PresentsAtFrameEnd.clear();
        m_PresentsBefore = MainLayer()->presentCount();
        m_Counting = true;
    }
    void TearDown() override
    {
        if (m_Counting)
            g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame] = s_EndFrameSystem;
        LaunchedControllerTest::TearDown();
    }
    // The present comes before the frame's last system.
    static void CountEndedFrame()
    {
        s_PresentsAtFrameEnd.push_back(MainLayer()->presentCount());
        if (s_EndFrameSystem != nullptr)
            s_EndFrameSystem();
    }

    static inline std::vector<uint64_t> s_PresentsAtFrameEnd;
    static inline PlayerLoopCallback s_EndFrameSystem = nullptr;
    uint64_t m_PresentsBefore = 0;
    bool m_Counting = false;
};

// Counts the invocations of the two log-hook refresh lists from the launch to the termination.
class LogHookRefreshes : public LaunchedControllerTest
{
protected:
    void BeforeLaunch() override
    {
        s_ScriptingLoads = s_Cleanups = 0;
        GlobalCallbacks::Get().logHookRefresh.Register(&CountScriptingLoad);
        GlobalCallbacks::Get().logHookRefreshAtCleanup.Register(&CountCleanup);
    }
    void TearDown() override
    {
        const bool launched = m_Launched;
        LaunchedControllerTest::TearDown();
        GlobalCallbacks::Get().logHookRefresh.Unregister(&CountScriptingLoad);
        GlobalCallbacks::Get().logHookRefreshAtCleanup.Unregister(&CountCleanup);
        if (launched)
            EXPECT_EQ(1, s_Cleanups) << "the termination's engine clean-up";
    }
    static void CountScriptingLoad() { ++s_ScriptingLoads; }
    static void CountCleanup() { ++s_Cleanups; }
    static inline int s_ScriptingLoads = 0;
    static inline int s_Cleanups = 0;
};

class LaunchedOrientationRequests : public LaunchedControllerTest
{
protected:
    // A script's Screen.orientation, then the next display-link tick.
    static void Request(int32_t orientation)
    {
        GetScreenManager().RequestOrientation(orientation);
        RunUntilNextEngineFrame();
    }
};
}

TEST_F(AppControllerLifecycle, ASecondStartAssertsThroughTheHandler)
{
    RecordingAssertionHandler assertions;
    m_Controller->startKestu(UIApplication::sharedApplication());
    ASSERT_FALSE(assertions.failures.empty());
    EXPECT_EQ("KestuAppController:128 [KestuAppController startKestu:] called after Kestu has been initialized", assertions.failures[0]);
    // The start went on; the engine still runs frames.
    RunUntilNextEngineFrame();
}

// The web request module loads in the engine's first stage: its system is filled and a local
// file comes through the running player's background jobs.
TEST_F(AppControllerLifecycle, WebRequestsReadLocalFilesOnceTheEngineStarted)
{
    EXPECT_EQ(&KestuWebRequestManagerUpdate, g_PlayerLoopCallbacks[PlayerLoopSystem::EarlyUpdate_KestuWebRequestUpdate]);
    const std::string path = m_Bundle + "/Data/web.txt";
    std::ofstream(path) << "from disk";
    KestuWebRequest* request = CreateKestuWebRequest();
    ASSERT_NE(nullptr, request);
    request->SetUrl(("file://" + path).c_str());
    DownloadHandlerBuffer* download = CreateDownloadHandlerBuffer();
    request->SetDownloadHandler(download);
    ASSERT_EQ(kWebErrorOK, request->Begin());
    for (int i = 0; i < 2000 && !request->IsDone(); ++i)
    {
        kits::sim::RunFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(KestuWebRequest::kStateDone, request->GetState());
    EXPECT_EQ(200u, request->GetResponseCode());
    EXPECT_EQ("from disk", std::string(reinterpret_cast<const char*>(download->GetData()), download->GetDataSize()));
    download->Release();
    request->Release();
}

TEST_F(LogHookRefreshes, TheScriptingManagersLoadAndTheCleanUpRefreshTheLogHooks)
{
    EXPECT_EQ(1, s_ScriptingLoads) << "the scripting manager loads with the global managers";
    EXPECT_EQ(0, s_Cleanups);
}

TEST_F(DisplayLinkFrames, ShowingTheGameUIRunsTwoFramesAndPresentsOnlyTheSecond)
{
    // The start (startKestu: with showGameUI) ran in the set-up.
    EXPECT_EQ((std::vector<uint64_t>{m_PresentsBefore, m_PresentsBefore + 1}), s_PresentsAtFrameEnd);
    EXPECT_FALSE(GetAppController().showingFirstFrame);
}

TEST_F(LaunchedOrientationRequests, TheOrientationAlreadyShownIsOnlyCleared)
{
    Request(kPortrait);
    UIViewController* shown = m_Controller->rootViewController();
    ASSERT_EQ(shown, m_Controller->viewControllerForOrientation(kPortrait));
    ASSERT_EQ(kPortrait, m_Controller->interfaceOrientation());

    // A transition would show the window's root controller again.
    int appearances = 0;
    kits::Ref<NSObject> observer = NSNotificationCenter::defaultCenter()->addObserverForName(kKestuViewWillAppear, nullptr, nullptr, [&appearances](NSNotification*) { ++appearances; });
    GetScreenManager().RequestOrientation(kPortrait);
    ASSERT_TRUE(GetIPhoneScreenState().orientationRequested);
    RunUntilNextEngineFrame();
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    EXPECT_FALSE(GetIPhoneScreenState().orientationRequested);
    EXPECT_EQ(0, appearances);
    EXPECT_EQ(shown, m_Controller->rootViewController());
    EXPECT_EQ(shown, m_Controller->window()->rootViewController());
}

TEST_F(LaunchedOrientationRequests, AutoToFixedMakesTheFixedControllerOnceAndReusesIt)
{
    Request(kAutoRotation);
    UIViewController* automatic = m_Controller->rootViewController();
    ASSERT_EQ(automatic, m_Controller->viewControllerForOrientation(0));

    Request(kLandscapeLeft);
    UIViewController* fixed = m_Controller->rootViewController();
    ASSERT_NE(automatic, fixed);
    EXPECT_EQ(fixed, m_Controller->viewControllerForOrientation(kLandscapeLeft));
    EXPECT_STREQ("KestuLandscapeRightOnlyViewController", fixed->getClass()->name());

    Request(kAutoRotation);
    EXPECT_EQ(automatic, m_Controller->rootViewController());
    Request(kLandscapeLeft);
    EXPECT_EQ(fixed, m_Controller->rootViewController());
    EXPECT_FALSE(GetIPhoneScreenState().orientationRequested);
}

TEST_F(LaunchedOrientationRequests, AFixedLandscapeTurnsTheInterface)
{
    // The device lies in portrait; a landscape-only root controller still turns the interface.
    ASSERT_EQ(UIInterfaceOrientationPortrait, UIScreen::mainScreen()->interfaceOrientation());
    Request(kLandscapeLeft);
    EXPECT_EQ(UIInterfaceOrientationLandscapeRight, UIScreen::mainScreen()->interfaceOrientation());
    EXPECT_EQ(kLandscapeLeft, m_Controller->interfaceOrientation());
    Request(kPortrait);
    EXPECT_EQ(UIInterfaceOrientationPortrait, UIScreen::mainScreen()->interfaceOrientation());
}

TEST_F(LaunchedOrientationRequests, AWiderEnabledSetWhileAutoOnlyAttemptsTheDeviceRotation)
{
    // Auto in portrait with only portrait enabled; the device then lies in landscape, which the
    // interface does not follow yet.
    ScreenManager& screen = GetScreenManager();
    for (int32_t bits : {2, 4, 8})
        screen.SetAutorotationEnabled(bits, false);
    screen.SetAutorotationEnabled(1, true);
    Request(kAutoRotation);
    UIViewController* automatic = m_Controller->rootViewController();
    ASSERT_EQ(automatic, m_Controller->viewControllerForOrientation(0));
    ASSERT_EQ(kPortrait, m_Controller->interfaceOrientation());
    kits::sim::Rotate(UIDeviceOrientationLandscapeLeft);
    RunUntilNextEngineFrame();
    ASSERT_EQ(kPortrait, UIScreen::mainScreen()->interfaceOrientation());

    // In one frame the script asks for auto rotation again and lets landscape join the set;
    // portrait stays allowed: the same controller, turned by the attempted rotation alone.
    screen.SetAutorotationEnabled(4, true);
    Request(kAutoRotation);
    EXPECT_EQ(automatic, m_Controller->rootViewController());
    EXPECT_EQ(automatic, m_Controller->viewControllerForOrientation(0));
    EXPECT_EQ(NSInteger(UIDeviceOrientationLandscapeLeft), UIScreen::mainScreen()->interfaceOrientation());
    EXPECT_FALSE(GetIPhoneScreenState().rotationSettingsChanged);
}
