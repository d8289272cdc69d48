// The application controller: life cycle, rendering (display link, graphics callbacks, choice of
// the rendering interface) and view handling.
#include "Classes/KestuAppController.h"
#include <cstdio>
#include "Classes/Kestu/AVKitVideoPlayback.h"
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/GlesHelper.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/KestuView.h"
#include "Classes/UI/KestuViewController.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/OrientationSupport.h"
#include "Kits/AVFoundation/AVAudioSession.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/Metal/Metal.h"
#include "Kits/ObjC/Class.h"
#include "Kits/QuartzCore/CALayer.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/System/Debugger.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIView.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/MotionSensors.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include <dlfcn.h>

namespace
{
int32_t s_KestuSelectedRenderingAPI = apiNone;
// Whether the choice was made: it may have found no interface (0), which is no early call.
bool s_RenderingAPIChoiceMade = false;
kits::Ref<EAGLContext> s_RenderingAPIContext;
kits::Ref<NSBundle> s_MetalBundle;
kits::Ref<MTLDevice> s_MetalDevice;
KestuAppController* s_AppController = nullptr;
const char* s_DelegateClassName = "KestuAppController";

using AppControllerSelf = kits::objc::Object*;
KestuAppController* AsAppController(AppControllerSelf self)
{
    return static_cast<KestuAppController*>(self);
}

void AddKestuAppControllerMethods(kits::objc::Class* cls)
{
    using kits::objc::class_addMethod;
    class_addMethod(cls, "startKestu:", std::function<void(AppControllerSelf, UIApplication*)>([](AppControllerSelf self, UIApplication* app) { AsAppController(self)->startKestu(app); }));
    class_addMethod(cls, "repaintDisplayLink", std::function<void(AppControllerSelf)>([](AppControllerSelf self) { AsAppController(self)->repaintDisplayLink(); }));
    class_addMethod(cls, "removeSnapshotViewController", std::function<void(AppControllerSelf)>([](AppControllerSelf self) { AsAppController(self)->removeSnapshotViewController(); }));
    class_addMethod(cls, "callbackGfxInited", std::function<void(AppControllerSelf)>([](AppControllerSelf self) { AsAppController(self)->callbackGfxInited(); }));
    class_addMethod(cls, "callbackPresent:", std::function<void(AppControllerSelf, const KestuFrameStats*)>([](AppControllerSelf self, const KestuFrameStats* stats) { AsAppController(self)->callbackPresent(stats); }));
    class_addMethod(cls, "callbackFramerateChange:", std::function<void(AppControllerSelf, int32_t)>([](AppControllerSelf self, int32_t fps) { AsAppController(self)->callbackFramerateChange(fps); }));
}

void AppControllerPostNotification(const char* name, NSDictionary* userInfo)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, s_AppController, userInfo);
}

bool s_IOS91OrLater = false;
bool s_IOS110OrLater = false;
}

