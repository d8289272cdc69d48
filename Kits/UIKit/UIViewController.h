// View controllers: a lazily made view, presentation of one controller over another (recorded,
// not animated), the orientation and chrome questions the system asks, appearance callbacks, and
// the transition to a new size with a coordinator whose animations run during the turn and whose
// completions run after it.
#pragma once
#include <functional>
#include <vector>
#include "Kits/UIKit/UIView.h"

class UIViewControllerTransitionCoordinator : public NSObject
{
    KITS_OBJC_CLASS(UIViewControllerTransitionCoordinator, NSObject)

public:
    using Block = std::function<void(UIViewControllerTransitionCoordinator*)>;

    CGAffineTransform targetTransform() const { return m_TargetTransform; }
    void setTargetTransform(CGAffineTransform transform) { m_TargetTransform = transform; }
    double transitionDuration() const { return 0.3; }
    bool isAnimated() const { return true; }
    bool animateAlongsideTransition(Block animation, Block completion);

    // The simulator: runs the animations, then the completions, once each.
    void runAnimations();
    void runCompletions();

private:
    CGAffineTransform m_TargetTransform = CGAffineTransformIdentity;
    std::vector<Block> m_Animations;
    std::vector<Block> m_Completions;
};

enum UIModalPresentationStyle : NSInteger
{
    UIModalPresentationFullScreen = 0,
    UIModalPresentationOverFullScreen = 5,
    UIModalPresentationAutomatic = -2,
};

enum UIStatusBarStyle : NSInteger
{
    UIStatusBarStyleDefault = 0,
    UIStatusBarStyleLightContent = 1,
};

typedef NSUInteger UIRectEdge;

class UIViewController : public UIResponder
{
    KITS_OBJC_CLASS(UIViewController, UIResponder)

public:
    ~UIViewController() override;

    UIView* view();
    void setView(UIView* view);
    bool isViewLoaded() const { return static_cast<bool>(m_View); }
    // Makes the view when it is first asked for (a plain view the size of the main screen).
    virtual void loadView();
    virtual void viewDidLoad() {}

    NSInteger modalPresentationStyle() const { return m_ModalPresentationStyle; }
    void setModalPresentationStyle(NSInteger style) { m_ModalPresentationStyle = style; }
    // Presents over this controller. Refused with a logged warning when this controller already
    // presents one, and with an assertion failure when its view is in no window (nothing could
    // show the controller).
    void presentViewController(UIViewController* controller, bool animated, std::function<void()> completion);
    // Dismisses the controller this one presents, or this one when it is presented. The
    // dismissed controller's transitioning delegate is asked for the animator
    // ("animationControllerForDismissedController:", answering an object, nil for the default)
    // as the dismissal starts.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion);
    bool isBeingPresented() const { return m_BeingPresented; }
    bool isBeingDismissed() const { return m_BeingDismissed; }
    // Not retained.
    NSObject* transitioningDelegate() const { return m_TransitioningDelegate; }
    void setTransitioningDelegate(NSObject* delegate) { m_TransitioningDelegate = delegate; }
    UIViewController* presentedViewController() const { return m_Presented.get(); }
    UIViewController* presentingViewController() const { return m_Presenting; }

    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
    virtual UIRectEdge preferredScreenEdgesDeferringSystemGestures() const { return 0; }
    virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
    void setNeedsStatusBarAppearanceUpdate() {}
    void setNeedsUpdateOfHomeIndicatorAutoHidden() {}
    void setNeedsUpdateOfScreenEdgesDeferringSystemGestures() {}

    virtual void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator);
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}

    UIResponder* nextResponder() const override;
    // Asks the key window's root controller to turn to the device's orientation when it can.
    static void attemptRotationToDeviceOrientation();

    // The view's layout pass with the controller's callbacks around it.
    void layoutView();

private:
    kits::Ref<UIView> m_View;
    NSInteger m_ModalPresentationStyle = UIModalPresentationFullScreen;
    kits::Ref<UIViewController> m_Presented;
    UIViewController* m_Presenting = nullptr;
    NSObject* m_TransitioningDelegate = nullptr;
    bool m_BeingPresented = false;
    bool m_BeingDismissed = false;
};
