// Touches, events and key commands. A touch keeps its identity from began to ended or
// cancelled; its locations are kept in window points and converted on request. Timestamps are
// seconds of the kits' clock. Every touch object carries a serial number of its own, never
// reused in the process, so input code can key touches without relying on object addresses.
#pragma once
#include <string>
#include <vector>
#include "Kits/UIKit/UIView.h"

enum UITouchPhase : NSInteger
{
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

enum UITouchType : NSInteger
{
    UITouchTypeDirect = 0,
    UITouchTypeIndirect = 1,
    UITouchTypeStylus = 2,
};

class UITouch : public NSObject
{
    KITS_OBJC_CLASS(UITouch, NSObject)

public:
    UITouch();
    // 1 for the first touch object of the process, then increasing.
    uint64_t serialNumber() const { return m_SerialNumber; }
    UIView* view() const { return m_View.get(); }
    UIWindow* window() const { return m_Window.get(); }
    UITouchPhase phase() const { return m_Phase; }
    UITouchType type() const { return m_Type; }
    double timestamp() const { return m_Timestamp; }
    NSUInteger tapCount() const { return m_TapCount; }
    CGFloat force() const { return m_Force; }
    CGFloat maximumPossibleForce() const { return m_MaximumForce; }
    CGFloat majorRadius() const { return m_MajorRadius; }
    CGFloat majorRadiusTolerance() const { return m_MajorRadius * 0.25; }
    CGFloat altitudeAngle() const { return m_AltitudeAngle; }
    CGFloat azimuthAngleInView(const UIView*) const { return m_AzimuthAngle; }

    // In the view's points (null: the window's).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint preciseLocationInView(const UIView* view) const { return locationInView(view); }
    CGPoint precisePreviousLocationInView(const UIView* view) const { return previousLocationInView(view); }

    // The simulator's side.
    struct State
    {
        UITouchPhase phase = UITouchPhaseBegan;
        CGPoint windowLocation;
        double timestamp = 0;
        UITouchType type = UITouchTypeDirect;
        CGFloat force = 0;
        CGFloat maximumForce = 0;
        CGFloat majorRadius = 20;
        CGFloat altitudeAngle = 1.5707963267948966;
        CGFloat azimuthAngle = 0;
        NSUInteger tapCount = 1;
    };
    void begin(UIWindow* window, UIView* view, const State& state);
    void update(const State& state);

private:
    uint64_t m_SerialNumber;
    kits::Ref<UIView> m_View;
    kits::Ref<UIWindow> m_Window;
    UITouchPhase m_Phase = UITouchPhaseBegan;
    UITouchType m_Type = UITouchTypeDirect;
    double m_Timestamp = 0;
    NSUInteger m_TapCount = 1;
    CGFloat m_Force = 0;
    CGFloat m_MaximumForce = 0;
    CGFloat m_MajorRadius = 20;
    CGFloat m_AltitudeAngle = 0;
    CGFloat m_AzimuthAngle = 0;
    CGPoint m_Location;
    CGPoint m_PreviousLocation;
};

enum UIEventType : NSInteger
{
    UIEventTypeTouches = 0,
    UIEventTypePresses = 3,
};

class UIEvent : public NSObject
{
    KITS_OBJC_CLASS(UIEvent, NSObject)

public:
    UIEventType type() const { return UIEventTypeTouches; }
    double timestamp() const { return m_Timestamp; }
    // Every touch in progress, those that did not change included.
    const UITouchSet& allTouches() const { return m_AllTouches; }
    UITouchSet touchesForView(const UIView* view) const;

    void reset(double timestamp, UITouchSet touches)
    {
        m_Timestamp = timestamp;
        m_AllTouches = std::move(touches);
    }

private:
    double m_Timestamp = 0;
    UITouchSet m_AllTouches;
};

typedef NSInteger UIKeyModifierFlags;
constexpr UIKeyModifierFlags UIKeyModifierAlphaShift = 0x10000;
constexpr UIKeyModifierFlags UIKeyModifierShift = 0x20000;
constexpr UIKeyModifierFlags UIKeyModifierControl = 0x40000;
constexpr UIKeyModifierFlags UIKeyModifierAlternate = 0x80000;
constexpr UIKeyModifierFlags UIKeyModifierCommand = 0x100000;
constexpr UIKeyModifierFlags UIKeyModifierNumericPad = 0x200000;

extern const char* const UIKeyInputUpArrow;
extern const char* const UIKeyInputDownArrow;
extern const char* const UIKeyInputLeftArrow;
extern const char* const UIKeyInputRightArrow;
extern const char* const UIKeyInputEscape;

class UIKeyCommand : public NSObject
{
    KITS_OBJC_CLASS(UIKeyCommand, NSObject)

public:
    // The action is a selector the responder answers with the command as its argument.
    static kits::Ref<UIKeyCommand> keyCommandWithInput(const char* input, UIKeyModifierFlags flags, const char* action);
    const std::string& input() const { return m_Input; }
    UIKeyModifierFlags modifierFlags() const { return m_Flags; }
    const std::string& action() const { return m_Action; }

private:
    std::string m_Input;
    UIKeyModifierFlags m_Flags = 0;
    std::string m_Action;
};