KITS_OBJC_IMPLEMENT_CLASS(KestuAppController, &AddKestuAppControllerMethods)
KITS_OBJC_IMPLEMENT_CLASS(AppControllerIOS, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(KestuCompletionBlock, nullptr)

// The game's class takes over as the delegate when it loads.
const bool s_AppControllerIOSLoaded = [] {
    s_DelegateClassName = "AppControllerIOS";
    return true;
}();

const char* const kKestuWillFinishLaunchingWithOptions = "kKestuWillFinishLaunchingWithOptions";
const char* const kKestuOnOpenURL = "kKestuOnOpenURL";
const char* const kKestuDidReceiveLocalNotification = "kKestuDidReceiveLocalNotification";
const char* const kKestuHandleEventsForBackgroundURLSession = "kKestuHandleEventsForBackgroundURLSession";

KestuAppController* GetAppControllerInstance()
{
    return s_AppController;
}

const char* AppControllerDelegateClassName()
{
    return s_DelegateClassName;
}

AppControllerState& GetAppController()
{
    static AppControllerState s_State;
    return s_State;
}

bool IsIOS91OrLater() { return s_IOS91OrLater; }
bool IsIOS110OrLater() { return s_IOS110OrLater; }

void RecordSystemVersionFlags()
{
    s_IOS91OrLater = kits::sim::SystemVersionAtLeast(9, 1);
    s_IOS110OrLater = kits::sim::SystemVersionAtLeast(11, 0);
}

bool RequestStoreReview()
{
    kits::objc::Class* reviewController = kits::objc::NSClassFromString("SKStoreReviewController");
    if (reviewController == nullptr || !reviewController->respondsToSelector("requestReview"))
        return false;
    kits::objc::objc_msgSendClass<void>(reviewController, "requestReview");
    return true;
}

// ---- Life cycle ----

KestuAppController::KestuAppController()
{
    s_AppController = this;
    static const char* const kDeprecated[3][2] = {
        {"createKestuViewImpl", "createKestuViewImpl is deprecated and will not be called. Override createKestuView"},
        {"createViewHierarchyImpl", "createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController"},
        {"createViewHierarchy", "createViewHierarchy is deprecated and will not be implemented. Use createUI"},
    };
    static const int kDeprecatedLines[3] = {107, 110, 113};
    for (int i = 0; i < 3; ++i)
    {
        if (respondsToSelector(kDeprecated[i][0]))
            NSAssertionFailure("init", this, "KestuAppController", kDeprecatedLines[i], "%s", kDeprecated[i][1]);
    }
}

KestuAppController::~KestuAppController()
{
    if (s_AppController == this)
        s_AppController = nullptr;
}

bool KestuAppController::applicationWillFinishLaunchingWithOptions(UIApplication*, NSDictionary* options)
{
    AppControllerPostNotification(kKestuWillFinishLaunchingWithOptions, options);
    return true;
}

bool KestuAppController::applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*)
{
    puts("-> applicationDidFinishLaunching()");
    UIDevice* device = UIDevice::currentDevice();
    if (!device->isGeneratingDeviceOrientationNotifications())
        device->beginGeneratingDeviceOrientationNotifications();
    KestuStartEngineWithoutGraphics(NSBundle::mainBundle()->bundlePath()->UTF8String());
    selectRenderingAPI();
    KestuRenderingView::InitializeForAPI(renderingAPI());
    m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
    m_Window->setScreen(UIScreen::mainScreen());
    m_KestuView = createKestuView();
    AppControllerState& app = GetAppController();
    app.window = m_Window;
    app.kestuView = m_KestuView;
    app.mainView = m_KestuView;
    DisplayManager::Initialize();
    m_MainDisplay = DisplayManager::Instance()->mainDisplay();
    m_MainDisplay->createWithWindowAndView(m_Window.get(), m_KestuView.get());
    createUI();
    preStartKestu();
    KeyboardDelegate::Initialize();
    for (const kits::Ref<UIGestureRecognizer>& recognizer : m_Window->gestureRecognizers())
        recognizer->setDelaysTouchesBegan(false);
    return true;
}

void KestuAppController::applicationDidBecomeActive(UIApplication* application)
{
    puts("-> applicationDidBecomeActive()");
    removeSnapshotViewController();
    AppControllerState& app = GetAppController();
    if (app.engineShutDown)
        return;
    if (app.engineStarted)
    {
        if (KestuIsPaused() && !app.pausedAtResign)
        {
            KestuPrepareResume();
            KestuPause(0);
        }
        if (app.pausedAtResign && AVKitVideoPlaybackIsShowing())
            AVKitVideoPlaybackTryResume();
        KestuApplyFocus(1);
    }
    else if (!app.startScheduled)
    {
        app.startScheduled = true;
        performSelectorAfterDelay(this, "startKestu:", application, 0);
    }
    app.applicationInactive = false;
}

void KestuAppController::startKestu(UIApplication*)
{
    if (GetAppController().engineStarted)
        NSAssertionFailure("startKestu:", this, "KestuAppController", 128, "[KestuAppController startKestu:] called after Kestu has been initialized");
    KestuStartEngineGraphics();
    DisplayManager::Instance()->updateDisplayListCacheInKestu();
    KestuStartFirstScene();
    showGameUI();
    createDisplayLink();
    KestuApplyFocus(1);
}

void KestuAppController::applicationWillResignActive(UIApplication*)
{
    puts("-> applicationWillResignActive()");
    AppControllerState& app = GetAppController();
    if (app.engineStarted && !app.engineShutDown)
    {
        KestuApplyFocus(0);
        app.pausedAtResign = KestuIsPaused();
        if (!app.pausedAtResign && !KestuUsesCustomBackgroundBehavior())
        {
            KestuPrepareResign();
            repaint();
            KestuPause(1);
            addSnapshotViewController();
        }
    }
    app.applicationInactive = true;
}

void KestuAppController::applicationDidEnterBackground(UIApplication*)
{
    puts("-> applicationDidEnterBackground()");
}

void KestuAppController::applicationWillEnterForeground(UIApplication*)
{
    puts("-> applicationWillEnterForeground()");
    if (GetAppController().engineStarted && !GetAppController().engineShutDown && m_KestuView)
        m_KestuView->recreateRenderingSurfaceIfNeeded();
}

