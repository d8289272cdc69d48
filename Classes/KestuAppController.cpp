// The application controller. This version holds the store-review request, the choice of the
// rendering interface and the controller's rendering state and graphics callbacks; the life
// cycle joins it with the application shell.
#include "Classes/KestuAppController.h"
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/GlesHelper.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/KestuView.h"
#include "Kits/ObjC/Class.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIView.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/GfxDevice/AppControllerCallbacks.h"

namespace
{
int32_t s_KestuSelectedRenderingAPI = apiNone;
kits::Ref<EAGLContext> s_ProbeContext;
}

bool RequestStoreReview()
{
    kits::objc::Class* reviewController = kits::objc::NSClassFromString("SKStoreReviewController");
    if (reviewController == nullptr || !reviewController->respondsToSelector("requestReview"))
        return false;
    kits::objc::objc_msgSendClass<void>(reviewController, "requestReview");
    return true;
}

AppControllerState& GetAppController()
{
    static AppControllerState s_State;
    return s_State;
}

int32_t SelectRenderingAPIFrom(const int32_t* apis, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (apis[i] == apiMetal)
        {
            if (kits::objc::NSClassFromString("MTLDevice") == nullptr)
                continue;
        }
        else if (apis[i] == apiOpenGLES2 || apis[i] == apiOpenGLES3)
        {
            kits::Ref<EAGLContext> context = EAGLContext::initWithAPI(NSUInteger(apis[i]));
            if (!context || !EAGLContext::setCurrentContext(context.get()))
                continue;
            s_ProbeContext = context;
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
    if (EAGLContext::currentContext() == s_ProbeContext.get())
        EAGLContext::setCurrentContext(nullptr);
    s_ProbeContext = nullptr;
    s_KestuSelectedRenderingAPI = apiNone;
}

int32_t GetSelectedRenderingAPI()
{
    return s_KestuSelectedRenderingAPI;
}

void* GetProbeGLESContext()
{
    return s_ProbeContext.get();
}

void AppControllerInitMainDisplayRendering()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    if (main == nullptr)
        return;
    main->initRendering();
    if (KestuDisplaySurfaceBase* surface = main->surface(); surface != nullptr && surface->api != apiMetal)
    {
        EAGLContext* context = static_cast<KestuDisplaySurfaceGLES*>(surface)->context;
        SetCurrentContextGLES(context);
        KestuSetGLESContextState(context);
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
    app.window->addSubview(app.kestuView.get());
    DisplayManager::Instance()->mainDisplay()->createWithWindowAndView(app.window.get(), app.kestuView.get());
    return app.kestuView.get();
}

KestuView* AppControllerGetKestuView()
{
    return GetAppController().kestuView.get();
}

void AppControllerRepaint()
{
    if (KestuIsPaused())
        return;
    KestuProcessInputForFrame();
    KestuRunFrame();
}

void AppControllerBeforeFrame()
{
    if (KestuView* view = AppControllerGetKestuView())
    {
        view->layoutIfNeeded();
        view->recreateRenderingSurfaceIfNeeded();
    }
}

void ShellGfxInited()
{
    AppControllerState& app = GetAppController();
    app.graphicsReady = true;
    const int32_t api = s_KestuSelectedRenderingAPI;
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
        return;
    InitRenderingGLES();
    if (DisplayConnection* main = DisplayManager::Instance()->mainDisplay(); main != nullptr && main->surface() != nullptr)
        main->surface()->graphicsReady = 1;
    if (app.kestuView)
        app.kestuView->recreateRenderingSurface();
}

void ShellPresent()
{
    if (GetAppController().presentSuppressed)
        return;
    if (s_KestuSelectedRenderingAPI == apiOpenGLES2 || s_KestuSelectedRenderingAPI == apiOpenGLES3)
        DisplayManager::Instance()->present();
}
