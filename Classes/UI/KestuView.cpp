#include "Classes/UI/KestuView.h"
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/GlesHelper.h"
#include "Classes/KestuAppController.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/OrientationSupport.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/DisplayRenderSurfaces.h"
#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"

namespace
{
void AddKestuRenderingViewMethods(kits::objc::Class* cls)
{
    // No layer class until the interface is known.
    cls->setClassMethod("layerClass", std::function<kits::objc::Class*(kits::objc::Class*)>([](kits::objc::Class*) -> kits::objc::Class* { return nullptr; }));
}

// The hardware keyboard's commands name this action; the system sends it by selector.
void AddKestuViewMethods(kits::objc::Class* cls)
{
    kits::objc::class_addMethod(cls, "handleCommand:", std::function<void(kits::objc::Object*, UIKeyCommand*)>([](kits::objc::Object* self, UIKeyCommand* command) {
        static_cast<KestuView*>(self)->handleCommand(command);
    }));
}

void KestuViewNotifyDelegate(const char* selector, RenderingSurfaceParams* params)
{
    RenderPluginDelegate* delegate = GetAppController().renderDelegate.get();
    if (delegate == nullptr || !delegate->respondsToSelector(selector))
        return;
    if (params != nullptr)
        kits::objc::objc_msgSend<void>(delegate, selector, params);
    else
        kits::objc::objc_msgSend<void>(delegate, selector);
}
}

KITS_OBJC_IMPLEMENT_CLASS(KestuRenderingView, &AddKestuRenderingViewMethods)
KITS_OBJC_IMPLEMENT_CLASS(KestuView, &AddKestuViewMethods)

void KestuRenderingView::InitializeForAPI(int api)
{
    kits::objc::Class* layerClass = nullptr;
    if (api == apiOpenGLES2 || api == apiOpenGLES3)
        layerClass = CAEAGLLayer::staticClass();
    else if (api == apiMetal)
    {
        kits::Ref<NSBundle> quartzCore = NSBundle::bundleWithPath("/System/Library/Frameworks/QuartzCore.framework");
        layerClass = quartzCore ? quartzCore->classNamed("CAMetalLayer") : nullptr;
    }
    staticClass()->setClassMethod("layerClass", std::function<kits::objc::Class*(kits::objc::Class*)>([layerClass](kits::objc::Class*) { return layerClass; }));
}

KestuView::KestuView(CGRect frame, double scaleFactor)
    : KestuRenderingView(frame)
{
    initImpl(frame, scaleFactor);
}

kits::Ref<KestuView> KestuView::initFromMainScreen()
{
    UIScreen* screen = UIScreen::mainScreen();
    return kits::New<KestuView>(screen->bounds(), ScreenContentScale(screen));
}

void KestuView::initImpl(CGRect frame, double scaleFactor)
{
    setMultipleTouchEnabled(true);
    setExclusiveTouch(true);
    setContentScaleFactor(scaleFactor);
    setIsAccessibilityElement(true);
    setAccessibilityTraits(UIAccessibilityTraitAllowsDirectInteraction);
    // Until the rotation handlers set it: the screen's interface orientation.
    m_CurOrientation = int32_t(UIScreen::mainScreen()->interfaceOrientation());
    onUpdateSurfaceSize(frame.size);
}

void ComputeSafeAreaPixels(CGRect bounds, UIEdgeInsets insets, double scale, float out[4])
{
    const float s = float(scale);
    out[0] = float(uint32_t(float(insets.left) * s));
    out[1] = float(uint32_t(float(insets.bottom) * s));
    out[2] = float(uint32_t(float(bounds.size.width - insets.left - insets.right) * s));
    out[3] = float(uint32_t(float(bounds.size.height - insets.top - insets.bottom) * s));
}

void KestuView::reportSafeArea()
{
    const UIEdgeInsets insets = respondsToSelector("safeAreaInsets") ? safeAreaInsets() : UIEdgeInsetsZero;
    float area[4];
    ComputeSafeAreaPixels(bounds(), insets, contentScaleFactor(), area);
    KestuSetSafeArea(area[0], area[1], area[2], area[3]);
}

void KestuView::onUpdateSurfaceSize(CGSize size)
{
    m_SurfaceSize = size;
    const uint32_t width = uint32_t(size.width * contentScaleFactor());
    const uint32_t height = uint32_t(size.height * contentScaleFactor());
    m_CurOrientation = KestuSetScreenSizeAndOrientation(int32_t(width), int32_t(height), m_CurOrientation);
    reportSafeArea();
    if (CAMetalLayer* metalLayer = kits::Cast<CAMetalLayer>(kits::Ref<kits::objc::Object>(layer())))
        metalLayer->setDrawableSize(CGSizeMake(width, height));
}

