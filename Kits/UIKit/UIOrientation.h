// Orientation codes. Interface and device orientations share the numbers 1–4 (3 is the
// interface's landscape right, the device's landscape left: home button on the right); masks
// are 1 << code.
#pragma once
#include "Kits/CoreGraphics/CGGeometry.h"
#include "Kits/Foundation/NSObject.h"

enum UIInterfaceOrientation : NSInteger
{
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeRight = 3,
    UIInterfaceOrientationLandscapeLeft = 4,
};

enum UIDeviceOrientation : NSInteger
{
    UIDeviceOrientationUnknown = 0,
    UIDeviceOrientationPortrait = 1,
    UIDeviceOrientationPortraitUpsideDown = 2,
    UIDeviceOrientationLandscapeLeft = 3,
    UIDeviceOrientationLandscapeRight = 4,
    UIDeviceOrientationFaceUp = 5,
    UIDeviceOrientationFaceDown = 6,
};

typedef NSUInteger UIInterfaceOrientationMask;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 1 << 1;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight = 1 << 3;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft = 1 << 4;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4);
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll = 30;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAllButUpsideDown = 26;

inline bool UIInterfaceOrientationIsLandscape(NSInteger orientation)
{
    return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

namespace kits::uikit
{
// The clockwise angle of the interface from portrait in degrees: 0, 180, 90 (3), 270 (4).
int InterfaceAngleDegrees(NSInteger orientation);
// The rotation the interface turns through from one orientation to the other (±90 or 180).
CGAffineTransform TransformBetween(NSInteger from, NSInteger to);
}
