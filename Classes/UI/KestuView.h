// The rendering view (its layer is the chosen interface's rendering layer) and the main view
// that covers the device screen: it reports its pixel size, orientation and safe area to the
// engine and rebuilds the main display's surface when they or the rendering options change.
#pragma once
#include "Kits/UIKit/UIView.h"

class KestuRenderingView : public UIView
{
    KITS_OBJC_CLASS(KestuRenderingView, UIView)

public:
    KestuRenderingView() = default;
    explicit KestuRenderingView(CGRect frame) : UIView(frame) {}
    // Installs the layerClass of every rendering view: CAEAGLLayer for 2 and 3, the class
    // named "CAMetalLayer" in the QuartzCore framework bundle for 4, none for other values.
    static void InitializeForAPI(int api);
};

class KestuView : public KestuRenderingView
{
    KITS_OBJC_CLASS(KestuView, KestuRenderingView)

public:
    KestuView() = default;
    KestuView(CGRect frame, double scaleFactor);
    static kits::Ref<KestuView> initFromMainScreen();

    void onUpdateSurfaceSize(CGSize size);
    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override;
    // Once per display-link tick: rebuilds when the size or a rendering option changed.
    void recreateRenderingSurfaceIfNeeded();
    void recreateRenderingSurface();
    // Once per display-link tick, paused engine or not: releases hardware keys held too long.
    void processKeyboard();

    // Rotation: the view's content orientation follows the turn between the two codes (from 0:
    // takes the new code directly); didRotate rebuilds the surface when a layout asked for it.
    void willRotateToOrientation(NSInteger to, NSInteger from);
    void didRotate();
    // Every touch of the event goes to the engine's touch table.
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    // A hardware keyboard's commands: those offered while the on-screen keyboard is not being
    // shown, each reported through handleCommand.
    std::vector<kits::Ref<UIKeyCommand>> keyCommands() const override;
    void handleCommand(const UIKeyCommand* command);

    int32_t contentOrientation() const { return m_CurOrientation; }
    bool shouldRecreateView() const { return m_ShouldRecreateView; }
    void setViewIsRotating(bool rotating) { m_ViewIsRotating = rotating; }

private:
    void initImpl(CGRect frame, double scaleFactor);
    void reportSafeArea();

    int32_t m_CurOrientation = 0;
    bool m_ShouldRecreateView = false;
    bool m_ViewIsRotating = false;
    CGSize m_SurfaceSize = CGSizeZero;
};

// The safe area in pixels, origin bottom left, from bounds and insets in points.
void ComputeSafeAreaPixels(CGRect bounds, UIEdgeInsets insets, double scale, float out[4]);
