#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIKeyboard.h"
#include <algorithm>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIViewController.h"

const char* const UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const UIApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
const char* const UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
const char* const UIApplicationOpenURLOptionsSourceApplicationKey = "UIApplicationOpenURLOptionsSourceApplicationKey";
const char* const UIApplicationOpenURLOptionsAnnotationKey = "UIApplicationOpenURLOptionsAnnotationKey";

namespace
{
kits::Ref<UIApplication> s_Application;
bool s_Terminated = false;
kits::uikit::MainLoop s_MainLoop = nullptr;

void Post(const char* name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, UIApplication::sharedApplication());
}

UIApplicationDelegate* Delegate()
{
    return UIApplication::sharedApplication()->delegate();
}
}

KITS_OBJC_IMPLEMENT_CLASS(UIApplicationDelegate, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIApplication, [](kits::objc::Class*) {
    kits::sim::AddResetHook([] {
        s_Application = nullptr;
        s_Terminated = false;
    });
})

UIApplication* UIApplication::sharedApplication()
{
    if (!s_Application)
        s_Application = kits::New<UIApplication>();
    return s_Application.get();
}

void UIApplication::windowBecameVisible(UIWindow* window, bool key)
{
    if (std::find(m_Windows.begin(), m_Windows.end(), window) == m_Windows.end())
        m_Windows.push_back(window);
    if (key)
        m_KeyWindow = window;
}

void UIApplication::forgetWindow(UIWindow* window)
{
    if (!s_Application)
        return;
    std::vector<UIWindow*>& windows = s_Application->m_Windows;
    std::erase(windows, window);
    if (s_Application->m_KeyWindow == window)
        s_Application->m_KeyWindow = windows.empty() ? nullptr : windows.back();
}

int UIApplicationMain(int, char**, const char*, const char* delegateClassName)
{
    if (!kits::uikit::LaunchApplication(delegateClassName))
        return 1;
    const int status = s_MainLoop != nullptr ? s_MainLoop() : 0;
    while (!kits::uikit::IsTerminated())
    {
        kits::sim::DeliverInput();
        kits::sim::RunUntil(kits::sim::Uptime() + 1.0);
    }
    return status;
}

