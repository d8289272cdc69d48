#include "Runtime/Input/GameControllers.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/GameController/GCController.h"
#include "Kits/UIKit/UIDevice.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Logging/LogAssert.h"

// The new input path's record of one connected controller.
struct GameControllerRecord
{
    enum Kind : int32_t
    {
        kButton = 0,
        kDpad = 1,
        kDpadAsStick = 2,
        kStick = 3,
    };
    struct Element
    {
        const GCControllerElement* element;
        int32_t kind;
        int32_t index;
    };
    kits::Ref<GCController> controller;
    int32_t deviceId = 0;
    alignas(8) uint8_t state[kGameControllerStateEventSize] = {};
    std::vector<Element> elements;
    bool seen = false;
};

namespace
{
constexpr int32_t kAnyJoystickButtons = 19;
constexpr int32_t kPausableControllers = 4;
constexpr size_t kControllerButtonsOffset = 24;
constexpr size_t kControllerButtonValuesOffset = 28;
constexpr size_t kControllerAxesOffset = 92;
constexpr int32_t kControllerPauseButton = 14;

struct AnyJoystickButton
{
    int32_t key;
    uint8_t previous;
    uint8_t current;
};

struct ControllerQuaternion
{
    double x, y, z, w;
};

struct LegacyControllerState
{
    bool initialised = false;
    bool classPresent = false;
    uint8_t paused[kPausableControllers] = {};
    AnyJoystickButton anyButtons[kAnyJoystickButtons] = {};
    ControllerQuaternion previousAttitude = {0, 0, 0, 1};
    double previousTime = 0.0;
    double previousRate[3] = {0, 0, 0};
    // The system's version, read on the first poll: the thumbstick buttons from 12.1, menu
    // and options from 13.
    bool thumbstickButtons = false;
    bool menuAndOptions = false;
};
LegacyControllerState s_LegacyControllers;

const std::vector<kits::Ref<GCController>>& ConnectedControllers(bool classPresent)
{
    static const std::vector<kits::Ref<GCController>> s_NoControllers;
    return classPresent ? GCController::controllers() : s_NoControllers;
}

// The framework is looked up by its class's name, so a system without it just has no controllers.
bool ControllerClassPresent()
{
    return kits::objc::NSClassFromString("GCController") != nullptr;
}

bool ControllerSystemVersionAtLeast(float version)
{
    kits::Ref<NSString> text = UIDevice::currentDevice()->systemVersion();
    return text && text->UTF8String() != nullptr && std::strtof(text->UTF8String(), nullptr) >= version;
}

void SetControllerAxis(int32_t joystick, int32_t axis, float value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickAxis(joystick, axis, value);
}

// Button values go to the axis of the same number, except 15 to 18: those axes carry the
// controller's motion, which a button must not overwrite.
void ReportControllerButton(int32_t joystick, int32_t button, bool pressed, float value, bool hasMotion)
{
    ReportKeyState(JoystickButtonKeyCode(joystick, button), pressed);
    if (button < kAnyJoystickButtons && pressed)
        s_LegacyControllers.anyButtons[button].current = 1;
    if (!(hasMotion && button >= 15 && button <= 18))
        SetControllerAxis(joystick, button, value);
}

void ReportControllerElement(int32_t joystick, int32_t button, const GCControllerButtonInput* element, bool hasMotion)
{
    if (element != nullptr)
        ReportControllerButton(joystick, button, element->isPressed(), element->value(), hasMotion);
}

ControllerQuaternion ControllerMultiply(const ControllerQuaternion& a, const ControllerQuaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The shortest-arc rotation taking the normalised gravity to (0, 0, -1).
ControllerQuaternion AttitudeFromGravity(double gx, double gy, double gz)
{
    const double length = std::sqrt(gx * gx + gy * gy + gz * gz);
    if (length < 1.1920929e-7)
        return {0, 0, 0, 1};
    const double fx = gx / length, fy = gy / length, fz = gz / length;
    const double dot = -fz;
    if (dot >= 0.999999)
        return {0, 0, 0, 1};
    if (dot < -0.999999)
        return {0, 0, 1, 0};
    // cross(f, (0, 0, -1)) = (-fy, fx, 0)
    ControllerQuaternion q = {-fy, fx, 0.0, 1.0 + dot};
    const double norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
}
}

void EstimateControllerRotation(double gx, double gy, double gz, double now, float rate[3], float attitude[4])
{
    LegacyControllerState& state = s_LegacyControllers;
    const ControllerQuaternion q = AttitudeFromGravity(gx, gy, gz);
    const double elapsed = now - state.previousTime;
    // The rate needs a previous sample and time that moved on; otherwise the last rate stands.
    if (state.previousTime > 0.0 && elapsed > 0.0)
    {
        const ControllerQuaternion& p = state.previousAttitude;
        const double squared = p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w;
        const ControllerQuaternion inverse = {-p.x / squared, -p.y / squared, -p.z / squared, p.w / squared};
        const ControllerQuaternion d = ControllerMultiply(inverse, q);
        const double f = 1.0 / elapsed;
        state.previousRate[0] = f * std::atan2(2 * (d.w * d.y + d.x * d.z), 1 - 2 * (d.y * d.y + d.x * d.x));
        state.previousRate[1] = f * std::asin(std::fmax(-1.0, std::fmin(1.0, 2 * (d.w * d.x - d.y * d.z))));
        state.previousRate[2] = f * std::atan2(2 * (d.x * d.y + d.w * d.z), 1 - 2 * (d.x * d.x + d.z * d.z));
    }
    if (state.previousTime == 0.0 || elapsed > 0.0)
    {
        state.previousAttitude = q;
        state.previousTime = now;
    }
    for (int i = 0; i < 3; ++i)
        rate[i] = float(state.previousRate[i]);
    attitude[0] = float(q.x);
    attitude[1] = float(q.y);
    attitude[2] = float(q.z);
    attitude[3] = float(q.w);
}

void ResetControllerRotationEstimate()
{
    s_LegacyControllers.previousAttitude = {0, 0, 0, 1};
    s_LegacyControllers.previousTime = 0.0;
    s_LegacyControllers.previousRate[0] = s_LegacyControllers.previousRate[1] = s_LegacyControllers.previousRate[2] = 0.0;
}

namespace
{
void ReportControllerMotion(int32_t joystick, const GCMotion* motion)
{
    float rate[3];
    float attitude[4];
    if (motion->hasAttitudeAndRotationRate())
    {
        const GCAcceleration r = motion->rotationRate();
        const GCQuaternion a = motion->attitude();
        rate[0] = float(r.x), rate[1] = float(r.y), rate[2] = float(r.z);
        attitude[0] = float(a.x), attitude[1] = float(a.y), attitude[2] = float(a.z), attitude[3] = float(a.w);
    }
    else
    {
        const GCAcceleration g = motion->gravity();
        EstimateControllerRotation(g.x, g.y, g.z, NSDate::date()->timeIntervalSinceReferenceDate(), rate, attitude);
    }
    const GCAcceleration gravity = motion->gravity();
    const GCAcceleration user = motion->userAcceleration();
    const float values[13] = {float(gravity.x), float(gravity.y), float(gravity.z), float(user.x), float(user.y), float(user.z), rate[0], rate[1],
        rate[2], attitude[0], attitude[1], attitude[2], attitude[3]};
    for (int32_t i = 0; i < 13; ++i)
        SetControllerAxis(joystick, 15 + i, values[i]);
}

void TogglePauseFlag(GCController* controller)
{
    const std::vector<kits::Ref<GCController>>& controllers = GCController::controllers();
    for (size_t i = 0; i < controllers.size() && i < size_t(kPausableControllers); ++i)
    {
        if (controllers[i].get() == controller)
            s_LegacyControllers.paused[i] ^= 1;
    }
}

// The buttons both profiles have: the d-pad (4 to 7), the shoulders (8, 9) and Y, B, A, X (12 to 15).
void ReportGamepadButtons(int32_t joystick, const GCGamepad* pad, bool hasMotion)
{
    const GCControllerButtonInput* buttons[] = {pad->dpad()->up(), pad->dpad()->right(), pad->dpad()->down(), pad->dpad()->left(),
        pad->leftShoulder(), pad->rightShoulder(), pad->buttonY(), pad->buttonB(), pad->buttonA(), pad->buttonX()};
    const int32_t numbers[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15};
    for (size_t i = 0; i < 10; ++i)
        ReportControllerElement(joystick, numbers[i], buttons[i], hasMotion);
}

void PollController(GCController* controller, int32_t index)
{
    const int32_t joystick = index + 1;
    if (!controller->controllerPausedHandler())
        controller->setControllerPausedHandler(&TogglePauseFlag);
    const bool hasMotion = controller->motion() != nullptr;
    if (const GCExtendedGamepad* pad = controller->extendedGamepad())
    {
        ReportGamepadButtons(joystick, pad, hasMotion);
        ReportControllerElement(joystick, 10, pad->leftTrigger(), hasMotion);
        ReportControllerElement(joystick, 11, pad->rightTrigger(), hasMotion);
        if (s_LegacyControllers.thumbstickButtons)
        {
            ReportControllerElement(joystick, 17, pad->leftThumbstickButton(), hasMotion);
            ReportControllerElement(joystick, 18, pad->rightThumbstickButton(), hasMotion);
        }
        if (s_LegacyControllers.menuAndOptions)
        {
            ReportControllerElement(joystick, 16, pad->buttonMenu(), hasMotion);
            ReportControllerElement(joystick, 0, pad->buttonOptions(), hasMotion);
        }
        SetControllerAxis(joystick, 0, pad->leftThumbstick()->xAxis()->value());
        SetControllerAxis(joystick, 1, -pad->leftThumbstick()->yAxis()->value());
        SetControllerAxis(joystick, 2, pad->rightThumbstick()->xAxis()->value());
        SetControllerAxis(joystick, 3, -pad->rightThumbstick()->yAxis()->value());
    }
    else if (const GCGamepad* pad = controller->gamepad())
    {
        SetControllerAxis(joystick, 0, pad->dpad()->xAxis()->value());
        SetControllerAxis(joystick, 1, -pad->dpad()->yAxis()->value());
        ReportGamepadButtons(joystick, pad, hasMotion);
    }
    if (hasMotion)
        ReportControllerMotion(joystick, controller->motion());
    // The pause toggle sets only the key: one frame of button 0.
    bool paused = false;
    if (index < kPausableControllers)
    {
        paused = s_LegacyControllers.paused[index] != 0;
        s_LegacyControllers.paused[index] = 0;
    }
    ReportKeyState(JoystickButtonKeyCode(joystick, 0), paused);
}
}

void PollGameControllers()
{
    LegacyControllerState& state = s_LegacyControllers;
    if (!state.initialised)
    {
        state.initialised = true;
        state.classPresent = ControllerClassPresent();
        state.thumbstickButtons = ControllerSystemVersionAtLeast(12.1f);
        state.menuAndOptions = ControllerSystemVersionAtLeast(13.0f);
        char name[32];
        for (int32_t i = 0; i < kAnyJoystickButtons; ++i)
        {
            snprintf(name, sizeof(name), "joystick button %d", int(i));
            state.anyButtons[i] = {KeyCodeFromName(name), 0, 0};
        }
    }
    // Nothing the poll calls connects or disconnects a controller: the list is read in place.
    const std::vector<kits::Ref<GCController>>& controllers = ConnectedControllers(state.classPresent);
    for (size_t i = 0; i < controllers.size(); ++i)
        PollController(controllers[i].get(), int32_t(i));
    for (AnyJoystickButton& button : state.anyButtons)
    {
        if (button.current != button.previous)
        {
            ReportKeyState(button.key, button.current != 0);
            button.previous = button.current;
        }
        button.current = 0;
    }
}

void ResetGameControllerPolling()
{
    s_LegacyControllers = LegacyControllerState();
}

void GetControllerNames(dynamic_array<basic_string>& names)
{
    names.clear();
    const std::vector<kits::Ref<GCController>>& controllers = ConnectedControllers(ControllerClassPresent());
    char name[512];
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        const GCController* controller = controllers[i].get();
        const std::string& vendor = controller->vendorName();
        const char* connection = vendor.find("Forwarded") != std::string::npos ? "unknown" : controller->isAttachedToDevice() ? "wired" : "wireless";
        snprintf(name, sizeof(name), "[%s,%s] joystick %d by %s", controller->extendedGamepad() != nullptr ? "extended" : "basic", connection,
            int(i + 1), vendor.c_str());
        names.push_back(basic_string(name));
    }
}