void KestuAppController::applicationDidReceiveMemoryWarning(UIApplication*)
{
    puts("WARNING -> applicationDidReceiveMemoryWarning()");
    if (!GetAppController().engineShutDown)
        KestuReceivedMemoryWarning();
}

void KestuAppController::applicationWillTerminate(UIApplication*)
{
    puts("-> applicationWillTerminate()");
    AppControllerState& app = GetAppController();
    if (app.engineStarted && !app.engineShutDown)
    {
        destroyDisplayLink();
        KestuShutdownEngine();
        app.engineShutDown = true;
        app.applicationInactive = true;
    }
    StopMotionSensors();
}

bool KestuAppController::applicationOpenURL(UIApplication*, NSString* url, NSDictionary* options)
{
    std::map<std::string, kits::Ref<NSObject>> entries;
    if (url != nullptr)
        entries["url"] = kits::Ref<NSObject>(url);
    if (options != nullptr)
    {
        if (NSObject* source = options->objectForKey(UIApplicationOpenURLOptionsSourceApplicationKey))
            entries["sourceApplication"] = kits::Ref<NSObject>(source);
        if (NSObject* annotation = options->objectForKey(UIApplicationOpenURLOptionsAnnotationKey))
            entries["annotation"] = kits::Ref<NSObject>(annotation);
    }
    kits::Ref<NSDictionary> userInfo = kits::New<NSDictionary>(std::move(entries));
    AppControllerPostNotification(kKestuOnOpenURL, userInfo.get());
    return true;
}

void KestuAppController::applicationDidReceiveLocalNotification(UIApplication*, NSObject* notification)
{
    std::map<std::string, kits::Ref<NSObject>> entries;
    kits::Ref<NSDictionary> userInfo = kits::Cast<NSDictionary>(notification) != nullptr ? kits::Ref<NSDictionary>(kits::Cast<NSDictionary>(notification)) : kits::New<NSDictionary>(std::move(entries));
    AppControllerPostNotification(kKestuDidReceiveLocalNotification, userInfo.get());
}

void KestuAppController::applicationHandleEventsForBackgroundURLSession(UIApplication*, NSString* identifier, std::function<void()> completion)
{
    std::map<std::string, kits::Ref<NSObject>> entries;
    entries[identifier != nullptr ? identifier->utf8() : std::string()] = kits::New<KestuCompletionBlock>(std::move(completion));
    kits::Ref<NSDictionary> userInfo = kits::New<NSDictionary>(std::move(entries));
    AppControllerPostNotification(kKestuHandleEventsForBackgroundURLSession, userInfo.get());
}

UIInterfaceOrientationMask KestuAppController::applicationSupportedInterfaceOrientationsForWindow(UIApplication*, UIWindow* window)
{
    if (window == nullptr || window->rootViewController() == nullptr)
        return 30;
    if (GetAppController().engineStarted)
        return window->rootViewController()->supportedInterfaceOrientations() | UIInterfaceOrientationMask(GetAppController().previousOrientationMask);
    return m_RootController ? m_RootController->supportedInterfaceOrientations() : 30;
}

void KestuAppController::applicationWillChangeStatusBarOrientation(UIApplication*, NSInteger orientation, double)
{
    GetAppController().previousOrientationMask = int32_t(1) << orientation;
}

void KestuAppController::addSnapshotViewController()
{
    kits::Ref<KestuAppController> self(this);
    dispatch_async(dispatch_get_main_queue(), [self] {
        if (!GetAppController().applicationInactive || self->m_SnapshotViewController)
            return;
        UIView* view = self->createSnapshotView();
        if (view == nullptr)
            return;
        self->m_SnapshotViewController = kits::New<UIViewController>();
        self->m_SnapshotViewController->setView(view);
        self->m_SnapshotViewController->setModalPresentationStyle(0);
        self->m_RootController->presentViewController(self->m_SnapshotViewController.get(), false, nullptr);
    });
}

void KestuAppController::removeSnapshotViewController()
{
    kits::Ref<KestuAppController> self(this);
    dispatch_async(dispatch_get_main_queue(), [self] {
        if (!self->m_SnapshotViewController)
            return;
        if (self->m_SnapshotViewController->presentedViewController() != nullptr)
        {
            performSelectorAfterDelay(self.get(), "removeSnapshotViewController", nullptr, 0.05);
            return;
        }
        self->m_SnapshotViewController->dismissViewControllerAnimated(false, nullptr);
        self->m_SnapshotViewController = nullptr;
        KeyboardDelegate::Instance()->becomeFirstResponder();
    });
}

