#include "Kits/UIKit/UIViewController.h"
#include <typeinfo>
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/UIKit/UIAlertController.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIScreen.h"

KITS_OBJC_IMPLEMENT_CLASS(UIViewControllerTransitionCoordinator, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIViewController, nullptr)

bool UIViewControllerTransitionCoordinator::animateAlongsideTransition(Block animation, Block completion)
{
    if (animation)
        m_Animations.push_back(std::move(animation));
    if (completion)
        m_Completions.push_back(std::move(completion));
    return true;
}

void UIViewControllerTransitionCoordinator::runAnimations()
{
    std::vector<Block> blocks = std::move(m_Animations);
    m_Animations.clear();
    for (const Block& block : blocks)
        block(this);
}

void UIViewControllerTransitionCoordinator::runCompletions()
{
    std::vector<Block> blocks = std::move(m_Completions);
    m_Completions.clear();
    for (const Block& block : blocks)
        block(this);
}

UIViewController::~UIViewController()
{
    if (m_View && m_View->viewController() == this)
        m_View->setViewController(nullptr);
}

UIView* UIViewController::view()
{
    if (!m_View)
    {
        loadView();
        if (!m_View)
            setView(kits::New<UIView>(UIScreen::mainScreen()->bounds()).get());
        viewDidLoad();
    }
    return m_View.get();
}

void UIViewController::setView(UIView* view)
{
    if (m_View && m_View->viewController() == this)
        m_View->setViewController(nullptr);
    m_View = kits::Ref<UIView>(view);
    if (view != nullptr)
        view->setViewController(this);
}

void UIViewController::loadView()
{
    setView(kits::New<UIView>(UIScreen::mainScreen()->bounds()).get());
}

void UIViewController::presentViewController(UIViewController* controller, bool animated, std::function<void()> completion)
{
    if (controller == nullptr)
        return;
    if (m_Presented)
    {
        NSLog("Warning: Attempt to present %s on %s which is already presenting %s", controller->getClass()->name(), getClass()->name(), m_Presented->getClass()->name());
        return;
    }
    if (!isViewLoaded() || view()->window() == nullptr)
    {
        NSLog("Warning: Attempt to present %s on %s whose view is not in the window hierarchy!", controller->getClass()->name(), getClass()->name());
        NSAssertionFailure("-[UIViewController presentViewController:animated:completion:]", this, "UIViewController", __LINE__,
            "presenting controller is not in a window");
        return;
    }
    m_Presented = kits::Ref<UIViewController>(controller);
    controller->m_Presenting = this;
    controller->m_BeingPresented = true;
    UIWindow* window = view()->window();
    UIView* presentedView = controller->view();
    presentedView->setFrame(window->bounds());
    controller->viewWillAppear(animated);
    window->addSubview(presentedView);
    controller->layoutView();
    controller->viewDidAppear(animated);
    controller->m_BeingPresented = false;
    if (completion)
        completion();
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    kits::Ref<UIViewController> keep(this);
    if (!m_Presented)
    {
        if (m_Presenting != nullptr)
            m_Presenting->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    kits::Ref<UIViewController> presented = m_Presented;
    // What the presented controller presents goes with it.
    if (presented->m_Presented)
        presented->dismissViewControllerAnimated(animated, nullptr);
    presented->m_BeingDismissed = true;
    kits::Ref<NSObject> delegate(presented->m_TransitioningDelegate);
    if (delegate && delegate->getClass()->instancesRespondToSelector("animationControllerForDismissedController:"))
        kits::objc::objc_msgSend<NSObject*, UIViewController*>(delegate.get(), "animationControllerForDismissedController:", presented.get());
    presented->viewWillDisappear(animated);
    if (presented->isViewLoaded())
        presented->view()->removeFromSuperview();
    m_Presented = nullptr;
    presented->m_Presenting = nullptr;
    presented->viewDidDisappear(animated);
    presented->m_BeingDismissed = false;
    if (completion)
        completion();
}

UIInterfaceOrientationMask UIViewController::supportedInterfaceOrientations() const
{
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskAllButUpsideDown;
}

void UIViewController::viewWillTransitionToSize(CGSize, UIViewControllerTransitionCoordinator*)
{
}

UIResponder* UIViewController::nextResponder() const
{
    if (m_View && m_View->superview() != nullptr)
        return m_View->superview();
    return m_Presenting;
}

void UIViewController::layoutView()
{
    if (m_View)
        m_View->layoutIfNeeded();
}

void UIViewController::attemptRotationToDeviceOrientation()
{
    const UIDeviceOrientation device = UIDevice::currentDevice()->physicalOrientation();
    if (device >= UIDeviceOrientationPortrait && device <= UIDeviceOrientationLandscapeRight)
        kits::uikit::RotateInterface(NSInteger(device));
}
