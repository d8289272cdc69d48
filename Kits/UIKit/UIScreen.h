// Screens. This first version holds the main screen's trait collection (force touch and the
// display gamut from the simulator); geometry and modes join it with the application shell.
#pragma once
#include "Kits/Foundation/NSObject.h"

enum UIForceTouchCapability : NSInteger
{
    UIForceTouchCapabilityUnknown = 0,
    UIForceTouchCapabilityUnavailable = 1,
    UIForceTouchCapabilityAvailable = 2,
};

enum UIDisplayGamut : NSInteger
{
    UIDisplayGamutUnspecified = -1,
    UIDisplayGamutSRGB = 0,
    UIDisplayGamutP3 = 1,
};

// Answers displayGamut from system version 10 on (respondsToSelector("displayGamut")).
class UITraitCollection : public NSObject
{
    KITS_OBJC_CLASS(UITraitCollection, NSObject)

public:
    UIForceTouchCapability forceTouchCapability() const;
    UIDisplayGamut displayGamut() const;
};

class UIScreen : public NSObject
{
    KITS_OBJC_CLASS(UIScreen, NSObject)

public:
    static UIScreen* mainScreen();
    kits::Ref<UITraitCollection> traitCollection() const;
};
