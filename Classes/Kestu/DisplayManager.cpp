// The shell's displays as the engine sees them, and the rendering surface each one owns.
#include "Classes/Kestu/DisplayManager.h"
#include <cmath>
#include "Classes/Kestu/GlesHelper.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Classes/UI/KestuView.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Metal/Metal.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIView.h"
#include "PlatformDependent/iPhonePlayer/DisplayRenderSurfaces.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

KITS_OBJC_IMPLEMENT_CLASS(DisplayConnection, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(DisplayManager, nullptr)

namespace
{
kits::Ref<DisplayManager> s_DisplayManager;

CGSize DisplayLayerPixelSize(UIView* view)
{
    const CGRect bounds = view->layer()->bounds();
    const float scale = float(view->contentScaleFactor());
    return CGSizeMake(float(bounds.size.width) * scale, float(bounds.size.height) * scale);
}
}

double ScreenContentScale(UIScreen* screen)
{
    double scale = screen != nullptr ? screen->nativeScale() : 1.0;
    if (scale == 0.0 || std::isnan(scale))
        scale = 1.0;
    const float engineScale = KestuComputeScreenScale(screen);
    return engineScale > 0.0f ? engineScale : float(scale);
}

kits::Ref<DisplayConnection> DisplayConnection::initWithScreen(UIScreen* screen)
{
    kits::Ref<DisplayConnection> connection = kits::New<DisplayConnection>();
    connection->m_Screen = kits::Ref<UIScreen>(screen);
    screen->setOverscanCompensation(2);
    connection->m_ScreenSize = screen->currentMode() != nullptr ? screen->currentMode()->size() : CGSizeZero;
    return connection;
}

DisplayConnection::~DisplayConnection()
{
    destroySurface();
}

void DisplayConnection::createWithWindowAndView(UIWindow* window, UIView* view)
{
    m_Window = kits::Ref<UIWindow>(window);
    m_View = kits::Ref<UIView>(view);
    const CGRect bounds = view->layer()->bounds();
    const double scale = view->contentScaleFactor();
    m_ScreenSize = CGSizeMake(std::nearbyint(float(bounds.size.width)) * scale, std::nearbyint(float(bounds.size.height)) * scale);
}

void DisplayConnection::createView(bool rendering, bool showRightAway)
{
    if (m_Screen.get() == UIScreen::mainScreen())
    {
        NSAssertionFailure("createView:showRightAway:", this, "DisplayManager", 86, "%s", "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
        return;
    }
    if (m_View)
        return;
    const CGRect frame = m_Screen->bounds();
    kits::Ref<UIWindow> window = kits::New<UIWindow>(frame);
    window->setScreen(m_Screen.get());
    kits::Ref<UIView> view = rendering ? kits::Ref<UIView>(kits::New<KestuRenderingView>(frame)) : kits::New<UIView>(frame);
    view->setContentScaleFactor(ScreenContentScale(m_Screen.get()));
    createWithWindowAndView(window.get(), view.get());
    if (showRightAway)
    {
        window->addSubview(view.get());
        window->setHidden(false);
    }
}

void DisplayConnection::shouldShowWindow(bool show)
{
    if (!m_Window)
        return;
    m_Window->setHidden(!show);
    m_Window->setScreen(show ? m_Screen.get() : nullptr);
}

void DisplayConnection::initRendering()
{
    if (m_Surface != nullptr || !m_View)
        return;
    if (GetSelectedRenderingAPI() == apiMetal)
        m_Surface = CreateDisplaySurfaceMTL(kits::Cast<CAMetalLayer>(kits::Ref<kits::objc::Object>(m_View->layer())), static_cast<MTLDevice*>(GetMetalDevice()));
    else
        m_Surface = CreateDisplaySurfaceGLES(kits::Cast<CAEAGLLayer>(kits::Ref<kits::objc::Object>(m_View->layer())));
}

KestuDisplaySurfaceGLES* DisplayConnection::surfaceGLES() const
{
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
        NSAssertionFailure("surfaceGLES", this, "Classes/Kestu/DisplayManager", 0, "%s", "_surface->api != apiMetal");
    return static_cast<KestuDisplaySurfaceGLES*>(m_Surface);
}

KestuDisplaySurfaceMTL* DisplayConnection::surfaceMTL() const
{
    if (m_Surface != nullptr && m_Surface->api != apiMetal)
        NSAssertionFailure("surfaceMTL", this, "Classes/Kestu/DisplayManager", 0, "%s", "_surface->api == apiMetal");
    return reinterpret_cast<KestuDisplaySurfaceMTL*>(m_Surface);
}

void DisplayConnection::recreateSurface(const RenderingSurfaceParams& params)
{
    initRendering();
    if (m_Surface == nullptr)
        return;
    KestuDisplaySurfaceBase* surface = m_Surface;
    const bool metal = surface->api == apiMetal;
    const CGSize pixels = DisplayLayerPixelSize(m_View.get());
    m_ScreenSize = pixels;
    const uint32_t width = uint32_t(pixels.width), height = uint32_t(pixels.height);
    const bool msaa = GetGLESCapabilities().msaaSupported;

    const bool sizeChanged = width != surface->systemWidth || height != surface->systemHeight;
    const bool samplesChanged = msaa && surface->sampleCount != params.sampleCount;
    const bool renderSizeChanged = (params.renderWidth > 0 && uint32_t(params.renderWidth) != surface->renderWidth) ||
                                   (params.renderHeight > 0 && uint32_t(params.renderHeight) != surface->renderHeight) ||
                                   (params.renderWidth <= 0 && surface->renderWidth != surface->systemWidth) ||
                                   (params.renderHeight <= 0 && surface->renderHeight != surface->systemHeight);
    const bool cacheChanged = surface->useTextureCache != params.useTextureCache;
    // OpenGL ES draws linear-space frames into a target of their own (GlesHelper).
    const bool srgbChanged = !metal && surface->srgb != params.srgb;
    const bool depthChanged = surface->depthAndStencilDisabled != params.depthAndStencilDisabled || surface->memorylessDepth != params.memorylessDepth;

    surface->depthAndStencilDisabled = params.depthAndStencilDisabled;
    surface->systemWidth = width;
    surface->systemHeight = height;
    surface->renderWidth = params.renderWidth > 0 ? uint32_t(params.renderWidth) : width;
    surface->renderHeight = params.renderHeight > 0 ? uint32_t(params.renderHeight) : height;
    surface->sampleCount = msaa ? params.sampleCount : 0;
    surface->srgb = params.srgb;
    surface->wideColor = params.wideColor;
    surface->useTextureCache = params.useTextureCache;
    surface->memorylessDepth = params.memorylessDepth;

    const bool targetRebuilt = samplesChanged || renderSizeChanged || cacheChanged || sizeChanged || srgbChanged;
    const bool depthRebuilt = depthChanged || samplesChanged || renderSizeChanged || sizeChanged || srgbChanged;
    if (metal)
    {
        KestuDisplaySurfaceMTL* mtl = surfaceMTL();
        mtl->framebufferOnly = params.framebufferOnly;
        const bool systemRebuilt = sizeChanged || mtl->drawableTexture == nullptr;
        if (systemRebuilt)
            CreateSystemRenderingSurfaceMTL(mtl);
        if (targetRebuilt)
            CreateRenderingSurfaceMTL(mtl);
        if (depthRebuilt)
            CreateSharedDepthbufferMTL(mtl);
        if (depthRebuilt || systemRebuilt || targetRebuilt)
            CreateKestuRenderBuffersMTL(mtl);
    }
    else
    {
        KestuDisplaySurfaceGLES* gles = surfaceGLES();
        const bool systemRebuilt = sizeChanged || gles->systemFramebuffer == 0;
        if (systemRebuilt)
            CreateSystemRenderingSurfaceGLES(gles);
        if (targetRebuilt)
            CreateRenderingSurfaceGLES(gles);
        if (depthRebuilt)
            CreateSharedDepthbufferGLES(gles);
        if (depthRebuilt || systemRebuilt || targetRebuilt)
            CreateKestuRenderBuffersGLES(gles);
    }
    KestuMarkDisplayResolutionStale(m_Screen.get());
}

void DisplayConnection::present()
{
    if (m_Surface == nullptr)
        return;
    KestuDisplaySurfaceBase* surface = m_Surface;
    if (surface->api == apiMetal)
    {
        PreparePresentMTL(surfaceMTL());
        PresentMTL(surfaceMTL());
    }
    else
    {
        PreparePresentGLES(surfaceGLES());
        PresentGLES(surfaceGLES());
    }
    if (m_NeedRecreateSurface)
    {
        RenderingSurfaceParams params = {surface->sampleCount, int32_t(m_RequestedRenderingSize.width), int32_t(m_RequestedRenderingSize.height),
                                         surface->srgb, surface->wideColor, 0, 0, surface->depthAndStencilDisabled, surface->textureCache != nullptr ? 1 : 0};
        recreateSurface(params);
        m_NeedRecreateSurface = false;
        m_RequestedRenderingSize = CGSizeMake(surface->renderWidth, surface->renderHeight);
    }
}

void DisplayConnection::requestRenderingResolution(CGSize size)
{
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::ensureRendering()
{
    if (!m_View)
        createView(true);
    bool hasSystemBuffer = false;
    if (m_Surface != nullptr)
        hasSystemBuffer = m_Surface->api == apiMetal ? surfaceMTL()->layer != nullptr && surfaceMTL()->drawableProxies[0] != nullptr : surfaceGLES()->systemFramebuffer != 0;
    if (hasSystemBuffer)
        return;
    const RenderingSurfaceParams params = {GetDisplaySurfaceSampleCount(), -1, -1, IsLinearColorSpaceActive() ? 1 : 0, 0,
                                           GetMetalFramebufferOnly() ? 1 : 0, UseMemorylessDepth() ? 1 : 0, GetDisableDepthAndStencilBuffers() ? 1 : 0, 0};
    recreateSurface(params);
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        if (main != nullptr && main->surface() != nullptr)
            StartFrameRenderingMTL(main->surfaceMTL());
        return;
    }
    // The rebuild switched contexts: the main display's is current again (its scope restored it).
    if (main != nullptr && main->surface() != nullptr)
    {
        EAGLContext* mainContext = static_cast<KestuDisplaySurfaceGLES*>(main->surface())->context;
        SetCurrentContextGLES(mainContext);
        KestuSetGLESContextState(mainContext);
    }
}

void DisplayConnection::destroySurface()
{
    if (m_Surface == nullptr)
        return;
    if (m_Surface->api == apiMetal)
        DestroyDisplaySurfaceMTL(surfaceMTL());
    else
        DestroyDisplaySurfaceGLES(surfaceGLES());
    m_Surface = nullptr;
}

DisplayManager::DisplayManager()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    m_ConnectObserver = center->addObserverForName(UIScreenDidConnectNotification, nullptr, nullptr, [this](NSNotification* note) { screenDidConnect(note); });
    m_DisconnectObserver = center->addObserverForName(UIScreenDidDisconnectNotification, nullptr, nullptr, [this](NSNotification* note) { screenDidDisconnect(note); });
    for (UIScreen* screen : UIScreen::screens())
        registerScreen(screen);
    m_MainDisplay = display(UIScreen::mainScreen());
}

DisplayManager::~DisplayManager()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->removeObserver(m_ConnectObserver.get());
    center->removeObserver(m_DisconnectObserver.get());
}

