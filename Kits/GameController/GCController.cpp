#include "Kits/GameController/GCController.h"
#include <algorithm>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Sim/SimConfig.h"

const char* const GCControllerDidConnectNotification = "GCControllerDidConnectNotification";
const char* const GCControllerDidDisconnectNotification = "GCControllerDidDisconnectNotification";

namespace
{
struct ControllerKitState
{
    bool present = true;
    std::vector<kits::Ref<GCController>> connected;
};

ControllerKitState& ControllerKit()
{
    static ControllerKitState s_State;
    return s_State;
}

void SetUpControllerClass(kits::objc::Class* cls)
{
    cls->setAvailability([] { return ControllerKit().present; });
    kits::sim::AddResetHook([] {
        ControllerKit().present = true;
        ControllerKit().connected.clear();
    });
}

template<typename T>
kits::Ref<T> MakeElement()
{
    return kits::New<T>();
}
}

KITS_OBJC_IMPLEMENT_CLASS(GCControllerElement, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(GCControllerButtonInput, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(GCControllerAxisInput, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(GCControllerDirectionPad, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(GCGamepad, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(GCExtendedGamepad, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(GCMotion, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(GCController, &SetUpControllerClass)

GCControllerDirectionPad::GCControllerDirectionPad()
    : m_X(MakeElement<GCControllerAxisInput>()), m_Y(MakeElement<GCControllerAxisInput>()), m_Up(MakeElement<GCControllerButtonInput>()),
      m_Down(MakeElement<GCControllerButtonInput>()), m_Left(MakeElement<GCControllerButtonInput>()), m_Right(MakeElement<GCControllerButtonInput>())
{
}

void GCControllerDirectionPad::setValue(float x, float y)
{
    m_X->m_Value = x;
    m_Y->m_Value = y;
    m_Right->m_Value = std::max(x, 0.0f);
    m_Left->m_Value = std::max(-x, 0.0f);
    m_Up->m_Value = std::max(y, 0.0f);
    m_Down->m_Value = std::max(-y, 0.0f);
}

GCGamepad::GCGamepad()
    : m_A(MakeElement<GCControllerButtonInput>()), m_B(MakeElement<GCControllerButtonInput>()), m_X(MakeElement<GCControllerButtonInput>()),
      m_Y(MakeElement<GCControllerButtonInput>()), m_LeftShoulder(MakeElement<GCControllerButtonInput>()),
      m_RightShoulder(MakeElement<GCControllerButtonInput>()), m_Dpad(MakeElement<GCControllerDirectionPad>())
{
}

GCExtendedGamepad::GCExtendedGamepad()
    : m_LeftTrigger(MakeElement<GCControllerButtonInput>()), m_RightTrigger(MakeElement<GCControllerButtonInput>()),
      m_LeftStickButton(MakeElement<GCControllerButtonInput>()), m_RightStickButton(MakeElement<GCControllerButtonInput>()),
      m_Menu(MakeElement<GCControllerButtonInput>()), m_Options(MakeElement<GCControllerButtonInput>()),
      m_LeftStick(MakeElement<GCControllerDirectionPad>()), m_RightStick(MakeElement<GCControllerDirectionPad>())
{
}

GCControllerButtonInput* GCExtendedGamepad::leftThumbstickButton() const
{
    return kits::sim::SystemVersionAtLeast(12, 1) ? m_LeftStickButton.get() : nullptr;
}

GCControllerButtonInput* GCExtendedGamepad::rightThumbstickButton() const
{
    return kits::sim::SystemVersionAtLeast(12, 1) ? m_RightStickButton.get() : nullptr;
}

GCControllerButtonInput* GCExtendedGamepad::buttonMenu() const
{
    return kits::sim::SystemVersionAtLeast(13) ? m_Menu.get() : nullptr;
}

GCControllerButtonInput* GCExtendedGamepad::buttonOptions() const
{
    return kits::sim::SystemVersionAtLeast(13) ? m_Options.get() : nullptr;
}

const std::vector<kits::Ref<GCController>>& GCController::controllers()
{
    static const std::vector<kits::Ref<GCController>> s_None;
    return ControllerKit().present ? ControllerKit().connected : s_None;
}

namespace kits::gamecontroller
{
void SetFrameworkPresent(bool present)
{
    ControllerKit().present = present;
}

kits::Ref<GCController> MakeController(const char* vendor, bool extended, bool attached, bool motion)
{
    kits::Ref<GCController> controller = kits::New<GCController>();
    controller->m_VendorName = vendor;
    controller->m_Attached = attached;
    if (extended)
    {
        controller->m_Extended = kits::New<GCExtendedGamepad>();
        controller->m_Extended->m_Controller = controller.get();
        controller->m_Gamepad = controller->m_Extended;
    }
    else
    {
        controller->m_Gamepad = kits::New<GCGamepad>();
        controller->m_Gamepad->m_Controller = controller.get();
    }
    if (motion)
        controller->m_Motion = kits::New<GCMotion>();
    return controller;
}

void Connect(GCController* controller)
{
    ControllerKit().connected.emplace_back(controller);
    NSNotificationCenter::defaultCenter()->postNotificationName(GCControllerDidConnectNotification, controller);
}

void Disconnect(GCController* controller)
{
    kits::Ref<GCController> held(controller);
    std::vector<kits::Ref<GCController>>& connected = ControllerKit().connected;
    connected.erase(std::remove_if(connected.begin(), connected.end(), [controller](const kits::Ref<GCController>& c) { return c.get() == controller; }),
        connected.end());
    NSNotificationCenter::defaultCenter()->postNotificationName(GCControllerDidDisconnectNotification, controller);
}

void PressPause(GCController* controller)
{
    if (controller->controllerPausedHandler())
        controller->controllerPausedHandler()(controller);
}

void SetButton(GCController* controller, GCControllerButtonInput* button, float value)
{
    button->m_Value = value;
    GCGamepad* pad = controller->gamepad();
    if (pad != nullptr && pad->valueChangedHandler())
        pad->valueChangedHandler()(pad, button);
}

void SetDirectionPad(GCController* controller, GCControllerDirectionPad* dpad, float x, float y)
{
    dpad->setValue(x, y);
    GCGamepad* pad = controller->gamepad();
    if (pad != nullptr && pad->valueChangedHandler())
        pad->valueChangedHandler()(pad, dpad);
}
}
