// The application and its delegate. UIApplicationMain makes the delegate from its class name,
// drives launching (will-finish, did-finish, did-become-active, each with its notification) and
// then runs the main run loop until the application terminates. The simulator's life-cycle
// calls go through the functions of kits::uikit below, which call the delegate and post the
// notifications in the platform's order.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/UIKit/UIOrientation.h"

class UIWindow;
class UIApplication;

// Optional delegate methods are virtuals with the platform's default behaviour.
class UIApplicationDelegate : public NSObject
{
    KITS_OBJC_CLASS(UIApplicationDelegate, NSObject)

public:
    virtual bool applicationWillFinishLaunchingWithOptions(UIApplication*, NSDictionary*) { return true; }
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*) { return true; }
    virtual void applicationDidBecomeActive(UIApplication*) {}
    virtual void applicationWillResignActive(UIApplication*) {}
    virtual void applicationDidEnterBackground(UIApplication*) {}
    virtual void applicationWillEnterForeground(UIApplication*) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication*) {}
    virtual void applicationWillTerminate(UIApplication*) {}
    virtual bool applicationOpenURL(UIApplication*, NSString*, NSDictionary*) { return false; }
    virtual void applicationDidReceiveLocalNotification(UIApplication*, NSObject*) {}
    virtual void applicationHandleEventsForBackgroundURLSession(UIApplication*, NSString*, std::function<void()>) {}
    // UIInterfaceOrientationMaskAll unless the delegate narrows it.
    virtual UIInterfaceOrientationMask applicationSupportedInterfaceOrientationsForWindow(UIApplication*, UIWindow*) { return UIInterfaceOrientationMaskAll; }
    virtual void applicationWillChangeStatusBarOrientation(UIApplication*, NSInteger, double) {}
    // The delegate's window property (null when it has none yet).
    virtual UIWindow* window() const { return nullptr; }
};

enum UIApplicationState : NSInteger
{
    UIApplicationStateActive = 0,
    UIApplicationStateInactive = 1,
    UIApplicationStateBackground = 2,
};

class UIApplication : public NSObject
{
    KITS_OBJC_CLASS(UIApplication, NSObject)

public:
    static UIApplication* sharedApplication();

    bool isIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }

    UIApplicationDelegate* delegate() const { return m_Delegate.get(); }
    void setDelegate(UIApplicationDelegate* delegate) { m_Delegate = kits::Ref<UIApplicationDelegate>(delegate); }
    UIApplicationState applicationState() const { return m_State; }
    void setApplicationState(UIApplicationState state) { m_State = state; }
    bool isIgnoringInteractionEvents() const { return m_IgnoringInteractionEvents; }
    void setIgnoringInteractionEvents(bool ignoring) { m_IgnoringInteractionEvents = ignoring; }
    NSInteger statusBarOrientation() const { return m_StatusBarOrientation; }
    void setStatusBarOrientation(NSInteger orientation) { m_StatusBarOrientation = orientation; }

    // Visible windows in the order they were made visible; the key window receives keys.
    const std::vector<UIWindow*>& windows() const { return m_Windows; }
    UIWindow* keyWindow() const { return m_KeyWindow; }
    void windowBecameVisible(UIWindow* window, bool key);
    // A window going away leaves the list of the application, when there is one.
    static void forgetWindow(UIWindow* window);

private:
    bool m_IdleTimerDisabled = false;
    bool m_IgnoringInteractionEvents = false;
    UIApplicationState m_State = UIApplicationStateInactive;
    NSInteger m_StatusBarOrientation = UIInterfaceOrientationPortrait;
    std::vector<UIWindow*> m_Windows; // windows unregister themselves when they go away
    UIWindow* m_KeyWindow = nullptr;
    // After the window list: a delegate that holds the last reference to a window lets it go
    // (and unregister) while the list still exists.
    kits::Ref<UIApplicationDelegate> m_Delegate;
};

// Makes the application and the delegate of that class, launches, then runs the main loop until
// termination; answers 0, or 1 when the delegate class is unknown or the main loop failed.
int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);

extern const char* const UIApplicationDidFinishLaunchingNotification;
extern const char* const UIApplicationDidBecomeActiveNotification;
extern const char* const UIApplicationWillResignActiveNotification;
extern const char* const UIApplicationDidEnterBackgroundNotification;
extern const char* const UIApplicationWillEnterForegroundNotification;
extern const char* const UIApplicationDidReceiveMemoryWarningNotification;
extern const char* const UIApplicationWillTerminateNotification;
extern const char* const UIApplicationOpenURLOptionsSourceApplicationKey;
extern const char* const UIApplicationOpenURLOptionsAnnotationKey;

namespace kits::uikit
{
// Launching without the main loop (tests): the application and delegate, then will-finish,
// did-finish and did-become-active. False when the class is unknown or not a delegate.
bool LaunchApplication(const char* delegateClassName);
void ResignActive();
void BecomeActive();
void EnterBackground();
void EnterForeground();
void ReceiveMemoryWarning();
// Calls applicationWillTerminate: and posts the notification; the main loop then returns.
void Terminate();
bool IsTerminated();
bool OpenURL(const char* url, const char* sourceApplication);
void ReceiveLocalNotification(NSObject* notification);
// Turns the interface of every window to the orientation when the key window's root controller
// and the delegate allow it: the root controller's viewWillTransitionToSize: with the turn as
// the coordinator's target transform, then the new status-bar orientation and layout, then the
// coordinator's animations and completions. False when the turn is not allowed or not needed.
bool RotateInterface(NSInteger orientation);
// When the key window's root controller (with the delegate) does not support the interface's
// orientation, turns the interface to one it does, as the system does for a root controller
// that cannot show the current one: the device's orientation when supported, else portrait,
// landscape right, landscape left, upside down. False when nothing turned.
bool FitInterfaceToRootController();

// What the main loop does after launching; the simulator installs the script runner. It answers
// UIApplicationMain's status; after it (or without one) the run loop runs until termination.
typedef int (*MainLoop)();
void SetMainLoop(MainLoop loop);
}
