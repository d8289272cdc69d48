#include <gtest/gtest.h>
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Sim/Driver/Simulator.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIViewController.h"
#include "PlatformDependent/iPhonePlayer/DeviceOrientation.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"

namespace
{
// A delegate that pauses for a debugger while launching, before it has made its window, as the
// engine's start without graphics does with "wait-for-native-debugger".
class PausingDelegate : public UIApplicationDelegate
{
    KITS_OBJC_CLASS(PausingDelegate, UIApplicationDelegate)

public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*) override
    {
        ShowAlertDialog("You can attach a native debugger now if you want", [] {});
        s_PauseEnded = true;
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_Window->setRootViewController(kits::New<UIViewController>().get());
        m_Window->makeKeyAndVisible();
        return true;
    }
    UIWindow* window() const override { return m_Window.get(); }

    static bool s_PauseEnded;

private:
    kits::Ref<UIWindow> m_Window;
};
bool PausingDelegate::s_PauseEnded = false;
KITS_OBJC_IMPLEMENT_CLASS(PausingDelegate, nullptr)

// A delegate with a window (the application after launching).
class WindowDelegate : public UIApplicationDelegate
{
    KITS_OBJC_CLASS(WindowDelegate, UIApplicationDelegate)

public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*) override
    {
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_Window->setRootViewController(kits::New<UIViewController>().get());
        m_Window->makeKeyAndVisible();
        return true;
    }
    UIWindow* window() const override { return m_Window.get(); }

private:
    kits::Ref<UIWindow> m_Window;
};
KITS_OBJC_IMPLEMENT_CLASS(WindowDelegate, nullptr)

class DebugAlert : public platformtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::SetVirtualTime(true);
    }
};

int s_CallbackCount = 0;

TEST_F(DebugAlert, ReturnsOnlyAfterOkAndTurnsTheRunLoopTenTimesASecond)
{
    ASSERT_TRUE(kits::uikit::LaunchApplication("WindowDelegate"));
    UIViewController* root = UIApplication::sharedApplication()->delegate()->window()->rootViewController();
    std::string title, message;
    UIViewController* presenter = nullptr;
    kits::sim::Schedule(1.0, [&] {
        const std::vector<UIAlertController*> alerts = kits::sim::Alerts();
        ASSERT_EQ(1u, alerts.size());
        title = alerts[0]->title();
        message = alerts[0]->message();
        presenter = alerts[0]->presentingViewController();
        EXPECT_FALSE(kits::sim::TapAlertAction("Cancel"));
        EXPECT_TRUE(kits::sim::TapAlertAction("Ok"));
    });
    s_CallbackCount = 0;
    const double start = kits::sim::Uptime();
    ShowAlertDialog("attach now", [] { ++s_CallbackCount; });
    EXPECT_NEAR(1.0, kits::sim::Uptime() - start, 0.1 + 1e-9);
    EXPECT_EQ("Debug", title);
    EXPECT_EQ("attach now", message);
    EXPECT_EQ(root, presenter);
    EXPECT_GE(s_CallbackCount, 10);
    EXPECT_LE(s_CallbackCount, 11);
    EXPECT_TRUE(kits::sim::Alerts().empty());
}

TEST_F(DebugAlert, WithoutACallbackItStillWaitsForOk)
{
    ASSERT_TRUE(kits::uikit::LaunchApplication("WindowDelegate"));
    kits::sim::Schedule(5.0, [] { kits::sim::TapAlertAction("Ok"); });
    const double start = kits::sim::Uptime();
    ShowAlertDialog("no callback", nullptr);
    EXPECT_NEAR(5.0, kits::sim::Uptime() - start, 0.1 + 1e-9);
}

TEST_F(DebugAlert, NativePauseBeforeWindow)
{
    kits::sim::GetConfig().alertAutoDismiss = true;
    PausingDelegate::s_PauseEnded = false;
    ASSERT_TRUE(kits::uikit::LaunchApplication("PausingDelegate"));
    EXPECT_TRUE(PausingDelegate::s_PauseEnded);
    // The alert's own window is gone; the application's window is the key window.
    UIApplication* application = UIApplication::sharedApplication();
    ASSERT_EQ(1u, application->windows().size());
    EXPECT_EQ(application->delegate()->window(), application->keyWindow());
    EXPECT_EQ(UIApplicationStateActive, application->applicationState());
}

// Presenting from a controller that is in no window shows nothing: the kits say so.
class RecordingHandler : public NSAssertionHandler
{
public:
    void handleFailure(const char*, const void*, const char*, int, const std::string& description) override { failures.push_back(description); }
    std::vector<std::string> failures;
};

TEST_F(DebugAlert, PresentingFromAControllerOutsideAnyWindowIsAnAssertionFailure)
{
    RecordingHandler handler;
    NSAssertionHandler::setCurrentHandler(&handler);
    kits::Ref<UIViewController> detached = kits::New<UIViewController>();
    detached->presentViewController(kits::New<UIViewController>().get(), false, nullptr);
    NSAssertionHandler::setCurrentHandler(nullptr);
    ASSERT_EQ(1u, handler.failures.size());
    EXPECT_EQ(nullptr, detached->presentedViewController());
}

TEST_F(DebugAlert, FirstOrientationIsUnknownThenTheDevicesAndStopEndsNotifications)
{
    UIDevice* device = UIDevice::currentDevice();
    ASSERT_FALSE(device->isGeneratingDeviceOrientationNotifications());
    EXPECT_EQ(0, GetOrientation());
    EXPECT_TRUE(device->isGeneratingDeviceOrientationNotifications());
    EXPECT_EQ(0, GetOrientation()); // the sensor has not reported yet
    kits::sim::RunFor(0.0);
    EXPECT_EQ(1, GetOrientation());
    const struct
    {
        const char* name;
        int code;
    } cases[] = {{"landscapeLeft", 3}, {"landscapeRight", 4}, {"portraitUpsideDown", 2}, {"faceUp", 5}, {"faceDown", 6}, {"portrait", 1}};
    for (const auto& c : cases)
    {
        kits::sim::Rotate(kits::sim::OrientationNamed(c.name));
        EXPECT_EQ(c.code, GetOrientation()) << c.name;
    }
    StopOrientationNotifications();
    EXPECT_FALSE(device->isGeneratingDeviceOrientationNotifications());
    EXPECT_EQ(0, device->orientation());
    StopOrientationNotifications(); // when off, nothing changes
    EXPECT_FALSE(device->isGeneratingDeviceOrientationNotifications());
}
}