void DisplayManager::Initialize()
{
    if (s_DisplayManager)
    {
        NSAssertionFailure("Initialize", nullptr, "DisplayManager", 410, "%s", "[DisplayManager Initialize] called after creating handler");
        return;
    }
    s_DisplayManager = kits::New<DisplayManager>();
}

DisplayManager* DisplayManager::Instance()
{
    if (!s_DisplayManager)
        s_DisplayManager = kits::New<DisplayManager>();
    return s_DisplayManager.get();
}

void DisplayManager::Destroy()
{
    s_DisplayManager = nullptr;
}

void DisplayManager::registerScreen(UIScreen* screen)
{
    kits::Ref<DisplayConnection> connection = DisplayConnection::initWithScreen(screen);
    for (auto& entry : m_Connections)
    {
        if (entry.first.get() == screen)
        {
            entry.second = connection;
            return;
        }
    }
    m_Connections.emplace_back(kits::Ref<UIScreen>(screen), connection);
}

DisplayConnection* DisplayManager::display(UIScreen* screen) const
{
    for (const auto& entry : m_Connections)
    {
        if (entry.first.get() == screen)
            return entry.second.get();
    }
    return nullptr;
}

DisplayConnection* DisplayManager::objectForKeyedSubscript(NSObject* key) const
{
    UIScreen* screen = kits::Cast<UIScreen>(kits::Ref<NSObject>(key));
    if (screen == nullptr)
    {
        NSAssertionFailure("objectForKeyedSubscript:", this, "DisplayManager", 318, "%s", "DisplayManager allows only UIScreen as subscript");
        return nullptr;
    }
    return display(screen);
}

