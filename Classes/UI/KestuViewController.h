// The root view controllers: what UIKit may rotate to, the status bar, home indicator and
// deferred screen edges, the rotation protocol, and the appearance notifications.
#pragma once
#include "Kits/UIKit/UIViewController.h"

extern const char* const kKestuViewWillLayoutSubviews;
extern const char* const kKestuViewDidLayoutSubviews;
extern const char* const kKestuViewWillAppear;
extern const char* const kKestuViewDidAppear;
extern const char* const kKestuViewWillDisappear;
extern const char* const kKestuViewDidDisappear;

class KestuViewControllerBase : public UIViewController
{
    KITS_OBJC_CLASS(KestuViewControllerBase, UIViewController)

public:
    KestuViewControllerBase();
    bool shouldAutorotate() const override { return true; }
    bool prefersStatusBarHidden() const override;
    UIStatusBarStyle preferredStatusBarStyle() const override;
    UIRectEdge preferredScreenEdgesDeferringSystemGestures() const override;
    bool prefersHomeIndicatorAutoHidden() const override;
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
};

// Rotates freely among the orientations the engine allows.
class KestuDefaultViewController : public KestuViewControllerBase
{
    KITS_OBJC_CLASS(KestuDefaultViewController, KestuViewControllerBase)

public:
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
};

class NSCoder;

// The launch storyboard's initial view controller, made from the storyboard's coder; rotates as
// the default controller does.
class KestuViewControllerStoryboard : public KestuViewControllerBase
{
    KITS_OBJC_CLASS(KestuViewControllerStoryboard, KestuViewControllerBase)

public:
    KestuViewControllerStoryboard() = default;
    explicit KestuViewControllerStoryboard(NSCoder*) {}
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
};

// One fixed orientation; tells the application controller its code before appearing.
class KestuFixedOrientationViewController : public KestuViewControllerBase
{
    KITS_OBJC_CLASS(KestuFixedOrientationViewController, KestuViewControllerBase)

public:
    explicit KestuFixedOrientationViewController(NSInteger orientation = 1) : m_Orientation(orientation) {}
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return UIInterfaceOrientationMask(1) << m_Orientation; }
    void viewWillAppear(bool animated) override;
    NSInteger fixedOrientation() const { return m_Orientation; }

private:
    NSInteger m_Orientation;
};

#define KESTU_FIXED_ORIENTATION_CONTROLLER(Name, code)                      \
    class Name : public KestuFixedOrientationViewController                 \
    {                                                                       \
        KITS_OBJC_CLASS(Name, KestuFixedOrientationViewController)          \
                                                                            \
    public:                                                                 \
        Name() : KestuFixedOrientationViewController(code) {}               \
    };
KESTU_FIXED_ORIENTATION_CONTROLLER(KestuPortraitOnlyViewController, 1)
KESTU_FIXED_ORIENTATION_CONTROLLER(KestuPortraitUpsideDownOnlyViewController, 2)
KESTU_FIXED_ORIENTATION_CONTROLLER(KestuLandscapeRightOnlyViewController, 3)
KESTU_FIXED_ORIENTATION_CONTROLLER(KestuLandscapeLeftOnlyViewController, 4)
#undef KESTU_FIXED_ORIENTATION_CONTROLLER

// Forgets the cached Info.plist answers of the status bar (tests).
void ResetStatusBarCache();