void KestuView::layoutSubviews()
{
    const CGSize size = bounds().size;
    if (m_SurfaceSize.width != size.width || m_SurfaceSize.height != size.height)
        m_ShouldRecreateView = true;
    onUpdateSurfaceSize(size);
    for (const kits::Ref<UIView>& subview : subviews())
    {
        if (subview->respondsToSelector("onKestuUpdateViewLayout"))
            kits::objc::objc_msgSend<void>(subview.get(), "onKestuUpdateViewLayout");
    }
    KestuRenderingView::layoutSubviews();
}

void KestuView::safeAreaInsetsDidChange()
{
    reportSafeArea();
}

void KestuView::processKeyboard()
{
    ProcessHardwareKeyboard();
}

void KestuView::recreateRenderingSurfaceIfNeeded()
{
    int32_t width = 0, height = 0;
    KestuGetRenderingResolution(&width, &height);
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    const KestuDisplaySurfaceBase* surface = main != nullptr ? main->surface() : nullptr;
    const bool unchanged = surface != nullptr && !m_ShouldRecreateView &&
                           surface->renderWidth == uint32_t(width) && surface->renderHeight == uint32_t(height) &&
                           surface->depthAndStencilDisabled == (GetDisableDepthAndStencilBuffers() ? 1 : 0) &&
                           (!GetGLESCapabilities().msaaSupported || surface->sampleCount == GetDisplaySurfaceSampleCount()) &&
                           surface->srgb == (IsLinearColorSpaceActive() ? 1 : 0) && surface->wideColor == (GetColorGamutInUse() == 3 ? 1 : 0) &&
                           surface->memorylessDepth == (UseMemorylessDepth() ? 1 : 0);
    if (!unchanged)
        recreateRenderingSurface();
}

void KestuView::recreateRenderingSurface()
{
    AppControllerState& app = GetAppController();
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    if (app.graphicsReady && main != nullptr)
    {
        int32_t width = 0, height = 0;
        KestuGetRenderingResolution(&width, &height);
        RenderingSurfaceParams params = {GetDisplaySurfaceSampleCount(), width, height, IsLinearColorSpaceActive() ? 1 : 0, GetColorGamutInUse() == 3 ? 1 : 0,
                                         GetMetalFramebufferOnly() ? 1 : 0, UseMemorylessDepth() ? 1 : 0, GetDisableDepthAndStencilBuffers() ? 1 : 0, 0};
        KestuViewNotifyDelegate("onBeforeMainDisplaySurfaceRecreate:", &params);
        main->recreateSurface(params);
        if (KestuDisplaySurfaceBase* surface = main->surface())
            KestuSetBackBufferSurfaces(surface->renderColorBuffer, surface->renderDepthBuffer);
        KestuViewNotifyDelegate("onAfterMainDisplaySurfaceRecreate", nullptr);
        if (app.engineStarted)
        {
            app.presentSuppressed = true;
            if (!KestuIsPaused())
            {
                AppControllerRepaint();
                if (m_ViewIsRotating)
                    AppControllerRepaint();
            }
            app.presentSuppressed = false;
        }
    }
    m_ShouldRecreateView = false;
}

void KestuView::willRotateToOrientation(NSInteger to, NSInteger from)
{
    const NSInteger clampedTo = ClampOrientation(to);
    if (from == 0)
        m_CurOrientation = int32_t(clampedTo);
    else
        m_CurOrientation = int32_t(OrientationAfterTransform(m_CurOrientation, TransformBetweenOrientations(ClampOrientation(from), clampedTo)));
    m_ViewIsRotating = true;
}

void KestuView::didRotate()
{
    if (m_ShouldRecreateView)
        recreateRenderingSurface();
    m_ViewIsRotating = false;
}

void KestuView::touchesBegan(const UITouchSet& touches, UIEvent* event) { KestuTouchesBeganWithEvent(touches, event); }
void KestuView::touchesMoved(const UITouchSet& touches, UIEvent* event) { KestuTouchesMovedWithEvent(touches, event); }
void KestuView::touchesEnded(const UITouchSet& touches, UIEvent* event) { KestuTouchesEndedWithEvent(touches, event); }
void KestuView::touchesCancelled(const UITouchSet& touches, UIEvent* event) { KestuTouchesCancelledWithEvent(touches, event); }

std::vector<kits::Ref<UIKeyCommand>> KestuView::keyCommands() const
{
    const std::vector<kits::Ref<UIKeyCommand>>* offered = OfferedHardwareKeyCommands();
    return offered != nullptr ? *offered : std::vector<kits::Ref<UIKeyCommand>>();
}

void KestuView::handleCommand(const UIKeyCommand* command)
{
    if (command != nullptr)
        HandleHardwareKeyCommand(command);
}