void DisplayManager::enumerateDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const
{
    for (const auto& entry : m_Connections)
    {
        if (entry.second->surface() != nullptr)
            block(entry.second.get());
    }
}

void DisplayManager::enumerateNonMainDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const
{
    enumerateDisplaysWithBlock([&](DisplayConnection* connection) {
        if (connection != m_MainDisplay)
            block(connection);
    });
}

void DisplayManager::startFrameRendering()
{
    // OpenGL ES displays have no start or end of frame.
    enumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (connection->surface()->api == apiMetal)
            StartFrameRenderingMTL(connection->surfaceMTL());
    });
}

void DisplayManager::endFrameRendering()
{
    enumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (connection->surface()->api == apiMetal)
            EndFrameRenderingMTL(connection->surfaceMTL());
    });
}

void DisplayManager::present()
{
    enumerateDisplaysWithBlock([](DisplayConnection* connection) { connection->present(); });
}

void DisplayManager::updateDisplayListCacheInKestu()
{
    void* screens[kMaxDisplays] = {};
    int count = 0;
    if (m_MainDisplay != nullptr)
        screens[count++] = m_MainDisplay->screen();
    for (const auto& entry : m_Connections)
    {
        if (count < kMaxDisplays && entry.second.get() != m_MainDisplay)
            screens[count++] = entry.first.get();
    }
    KestuUpdateDisplayList(screens, count);
}

