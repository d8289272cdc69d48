#include "Classes/UI/OrientationSupport.h"
#include <cmath>
#include <cstdio>
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIViewController.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"

OrientationMask EngineAutorotationMask()
{
    OrientationMask mask;
    mask.portrait = KestuIsOrientationEnabled(1);
    mask.portraitUpsideDown = KestuIsOrientationEnabled(2);
    mask.landscapeLeft = KestuIsOrientationEnabled(3);
    mask.landscapeRight = KestuIsOrientationEnabled(4);
    return mask;
}

NSInteger ClampOrientation(NSInteger orientation)
{
    return orientation > 4 ? 1 : orientation;
}

NSInteger ViewControllerOrientation(UIViewController* controller)
{
    UIView* view = controller != nullptr ? controller->view() : nullptr;
    UIWindow* window = view != nullptr ? view->window() : nullptr;
    UIScreen* screen = window != nullptr && window->screen() != nullptr ? window->screen() : UIScreen::mainScreen();
    const NSInteger code = screen->interfaceOrientation();
    return code < 1 ? 1 : ClampOrientation(code);
}

NSInteger OrientationAfterTransform(NSInteger orientation, CGAffineTransform transform)
{
    const float radians = std::atan2(float(transform.b), float(transform.a));
    const int rotDeg = int(std::lround(float(double(radians) * (180.0 / M_PI))));
    if (rotDeg == 0)
        return orientation;
    if (!(rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180))
    {
        NSAssertionFailure("OrientationAfterTransform", nullptr, "OrientationSupport", 30, "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        return orientation;
    }
    if (orientation < 1 || orientation > 4)
    {
        printf("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }
    static const NSInteger kOrientationAfterHalfTurn[4] = {2, 1, 4, 3};
    static const NSInteger kOrientationAfterQuarterLeft[4] = {3, 4, 2, 1};
    static const NSInteger kOrientationAfterQuarterRight[4] = {4, 3, 1, 2};
    const NSInteger* table = rotDeg == 90 ? kOrientationAfterQuarterLeft : rotDeg == -90 ? kOrientationAfterQuarterRight : kOrientationAfterHalfTurn;
    return table[orientation - 1];
}

CGAffineTransform TransformForOrientation(NSInteger orientation)
{
    switch (orientation)
    {
        case 2: return CGAffineTransformMakeRotation(M_PI);
        case 3: return CGAffineTransformMakeRotation(M_PI_2);
        case 4: return CGAffineTransformMakeRotation(-M_PI_2);
        default: return CGAffineTransformIdentity;
    }
}

CGAffineTransform TransformBetweenOrientations(NSInteger from, NSInteger to)
{
    return CGAffineTransformConcat(CGAffineTransformInvert(TransformForOrientation(from)), TransformForOrientation(to));
}

void ApplyOrientationTransform(UIViewController* controller, UIView* view, NSInteger target)
{
    const CGAffineTransform t = TransformBetweenOrientations(ViewControllerOrientation(controller), target);
    const CGAffineTransform m = CGAffineTransformConcat(CGAffineTransformInvert(view->transform()), t);
    const CGSize size = view->bounds().size;
    view->setTransform(t);
    view->setBounds(CGRectMake(0, 0, std::fabs(size.width * m.a + size.height * m.c), std::fabs(size.width * m.b + size.height * m.d)));
}
