// What shows between launch and the engine's first frame: the launch storyboard when the bundle
// has one, otherwise the launch screen nib or the matching launch image turned to the right
// orientation, with an optional spinning activity indicator on top. Main thread.
#pragma once
#include <string>
#include <vector>
#include "Classes/UI/KestuViewController.h"
#include "Classes/UI/OrientationSupport.h"
#include "Kits/UIKit/UIControls.h"

class SplashScreen : public UIImageView
{
    KITS_OBJC_CLASS(SplashScreen, UIImageView)

public:
    // Null while no splash view is shown.
    static SplashScreen* Instance();

    // Reports the splash size and orientation to the engine, then loads the nib or the launch image.
    void updateOrientation(NSInteger orientation, OrientationMask mask);
    void layoutSubviews() override;
    void FreeSubviews();

    UIImageView* imageView() const { return m_ImageView.get(); }
    UIView* xibView() const { return m_XibView.get(); }

private:
    kits::Ref<UIImageView> m_ImageView;
    kits::Ref<UIView> m_XibView;
};

class SplashScreenController : public KestuViewControllerBase
{
    KITS_OBJC_CLASS(SplashScreenController, KestuViewControllerBase)

public:
    // The splash controller, or the launch storyboard's initial controller; null when hidden.
    static UIViewController* Instance();

    void create(UIWindow* window);
    bool shouldAutorotate() const override { return true; }
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return m_SupportedOrientations.mask(); }
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator) override;
    const OrientationMask& supportedOrientations() const { return m_SupportedOrientations; }

private:
    OrientationMask m_SupportedOrientations;
};

class ActivityIndicator : public UIActivityIndicatorView
{
    KITS_OBJC_CLASS(ActivityIndicator, UIActivityIndicatorView)

public:
    ActivityIndicator() = default;
    explicit ActivityIndicator(NSInteger style) : UIActivityIndicatorView(style) {}
    // Null while none is shown.
    static ActivityIndicator* Instance();

    void show(UIView* parent);
    void layoutSubviews() override;
    UIView* parent() const { return m_Parent; }

private:
    UIView* m_Parent = nullptr; // the parent view owns the indicator
};

void ShowSplashScreen(UIWindow* window);
void HideSplashScreen();
// Style below 0: nothing is shown.
void ShowActivityIndicator(UIView* parent, int style);
void HideActivityIndicator();

// The launch image names to look up, in order, for the idiom (0 phone, 1 pad), the supported
// orientations, the main screen's size in points, the orientation and the scale.
std::vector<std::string> LaunchImageCandidates(int idiom, const OrientationMask& mask, CGSize size, NSInteger orientation, CGFloat scale);
