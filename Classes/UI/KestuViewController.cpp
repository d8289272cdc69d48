#include "Classes/UI/KestuViewController.h"
#include <cstring>
#include "Classes/KestuAppController.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSValue.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"

const char* const kKestuViewWillLayoutSubviews = "kKestuViewWillLayoutSubviews";
const char* const kKestuViewDidLayoutSubviews = "kKestuViewDidLayoutSubviews";
const char* const kKestuViewWillAppear = "kKestuViewWillAppear";
const char* const kKestuViewDidAppear = "kKestuViewDidAppear";
const char* const kKestuViewWillDisappear = "kKestuViewWillDisappear";
const char* const kKestuViewDidDisappear = "kKestuViewDidDisappear";

namespace
{
// -1: not read yet.
int s_StatusBarHidden = -1;
int s_StatusBarStyle = -1;
}

KITS_OBJC_IMPLEMENT_CLASS(KestuViewControllerBase, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(KestuDefaultViewController, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(KestuViewControllerStoryboard, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(KestuFixedOrientationViewController, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(KestuPortraitOnlyViewController, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(KestuPortraitUpsideDownOnlyViewController, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(KestuLandscapeRightOnlyViewController, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(KestuLandscapeLeftOnlyViewController, nullptr)

void ResetStatusBarCache()
{
    s_StatusBarHidden = -1;
    s_StatusBarStyle = -1;
}

KestuViewControllerBase::KestuViewControllerBase()
{
    setModalPresentationStyle(UIModalPresentationFullScreen);
}

bool KestuViewControllerBase::prefersStatusBarHidden() const
{
    if (s_StatusBarHidden < 0)
    {
        const NSNumber* value = kits::Cast<NSNumber>(NSBundle::mainBundle()->objectForInfoDictionaryKey("UIStatusBarHidden"));
        s_StatusBarHidden = value == nullptr || value->boolValue() ? 1 : 0;
    }
    return s_StatusBarHidden != 0;
}

UIStatusBarStyle KestuViewControllerBase::preferredStatusBarStyle() const
{
    if (s_StatusBarStyle < 0)
    {
        const NSString* value = kits::Cast<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("UIStatusBarStyle"));
        const char* text = value != nullptr ? value->UTF8String() : nullptr;
        s_StatusBarStyle = text != nullptr && strcmp(text, "UIStatusBarStyleLightContent") == 0 ? 1 : 0;
    }
    return UIStatusBarStyle(s_StatusBarStyle);
}

UIRectEdge KestuViewControllerBase::preferredScreenEdgesDeferringSystemGestures() const
{
    return (KestuDeferSystemGesturesTop() ? 1 : 0) | (KestuDeferSystemGesturesLeft() ? 2 : 0) | (KestuDeferSystemGesturesBottom() ? 4 : 0) | (KestuDeferSystemGesturesRight() ? 8 : 0);
}

bool KestuViewControllerBase::prefersHomeIndicatorAutoHidden() const
{
    return KestuHideHomeButton();
}

void KestuViewControllerBase::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator)
{
    const NSInteger from = ViewControllerOrientation(this);
    const NSInteger to = OrientationAfterTransform(from, coordinator != nullptr ? coordinator->targetTransform() : CGAffineTransform{0, 0, 0, 0, 0, 0});
    if ((supportedInterfaceOrientations() & (UIInterfaceOrientationMask(1) << ClampOrientation(to))) != 0)
    {
        UIView::setAnimationsEnabled(KestuUsesOSAutorotation());
        KeyboardDelegate::StartReorientation();
        KestuAppController* controller = GetAppControllerInstance();
        if (controller != nullptr)
            controller->interfaceWillChangeOrientationTo(ClampOrientation(to));
        if (coordinator != nullptr)
        {
            kits::Ref<UIViewController> self(this);
            coordinator->animateAlongsideTransition(nullptr, [self, from](UIViewControllerTransitionCoordinator*) {
                if (self->isViewLoaded())
                    self->view()->setNeedsLayout();
                if (KestuAppController* app = GetAppControllerInstance())
                    app->interfaceDidChangeOrientationFrom(ClampOrientation(from));
                KeyboardDelegate::FinishReorientation();
                UIView::setAnimationsEnabled(true);
            });
        }
    }
    UIViewController::viewWillTransitionToSize(size, coordinator);
}

void KestuViewControllerBase::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    AppControllerPostViewNotification(kKestuViewWillLayoutSubviews);
}

void KestuViewControllerBase::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    AppControllerPostViewNotification(kKestuViewDidLayoutSubviews);
}

void KestuViewControllerBase::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    AppControllerPostViewNotification(kKestuViewWillAppear);
}

void KestuViewControllerBase::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    AppControllerPostViewNotification(kKestuViewDidAppear);
}

void KestuViewControllerBase::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    AppControllerPostViewNotification(kKestuViewWillDisappear);
}

void KestuViewControllerBase::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    AppControllerPostViewNotification(kKestuViewDidDisappear);
}

UIInterfaceOrientationMask KestuDefaultViewController::supportedInterfaceOrientations() const
{
    return EngineAutorotationMask().mask();
}

UIInterfaceOrientationMask KestuViewControllerStoryboard::supportedInterfaceOrientations() const
{
    return EngineAutorotationMask().mask();
}

void KestuFixedOrientationViewController::viewWillAppear(bool animated)
{
    if (KestuAppController* controller = GetAppControllerInstance())
        controller->updateAppOrientation(m_Orientation);
    KestuViewControllerBase::viewWillAppear(animated);
}