void DisplayManager::screenDidConnect(NSNotification* notification)
{
    if (UIScreen* screen = kits::Cast<UIScreen>(kits::Ref<NSObject>(notification->object())))
        registerScreen(screen);
    updateDisplayListCacheInKestu();
}

void DisplayManager::screenDidDisconnect(NSNotification* notification)
{
    UIScreen* screen = kits::Cast<UIScreen>(kits::Ref<NSObject>(notification->object()));
    DisplayConnection* connection = display(screen);
    if (connection != nullptr)
    {
        if (KestuDisplaySurfaceBase* surface = connection->surface())
            RetargetCamerasOfDisplay(surface->renderColorBuffer, surface->renderDepthBuffer);
        std::erase_if(m_Connections, [screen](const auto& entry) { return entry.first.get() == screen; });
    }
    updateDisplayListCacheInKestu();
}

namespace
{
// A secondary display gets its view and surface on the first question; the main display's
// come from the controller. Without a surface yet, the screen's own pixel size answers.
void DisplayManagerResolution(void* screenHandle, bool rendering, int32_t* width, int32_t* height)
{
    UIScreen* screen = static_cast<UIScreen*>(screenHandle);
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* connection = screen != nullptr ? manager->display(screen) : nullptr;
    if (connection == nullptr)
        return;
    if (connection != manager->mainDisplay())
        connection->ensureRendering();
    if (const KestuDisplaySurfaceBase* surface = connection->surface())
    {
        *width = int32_t(rendering ? surface->renderWidth : surface->systemWidth);
        *height = int32_t(rendering ? surface->renderHeight : surface->systemHeight);
        return;
    }
    const CGRect bounds = screen->bounds();
    *width = int32_t(bounds.size.width * screen->scale());
    *height = int32_t(bounds.size.height * screen->scale());
}
}

