#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Classes/Kestu/DisplayManager.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

namespace screenmanager_test
{
// A fresh screen state and screen manager for each test.
class ScreenManagerTest : public platformtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        platformtest::SimulatorTest::SetUp();
        ReleaseScreenManager();
        GetIPhoneScreenState() = IPhoneScreenState();
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        GetIPhoneScreenState() = IPhoneScreenState();
    }
};

// Counts what the platform is asked to do.
class RecordingScreenManager : public ScreenManager
{
public:
    int32_t GetWidth() const override { return 640; }
    int32_t GetHeight() const override { return 480; }
    bool SetResolutionImmediate(int32_t width, int32_t height, int32_t mode, int32_t rate) override
    {
        applied.push_back({width, height, rate});
        appliedModes.push_back(mode);
        return true;
    }
    bool IsCursorLockExternal() const override { return external; }
    void ApplyCursorLock(int32_t state) override { lockCalls.push_back(state); }

    std::vector<ScreenResolution> applied;
    std::vector<int32_t> appliedModes;
    std::vector<int32_t> lockCalls;
    bool external = false;
};
}

using namespace screenmanager_test;

TEST_F(ScreenManagerTest, SystemSizeAndOrientationFollowTheViewShape)
{
    struct Case
    {
        int32_t width, height, orientation, stored;
    };
    const Case cases[] = {
        {2532, 1170, 1, 3}, // wide view reported portrait: landscape left
        {2532, 1170, 2, 4}, // upside down: landscape right
        {1170, 2532, 3, 2}, // tall view reported landscape left: portrait upside down
        {1170, 2532, 4, 1},
        {1170, 2532, 1, 1},
        {2532, 1170, 4, 4},
        {1170, 2532, 0, 0}, // no orientation yet
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " o" + std::to_string(c.orientation));
        GetIPhoneScreenState() = IPhoneScreenState();
        EXPECT_EQ(c.stored, KestuSetScreenSizeAndOrientation(c.width, c.height, c.orientation));
        int32_t w = 0, h = 0;
        KestuGetSystemResolution(&w, &h);
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
        if (c.orientation != 0)
        {
            EXPECT_EQ(c.stored, GetScreenManager().GetScreenOrientation());
            EXPECT_EQ(c.width, GetScreenManager().GetWidth());
        }
    }
}

TEST_F(ScreenManagerTest, RequestedSizeIsTurnedToTheOrientation)
{
    KestuSetScreenSizeAndOrientation(2532, 1170, 3);
    GetScreenManager().SetRequestedResolution(1080, 1920, -1, -1);
    int32_t w = 0, h = 0;
    KestuGetRenderingResolution(&w, &h);
    EXPECT_EQ(1920, w);
    EXPECT_EQ(1080, h);
    // The next layout makes it the screen size.
    KestuSetScreenSizeAndOrientation(2532, 1170, 3);
    EXPECT_EQ(1920, GetScreenManager().GetWidth());
    EXPECT_EQ(1080, GetScreenManager().GetHeight());
    const ScreenResolution native = GetScreenManager().GetNativeResolution();
    EXPECT_EQ(2532, native.width);
    EXPECT_EQ(60, native.refreshRate);

    // The request is applied once per frame; without one nothing is applied.
    EXPECT_TRUE(GetScreenManager().ApplyRequestedResolution());
    EXPECT_FALSE(GetScreenManager().ApplyRequestedResolution());
}

TEST_F(ScreenManagerTest, ApplyRequestedResolutionFillsMissingFieldsOnce)
{
    RecordingScreenManager screen;
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_TRUE(screen.applied.empty());

    screen.SetRequestedResolution(800, -1, -1, -1);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(1u, screen.applied.size());
    EXPECT_EQ(800, screen.applied[0].width);
    EXPECT_EQ(480, screen.applied[0].height);
    EXPECT_EQ(0, screen.applied[0].refreshRate);
    EXPECT_EQ(-1, screen.appliedModes[0]);
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_EQ(1u, screen.applied.size());
}