// The new input path.
namespace
{
GameControllerRecord* FindControllerRecord(NewInputContext* context, const GCController* controller)
{
    for (GameControllerRecord* record : context->controllers)
    {
        if (record->controller.get() == controller)
            return record;
    }
    return nullptr;
}

void SetControllerButtonState(GameControllerRecord& record, int32_t index, bool pressed, float value)
{
    uint32_t buttons;
    memcpy(&buttons, record.state + kControllerButtonsOffset, 4);
    buttons = pressed ? (buttons | (1u << index)) : (buttons & ~(1u << index));
    memcpy(record.state + kControllerButtonsOffset, &buttons, 4);
    memcpy(record.state + kControllerButtonValuesOffset + 4 * index, &value, 4);
}

void SetControllerStickState(GameControllerRecord& record, int32_t axis, const GCControllerDirectionPad* pad)
{
    const float x = pad->xAxis()->value(), y = pad->yAxis()->value();
    memcpy(record.state + kControllerAxesOffset + 4 * axis, &x, 4);
    memcpy(record.state + kControllerAxesOffset + 4 * (axis + 1), &y, 4);
}

void SetControllerDpadButtons(GameControllerRecord& record, const GCControllerDirectionPad* pad)
{
    SetControllerButtonState(record, 0, pad->up()->isPressed(), pad->up()->value());
    SetControllerButtonState(record, 1, pad->down()->isPressed(), pad->down()->value());
    SetControllerButtonState(record, 2, pad->left()->isPressed(), pad->left()->value());
    SetControllerButtonState(record, 3, pad->right()->isPressed(), pad->right()->value());
}

void ControllerValueChanged(NewInputContext* context, GCGamepad* gamepad, GCControllerElement* element)
{
    GameControllerRecord* record = FindControllerRecord(context, gamepad->controller());
    if (record == nullptr)
        return;
    const GameControllerRecord::Element* entry = nullptr;
    for (const GameControllerRecord::Element& candidate : record->elements)
    {
        if (candidate.element == element)
            entry = &candidate;
    }
    if (entry == nullptr)
        return;
    SetEventTime(record->state, GetCurrentTime());
    switch (entry->kind)
    {
        case GameControllerRecord::kButton:
        {
            const auto* button = static_cast<const GCControllerButtonInput*>(element);
            SetControllerButtonState(*record, entry->index, button->isPressed(), button->value());
            break;
        }
        case GameControllerRecord::kDpad:
            SetControllerDpadButtons(*record, static_cast<const GCControllerDirectionPad*>(element));
            break;
        case GameControllerRecord::kStick:
            SetControllerStickState(*record, entry->index == 4 ? 0 : 2, static_cast<const GCControllerDirectionPad*>(element));
            break;
        case GameControllerRecord::kDpadAsStick:
            SetControllerStickState(*record, 0, static_cast<const GCControllerDirectionPad*>(element));
            SetControllerDpadButtons(*record, static_cast<const GCControllerDirectionPad*>(element));
            break;
        default:
            ErrorString("Unknown Game Controller event type");
            break;
    }
    QueueEvent(reinterpret_cast<InputEventHeader*>(record->state));
}

void ControllerPaused(NewInputContext* context, GCController* controller)
{
    GameControllerRecord* record = FindControllerRecord(context, controller);
    if (record == nullptr)
        return;
    SetEventTime(record->state, GetCurrentTime());
    SetControllerButtonState(*record, kControllerPauseButton, true, 1.0f);
    QueueEvent(reinterpret_cast<InputEventHeader*>(record->state));
    SetControllerButtonState(*record, kControllerPauseButton, false, 0.0f);
    QueueEvent(reinterpret_cast<InputEventHeader*>(record->state));
}

void AttachControllerHandlers(NewInputContext* context, GameControllerRecord& record)
{
    GCController* controller = record.controller.get();
    controller->setControllerPausedHandler([context](GCController* paused) { ControllerPaused(context, paused); });
    GCGamepad* pad = controller->extendedGamepad() != nullptr ? controller->extendedGamepad() : controller->gamepad();
    if (pad == nullptr)
        return;
    using R = GameControllerRecord;
    record.elements = {{pad->buttonA(), R::kButton, 12}, {pad->buttonB(), R::kButton, 13}, {pad->buttonX(), R::kButton, 10},
        {pad->buttonY(), R::kButton, 11}, {pad->leftShoulder(), R::kButton, 6}, {pad->rightShoulder(), R::kButton, 7},
        {pad->dpad(), R::kDpad, 0}};
    if (const GCExtendedGamepad* extended = controller->extendedGamepad())
    {
        record.elements.push_back({extended->leftTrigger(), R::kButton, 8});
        record.elements.push_back({extended->rightTrigger(), R::kButton, 9});
        record.elements.push_back({extended->leftThumbstick(), R::kStick, 4});
        record.elements.push_back({extended->rightThumbstick(), R::kStick, 5});
    }
    pad->setValueChangedHandler([context](GCGamepad* gamepad, GCControllerElement* element) { ControllerValueChanged(context, gamepad, element); });
}

basic_string ControllerDescription(const GCController* controller)
{
    JsonTransferWriter capabilities;
    const int32_t controllerType = controller->extendedGamepad() != nullptr ? 1 : 0;
    capabilities.Transfer(controllerType, "controllerType");
    basic_string capabilitiesText(MemLabelIdentifier::Input);
    capabilities.OutputToString(capabilitiesText);

    JsonTransferWriter writer;
    writer.Transfer(basic_string("iOS"), "interface");
    writer.Transfer(basic_string("iOSGameController"), "type");
    writer.Transfer(basic_string(controller->vendorName().empty() ? "Unknown" : controller->vendorName().c_str()), "product");
    writer.Transfer(basic_string(), "manufacturer");
    writer.Transfer(basic_string(), "serial");
    writer.Transfer(basic_string(), "version");
    writer.Transfer(capabilitiesText, "capabilities");
    basic_string text(MemLabelIdentifier::Input);
    writer.OutputToString(text);
    return text;
}
}

