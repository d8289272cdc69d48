#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIViewController.h"

namespace
{
std::vector<std::string>& Events()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

class RecordingDelegate : public UIApplicationDelegate
{
    KITS_OBJC_CLASS(RecordingDelegate, UIApplicationDelegate)

public:
    bool applicationWillFinishLaunchingWithOptions(UIApplication*, NSDictionary*) override { return Add("willFinish"); }
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*) override { return Add("didFinish"); }
    void applicationDidBecomeActive(UIApplication*) override { Add("didBecomeActive"); }
    void applicationWillResignActive(UIApplication*) override { Add("willResignActive"); }
    void applicationDidEnterBackground(UIApplication*) override { Add("didEnterBackground"); }
    void applicationWillEnterForeground(UIApplication*) override { Add("willEnterForeground"); }
    void applicationDidReceiveMemoryWarning(UIApplication*) override { Add("didReceiveMemoryWarning"); }
    void applicationWillTerminate(UIApplication*) override { Add("willTerminate"); }
    void performed() { Add("performed"); }

private:
    static bool Add(const char* event)
    {
        Events().push_back(event);
        return true;
    }
};
KITS_OBJC_IMPLEMENT_CLASS(RecordingDelegate, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "performed", std::function<void(kits::objc::Object*)>([](kits::objc::Object* self) { static_cast<RecordingDelegate*>(self)->performed(); }));
})

class KitsLifecycle : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::SetVirtualTime(true);
        Events().clear();
        for (const char* name : {UIApplicationDidFinishLaunchingNotification, UIApplicationDidBecomeActiveNotification, UIApplicationWillResignActiveNotification,
                 UIApplicationDidEnterBackgroundNotification, UIApplicationWillEnterForegroundNotification, UIApplicationDidReceiveMemoryWarningNotification,
                 UIApplicationWillTerminateNotification})
        {
            m_Observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(name, nullptr, nullptr, [](NSNotification* n) { Events().push_back(n->name()); }));
        }
    }
    void TearDown() override
    {
        for (const kits::Ref<NSObject>& observer : m_Observers)
            NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    }
    std::vector<kits::Ref<NSObject>> m_Observers;
};

TEST_F(KitsLifecycle, LaunchingCallsTheDelegateByNameInOrder)
{
    ASSERT_TRUE(kits::uikit::LaunchApplication("RecordingDelegate"));
    const std::vector<std::string> expected = {"willFinish", "didFinish", UIApplicationDidFinishLaunchingNotification, "didBecomeActive", UIApplicationDidBecomeActiveNotification};
    EXPECT_EQ(expected, Events());
    EXPECT_EQ(UIApplicationStateActive, UIApplication::sharedApplication()->applicationState());
    EXPECT_FALSE(kits::uikit::LaunchApplication("NoSuchDelegate"));
    EXPECT_FALSE(kits::uikit::LaunchApplication("UIView")); // a class, but no delegate
}

TEST_F(KitsLifecycle, SimulatorEventsMapToDelegateMethodsAndNotifications)
{
    ASSERT_TRUE(kits::uikit::LaunchApplication("RecordingDelegate"));
    Events().clear();
    kits::uikit::ResignActive();
    kits::uikit::ResignActive(); // already inactive: nothing
    kits::uikit::EnterBackground();
    kits::uikit::EnterForeground();
    kits::uikit::BecomeActive();
    kits::uikit::ReceiveMemoryWarning();
    kits::uikit::Terminate();
    kits::uikit::Terminate();
    const std::vector<std::string> expected = {"willResignActive", UIApplicationWillResignActiveNotification, "didEnterBackground",
        UIApplicationDidEnterBackgroundNotification, "willEnterForeground", UIApplicationWillEnterForegroundNotification, "didBecomeActive",
        UIApplicationDidBecomeActiveNotification, "didReceiveMemoryWarning", UIApplicationDidReceiveMemoryWarningNotification, "willTerminate",
        UIApplicationWillTerminateNotification};
    EXPECT_EQ(expected, Events());
    EXPECT_TRUE(kits::uikit::IsTerminated());
}

TEST_F(KitsLifecycle, PerformAfterDelayZeroRunsOnTheNextTurn)
{
    ASSERT_TRUE(kits::uikit::LaunchApplication("RecordingDelegate"));
    Events().clear();
    performSelectorAfterDelay(UIApplication::sharedApplication()->delegate(), "performed", nullptr, 0);
    EXPECT_TRUE(Events().empty());
    kits::sim::RunDue();
    EXPECT_EQ(std::vector<std::string>{"performed"}, Events());
}

