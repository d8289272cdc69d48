// The application controller: the application delegate that turns the life cycle into calls of
// the engine interface, drives one engine frame per display-link tick, answers the engine's
// graphics callbacks and keeps the window, the main view and one root view controller per
// orientation. The game's AppControllerIOS replaces it as the delegate class. Main thread.
#pragma once
#include <functional>
#include <cstdint>
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/KestuView.h"
#include "Kits/QuartzCore/CADisplayLink.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIViewController.h"

struct KestuFrameStats;
class DisplayConnection;

// Process-wide shell state read by the views and the engine's callbacks.
// The notification posted for a background URL session's events, and the object that carries
// the system's completion through a notification's user info.
extern const char* const kKestuHandleEventsForBackgroundURLSession;
class KestuCompletionBlock : public NSObject
{
    KITS_OBJC_CLASS(KestuCompletionBlock, NSObject)

public:
    KestuCompletionBlock() = default;
    explicit KestuCompletionBlock(std::function<void()> block) : m_Block(std::move(block)) {}
    // Calls the completion; nothing for an empty one.
    void invoke() const
    {
        if (m_Block)
            m_Block();
    }

private:
    std::function<void()> m_Block;
};

struct AppControllerState
{
    bool graphicsReady = false;
    bool engineStarted = false;
    // Set once termination has shut the engine down: nothing reaches the engine after it (the
    // display link is gone, and the life-cycle handlers leave the engine alone).
    bool engineShutDown = false;
    // Present does nothing while set (surface rebuilds, the first frame of the game UI).
    bool presentSuppressed = false;
    bool showingFirstFrame = false;
    bool applicationInactive = false;
    bool pausedAtResign = false;
    bool startScheduled = false;
    bool processTouchesAfterFrame = false;
    int32_t previousOrientationMask = 0;
    kits::Ref<UIWindow> window;
    kits::Ref<KestuView> kestuView;
    // The view touches are positioned in (AppControllerGetKestuView).
    kits::Ref<UIView> mainView;
    kits::Ref<RenderPluginDelegate> renderDelegate;
};
AppControllerState& GetAppController();

class KestuAppController : public UIApplicationDelegate
{
    KITS_OBJC_CLASS(KestuAppController, UIApplicationDelegate)

public:
    KestuAppController();
    ~KestuAppController() override;

    // Life cycle.
    bool applicationWillFinishLaunchingWithOptions(UIApplication*, NSDictionary* options) override;
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary* options) override;
    void applicationDidBecomeActive(UIApplication*) override;
    void applicationWillResignActive(UIApplication*) override;
    void applicationDidEnterBackground(UIApplication*) override;
    void applicationWillEnterForeground(UIApplication*) override;
    void applicationDidReceiveMemoryWarning(UIApplication*) override;
    void applicationWillTerminate(UIApplication*) override;
    bool applicationOpenURL(UIApplication*, NSString* url, NSDictionary* options) override;
    void applicationDidReceiveLocalNotification(UIApplication*, NSObject* notification) override;
    // Posts kKestuHandleEventsForBackgroundURLSession: the session identifier to a copy of the
    // completion (a KestuCompletionBlock).
    void applicationHandleEventsForBackgroundURLSession(UIApplication*, NSString* identifier, std::function<void()> completion) override;
    UIInterfaceOrientationMask applicationSupportedInterfaceOrientationsForWindow(UIApplication*, UIWindow* window) override;
    void applicationWillChangeStatusBarOrientation(UIApplication*, NSInteger orientation, double duration) override;
    UIWindow* window() const override { return m_Window.get(); }

    virtual void startKestu(UIApplication* application);
    virtual void preStartKestu() {}
    virtual void shouldAttachRenderDelegate() {}
    virtual UIView* createSnapshotView() { return nullptr; }
    void addSnapshotViewController();
    void removeSnapshotViewController();
    bool paused() const;
    void setPaused(bool paused);

    // Rendering.
    void createDisplayLink();
    void destroyDisplayLink();
    void repaintDisplayLink();
    void repaint();
    void processTouchEvents();
    void callbackGfxInited();
    void callbackPresent(const KestuFrameStats* stats);
    void callbackFramerateChange(int32_t framesPerSecond);
    void selectRenderingAPI();
    int32_t renderingAPI() const;

    // View handling.
    virtual kits::Ref<KestuView> createKestuView();
    virtual kits::Ref<UIViewController> createKestuViewControllerDefault();
    virtual kits::Ref<UIViewController> createKestuViewControllerForOrientation(NSInteger orientation);
    UIViewController* createRootViewControllerForOrientation(NSInteger orientation);
    UIViewController* createRootViewController();
    UIViewController* topMostController() const;
    void willStartWithViewController(UIViewController* controller);
    virtual void willTransitionToViewController(UIViewController*, UIViewController*) {}
    virtual void didTransitionToViewController(UIViewController* to, UIViewController* from);
    void createUI();
    void showGameUI();
    void transitionToViewController(UIViewController* controller);
    void interfaceWillChangeOrientationTo(NSInteger orientation);
    void interfaceDidChangeOrientationFrom(NSInteger orientation);
    void updateAppOrientation(NSInteger orientation);
    void orientInterface(NSInteger orientation);
    void checkOrientationRequest();

    KestuView* kestuView() const { return m_KestuView.get(); }
    CADisplayLink* kestuDisplayLink() const { return m_DisplayLink.get(); }
    UIView* rootView() const { return m_RootView.get(); }
    UIViewController* rootViewController() const { return m_RootController.get(); }
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    NSInteger interfaceOrientation() const { return m_CurOrientation; }
    UIViewController* viewControllerForOrientation(NSInteger index) const { return m_ViewControllerForOrientation[index].get(); }