int32_t GameControllerDeviceId(const GameControllerRecord* record)
{
    return record->deviceId;
}

void RefreshGameControllerDevices(NewInputContext* context)
{
    for (GameControllerRecord* record : context->controllers)
        record->seen = false;
    for (const kits::Ref<GCController>& controller : ConnectedControllers(context->controllerClassPresent))
    {
        if (GameControllerRecord* record = FindControllerRecord(context, controller.get()))
        {
            record->seen = true;
            continue;
        }
        const int32_t deviceId = RegisterDevice(ControllerDescription(controller.get()).c_str(), nullptr);
        GameControllerRecord* record = KESTU_NEW(GameControllerRecord, MemLabelIdentifier::Input);
        record->deviceId = deviceId;
        WriteStateHeader(record->state, kGameControllerStateEventSize, deviceId, 0.0, kInputFormatGameController);
        record->controller = controller;
        record->seen = true;
        AttachControllerHandlers(context, *record);
        context->controllers.push_back(record);
    }
    for (size_t i = 0; i < context->controllers.size();)
    {
        GameControllerRecord* record = context->controllers[i];
        if (record->seen)
        {
            ++i;
            continue;
        }
        RemoveDevice(record->deviceId, GetCurrentTime());
        context->controllers.erase(context->controllers.begin() + i);
        KESTU_DELETE(record, MemLabelIdentifier::Input);
    }
}

