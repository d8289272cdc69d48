// The shell's displays: one connection per screen with its window, view and rendering surface,
// the surface record both back ends share and the parameters it is rebuilt from, and the
// process-wide manager that follows screens as they connect and disconnect. Main thread.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include "Kits/CoreGraphics/CGGeometry.h"
#include "Kits/Foundation/NSNotificationCenter.h"

struct RenderSurfaceBase;
class UIScreen;
class UIWindow;
class UIView;

enum KestuRenderingAPI : int32_t
{
    apiNone = 0,
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

// The rendering surface of one display (created zero-filled).
struct KestuDisplaySurfaceBase
{
    RenderSurfaceBase* renderColorBuffer;
    RenderSurfaceBase* renderDepthBuffer;
    RenderSurfaceBase* systemColorBuffer;
    RenderSurfaceBase* systemDepthBuffer;
    void* textureCache;
    void* textureCacheTexture;
    void* pixelBuffer;
    uint32_t renderWidth;
    uint32_t renderHeight;
    uint32_t systemWidth;
    uint32_t systemHeight;
    int32_t sampleCount;
    int32_t useTextureCache;
    int32_t srgb;
    int32_t wideColor;
    int32_t depthAndStencilDisabled;
    int32_t graphicsReady;
    int32_t memorylessDepth;
    int32_t api;
};

// A width or height of 0 or less means the system size.
struct RenderingSurfaceParams
{
    int32_t sampleCount;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t srgb;
    int32_t wideColor;
    int32_t framebufferOnly;
    int32_t memorylessDepth;
    int32_t depthAndStencilDisabled;
    int32_t useTextureCache;
};

struct KestuDisplaySurfaceGLES;
struct KestuDisplaySurfaceMTL;

class DisplayConnection : public NSObject
{
    KITS_OBJC_CLASS(DisplayConnection, NSObject)

public:
    DisplayConnection() = default;
    ~DisplayConnection() override;
    // init: — the screen's current mode becomes its preferred one, overscan compensation 2.
    static kits::Ref<DisplayConnection> initWithScreen(UIScreen* screen);

    void createWithWindowAndView(UIWindow* window, UIView* view);
    // Secondary screens only: a window and a view (a rendering view when rendering).
    void createView(bool rendering, bool showRightAway = true);
    void shouldShowWindow(bool show);

    void initRendering();
    void recreateSurface(const RenderingSurfaceParams& params);
    void present();
    void requestRenderingResolution(CGSize size);
    // Gives a secondary display its view and surface when it has none (the resolution queries).
    void ensureRendering();

    UIScreen* screen() const { return m_Screen.get(); }
    UIWindow* window() const { return m_Window.get(); }
    UIView* view() const { return m_View.get(); }
    CGSize screenSize() const { return m_ScreenSize; }
    KestuDisplaySurfaceBase* surface() const { return m_Surface; }
    KestuDisplaySurfaceGLES* surfaceGLES() const;
    KestuDisplaySurfaceMTL* surfaceMTL() const;
    bool needRecreateSurface() const { return m_NeedRecreateSurface; }
    CGSize requestedRenderingSize() const { return m_RequestedRenderingSize; }

private:
    void destroySurface();

    bool m_NeedRecreateSurface = false;
    CGSize m_RequestedRenderingSize = CGSizeMake(-1, -1);
    kits::Ref<UIScreen> m_Screen;
    kits::Ref<UIWindow> m_Window;
    kits::Ref<UIView> m_View;
    CGSize m_ScreenSize = CGSizeZero;
    KestuDisplaySurfaceBase* m_Surface = nullptr;
};

class DisplayManager : public NSObject
{
    KITS_OBJC_CLASS(DisplayManager, NSObject)

public:
    DisplayManager();
    ~DisplayManager() override;
    // Creates the singleton; asserts when it exists already.
    static void Initialize();
    // The singleton, created on first use.
    static DisplayManager* Instance();
    // Drops the singleton (tests, and the simulator's reset).
    static void Destroy();

    void registerScreen(UIScreen* screen);
    uint64_t displayCount() const { return m_Connections.size(); }
    bool displayAvailable(UIScreen* screen) const { return display(screen) != nullptr; }
    DisplayConnection* display(UIScreen* screen) const;
    // objectForKeyedSubscript: asserts for anything but a screen.
    DisplayConnection* objectForKeyedSubscript(NSObject* key) const;
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }

    // Connections that have a surface, in the map's order.
    void enumerateDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const;
    void enumerateNonMainDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const;
    void startFrameRendering();
    void endFrameRendering();
    void present();
    void updateDisplayListCacheInKestu();

    void screenDidConnect(NSNotification* notification);
    void screenDidDisconnect(NSNotification* notification);

private:
    std::vector<std::pair<kits::Ref<UIScreen>, kits::Ref<DisplayConnection>>> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
    kits::Ref<NSObject> m_ConnectObserver;
    kits::Ref<NSObject> m_DisconnectObserver;
};

// The C side for the engine and the back ends.
void KestuDisplayManager_DisplaySystemResolution(void* screen, int32_t* width, int32_t* height);
// SetDisplayRenderTargets with the main display's render colour and depth buffers.
void SetMainDisplayRenderTargets();
// The content scale of views on the screen: nativeScale (1 when 0 or not a number), or the
// engine's resolution-scaling answer when positive.
double ScreenContentScale(UIScreen* screen);