namespace kits::uikit
{
bool LaunchApplication(const char* delegateClassName)
{
    kits::objc::Class* cls = delegateClassName != nullptr ? kits::objc::NSClassFromString(delegateClassName) : nullptr;
    kits::Ref<kits::objc::Object> instance = cls != nullptr ? cls->createInstance() : nullptr;
    UIApplicationDelegate* delegate = kits::Cast<UIApplicationDelegate>(instance);
    if (delegate == nullptr)
    {
        NSLog("UIApplicationMain: no application delegate class named \"%s\"", delegateClassName != nullptr ? delegateClassName : "(null)");
        return false;
    }
    UIApplication* application = UIApplication::sharedApplication();
    s_Terminated = false;
    application->setDelegate(delegate);
    application->setApplicationState(UIApplicationStateInactive);
    delegate->applicationWillFinishLaunchingWithOptions(application, nullptr);
    delegate->applicationDidFinishLaunchingWithOptions(application, nullptr);
    Post(UIApplicationDidFinishLaunchingNotification);
    BecomeActive();
    return true;
}

void ResignActive()
{
    UIApplication* application = UIApplication::sharedApplication();
    if (application->applicationState() != UIApplicationStateActive)
        return;
    application->setApplicationState(UIApplicationStateInactive);
    if (UIApplicationDelegate* delegate = Delegate())
        delegate->applicationWillResignActive(application);
    Post(UIApplicationWillResignActiveNotification);
}

void BecomeActive()
{
    UIApplication* application = UIApplication::sharedApplication();
    if (application->applicationState() == UIApplicationStateActive)
        return;
    application->setApplicationState(UIApplicationStateActive);
    if (UIApplicationDelegate* delegate = Delegate())
        delegate->applicationDidBecomeActive(application);
    Post(UIApplicationDidBecomeActiveNotification);
}

void EnterBackground()
{
    ResignActive();
    UIApplication* application = UIApplication::sharedApplication();
    if (application->applicationState() == UIApplicationStateBackground)
        return;
    application->setApplicationState(UIApplicationStateBackground);
    if (UIApplicationDelegate* delegate = Delegate())
        delegate->applicationDidEnterBackground(application);
    Post(UIApplicationDidEnterBackgroundNotification);
}

void EnterForeground()
{
    UIApplication* application = UIApplication::sharedApplication();
    if (application->applicationState() != UIApplicationStateBackground)
        return;
    application->setApplicationState(UIApplicationStateInactive);
    if (UIApplicationDelegate* delegate = Delegate())
        delegate->applicationWillEnterForeground(application);
    Post(UIApplicationWillEnterForegroundNotification);
}

void ReceiveMemoryWarning()
{
    if (UIApplicationDelegate* delegate = Delegate())
        delegate->applicationDidReceiveMemoryWarning(UIApplication::sharedApplication());
    Post(UIApplicationDidReceiveMemoryWarningNotification);
}

void Terminate()
{
    if (s_Terminated)
        return;
    s_Terminated = true;
    if (UIApplicationDelegate* delegate = Delegate())
        delegate->applicationWillTerminate(UIApplication::sharedApplication());
    Post(UIApplicationWillTerminateNotification);
}

bool IsTerminated()
{
    return s_Terminated;
}

bool OpenURL(const char* url, const char* sourceApplication)
{
    UIApplicationDelegate* delegate = Delegate();
    if (delegate == nullptr || url == nullptr)
        return false;
    std::map<std::string, kits::Ref<NSObject>> options;
    if (sourceApplication != nullptr)
        options[UIApplicationOpenURLOptionsSourceApplicationKey] = NSString::string(sourceApplication);
    kits::Ref<NSDictionary> dictionary = kits::New<NSDictionary>(std::move(options));
    return delegate->applicationOpenURL(UIApplication::sharedApplication(), NSString::string(url).get(), dictionary.get());
}

void ReceiveLocalNotification(NSObject* notification)
{
    if (UIApplicationDelegate* delegate = Delegate())
        delegate->applicationDidReceiveLocalNotification(UIApplication::sharedApplication(), notification);
}

namespace
{
// The orientations the key window's root controller and the delegate allow.
UIInterfaceOrientationMask AllowedInterfaceOrientations(UIApplication* application, UIWindow* keyWindow, UIViewController* root)
{
    UIInterfaceOrientationMask allowed = UIInterfaceOrientationMaskAll;
    if (UIApplicationDelegate* delegate = application->delegate())
        allowed &= delegate->applicationSupportedInterfaceOrientationsForWindow(application, keyWindow);
    if (root != nullptr)
        allowed &= root->supportedInterfaceOrientations();
    return allowed;
}

// The turn itself; a forced turn does not ask the root controller whether it autorotates.
bool TurnInterface(NSInteger orientation, bool forced)
{
    if (orientation < UIInterfaceOrientationPortrait || orientation > UIInterfaceOrientationLandscapeLeft)
        return false;
    UIApplication* application = UIApplication::sharedApplication();
    UIScreen* screen = UIScreen::mainScreen();
    const NSInteger from = screen->interfaceOrientation();
    if (from == orientation)
        return false;
    UIWindow* keyWindow = application->keyWindow();
    UIViewController* root = keyWindow != nullptr ? keyWindow->rootViewController() : nullptr;
    if (root != nullptr && !forced && !root->shouldAutorotate())
        return false;
    const UIInterfaceOrientationMask allowed = AllowedInterfaceOrientations(application, keyWindow, root);
    if ((allowed & (UIInterfaceOrientationMask(1) << orientation)) == 0)
        return false;

    if (UIApplicationDelegate* delegate = application->delegate())
        delegate->applicationWillChangeStatusBarOrientation(application, orientation, 0.3);
    const CGSize fixed = screen->fixedSize();
    const CGSize size = UIInterfaceOrientationIsLandscape(orientation) ? CGSizeMake(fixed.height, fixed.width) : fixed;
    kits::Ref<UIViewControllerTransitionCoordinator> coordinator = kits::New<UIViewControllerTransitionCoordinator>();
    coordinator->setTargetTransform(TransformBetween(from, orientation));
    // Every window's controllers hear of the new size while the old orientation still holds.
    const std::vector<UIWindow*> windows = application->windows();
    for (UIWindow* window : windows)
    {
        for (UIViewController* c = window->rootViewController(); c != nullptr; c = c->presentedViewController())
            c->viewWillTransitionToSize(size, coordinator.get());
    }
    screen->setInterfaceOrientation(orientation);
    application->setStatusBarOrientation(orientation);
    for (UIWindow* window : windows)
    {
        if (window->screen() == screen)
            window->didRotate();
    }
    kits::uikit::KeyboardScreenDidRotate();
    coordinator->runAnimations();
    coordinator->runCompletions();
    return true;
}
}

bool RotateInterface(NSInteger orientation)
{
    return TurnInterface(orientation, false);
}

bool FitInterfaceToRootController()
{
    UIApplication* application = UIApplication::sharedApplication();
    UIWindow* keyWindow = application->keyWindow();
    UIViewController* root = keyWindow != nullptr ? keyWindow->rootViewController() : nullptr;
    if (root == nullptr || keyWindow->screen() != UIScreen::mainScreen())
        return false;
    const UIInterfaceOrientationMask allowed = AllowedInterfaceOrientations(application, keyWindow, root);
    if (allowed == 0 || (allowed & (UIInterfaceOrientationMask(1) << UIScreen::mainScreen()->interfaceOrientation())) != 0)
        return false;
    const NSInteger device = NSInteger(UIDevice::currentDevice()->physicalOrientation());
    for (NSInteger orientation : {device, NSInteger(UIInterfaceOrientationPortrait), NSInteger(UIInterfaceOrientationLandscapeRight),
             NSInteger(UIInterfaceOrientationLandscapeLeft), NSInteger(UIInterfaceOrientationPortraitUpsideDown)})
    {
        if (orientation >= UIInterfaceOrientationPortrait && orientation <= UIInterfaceOrientationLandscapeLeft &&
            (allowed & (UIInterfaceOrientationMask(1) << orientation)) != 0)
            return TurnInterface(orientation, true);
    }
    return false;
}

void SetMainLoop(MainLoop loop)
{
    s_MainLoop = loop;
}
}