bool InitGameControllerDevices(NewInputContext* context)
{
    context->controllerClassPresent = ControllerClassPresent();
    RefreshGameControllerDevices(context);
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    context->controllerConnectObserver = center->addObserverForName(
        GCControllerDidConnectNotification, nullptr, NSOperationQueue::mainQueue(), [context](NSNotification*) { RefreshGameControllerDevices(context); });
    context->controllerDisconnectObserver = center->addObserverForName(GCControllerDidDisconnectNotification, nullptr, NSOperationQueue::mainQueue(),
        [context](NSNotification*) { RefreshGameControllerDevices(context); });
    return true;
}

void RemoveGameControllerObservers(NewInputContext* context)
{
    // The devices stay registered; the records go with the context, and the controllers must
    // not call into it afterwards.
    for (GameControllerRecord* record : context->controllers)
    {
        record->controller->setControllerPausedHandler(nullptr);
        if (GCGamepad* pad = record->controller->gamepad())
            pad->setValueChangedHandler(nullptr);
        KESTU_DELETE(record, MemLabelIdentifier::Input);
    }
    context->controllers.clear();
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    if (context->controllerDisconnectObserver)
        center->removeObserver(context->controllerDisconnectObserver.get());
    if (context->controllerConnectObserver)
        center->removeObserver(context->controllerConnectObserver.get());
    context->controllerDisconnectObserver = nullptr;
    context->controllerConnectObserver = nullptr;
}

void KestuSetJoystickAxis(int32_t joystick, int32_t axis, float value)
{
    SetControllerAxis(joystick, axis, value);
}