// A root controller that records the transition.
class RotatingController : public UIViewController
{
    KITS_OBJC_CLASS(RotatingController, UIViewController)

public:
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return mask; }
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator) override
    {
        transitions.push_back(size);
        transform = coordinator->targetTransform();
        orientationDuringTransition = UIScreen::mainScreen()->interfaceOrientation();
        coordinator->animateAlongsideTransition([this](UIViewControllerTransitionCoordinator*) { steps.push_back("animation"); },
            [this](UIViewControllerTransitionCoordinator*) { steps.push_back("completion"); });
        steps.push_back("transition");
    }
    void viewDidLayoutSubviews() override { steps.push_back("layout"); }

    UIInterfaceOrientationMask mask = UIInterfaceOrientationMaskAll;
    std::vector<CGSize> transitions;
    std::vector<std::string> steps;
    CGAffineTransform transform;
    NSInteger orientationDuringTransition = 0;
};
KITS_OBJC_IMPLEMENT_CLASS(RotatingController, nullptr)

class KitsRotation : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_Controller = kits::New<RotatingController>();
        m_Window->setRootViewController(m_Controller.get());
        m_Window->makeKeyAndVisible();
        m_Controller->steps.clear();
    }
    void TearDown() override
    {
        m_Window = nullptr;
        m_Controller = nullptr;
    }

    // The interface code as the shell decodes it from the screen's two coordinate spaces.
    static int DecodedOrientation()
    {
        UIScreen* screen = UIScreen::mainScreen();
        const CGPoint p = screen->coordinateSpace()->convertPointToCoordinateSpace(CGPointZero, screen->fixedCoordinateSpace());
        const double epsilon = std::ldexp(1.0, -23);
        const bool x0 = std::fabs(p.x) < epsilon, y0 = std::fabs(p.y) < epsilon;
        return x0 && y0 ? 1 : x0 ? 4 : y0 ? 3 : 2;
    }

    kits::Ref<UIWindow> m_Window;
    kits::Ref<RotatingController> m_Controller;
};

TEST_F(KitsRotation, TurningCallsTheTransitionWithAQuarterTurnThenLaysOutThenCompletes)
{
    ASSERT_TRUE(kits::uikit::RotateInterface(UIInterfaceOrientationLandscapeLeft));
    ASSERT_EQ(1u, m_Controller->transitions.size());
    EXPECT_EQ(CGSizeMake(896, 414), m_Controller->transitions[0]);
    EXPECT_DOUBLE_EQ(-90.0, std::atan2(m_Controller->transform.b, m_Controller->transform.a) * 180 / M_PI);
    EXPECT_EQ(UIInterfaceOrientationPortrait, m_Controller->orientationDuringTransition);
    const std::vector<std::string> steps = {"transition", "layout", "animation", "completion"};
    EXPECT_EQ(steps, m_Controller->steps);
    EXPECT_EQ(CGRectMake(0, 0, 896, 414), m_Window->bounds());
    EXPECT_EQ(CGRectMake(0, 0, 896, 414), m_Controller->view()->frame());
    EXPECT_EQ(UIInterfaceOrientationLandscapeLeft, UIApplication::sharedApplication()->statusBarOrientation());

    ASSERT_TRUE(kits::uikit::RotateInterface(UIInterfaceOrientationLandscapeRight));
    EXPECT_DOUBLE_EQ(180.0, std::fabs(std::atan2(m_Controller->transform.b, m_Controller->transform.a) * 180 / M_PI));
    ASSERT_TRUE(kits::uikit::RotateInterface(UIInterfaceOrientationPortrait));
    EXPECT_DOUBLE_EQ(-90.0, std::atan2(m_Controller->transform.b, m_Controller->transform.a) * 180 / M_PI);
    EXPECT_FALSE(kits::uikit::RotateInterface(UIInterfaceOrientationPortrait)); // already there
}

TEST_F(KitsRotation, UnsupportedOrientationsDoNotTurn)
{
    m_Controller->mask = UIInterfaceOrientationMaskPortrait;
    EXPECT_FALSE(kits::uikit::RotateInterface(UIInterfaceOrientationLandscapeRight));
    EXPECT_FALSE(kits::uikit::RotateInterface(5)); // face up is no interface orientation
    EXPECT_TRUE(m_Controller->transitions.empty());
    EXPECT_EQ(UIInterfaceOrientationPortrait, UIScreen::mainScreen()->interfaceOrientation());
}

TEST_F(KitsRotation, CoordinateSpacesDecodeToTheInterfaceCodes)
{
    const NSInteger orientations[] = {UIInterfaceOrientationLandscapeRight, UIInterfaceOrientationPortraitUpsideDown, UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortrait};
    EXPECT_EQ(1, DecodedOrientation());
    for (NSInteger orientation : orientations)
    {
        ASSERT_TRUE(kits::uikit::RotateInterface(orientation));
        EXPECT_EQ(orientation, DecodedOrientation());
        // Converting there and back gives the point again.
        UIScreen* screen = UIScreen::mainScreen();
        const CGPoint there = screen->coordinateSpace()->convertPointToCoordinateSpace(CGPointMake(10, 20), screen->fixedCoordinateSpace());
        EXPECT_EQ(CGPointMake(10, 20), screen->fixedCoordinateSpace()->convertPointToCoordinateSpace(there, screen->coordinateSpace()));
    }
}