bool KestuAppController::paused() const { return KestuIsPaused(); }
void KestuAppController::setPaused(bool paused) { KestuPause(paused ? 1 : 0); }

void AppControllerIOS::startKestu(UIApplication* application)
{
    NSLog("AppControllerIOS startKestu");
    KestuAppController::startKestu(application);
    setAudioSession();
}

void AppControllerIOS::setAudioSession()
{
    NSLog("AppControllerIOS Set audiosession");
    AVAudioSession* session = AVAudioSession::sharedInstance();
    session->setCategory(AVAudioSessionCategoryPlayback);
    session->setActive(true);
}


void AppControllerPostViewNotification(const char* name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, GetRootViewController());
}

UIViewController* GetRootViewController()
{
    return s_AppController != nullptr ? s_AppController->rootViewController() : nullptr;
}

int32_t AppControllerGetContentOrientation()
{
    const KestuView* view = GetAppController().kestuView.get();
    return view != nullptr ? view->contentOrientation() : 0;
}

// ---- Rendering ----

namespace
{
void AppControllerGfxInitedSteps(KestuAppController* controller)
{
    AppControllerState& app = GetAppController();
    const int32_t api = s_KestuSelectedRenderingAPI;
    app.graphicsReady = true;
    // Without a chosen interface (an engine run without the shell's displays) there is nothing to set up.
    if (api == apiNone)
        return;
    if (api == apiMetal)
        InitRenderingMTL();
    else
        InitRenderingGLES();
    if (controller != nullptr)
        controller->shouldAttachRenderDelegate();
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    if (app.renderDelegate && main != nullptr && app.renderDelegate->respondsToSelector("mainDisplayInited:"))
        kits::objc::objc_msgSend<void>(app.renderDelegate.get(), "mainDisplayInited:", main->surface());
    if (app.kestuView)
        app.kestuView->recreateRenderingSurface();
    if (main != nullptr && main->surface() != nullptr)
        main->surface()->graphicsReady = 1;
}

void AppControllerPresentSteps()
{
    const AppControllerState& app = GetAppController();
    if (app.presentSuppressed || app.showingFirstFrame || app.applicationInactive)
        return;
    if (s_KestuSelectedRenderingAPI == apiOpenGLES2 || s_KestuSelectedRenderingAPI == apiOpenGLES3)
        DisplayManager::Instance()->present();
    else if (s_KestuSelectedRenderingAPI == apiMetal)
    {
        DisplayManager* manager = DisplayManager::Instance();
        if (DisplayConnection* main = manager->mainDisplay())
            main->present();
        manager->enumerateNonMainDisplaysWithBlock([](DisplayConnection* connection) {
            if (connection->surface()->api == apiMetal)
                PresentSecondaryMTL(connection->surfaceMTL());
        });
    }
}

NSDate* DistantPastDate()
{
    static kits::Ref<NSDate> s_DistantPast = NSDate::dateWithTimeIntervalSince1970(0);
    return s_DistantPast.get();
}
}

namespace
{
// The application controller, or the application delegate that answers the callback in its place.
kits::objc::Object* AppControllerAnswering(const char* selector)
{
    kits::objc::Object* controller = s_AppController;
    if (controller == nullptr)
        controller = UIApplication::sharedApplication()->delegate();
    return controller != nullptr && controller->respondsToSelector(selector) ? controller : nullptr;
}
}

namespace shell
{
void AppControllerGfxInited()
{
    if (kits::objc::Object* controller = AppControllerAnswering("callbackGfxInited"))
        kits::objc::objc_msgSend<void>(controller, "callbackGfxInited");
    else
        AppControllerGfxInitedSteps(nullptr);
}

void AppControllerPresent(const KestuFrameStats* stats)
{
    if (kits::objc::Object* controller = AppControllerAnswering("callbackPresent:"))
        kits::objc::objc_msgSend<void>(controller, "callbackPresent:", stats);
    else
        AppControllerPresentSteps();
}

void AppControllerFramerateChange(int32_t framesPerSecond)
{
    if (kits::objc::Object* controller = AppControllerAnswering("callbackFramerateChange:"))
        kits::objc::objc_msgSend<void>(controller, "callbackFramerateChange:", framesPerSecond);
}

void AppControllerQuit()
{
    GetAppController().applicationInactive = true;
    RequestProcessExit(0);
}
}

void KestuAppController::createDisplayLink()
{
    m_DisplayLink = CADisplayLink::displayLinkWithTarget(this, "repaintDisplayLink");
    callbackFramerateChange(-1);
    m_DisplayLink->addToRunLoop(NSRunLoop::currentRunLoop(), NSRunLoopCommonModes);
}