TEST_F(ScreenManagerTest, OrientationRequestsAndTheirMessages)
{
    ASSERT_FALSE(DeviceSupportsUpsideDown()) << "the simulator's default model";
    KestuSetScreenSizeAndOrientation(1170, 2532, 1);
    ScreenManager& screen = GetScreenManager();
    {
        platformtest::ConsoleCapture console;
        screen.RequestOrientation(2);
        EXPECT_EQ((std::vector<std::string>{"This device does not support UpsideDown orientation, so we use Portrait instead.\n"}), console.Lines());
    }
    EXPECT_TRUE(KestuHasOrientationRequest());
    EXPECT_FALSE(KestuIsAutorotationRequested());
    EXPECT_EQ(1, KestuGetRequestedOrientation());

    screen.RequestOrientation(5);
    EXPECT_TRUE(KestuIsAutorotationRequested());
    EXPECT_EQ(5, KestuGetRequestedOrientation());
    KestuClearOrientationRequests();
    EXPECT_FALSE(KestuHasOrientationRequest());
    EXPECT_EQ(1, KestuGetRequestedOrientation()) << "no request: the current orientation";

    // An orientation outside the device's mask is ignored without a message.
    {
        platformtest::ConsoleCapture console;
        screen.RequestOrientation(0);
        EXPECT_TRUE(console.Lines().empty());
    }
    EXPECT_FALSE(KestuHasOrientationRequest());

    platformtest::ConsoleCapture console;
    screen.SetScreenOrientation(3);
    EXPECT_EQ((std::vector<std::string>{"DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n"}), console.Lines());
    EXPECT_EQ(1, screen.GetScreenOrientation());
}

TEST_F(ScreenManagerTest, AutorotationMaskAndItsChangeFlag)
{
    ReleaseScreenManager();
    for (int32_t orientation = 1; orientation <= 4; ++orientation)
        EXPECT_TRUE(KestuIsOrientationEnabled(orientation)) << "no screen manager: all enabled";

    ScreenManager& screen = GetScreenManager();
    EXPECT_FALSE(KestuHasAutorotationSettingsChange());
    screen.SetAutorotationEnabled(1 | 8, true);
    EXPECT_TRUE(KestuHasAutorotationSettingsChange());
    EXPECT_TRUE(KestuIsOrientationEnabled(1));
    EXPECT_FALSE(KestuIsOrientationEnabled(2));
    EXPECT_FALSE(KestuIsOrientationEnabled(3));
    EXPECT_TRUE(KestuIsOrientationEnabled(4));
    screen.SetAutorotationEnabled(1, false);
    EXPECT_FALSE(KestuIsOrientationEnabled(1));
    KestuClearOrientationRequests();
    EXPECT_FALSE(KestuHasAutorotationSettingsChange());
}

TEST_F(ScreenManagerTest, DefaultOrientationCodes)
{
    KestuSetScreenSizeAndOrientation(1170, 2532, 1);
    const int32_t expected[][2] = {{0, 1}, {2, 4}, {3, 3}};
    for (const auto& c : expected)
    {
        KestuClearOrientationRequests();
        RequestDefaultOrientation(c[0]);
        EXPECT_TRUE(KestuHasOrientationRequest()) << c[0];
        EXPECT_EQ(c[1], KestuGetRequestedOrientation()) << c[0];
    }
    KestuClearOrientationRequests();
    RequestDefaultOrientation(4);
    EXPECT_FALSE(KestuHasOrientationRequest()) << "auto-rotation requests nothing here";
}

TEST_F(ScreenManagerTest, SafeAreaScalesToTheScreenAndIsWholeBeforeLayout)
{
    ScreenManager& screen = GetScreenManager();
    // Before the first layout: no system size, no NaN; the whole (empty) screen.
    KestuSetSafeArea(10.0f, 20.0f, 30.0f, 40.0f);
    const Rectf before = screen.GetSafeArea();
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), before);

    KestuSetScreenSizeAndOrientation(1000, 2000, 1);
    SetScreenSize(500, 1000);
    KestuSetSafeArea(0.0f, 67.0f, 1000.0f, 1865.0f);
    EXPECT_EQ(Rectf(0.0f, 34.0f, 500.0f, 932.0f), screen.GetSafeArea());
    EXPECT_EQ(Rectf(0.0f, 0.0f, 500.0f, 1000.0f), screen.GetDisplayRect(0));
}

TEST_F(ScreenManagerTest, SleepTimeoutFollowsTheIdleTimer)
{
    ScreenManager& screen = GetScreenManager();
    EXPECT_EQ(-2, screen.GetSleepTimeout());
    screen.SetSleepTimeout(-1);
    EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    EXPECT_EQ(-1, screen.GetSleepTimeout());
    for (int32_t seconds : {-2, 30})
    {
        screen.SetSleepTimeout(-1);
        screen.SetSleepTimeout(seconds);
        EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled()) << seconds;
        EXPECT_EQ(-2, screen.GetSleepTimeout()) << seconds;
    }
}

