// Game controllers: the connected controllers with their gamepad profiles, elements and motion,
// the pause handler and the connect and disconnect notifications. The class is present unless
// the simulator removes the framework; the simulator connects controllers and moves their
// elements. Main thread.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "Kits/Foundation/NSObject.h"

extern const char* const GCControllerDidConnectNotification;
extern const char* const GCControllerDidDisconnectNotification;

class GCControllerElement : public NSObject
{
    KITS_OBJC_CLASS(GCControllerElement, NSObject)
};

class GCControllerButtonInput : public GCControllerElement
{
    KITS_OBJC_CLASS(GCControllerButtonInput, GCControllerElement)

public:
    bool isPressed() const { return m_Value > 0.0f; }
    float value() const { return m_Value; }
    float m_Value = 0.0f;
};

class GCControllerAxisInput : public GCControllerElement
{
    KITS_OBJC_CLASS(GCControllerAxisInput, GCControllerElement)

public:
    float value() const { return m_Value; }
    float m_Value = 0.0f;
};

// A d-pad or thumbstick: two axes and four direction buttons.
class GCControllerDirectionPad : public GCControllerElement
{
    KITS_OBJC_CLASS(GCControllerDirectionPad, GCControllerElement)

public:
    GCControllerDirectionPad();
    GCControllerAxisInput* xAxis() const { return m_X.get(); }
    GCControllerAxisInput* yAxis() const { return m_Y.get(); }
    GCControllerButtonInput* up() const { return m_Up.get(); }
    GCControllerButtonInput* down() const { return m_Down.get(); }
    GCControllerButtonInput* left() const { return m_Left.get(); }
    GCControllerButtonInput* right() const { return m_Right.get(); }
    // Sets both axes and the direction buttons that follow from them.
    void setValue(float x, float y);

private:
    kits::Ref<GCControllerAxisInput> m_X, m_Y;
    kits::Ref<GCControllerButtonInput> m_Up, m_Down, m_Left, m_Right;
};

class GCController;

// The standard profile; the extended one adds triggers, thumbsticks and (by system version)
// the thumbstick, menu and options buttons.
class GCGamepad : public NSObject
{
    KITS_OBJC_CLASS(GCGamepad, NSObject)

public:
    typedef std::function<void(GCGamepad*, GCControllerElement*)> ValueChangedHandler;
    GCGamepad();
    GCController* controller() const { return m_Controller; }
    GCControllerButtonInput* buttonA() const { return m_A.get(); }
    GCControllerButtonInput* buttonB() const { return m_B.get(); }
    GCControllerButtonInput* buttonX() const { return m_X.get(); }
    GCControllerButtonInput* buttonY() const { return m_Y.get(); }
    GCControllerButtonInput* leftShoulder() const { return m_LeftShoulder.get(); }
    GCControllerButtonInput* rightShoulder() const { return m_RightShoulder.get(); }
    GCControllerDirectionPad* dpad() const { return m_Dpad.get(); }
    void setValueChangedHandler(ValueChangedHandler handler) { m_Handler = std::move(handler); }
    const ValueChangedHandler& valueChangedHandler() const { return m_Handler; }

    GCController* m_Controller = nullptr;

private:
    kits::Ref<GCControllerButtonInput> m_A, m_B, m_X, m_Y, m_LeftShoulder, m_RightShoulder;
    kits::Ref<GCControllerDirectionPad> m_Dpad;
    ValueChangedHandler m_Handler;
};

class GCExtendedGamepad : public GCGamepad
{
    KITS_OBJC_CLASS(GCExtendedGamepad, GCGamepad)

public:
    GCExtendedGamepad();
    GCControllerButtonInput* leftTrigger() const { return m_LeftTrigger.get(); }
    GCControllerButtonInput* rightTrigger() const { return m_RightTrigger.get(); }
    GCControllerDirectionPad* leftThumbstick() const { return m_LeftStick.get(); }
    GCControllerDirectionPad* rightThumbstick() const { return m_RightStick.get(); }
    // Null before the system versions that have them (12.1; 13 for menu and options).
    GCControllerButtonInput* leftThumbstickButton() const;
    GCControllerButtonInput* rightThumbstickButton() const;
    GCControllerButtonInput* buttonMenu() const;
    GCControllerButtonInput* buttonOptions() const;

private:
    kits::Ref<GCControllerButtonInput> m_LeftTrigger, m_RightTrigger, m_LeftStickButton, m_RightStickButton, m_Menu, m_Options;
    kits::Ref<GCControllerDirectionPad> m_LeftStick, m_RightStick;
};

struct GCAcceleration
{
    double x, y, z;
};
struct GCQuaternion
{
    double x, y, z, w;
};

class GCMotion : public NSObject
{
    KITS_OBJC_CLASS(GCMotion, NSObject)

public:
    GCAcceleration gravity() const { return m_Gravity; }
    GCAcceleration userAcceleration() const { return m_UserAcceleration; }
    GCAcceleration rotationRate() const { return m_RotationRate; }
    GCQuaternion attitude() const { return m_Attitude; }
    bool hasAttitudeAndRotationRate() const { return m_HasAttitude; }

    GCAcceleration m_Gravity = {0, 0, 0};
    GCAcceleration m_UserAcceleration = {0, 0, 0};
    GCAcceleration m_RotationRate = {0, 0, 0};
    GCQuaternion m_Attitude = {0, 0, 0, 1};
    bool m_HasAttitude = false;
};

class GCController : public NSObject
{
    KITS_OBJC_CLASS(GCController, NSObject)

public:
    typedef std::function<void(GCController*)> PausedHandler;
    // The connected controllers, oldest first; empty while the framework is missing. The list
    // changes only when a controller connects or disconnects.
    static const std::vector<kits::Ref<GCController>>& controllers();

    const std::string& vendorName() const { return m_VendorName; }
    bool isAttachedToDevice() const { return m_Attached; }
    GCGamepad* gamepad() const { return m_Gamepad.get(); }
    GCExtendedGamepad* extendedGamepad() const { return m_Extended.get(); }
    GCMotion* motion() const { return m_Motion.get(); }
    const PausedHandler& controllerPausedHandler() const { return m_Paused; }
    void setControllerPausedHandler(PausedHandler handler) { m_Paused = std::move(handler); }

    std::string m_VendorName;
    bool m_Attached = false;
    kits::Ref<GCGamepad> m_Gamepad;
    kits::Ref<GCExtendedGamepad> m_Extended;
    kits::Ref<GCMotion> m_Motion;

private:
    PausedHandler m_Paused;
};

// The simulator's side.
namespace kits::gamecontroller
{
void SetFrameworkPresent(bool present);
// A new controller with an extended (or only a standard) profile, optionally with motion; it is
// not yet connected.
kits::Ref<GCController> MakeController(const char* vendor, bool extended, bool attached, bool motion);
// Adds or removes it and posts the notification.
void Connect(GCController* controller);
void Disconnect(GCController* controller);
// Presses the pause button: the paused handler, when set, runs.
void PressPause(GCController* controller);
// Sets a button's value (pressed above 0) and runs the profile's value-changed handler.
void SetButton(GCController* controller, GCControllerButtonInput* button, float value);
void SetDirectionPad(GCController* controller, GCControllerDirectionPad* pad, float x, float y);
}