void KestuAppController::destroyDisplayLink()
{
    if (m_DisplayLink)
        m_DisplayLink->invalidate();
    m_DisplayLink = nullptr;
}

void KestuAppController::repaintDisplayLink()
{
    kits::Ref<CADisplayLink> link = m_DisplayLink;
    if (link)
        link->setPaused(true);
    if (!GetAppController().applicationInactive)
    {
        repaint();
        processTouchEvents();
    }
    if (link)
        link->setPaused(false);
}

void KestuAppController::repaint()
{
    checkOrientationRequest();
    if (m_KestuView)
    {
        m_KestuView->recreateRenderingSurfaceIfNeeded();
        m_KestuView->processKeyboard();
    }
    KestuFlushDeferredEvents();
    AppControllerRepaint();
}

void KestuAppController::processTouchEvents()
{
    if (!UIApplication::sharedApplication()->isIgnoringInteractionEvents() && GetAppController().processTouchesAfterFrame)
        NSRunLoop::currentRunLoop()->acceptInputForModeBeforeDate(NSDefaultRunLoopMode, DistantPastDate());
}

void KestuAppController::callbackGfxInited()
{
    AppControllerGfxInitedSteps(this);
}

void KestuAppController::callbackPresent(const KestuFrameStats*)
{
    AppControllerPresentSteps();
}

void KestuAppController::callbackFramerateChange(int32_t framesPerSecond)
{
    const int32_t maximum = int32_t(UIScreen::mainScreen()->maximumFramesPerSecond());
    if (framesPerSecond <= 0)
        framesPerSecond = KestuGetTargetFrameRate();
    GetAppController().processTouchesAfterFrame = framesPerSecond >= maximum && ProcessorCount() > 1;
    if (m_DisplayLink)
        kits::objc::objc_msgSend<void, NSInteger>(m_DisplayLink.get(), "setPreferredFramesPerSecond:", NSInteger(std::min(framesPerSecond, maximum)));
}

void KestuAppController::selectRenderingAPI()
{
    if (s_KestuSelectedRenderingAPI != apiNone)
        NSAssertionFailure("selectRenderingAPI", this, "KestuAppController+Rendering", 142, "[KestuAppController selectRenderingApi] called twice");
    SelectRenderingAPI();
}

int32_t KestuAppController::renderingAPI() const
{
    if (s_KestuSelectedRenderingAPI == apiNone && !s_RenderingAPIChoiceMade)
        NSAssertionFailure("renderingAPI", this, "KestuAppController+Rendering", 148, "[KestuAppController renderingAPI] called before [KestuAppController selectRenderingApi]");
    return s_KestuSelectedRenderingAPI;
}

int32_t SelectRenderingAPIFrom(const int32_t* apis, int count)
{
    s_RenderingAPIChoiceMade = true;
    for (int i = 0; i < count; ++i)
    {
        if (apis[i] == apiMetal)
        {
            s_MetalBundle = NSBundle::bundleWithPath("/System/Library/Frameworks/Metal.framework");
            if (s_MetalBundle)
                s_MetalBundle->load();
            typedef MTLDevice* (*CreateSystemDefaultDevice)();
            void* program = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL);
            auto create = program != nullptr ? reinterpret_cast<CreateSystemDefaultDevice>(dlsym(program, "MTLCreateSystemDefaultDevice")) : nullptr;
            s_MetalDevice = create != nullptr ? kits::Adopt(create()) : nullptr;
            if (program != nullptr)
                dlclose(program);
            if (!s_MetalDevice)
            {
                if (s_MetalBundle)
                    s_MetalBundle->unload();
                continue;
            }
        }
        else if (apis[i] == apiOpenGLES2 || apis[i] == apiOpenGLES3)
        {
            kits::Ref<EAGLContext> context = EAGLContext::initWithAPI(NSUInteger(apis[i]));
            if (!context || !EAGLContext::setCurrentContext(context.get()))
                continue;
            s_RenderingAPIContext = context;
        }
        else
            continue;
        s_KestuSelectedRenderingAPI = apis[i];
        return apis[i];
    }
    s_KestuSelectedRenderingAPI = apiNone;
    return apiNone;
}

int32_t SelectRenderingAPI()
{
    int32_t apis[3] = {};
    const int count = KestuListRenderingAPIs(3, apis);
    return SelectRenderingAPIFrom(apis, count);
}

void ResetRenderingAPI()
{
    if (EAGLContext::currentContext() == s_RenderingAPIContext.get())
        EAGLContext::setCurrentContext(nullptr);
    s_RenderingAPIContext = nullptr;
    s_MetalBundle = nullptr;
    s_MetalDevice = nullptr;
    s_KestuSelectedRenderingAPI = apiNone;
    s_RenderingAPIChoiceMade = false;
}