void KestuDisplayManager_DisplaySystemResolution(void* screenHandle, int32_t* width, int32_t* height)
{
    DisplayManagerResolution(screenHandle, false, width, height);
}

void KestuDisplayManager_DisplayRenderingResolution(void* screenHandle, int32_t* width, int32_t* height)
{
    DisplayManagerResolution(screenHandle, true, width, height);
}

namespace shell
{
void* GetMainDisplayContextGLES()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    KestuDisplaySurfaceBase* surface = main != nullptr ? main->surface() : nullptr;
    return surface != nullptr && surface->api != apiMetal ? static_cast<KestuDisplaySurfaceGLES*>(surface)->context : nullptr;
}
}

int32_t GetMainScreenMaxFramesPerSecond()
{
    UIScreen* screen = UIScreen::mainScreen();
    if (screen == nullptr || !screen->respondsToSelector("maximumFramesPerSecond"))
        return 30;
    return int32_t(screen->maximumFramesPerSecond());
}

namespace shell
{
void StartDisplaysFrameRendering()
{
    DisplayManager::Instance()->startFrameRendering();
}

void EndDisplaysFrameRendering()
{
    DisplayManager::Instance()->endFrameRendering();
}
}

void DestroyDisplaysEngineSurfaces()
{
    if (!s_DisplayManager)
        return;
    s_DisplayManager->enumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (connection->surface()->api == apiMetal)
            DestroyKestuRenderBuffersMTL(connection->surfaceMTL());
        else
            DestroyKestuRenderBuffersGLES(connection->surfaceGLES());
    });
}

namespace
{
KestuDisplaySurfaceMTL* MainDisplaySurfaceMTL()
{
    DisplayConnection* main = s_DisplayManager ? s_DisplayManager->mainDisplay() : nullptr;
    KestuDisplaySurfaceBase* surface = main != nullptr ? main->surface() : nullptr;
    return surface != nullptr && surface->api == apiMetal ? main->surfaceMTL() : nullptr;
}
}

void* shell::GetMainDisplayCommandQueue()
{
    KestuDisplaySurfaceMTL* surface = MainDisplaySurfaceMTL();
    return surface != nullptr ? surface->commandQueue : nullptr;
}

void* shell::GetMainDisplayDrawableCommandQueue()
{
    KestuDisplaySurfaceMTL* surface = MainDisplaySurfaceMTL();
    return surface != nullptr ? surface->drawableCommandQueue : nullptr;
}

RenderSurfaceBase* shell::GetMainDisplayRenderColorBuffer()
{
    DisplayConnection* main = s_DisplayManager ? s_DisplayManager->mainDisplay() : nullptr;
    return main != nullptr && main->surface() != nullptr ? main->surface()->renderColorBuffer : nullptr;
}

RenderSurfaceBase* shell::GetMainDisplayRenderDepthBuffer()
{
    DisplayConnection* main = s_DisplayManager ? s_DisplayManager->mainDisplay() : nullptr;
    return main != nullptr && main->surface() != nullptr ? main->surface()->renderDepthBuffer : nullptr;
}

void SetMainDisplayRenderTargets()
{
    if (RenderSurfaceBase* color = shell::GetMainDisplayRenderColorBuffer())
        SetDisplayRenderTargets(color, shell::GetMainDisplayRenderDepthBuffer());
}
