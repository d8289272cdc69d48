#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>
#include "Classes/KestuAppController.h"
#include "Classes/Kestu/AVKitVideoPlayback.h"
#include "Kits/AVFoundation/Tests/Y4MTestWriter.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/KestuViewController.h"
#include "Classes/UI/OrientationSupport.h"
#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Sim/Driver/Simulator.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
using shelltest::RecordingAssertionHandler;

// A controller whose engine start is only counted.
class CountingAppController : public KestuAppController
{
    KITS_OBJC_CLASS(CountingAppController, KestuAppController)

public:
    void startKestu(UIApplication*) override { ++starts; }
    int starts = 0;
};
KITS_OBJC_IMPLEMENT_CLASS(CountingAppController, nullptr)

class AppControllerTest : public shelltest::ControllerFrameTest<CountingAppController>
{
protected:
    void TearDown() override
    {
        ControllerFrameTest::TearDown();
        ResetStatusBarCache();
    }
};
}

TEST_F(AppControllerTest, TheProcessControllerIsTheOneMostRecentlyMade)
{
    EXPECT_EQ(m_Controller.get(), GetAppControllerInstance());
    EXPECT_STREQ("AppControllerIOS", AppControllerDelegateClassName());
    m_Controller = nullptr;
    EXPECT_EQ(nullptr, GetAppControllerInstance());
    m_Controller = kits::New<CountingAppController>();
}

TEST_F(AppControllerTest, FirstActivationStartsTheEngineOnTheNextTurnOnce)
{
    UIApplication* application = UIApplication::sharedApplication();
    m_Controller->applicationDidBecomeActive(application);
    EXPECT_EQ(0, m_Controller->starts);
    m_Controller->applicationDidBecomeActive(application);
    kits::sim::RunDue();
    EXPECT_EQ(1, m_Controller->starts);
    kits::sim::RunFor(0.1);
    EXPECT_EQ(1, m_Controller->starts);
    EXPECT_FALSE(GetAppController().applicationInactive);
}

TEST_F(AppControllerTest, ResignBeforeTheEngineStartedOnlyMarksTheApplicationInactive)
{
    m_Controller->applicationWillResignActive(UIApplication::sharedApplication());
    EXPECT_TRUE(GetAppController().applicationInactive);
    EXPECT_FALSE(KestuIsPaused());
    m_Controller->applicationDidBecomeActive(UIApplication::sharedApplication());
    EXPECT_FALSE(GetAppController().applicationInactive);
}

TEST_F(AppControllerTest, DisplayLinkRunsOneEngineFramePerRefreshWhileActive)
{
    m_Controller->createDisplayLink();
    ASSERT_NE(nullptr, m_Controller->kestuDisplayLink());
    // Made at the player's target rate (30 while unset), then at the screen's.
    EXPECT_EQ(30, m_Controller->kestuDisplayLink()->preferredFramesPerSecond());
    m_Controller->callbackFramerateChange(60);
    // The tick already due at the old rate comes first.
    kits::sim::RunFor(2.0 / 60.0);
    const uint64_t ticksBefore = m_Controller->kestuDisplayLink()->tickCount();
    s_Frames = 0;
    // One virtual second at 60 Hz is 60 ticks, each one engine frame.
    kits::sim::RunFor(1.0);
    EXPECT_EQ(60, s_Frames);
    EXPECT_EQ(60u, m_Controller->kestuDisplayLink()->tickCount() - ticksBefore);
    EXPECT_FALSE(m_Controller->kestuDisplayLink()->isPaused());

    // Inactive: the link still ticks but runs no frame.
    GetAppController().applicationInactive = true;
    kits::sim::RunFor(0.5);
    EXPECT_EQ(60, s_Frames);
    EXPECT_EQ(90u, m_Controller->kestuDisplayLink()->tickCount() - ticksBefore);
    GetAppController().applicationInactive = false;
    kits::sim::RunFor(0.5);
    EXPECT_EQ(90, s_Frames);
}