TEST(KitsScreen, MainScreenFollowsTheConfiguration)
{
    foundationtest::SimulatorScope simulator;
    kits::sim::GetConfig().screenWidth = 390;
    kits::sim::GetConfig().screenHeight = 844;
    kits::sim::GetConfig().screenScale = 3;
    kits::sim::GetConfig().screenNativeScale = 3;
    UIScreen* screen = UIScreen::mainScreen();
    EXPECT_EQ(CGRectMake(0, 0, 390, 844), screen->bounds());
    EXPECT_EQ(CGSizeMake(1170, 2532), screen->currentMode()->size());
    EXPECT_TRUE(screen->respondsToSelector("maximumFramesPerSecond"));
    kits::sim::GetConfig().systemVersion = "10.2";
    EXPECT_FALSE(screen->respondsToSelector("maximumFramesPerSecond"));
    kits::sim::GetConfig().systemVersion = "10.3";
    EXPECT_TRUE(screen->respondsToSelector("maximumFramesPerSecond"));
}

TEST(KitsView, LayerComesFromTheReplaceableLayerClass)
{
    foundationtest::SimulatorScope simulator;
    kits::objc::Class* cls = kits::objc::NSClassFromString("UIImageView");
    ASSERT_NE(nullptr, cls);
    cls->setClassMethod("layerClass", std::function<kits::objc::Class*(kits::objc::Class*)>([](kits::objc::Class*) { return CAEAGLLayer::staticClass(); }));
    kits::Ref<UIView> plain = kits::New<UIView>(CGRectMake(0, 0, 10, 10));
    kits::Ref<kits::objc::Object> special = cls->createInstance();
    EXPECT_EQ(nullptr, kits::Cast<CAEAGLLayer>(plain->layer()));
    EXPECT_NE(nullptr, kits::Cast<CAEAGLLayer>(static_cast<UIView*>(special.get())->layer()));
    cls->removeClassMethod("layerClass");
}

TEST(KitsView, SafeAreaInsetsFollowTheWindowAndAreMissingBeforeVersion11)
{
    foundationtest::SimulatorScope simulator;
    double* insets = kits::sim::GetConfig().safeAreaInsets;
    insets[0] = 44;
    insets[2] = 34;
    kits::Ref<UIWindow> window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
    kits::Ref<UIView> view = kits::New<UIView>(CGRectMake(0, 0, 414, 896));
    window->addSubview(view.get());
    EXPECT_EQ(UIEdgeInsetsMake(44, 0, 34, 0), view->safeAreaInsets());
    kits::Ref<UIView> inner = kits::New<UIView>(CGRectMake(0, 100, 414, 100));
    view->addSubview(inner.get());
    EXPECT_EQ(UIEdgeInsetsZero, inner->safeAreaInsets());
    EXPECT_EQ(CGPointMake(5, 105), inner->convertPointToView(CGPointMake(5, 5), nullptr));
    EXPECT_EQ(CGPointMake(5, 5), inner->convertPointFromView(CGPointMake(5, 105), view.get()));
    EXPECT_TRUE(view->respondsToSelector("safeAreaInsets"));
    kits::sim::GetConfig().systemVersion = "10.3";
    EXPECT_FALSE(view->respondsToSelector("safeAreaInsets"));
    // The shell's start-up adds it where the system lacks it.
    EXPECT_TRUE(kits::objc::class_addMethod(UIView::staticClass(), "safeAreaInsets", std::function<UIEdgeInsets(kits::objc::Object*)>([](kits::objc::Object*) { return UIEdgeInsetsZero; })));
    EXPECT_EQ(UIEdgeInsetsZero, kits::objc::objc_msgSend<UIEdgeInsets>(view.get(), "safeAreaInsets"));
    UIView::staticClass()->removeMethod("safeAreaInsets");
    EXPECT_FALSE(view->respondsToSelector("safeAreaInsets"));
}
}

#include "Kits/AVFoundation/AVAudioSession.h"

namespace
{
TEST(KitsAudioSession, CategoryAndActivationAreRecorded)
{
    foundationtest::SimulatorScope simulator;
    AVAudioSession* session = AVAudioSession::sharedInstance();
    EXPECT_EQ("AVAudioSessionCategorySoloAmbient", session->category());
    std::string error = "unset";
    EXPECT_TRUE(session->setCategory(AVAudioSessionCategoryPlayback, &error));
    EXPECT_TRUE(session->setActive(true, nullptr));
    EXPECT_EQ("AVAudioSessionCategoryPlayback", session->category());
    EXPECT_TRUE(session->isActive());
    EXPECT_TRUE(error.empty());
}
}
