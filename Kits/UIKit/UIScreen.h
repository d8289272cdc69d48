// Screens: the main screen from the simulator's configuration (points, scale, refresh rate),
// further screens the simulator connects, the trait collection, and the two coordinate spaces:
// the fixed one in portrait and the interface one that turns with the interface orientation.
#pragma once
#include <vector>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/UIKit/UIOrientation.h"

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

class UIScreenMode : public NSObject
{
    KITS_OBJC_CLASS(UIScreenMode, NSObject)

public:
    UIScreenMode() = default;
    explicit UIScreenMode(CGSize size) : m_Size(size) {}
    // In pixels.
    CGSize size() const { return m_Size; }

private:
    CGSize m_Size;
};

class UIScreen;

class UICoordinateSpace : public NSObject
{
    KITS_OBJC_CLASS(UICoordinateSpace, NSObject)

public:
    UICoordinateSpace() = default;
    UICoordinateSpace(UIScreen* screen, bool fixed) : m_Screen(screen), m_Fixed(fixed) {}
    CGPoint convertPointToCoordinateSpace(CGPoint point, const UICoordinateSpace* other) const;
    CGRect bounds() const;

private:
    UIScreen* m_Screen = nullptr; // the screen owns its spaces
    bool m_Fixed = false;
};

class UIScreen : public NSObject
{
    KITS_OBJC_CLASS(UIScreen, NSObject)

public:
    UIScreen();
    static UIScreen* mainScreen();
    // The main screen first, then connected ones.
    static std::vector<UIScreen*> screens();

    kits::Ref<UITraitCollection> traitCollection() const;
    // In points, turned with the interface orientation.
    CGRect bounds() const;
    // Portrait size in points.
    CGSize fixedSize() const { return m_FixedSize; }
    CGFloat scale() const { return m_Scale; }
    CGFloat nativeScale() const { return m_NativeScale; }
    UIScreenMode* currentMode() const { return m_Mode.get(); }
    UIScreenMode* preferredMode() const { return m_Mode.get(); }
    NSInteger maximumFramesPerSecond() const;
    void setOverscanCompensation(NSInteger compensation) { m_OverscanCompensation = compensation; }
    NSInteger overscanCompensation() const { return m_OverscanCompensation; }
    UICoordinateSpace* coordinateSpace() const { return m_CoordinateSpace.get(); }
    UICoordinateSpace* fixedCoordinateSpace() const { return m_FixedSpace.get(); }

    // The interface orientation the screen's coordinate space follows (the simulator's rotate).
    NSInteger interfaceOrientation() const { return m_InterfaceOrientation; }
    void setInterfaceOrientation(NSInteger orientation) { m_InterfaceOrientation = orientation; }

    // A screen of the given points and scale (the simulator's connectScreen).
    static kits::Ref<UIScreen> screenWithSize(CGSize points, CGFloat scale);
    // Rebuilds the main screen from the simulator's configuration.
    void applyConfiguration();

private:
    CGSize m_FixedSize;
    CGFloat m_Scale = 1;
    CGFloat m_NativeScale = 1;
    NSInteger m_OverscanCompensation = 0;
    NSInteger m_InterfaceOrientation = UIInterfaceOrientationPortrait;
    kits::Ref<UIScreenMode> m_Mode;
    kits::Ref<UICoordinateSpace> m_CoordinateSpace;
    kits::Ref<UICoordinateSpace> m_FixedSpace;
};

extern const char* const UIScreenDidConnectNotification;
extern const char* const UIScreenDidDisconnectNotification;

namespace kits::uikit
{
// Adds or removes a non-main screen and posts the notification.
void ConnectScreen(UIScreen* screen);
void DisconnectScreen(UIScreen* screen);
}