TEST_F(ScreenManagerTest, CursorLockFollowsBlockBitsAndExternalLock)
{
    RecordingScreenManager screen;
    screen.SetCursorLockState(1);
    EXPECT_EQ((std::vector<int32_t>{1}), screen.lockCalls);
    // Pausing blocks it, resuming unblocks it.
    screen.SetCursorLockBlocked(false, ScreenManager::kCursorLockBlockedByPause);
    EXPECT_EQ(0, screen.GetAppliedCursorLockState());
    screen.SetCursorLockBlocked(false, ScreenManager::kCursorLockBlockedByFocusLoss);
    screen.SetCursorLockBlocked(true, ScreenManager::kCursorLockBlockedByPause);
    EXPECT_EQ(0, screen.GetAppliedCursorLockState()) << "any bit blocks";
    screen.SetCursorLockBlocked(true, ScreenManager::kCursorLockBlockedByFocusLoss);
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1}), screen.lockCalls);

    // An external lock held by a script is left alone; a block still releases it.
    screen.external = true;
    screen.SetCursorLockState(2);
    EXPECT_EQ(1, screen.GetAppliedCursorLockState());
    screen.SetCursorLockBlocked(false, ScreenManager::kCursorLockBlockedByPause);
    EXPECT_EQ(0, screen.GetAppliedCursorLockState());
}

// The display sizes scripts read: the screen's own size and the size rendered at; a null
// display leaves the outputs alone; the mouse is always on display 0 at (0, 0).
TEST_F(ScreenManagerTest, DisplaySizesReachScripts)
{
    typedef void (*SizeBody)(void*, int32_t*, int32_t*);
    typedef int32_t (*MouseBody)(int32_t, int32_t, int32_t*, int32_t*);
    const auto systemSize = reinterpret_cast<SizeBody>(FindScriptingInternalCall("KestuEngine.Display::GetSystemExtImpl"));
    const auto renderingSize = reinterpret_cast<SizeBody>(FindScriptingInternalCall("KestuEngine.Display::GetRenderingExtImpl"));
    const auto relativeMouse = reinterpret_cast<MouseBody>(FindScriptingInternalCall("KestuEngine.Display::RelativeMouseAtImpl"));
    ASSERT_NE(nullptr, systemSize);
    ASSERT_NE(nullptr, renderingSize);
    ASSERT_NE(nullptr, relativeMouse);

    void* main = UIScreen::mainScreen();
    int32_t expectedWidth = 0, expectedHeight = 0;
    KestuDisplayManager_DisplaySystemResolution(main, &expectedWidth, &expectedHeight);
    int32_t width = -1, height = -1;
    systemSize(main, &width, &height);
    EXPECT_EQ(expectedWidth, width);
    EXPECT_EQ(expectedHeight, height);
    renderingSize(main, &width, &height);
    EXPECT_EQ(828, width);
    EXPECT_EQ(1792, height);

    width = height = -1;
    systemSize(nullptr, &width, &height);
    renderingSize(nullptr, &width, &height);
    EXPECT_EQ(-1, width);
    EXPECT_EQ(-1, height);

    int32_t rx = -1, ry = -1;
    EXPECT_EQ(0, relativeMouse(300, 400, &rx, &ry));
    EXPECT_EQ(0, rx);
    EXPECT_EQ(0, ry);
    // The display manager made for the question holds this test's screens.
    DisplayManager::Destroy();
}

TEST_F(ScreenManagerTest, DisplayInfoIsReadOncePerStaleMark)
{
    // The sizes come from the display manager, which knows the screens it was made with: one
    // left from an earlier test holds the main screen of a simulator since reset.
    DisplayManager::Destroy();
    void* main = UIScreen::mainScreen();
    void* screens[] = {main};
    KestuUpdateDisplayList(screens, 1);
    EXPECT_EQ(nullptr, GetDisplayDeviceInfo(1));
    EXPECT_EQ(nullptr, GetDisplayDeviceInfo(-1));
    DisplayDeviceInfo* info = GetDisplayDeviceInfo(0);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(828, info->renderingWidth);
    EXPECT_EQ(1792, info->renderingHeight);
    info->renderingWidth = -7;
    EXPECT_EQ(-7, GetDisplayDeviceInfo(0)->renderingWidth) << "known until marked stale";
    KestuMarkDisplayResolutionStale(reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(-7, GetDisplayDeviceInfo(0)->renderingWidth);
    KestuMarkDisplayResolutionStale(main);
    EXPECT_EQ(828, GetDisplayDeviceInfo(0)->renderingWidth);
    KestuUpdateDisplayList(nullptr, 0);
    DeliverIosPlatformEvents();
    DisplayManager::Destroy();
}