namespace shell
{
void* GetMetalBundle()
{
    return s_MetalBundle.get();
}

void* GetMetalDevice()
{
    return s_MetalDevice.get();
}

int32_t GetSelectedRenderingAPI()
{
    return s_KestuSelectedRenderingAPI;
}

void* GetRenderingAPIContextEAGL()
{
    return s_RenderingAPIContext.get();
}

void MainDisplayInitRendering()
{
    if (DisplayConnection* main = DisplayManager::Instance()->mainDisplay())
        main->initRendering();
}
}

KestuView* AppControllerCreateMainView()
{
    AppControllerState& app = GetAppController();
    if (app.kestuView)
        return app.kestuView.get();
    KestuRenderingView::InitializeForAPI(s_KestuSelectedRenderingAPI);
    UIScreen* screen = UIScreen::mainScreen();
    app.window = kits::New<UIWindow>(screen->bounds());
    app.window->setScreen(screen);
    app.kestuView = KestuView::initFromMainScreen();
    app.mainView = app.kestuView;
    app.window->addSubview(app.kestuView.get());
    DisplayManager::Instance()->mainDisplay()->createWithWindowAndView(app.window.get(), app.kestuView.get());
    return app.kestuView.get();
}

UIView* AppControllerGetKestuView()
{
    return GetAppController().mainView.get();
}

void AppControllerSetMainView(UIView* view)
{
    GetAppController().mainView = kits::Ref<UIView>(view);
}

void AppControllerRepaint()
{
    if (KestuIsPaused())
        return;
    kits::objc::AutoreleasePool pool;
    KestuProcessInputForFrame();
    KestuRunFrame();
}

// ---- View handling ----

kits::Ref<KestuView> KestuAppController::createKestuView()
{
    return KestuView::initFromMainScreen();
}

kits::Ref<UIViewController> KestuAppController::createKestuViewControllerDefault()
{
    return kits::New<KestuDefaultViewController>();
}

kits::Ref<UIViewController> KestuAppController::createKestuViewControllerForOrientation(NSInteger orientation)
{
    switch (orientation)
    {
        case 1: return kits::New<KestuPortraitOnlyViewController>();
        case 2: return kits::New<KestuPortraitUpsideDownOnlyViewController>();
        case 3: return kits::New<KestuLandscapeRightOnlyViewController>();
        case 4: return kits::New<KestuLandscapeLeftOnlyViewController>();
        default:
            NSAssertionFailure("createKestuViewControllerForOrientation:", this, "KestuAppController+ViewHandling", 62, "bad UIInterfaceOrientation provided");
            return nullptr;
    }
}

UIViewController* KestuAppController::createRootViewControllerForOrientation(NSInteger orientation)
{
    if (orientation == 0)
        NSAssertionFailure("createRootViewControllerForOrientation:", this, "KestuAppController+ViewHandling", 311, "Bad UIInterfaceOrientation provided");
    if (orientation < 0 || orientation > 4)
        return nullptr;
    kits::Ref<UIViewController>& entry = m_ViewControllerForOrientation[orientation];
    if (!entry)
        entry = createKestuViewControllerForOrientation(orientation);
    return entry.get();
}

UIViewController* KestuAppController::createRootViewController()
{
    if (KestuIsAutorotationRequested())
    {
        if (!m_ViewControllerForOrientation[0])
            m_ViewControllerForOrientation[0] = createKestuViewControllerDefault();
        return m_ViewControllerForOrientation[0].get();
    }
    return createRootViewControllerForOrientation(ClampOrientation(KestuGetRequestedOrientation()));
}

UIViewController* KestuAppController::topMostController() const
{
    UIWindow* appWindow = window();
    UIViewController* top = appWindow != nullptr ? appWindow->rootViewController() : nullptr;
    while (top != nullptr && top->presentedViewController() != nullptr)
        top = top->presentedViewController();
    return top;
}

void KestuAppController::willStartWithViewController(UIViewController*)
{
    m_KestuView->setContentScaleFactor(ScreenContentScale(UIScreen::mainScreen()));
    m_KestuView->setAutoresizingMask(18);
    m_RootView = m_KestuView;
    m_RootController->setView(m_RootView.get());
}

void KestuAppController::didTransitionToViewController(UIViewController* to, UIViewController*)
{
    const NSInteger orientation = ViewControllerOrientation(to);
    m_KestuView->willRotateToOrientation(orientation, ClampOrientation(m_KestuView->contentOrientation()));
    m_KestuView->didRotate();
    m_CurOrientation = orientation;
}