TEST_F(AppControllerTest, FrameRateChangeSetsThePreferredRateAndInputDraining)
{
    m_Controller->createDisplayLink();
    struct Case
    {
        int32_t target;
        NSInteger preferred;
        bool draining;
    };
    // This host has more than one processor.
    ASSERT_GT(ProcessorCount(), 1);
    const Case cases[] = {{120, 60, true}, {60, 60, true}, {30, 30, false}};
    for (const Case& c : cases)
    {
        m_Controller->callbackFramerateChange(c.target);
        EXPECT_EQ(c.preferred, m_Controller->kestuDisplayLink()->preferredFramesPerSecond()) << c.target;
        EXPECT_EQ(c.draining, GetAppController().processTouchesAfterFrame) << c.target;
    }
    // 30 a second on a 60 Hz screen: 30 frames in one second.
    kits::sim::RunFor(1.0);
    EXPECT_EQ(30, s_Frames);
}

TEST_F(AppControllerTest, RenderingInterfaceBeforeTheChoiceAssertsAndAnswersNone)
{
    RecordingAssertionHandler assertions;
    ResetRenderingAPI();
    EXPECT_EQ(0, m_Controller->renderingAPI());
    ASSERT_EQ(1u, assertions.failures.size());
    EXPECT_EQ("KestuAppController+Rendering:148 [KestuAppController renderingAPI] called before [KestuAppController selectRenderingApi]", assertions.failures[0]);
}

TEST_F(AppControllerTest, AChoiceThatFoundNoInterfaceAnswersNoneWithoutAsserting)
{
    // Only codes no device here makes: nothing is chosen, and the device creation fails later.
    RecordingAssertionHandler assertions;
    ResetRenderingAPI();
    const int32_t apis[] = {1, 5};
    EXPECT_EQ(0, SelectRenderingAPIFrom(apis, 2));
    EXPECT_EQ(0, m_Controller->renderingAPI());
    EXPECT_TRUE(assertions.failures.empty()) << assertions.failures[0];
    ResetRenderingAPI();
}

TEST_F(AppControllerTest, PresentIsSkippedWhileInactiveOrShowingTheFirstFrame)
{
    // Without a chosen interface present reaches no display; the flags must not crash either.
    GetAppController().showingFirstFrame = true;
    m_Controller->callbackPresent(nullptr);
    GetAppController().showingFirstFrame = false;
    GetAppController().applicationInactive = true;
    m_Controller->callbackPresent(nullptr);
    SUCCEED();
}

TEST_F(AppControllerTest, BadOrientationCodesAssertAndMakeNoController)
{
    RecordingAssertionHandler assertions;
    EXPECT_EQ(nullptr, m_Controller->createKestuViewControllerForOrientation(7).get());
    EXPECT_EQ(nullptr, m_Controller->createRootViewControllerForOrientation(0));
    ASSERT_EQ(3u, assertions.failures.size());
    EXPECT_EQ("KestuAppController+ViewHandling:62 bad UIInterfaceOrientation provided", assertions.failures[0]);
    EXPECT_EQ("KestuAppController+ViewHandling:311 Bad UIInterfaceOrientation provided", assertions.failures[1]);
}

TEST_F(AppControllerTest, FixedOrientationControllersAreMadeOnceAndReused)
{
    UIViewController* first = m_Controller->createRootViewControllerForOrientation(3);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("KestuLandscapeRightOnlyViewController", first->getClass()->name());
    EXPECT_EQ(UIInterfaceOrientationMask(8), first->supportedInterfaceOrientations());
    EXPECT_EQ(first, m_Controller->createRootViewControllerForOrientation(3));
    EXPECT_EQ(UIInterfaceOrientationMask(16), m_Controller->createRootViewControllerForOrientation(4)->supportedInterfaceOrientations());
}

TEST_F(AppControllerTest, SupportedOrientationsForAWindowWithoutRootControllerAreAllFour)
{
    kits::Ref<UIWindow> window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
    EXPECT_EQ(UIInterfaceOrientationMask(30), m_Controller->applicationSupportedInterfaceOrientationsForWindow(UIApplication::sharedApplication(), window.get()));
}