private:
    kits::Ref<KestuView> m_KestuView;
    kits::Ref<CADisplayLink> m_DisplayLink;
    kits::Ref<UIWindow> m_Window;
    kits::Ref<UIView> m_RootView;
    kits::Ref<UIViewController> m_RootController;
    kits::Ref<UIViewController> m_SnapshotViewController;
    DisplayConnection* m_MainDisplay = nullptr;
    kits::Ref<UIViewController> m_ViewControllerForOrientation[5];
    NSInteger m_CurOrientation = 0;
};

// The game's controller: sets the audio session up after the engine starts.
class AppControllerIOS : public KestuAppController
{
    KITS_OBJC_CLASS(AppControllerIOS, KestuAppController)

public:
    void startKestu(UIApplication* application) override;
    void setAudioSession();
};

// The one controller, set by its constructor (null before).
KestuAppController* GetAppControllerInstance();
// The class name main hands to UIApplicationMain ("AppControllerIOS" once the game's class loads).
const char* AppControllerDelegateClassName();

// Chooses the first interface of the list that works here: Metal loads its framework bundle and
// needs the system's default device (unloading the bundle when there is none), OpenGL ES a
// context of its level, which stays current as the probe context. Answers the choice, 0 when
// none works.
int32_t SelectRenderingAPIFrom(const int32_t* apis, int count);
// From the build settings' list (KestuListRenderingAPIs with 3 entries).
int32_t SelectRenderingAPI();
// Forgets the choice, the probe context and the Metal bundle and device (tests, shutdown).
void ResetRenderingAPI();

// The main window with the main view from the main screen, installed as the main display's.
KestuView* AppControllerCreateMainView();
UIViewController* GetRootViewController();
int32_t AppControllerGetContentOrientation();
// One engine frame unless the player is paused (repaint's engine step).
void AppControllerRepaint();
// Posts the notification with the root view controller as object.
void AppControllerPostViewNotification(const char* name);
bool IsIOS91OrLater();
bool IsIOS110OrLater();

// main's start-up hooks: the uncaught-exception handler, the system-version flags, the methods
// later code calls unconditionally where the system lacks them, and the console hook.
void RunProcessStartupHooks();
// Logs "Uncaught exception: <name>: <reason>" with the stack, then calls the handler installed before.
void InstallUncaughtExceptionHandler();
void AddMissingPlatformMethods();