void KestuAppController::createUI()
{
    if (!m_KestuView)
        NSAssertionFailure("createUI", this, "KestuAppController+ViewHandling", 135, "_kestuView should be inited at this point");
    if (!m_Window)
        NSAssertionFailure("createUI", this, "KestuAppController+ViewHandling", 136, "_window should be inited at this point");
    m_RootController = kits::Ref<UIViewController>(createRootViewController());
    if (m_RootController && m_KestuView)
        willStartWithViewController(m_RootController.get());
    if (!m_RootView)
        NSAssertionFailure("createUI", this, "KestuAppController+ViewHandling", 142, "_rootView  should be inited at this point");
    if (!m_RootController)
        NSAssertionFailure("createUI", this, "KestuAppController+ViewHandling", 143, "_rootController should be inited at this point");
    UIView::setAnimationsEnabled(false);
    ShowSplashScreen(m_Window.get());
    m_Window->makeKeyAndVisible();
    updateAppOrientation(ViewControllerOrientation(m_Window->rootViewController()));
    const NSNumber* indicatorStyle = kits::Cast<NSNumber>(NSBundle::mainBundle()->objectForInfoDictionaryKey("Kestu_LoadingActivityIndicatorStyle"));
    ShowActivityIndicator(SplashScreen::Instance(), indicatorStyle != nullptr ? indicatorStyle->intValue() : -1);
    const NSNumber* noStatusBarAppearance = kits::Cast<NSNumber>(NSBundle::mainBundle()->objectForInfoDictionaryKey("UIViewControllerBasedStatusBarAppearance"));
    if (noStatusBarAppearance != nullptr && !noStatusBarAppearance->boolValue())
        puts("\nSetting UIViewControllerBasedStatusBarAppearance to NO is no longer supported.\nApple actively discourages that, and all application-wide methods of changing status bar appearance are deprecated\n");
}

void KestuAppController::showGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    checkOrientationRequest();
    m_KestuView->recreateRenderingSurface();
    m_Window->addSubview(m_RootView.get());
    m_Window->setRootViewController(m_RootController.get());
    m_Window->bringSubviewToFront(m_RootView.get());
    updateAppOrientation(ViewControllerOrientation(m_RootController.get()));
    AppControllerState& app = GetAppController();
    app.engineStarted = true;
    app.showingFirstFrame = true;
    AppControllerRepaint();
    // With a render thread the frame is presented there: the flag holds until it has run.
    if (IsGfxDeviceCreated())
        GetGfxDevice()->WaitOnCPUFence(GetGfxDevice()->InsertCPUFence());
    app.showingFirstFrame = false;
    repaint();
    UIView::setAnimationsEnabled(true);
}

void KestuAppController::transitionToViewController(UIViewController* controller)
{
    kits::Ref<UIViewController> to(controller);
    willTransitionToViewController(controller, m_RootController.get());
    m_Window->setHidden(true);
    m_Window->setHidden(false);
    m_RootController->setView(nullptr);
    m_Window->setRootViewController(nullptr);
    m_Window->setRootViewController(controller);
    m_RootController = to;
    m_RootController->setView(m_RootView.get());
    m_Window->setBounds(UIScreen::mainScreen()->bounds());
    m_RootView->setBounds(m_Window->bounds());
    m_RootView->setCenter(m_Window->center());
    m_Window->makeKeyAndVisible();
    m_Window->layoutSubviews();
    didTransitionToViewController(controller, m_RootController.get());
}

void KestuAppController::interfaceWillChangeOrientationTo(NSInteger orientation)
{
    const NSInteger old = m_CurOrientation;
    m_CurOrientation = orientation;
    m_KestuView->willRotateToOrientation(orientation, old);
}

void KestuAppController::interfaceDidChangeOrientationFrom(NSInteger)
{
    m_KestuView->didRotate();
}

void KestuAppController::updateAppOrientation(NSInteger orientation)
{
    m_CurOrientation = orientation;
    m_KestuView->willRotateToOrientation(orientation, 0);
    m_KestuView->didRotate();
}

void KestuAppController::orientInterface(NSInteger orientation)
{
    if (GetAppController().engineStarted && !GetAppController().engineShutDown)
        KestuFinishRendering();
    KeyboardDelegate::StartReorientation();
    CATransaction::begin();
    const NSInteger old = m_CurOrientation;
    interfaceWillChangeOrientationTo(orientation);
    transitionToViewController(createRootViewControllerForOrientation(orientation));
    interfaceDidChangeOrientationFrom(old);
    UIApplication::sharedApplication()->setStatusBarOrientation(orientation);
    CATransaction::commit();
    KeyboardDelegate::FinishReorientation();
}