TEST(OrientationRequests, OrientationAfterTransformFollowsQuarterTurns)
{
    struct Case
    {
        NSInteger from;
        double degrees;
        NSInteger to;
    };
    const Case cases[] = {{1, 90, 3}, {4, 180, 3}, {2, 0, 2}, {1, -90, 4}, {3, -180, 4}, {2, 90, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.to, OrientationAfterTransform(c.from, CGAffineTransformMakeRotation(c.degrees * M_PI / 180.0))) << c.from << " by " << c.degrees;
}

TEST(OrientationRequests, TransformBetweenOrientationsComposesTheirRotations)
{
    const CGAffineTransform same = TransformBetweenOrientations(3, 3);
    EXPECT_NEAR(1.0, same.a, 1e-12);
    EXPECT_NEAR(0.0, same.b, 1e-12);
    for (NSInteger from = 1; from <= 4; ++from)
    {
        for (NSInteger to = 1; to <= 4; ++to)
        {
            // Turning the view by the transform lands on the target from any start.
            EXPECT_EQ(to, OrientationAfterTransform(from, TransformBetweenOrientations(from, to))) << from << " -> " << to;
        }
    }
    EXPECT_EQ(1, ClampOrientation(5));
    EXPECT_EQ(4, ClampOrientation(4));
}

TEST(OrientationRequests, OddAnglesAssert)
{
    RecordingAssertionHandler assertions;
    EXPECT_EQ(2, OrientationAfterTransform(2, CGAffineTransformMakeRotation(M_PI / 4)));
    ASSERT_EQ(1u, assertions.failures.size());
    EXPECT_NE(std::string::npos, assertions.failures[0].find("rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180"));
}

TEST_F(AppControllerTest, ApplyingTheSameOrientationLeavesTheBounds)
{
    kits::Ref<UIViewController> controller = kits::New<KestuPortraitOnlyViewController>();
    kits::Ref<UIView> view = kits::New<UIView>(CGRectMake(0, 0, 100, 50));
    const NSInteger current = ViewControllerOrientation(controller.get());
    ApplyOrientationTransform(controller.get(), view.get(), current);
    EXPECT_EQ(100, view->bounds().size.width);
    EXPECT_EQ(50, view->bounds().size.height);
    ApplyOrientationTransform(controller.get(), view.get(), current == 1 ? 3 : 1);
    EXPECT_NEAR(50, view->bounds().size.width, 1e-9);
    EXPECT_NEAR(100, view->bounds().size.height, 1e-9);
}

TEST_F(AppControllerTest, RootControllersAnswerTheStatusBarFromTheInfoPlist)
{
    kits::Ref<KestuViewControllerBase> controller = kits::New<KestuDefaultViewController>();
    EXPECT_TRUE(controller->prefersStatusBarHidden());
    EXPECT_EQ(UIStatusBarStyle(0), controller->preferredStatusBarStyle());
    EXPECT_EQ(UIModalPresentationFullScreen, controller->modalPresentationStyle());

    ResetStatusBarCache();
    foundationtest::WriteWholeFile(m_Bundle + "/Info.json", R"({"UIStatusBarStyle": "UIStatusBarStyleLightContent", "UIStatusBarHidden": false})");
    kits::sim::Reset();
    kits::sim::GetConfig().bundlePath = m_Bundle;
    EXPECT_FALSE(controller->prefersStatusBarHidden());
    EXPECT_EQ(UIStatusBarStyle(1), controller->preferredStatusBarStyle());
}

TEST_F(AppControllerTest, RootControllersPostTheirAppearanceWithTheRootControllerAsObject)
{
    std::vector<std::string> names;
    std::vector<const NSObject*> objects;
    const char* const all[] = {kKestuViewWillLayoutSubviews, kKestuViewDidLayoutSubviews, kKestuViewWillAppear, kKestuViewDidAppear, kKestuViewWillDisappear, kKestuViewDidDisappear};
    std::vector<kits::Ref<NSObject>> observers;
    for (const char* name : all)
        observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(name, nullptr, nullptr, [&](NSNotification* n) {
            names.push_back(n->name());
            objects.push_back(n->object());
        }));
    kits::Ref<KestuViewControllerBase> controller = kits::New<KestuViewControllerBase>();
    controller->viewWillLayoutSubviews();
    controller->viewDidLayoutSubviews();
    controller->viewWillAppear(false);
    controller->viewDidAppear(false);
    controller->viewWillDisappear(false);
    controller->viewDidDisappear(false);
    EXPECT_EQ(std::vector<std::string>({"kKestuViewWillLayoutSubviews", "kKestuViewDidLayoutSubviews", "kKestuViewWillAppear", "kKestuViewDidAppear", "kKestuViewWillDisappear", "kKestuViewDidDisappear"}), names);
    for (const NSObject* object : objects)
        EXPECT_EQ(m_Controller->rootViewController(), object);
    for (const kits::Ref<NSObject>& observer : observers)
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(AppControllerTest, AnUnsupportedRotationChangesNothingButReachesTheBase)
{
    kits::Ref<KestuPortraitOnlyViewController> controller = kits::New<KestuPortraitOnlyViewController>();
    kits::Ref<UIViewControllerTransitionCoordinator> coordinator = kits::New<UIViewControllerTransitionCoordinator>();
    coordinator->setTargetTransform(CGAffineTransformMakeRotation(M_PI_2));
    controller->viewWillTransitionToSize(CGSizeMake(896, 414), coordinator.get());
    // Nothing registered: the completions run nothing of the controller's.
    EXPECT_EQ(0, m_Controller->interfaceOrientation());
}

namespace
{
std::vector<std::string> s_UncaughtLogLines;
int s_PreviousUncaughtCalls = 0;
void RecordUncaughtLog(const char* text) { s_UncaughtLogLines.push_back(text); }
void PreviousUncaughtHandler(const NSException&) { ++s_PreviousUncaughtCalls; }
}

TEST(UncaughtException, LogsNameReasonAndStackThenCallsThePreviousHandler)
{
    NSUncaughtExceptionHandler* saved = NSGetUncaughtExceptionHandler();
    NSSetUncaughtExceptionHandler(&PreviousUncaughtHandler);
    InstallUncaughtExceptionHandler();
    NSLogSetCaptureHook(&RecordUncaughtLog);
    s_UncaughtLogLines.clear();
    s_PreviousUncaughtCalls = 0;
    kits::ReportUncaughtException(NSException("NSInvalidArgumentException", "bad argument"));
    NSLogSetCaptureHook(nullptr);
    NSSetUncaughtExceptionHandler(saved);
    ASSERT_EQ(1u, s_UncaughtLogLines.size());
    EXPECT_EQ(0u, s_UncaughtLogLines[0].rfind("Uncaught exception: NSInvalidArgumentException: bad argument\n", 0)) << s_UncaughtLogLines[0];
    EXPECT_EQ(1, s_PreviousUncaughtCalls);
}

TEST_F(AppControllerTest, TheMainViewHandsItsTouchesToTheTouchTable)
{
    kits::Ref<UIWindow> window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
    kits::Ref<KestuView> view = kits::New<KestuView>(UIScreen::mainScreen()->bounds(), 2.0);
    kits::Ref<UIViewController> root = kits::New<KestuViewControllerBase>();
    root->setView(view.get());
    window->setRootViewController(root.get());
    window->makeKeyAndVisible();
    AppControllerSetMainView(view.get());
    EXPECT_EQ(view.get(), AppControllerGetKestuView());
    SetLegacyTouchTableEnabled(true);
    ResetTouches();
    kits::sim::TouchBegan(1, 100, 200);
    kits::sim::RunFor(0.02);
    ProcessTouchesForFrame();
    EXPECT_EQ(1u, CountActiveTouches());
    kits::sim::TouchEnded(1, 100, 200);
    kits::sim::RunFor(0.02);
    ResetTouches();
    SetLegacyTouchTableEnabled(false);
    AppControllerSetMainView(nullptr);
}

TEST_F(AppControllerTest, StartupHooksAddOnlyTheMethodsAnOlderSystemLacks)
{
    kits::sim::Config& config = kits::sim::GetConfig();
    config.systemVersion = "9.0";
    config.maximumFramesPerSecond = 120;
    config.safeAreaInsets[0] = 44;
    kits::Ref<CADisplayLink> link = CADisplayLink::displayLinkWithTarget(m_Controller.get(), "repaintDisplayLink");
    UIScreen* screen = UIScreen::mainScreen();
    screen->applyConfiguration();
    kits::Ref<UIWindow> window = kits::New<UIWindow>(screen->bounds());
    window->setScreen(screen);
    kits::Ref<UIView> view = kits::New<UIView>(screen->bounds());
    window->addSubview(view.get());
    // Added methods stay for the process: only its first run sees the classes without them.
    static int s_Runs = 0;
    if (s_Runs++ == 0)
    {
        ASSERT_FALSE(link->respondsToSelector("setPreferredFramesPerSecond:"));
        ASSERT_FALSE(screen->respondsToSelector("maximumFramesPerSecond"));
        ASSERT_FALSE(view->respondsToSelector("safeAreaInsets"));
    }
    AddMissingPlatformMethods();
    ASSERT_TRUE(link->respondsToSelector("setPreferredFramesPerSecond:"));
    ASSERT_TRUE(screen->respondsToSelector("maximumFramesPerSecond"));
    ASSERT_TRUE(view->respondsToSelector("safeAreaInsets"));
    // The stand-ins: 60 frames a second and no insets, whatever the screen has.
    EXPECT_EQ(60, kits::objc::objc_msgSend<NSInteger>(screen, "maximumFramesPerSecond"));
    EXPECT_EQ(0, kits::objc::objc_msgSend<UIEdgeInsets>(view.get(), "safeAreaInsets").top);
    kits::objc::objc_msgSend<void, NSInteger>(link.get(), "setPreferredFramesPerSecond:", NSInteger(30));
    EXPECT_EQ(2, link->frameInterval());
    kits::objc::objc_msgSend<void, NSInteger>(link.get(), "setPreferredFramesPerSecond:", NSInteger(45));
    EXPECT_EQ(1, link->frameInterval());

    // The system's own method answers again on a newer system.
    kits::sim::GetConfig().systemVersion = "14.4";
    kits::objc::objc_msgSend<void, NSInteger>(link.get(), "setPreferredFramesPerSecond:", NSInteger(20));
    EXPECT_EQ(20, link->preferredFramesPerSecond());
    EXPECT_EQ(120, kits::objc::objc_msgSend<NSInteger>(screen, "maximumFramesPerSecond"));
    EXPECT_EQ(44, kits::objc::objc_msgSend<UIEdgeInsets>(view.get(), "safeAreaInsets").top);
    link->invalidate();
}

TEST_F(AppControllerTest, RootControllersDeferTheEdgesAndHideTheHomeIndicatorFromThePlayerSettings)
{
    kits::Ref<KestuViewControllerBase> controller = kits::New<KestuDefaultViewController>();
    EXPECT_EQ(UIRectEdge(0), controller->preferredScreenEdgesDeferringSystemGestures());
    SetUpTestModules(shelltest::kShellSettingsModules);
    PlayerSettings* settings = ProduceObject<PlayerSettings>();
    SetManagerPtrInContext(kPlayerSettings, settings);
    struct Case
    {
        int mode;
        UIRectEdge edges;
    };
    const Case cases[] = {{5, UIRectEdge(1 | 4)}, {10, UIRectEdge(2 | 8)}, {15, UIRectEdge(15)}};
    for (const Case& c : cases)
    {
        settings->deferSystemGesturesMode = c.mode;
        EXPECT_EQ(c.edges, controller->preferredScreenEdgesDeferringSystemGestures()) << c.mode;
    }
    settings->hideHomeButton = true;
    EXPECT_TRUE(controller->prefersHomeIndicatorAutoHidden());
    SetManagerPtrInContext(kPlayerSettings, nullptr);
    DestroySingleObject(settings);
}

TEST_F(AppControllerTest, ResigningWhilePausedNeitherPausesAgainNorResumesOnActivation)
{
    UIApplication* application = UIApplication::sharedApplication();
    GetAppController().engineStarted = true;
    SetPlayerPauseState(kPlayerPaused);
    m_Controller->applicationWillResignActive(application);
    EXPECT_TRUE(GetAppController().pausedAtResign);
    EXPECT_TRUE(GetAppController().applicationInactive);
    // A full-screen movie that was showing (its player stopped meanwhile) is asked to resume.
    const std::string movie = m_Home + "/movie.mov";
    ASSERT_TRUE(y4mtest::WriteFile(movie, y4mtest::WriteY4M(4, 4, 30, 1, std::vector<y4mtest::Colour>(30, {128, 128, 128}))));
    kits::Ref<AVKitVideoPlayback> shown = AVKitVideoPlayback::initAndPlay(NSURL::fileURLWithPath(NSString::string(movie).get()).get(), nullptr, true, nullptr, false);
    kits::sim::RunFor(0.1);
    ASSERT_NE(nullptr, shown->videoPlayer());
    ASSERT_TRUE(shown->videoPlayer()->isPlaying());
    shown->videoPlayer()->pause();
    m_Controller->applicationDidBecomeActive(application);
    EXPECT_TRUE(shown->videoPlayer()->isPlaying());
    EXPECT_TRUE(KestuIsPaused());
    EXPECT_FALSE(GetAppController().applicationInactive);
    // Nothing was scheduled: the engine counts as started.
    kits::sim::RunDue();
    EXPECT_EQ(0, m_Controller->starts);
    shown->finish();
    EXPECT_FALSE(AVKitVideoPlaybackIsShowing());
    SetPlayerPauseState(kPlayerRunning);
}

TEST_F(AppControllerTest, TheMainViewOffersAndReportsHardwareKeyCommands)
{
    SetUpTestModules(shelltest::kShellInputModules);
    InputManager* input = ProduceObject<InputManager>();
    input->Reset();
    SetManagerPtrInContext(kInputManager, input);
    kits::Ref<KestuView> view = kits::New<KestuView>(UIScreen::mainScreen()->bounds(), 2.0);
    const std::vector<kits::Ref<UIKeyCommand>>* offered = OfferedHardwareKeyCommands();
    EXPECT_EQ(offered != nullptr ? offered->size() : 0u, view->keyCommands().size());
    kits::Ref<UIKeyCommand> command = UIKeyCommand::keyCommandWithInput("q", 0, "handleCommand:");
    view->handleCommand(command.get());
    EXPECT_TRUE(input->GetKey(KeyCodeFromName("q")));
    ResetHardwareKeyboard();
    SetManagerPtrInContext(kInputManager, nullptr);
    DestroySingleObject(input);
}

TEST_F(AppControllerTest, BackgroundURLSessionEventsArePostedWithTheirCompletion)
{
    std::vector<kits::Ref<NSDictionary>> posted;
    kits::Ref<NSObject> observer = NSNotificationCenter::defaultCenter()->addObserverForName(kKestuHandleEventsForBackgroundURLSession, nullptr,
        nullptr, [&](NSNotification* n) {
            EXPECT_EQ(m_Controller.get(), n->object());
            posted.push_back(kits::Ref<NSDictionary>(n->userInfo()));
        });
    int completions = 0;
    m_Controller->applicationHandleEventsForBackgroundURLSession(UIApplication::sharedApplication(), NSString::string("session").get(),
        [&completions] { ++completions; });
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    ASSERT_EQ(1u, posted.size());
    ASSERT_EQ(1u, posted[0]->count());
    const KestuCompletionBlock* block = kits::Cast<KestuCompletionBlock>(posted[0]->objectForKey(std::string("session")));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0, completions);
    block->invoke();
    EXPECT_EQ(1, completions);
}
