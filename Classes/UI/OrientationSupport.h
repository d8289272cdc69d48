// Orientation helpers of the root view controllers and the application controller. Codes are
// the interface orientations 1 portrait, 2 portrait upside down, 3 landscape left (home button on
// the right), 4 landscape right; a code's mask bit is 1 << code.
#pragma once
#include "Kits/CoreGraphics/CGGeometry.h"
#include "Kits/UIKit/UIOrientation.h"

class UIView;
class UIViewController;

struct OrientationMask
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeLeft = false;
    bool landscapeRight = false;
    UIInterfaceOrientationMask mask() const { return (portrait ? 2 : 0) | (portraitUpsideDown ? 4 : 0) | (landscapeLeft ? 8 : 0) | (landscapeRight ? 16 : 0); }
};
// The orientations the engine allows for autorotation.
OrientationMask EngineAutorotationMask();

// 1 for codes above 4.
NSInteger ClampOrientation(NSInteger orientation);
// The controller's current interface code (its view's screen), clamped to 1..4.
NSInteger ViewControllerOrientation(UIViewController* controller);
// The code after the transform's rotation (multiples of 90 degrees; other angles assert).
NSInteger OrientationAfterTransform(NSInteger orientation, CGAffineTransform transform);
CGAffineTransform TransformForOrientation(NSInteger orientation);
CGAffineTransform TransformBetweenOrientations(NSInteger from, NSInteger to);
void ApplyOrientationTransform(UIViewController* controller, UIView* view, NSInteger target);