void KestuAppController::checkOrientationRequest()
{
    const bool settingsChanged = KestuHasAutorotationSettingsChange();
    if (!KestuHasOrientationRequest() && !settingsChanged)
        return;
    bool request = KestuHasOrientationRequest();
    const bool autorotate = KestuIsAutorotationRequested();
    bool replaced = false;
    if (settingsChanged && autorotate)
    {
        const UIInterfaceOrientationMask allowed = EngineAutorotationMask().mask();
        if (m_RootController && m_RootController == m_ViewControllerForOrientation[0] &&
            (allowed & (UIInterfaceOrientationMask(1) << ViewControllerOrientation(m_RootController.get()))) != 0)
        {
            UIViewController::attemptRotationToDeviceOrientation();
        }
        else
        {
            m_ViewControllerForOrientation[0] = createKestuViewControllerDefault();
            replaced = true;
        }
    }
    if (!request && !replaced)
    {
        KestuClearOrientationRequests();
        return;
    }
    m_KestuView->setNeedsLayout();
    if (autorotate)
    {
        if (!m_ViewControllerForOrientation[0])
            m_ViewControllerForOrientation[0] = createKestuViewControllerDefault();
        if (m_ViewControllerForOrientation[0] != m_RootController)
            transitionToViewController(m_ViewControllerForOrientation[0].get());
        UIViewController::attemptRotationToDeviceOrientation();
    }
    else
    {
        const NSInteger code = ClampOrientation(KestuGetRequestedOrientation());
        if (code >= 1 && code <= 4 && m_RootController != m_ViewControllerForOrientation[code])
            orientInterface(code);
    }
    KestuClearOrientationRequests();
}

// ---- Process start-up hooks ----

namespace
{
NSUncaughtExceptionHandler* s_PreviousUncaughtExceptionHandler = nullptr;

void KestuUncaughtExceptionHandler(const NSException& exception)
{
    std::string stack;
    for (const std::string& line : exception.callStackSymbols())
        stack += line + "\n";
    NSLog("Uncaught exception: %s: %s\n%s", exception.name().c_str(), exception.reason().c_str(), stack.c_str());
    if (s_PreviousUncaughtExceptionHandler != nullptr)
        s_PreviousUncaughtExceptionHandler(exception);
}

bool KestuConsoleThroughNSLog(int type, const char* format, va_list arguments)
{
    // Errors, assertions and exceptions reach the system log at its error level, whatever their
    // words, so that a reader of the log can tell them.
    const bool error = type == LogTypeError || type == LogTypeAssert || type == LogTypeException;
    kits::LogvAtLevel(error ? kits::LogLevel::Error : kits::LogLevel::Default, format, arguments);
    return false;
}
}

void InstallUncaughtExceptionHandler()
{
    NSUncaughtExceptionHandler* current = NSGetUncaughtExceptionHandler();
    if (current == &KestuUncaughtExceptionHandler)
        return;
    s_PreviousUncaughtExceptionHandler = current;
    NSSetUncaughtExceptionHandler(&KestuUncaughtExceptionHandler);
}

void AddMissingPlatformMethods()
{
    using kits::objc::class_addMethod;
    using Self = kits::objc::Object*;
    if (!CADisplayLink::staticClass()->instancesRespondToSelector("setPreferredFramesPerSecond:"))
        class_addMethod(CADisplayLink::staticClass(), "setPreferredFramesPerSecond:", std::function<void(Self, NSInteger)>([](Self self, NSInteger fps) {
                            if (fps > 0)
                                static_cast<CADisplayLink*>(self)->setFrameInterval(NSInteger(60.0f / float(fps)));
                        }));
    if (!UIScreen::staticClass()->instancesRespondToSelector("maximumFramesPerSecond"))
        class_addMethod(UIScreen::staticClass(), "maximumFramesPerSecond", std::function<NSInteger(Self)>([](Self) { return NSInteger(60); }));
    if (!UIView::staticClass()->instancesRespondToSelector("safeAreaInsets"))
        class_addMethod(UIView::staticClass(), "safeAreaInsets", std::function<UIEdgeInsets(Self)>([](Self) { return UIEdgeInsetsZero; }));
}

void RunProcessStartupHooks()
{
    InstallUncaughtExceptionHandler();
    RecordSystemVersionFlags();
    AddMissingPlatformMethods();
    if (!IsDebuggerAttached())
        KestuSetConsoleHook(&KestuConsoleThroughNSLog);
}
