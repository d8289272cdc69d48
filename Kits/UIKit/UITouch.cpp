#include "Kits/UIKit/UITouch.h"
#include <atomic>

const char* const UIKeyInputUpArrow = "UIKeyInputUpArrow";
const char* const UIKeyInputDownArrow = "UIKeyInputDownArrow";
const char* const UIKeyInputLeftArrow = "UIKeyInputLeftArrow";
const char* const UIKeyInputRightArrow = "UIKeyInputRightArrow";
const char* const UIKeyInputEscape = "UIKeyInputEscape";

KITS_OBJC_IMPLEMENT_CLASS(UITouch, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIEvent, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIKeyCommand, nullptr)

UITouch::UITouch()
{
    static std::atomic<uint64_t> s_LastSerialNumber(0);
    m_SerialNumber = s_LastSerialNumber.fetch_add(1, std::memory_order_relaxed) + 1;
}

CGPoint UITouch::locationInView(const UIView* view) const
{
    return view != nullptr ? view->convertPointFromView(m_Location, nullptr) : m_Location;
}

CGPoint UITouch::previousLocationInView(const UIView* view) const
{
    return view != nullptr ? view->convertPointFromView(m_PreviousLocation, nullptr) : m_PreviousLocation;
}

void UITouch::begin(UIWindow* window, UIView* view, const State& state)
{
    m_Window = kits::Ref<UIWindow>(window);
    m_View = kits::Ref<UIView>(view);
    m_Location = state.windowLocation;
    update(state);
}

void UITouch::update(const State& state)
{
    m_PreviousLocation = m_Location;
    m_Location = state.windowLocation;
    m_Phase = state.phase;
    m_Timestamp = state.timestamp;
    m_Type = state.type;
    m_Force = state.force;
    m_MaximumForce = state.maximumForce;
    m_MajorRadius = state.majorRadius;
    m_AltitudeAngle = state.altitudeAngle;
    m_AzimuthAngle = state.azimuthAngle;
    m_TapCount = state.tapCount;
}

UITouchSet UIEvent::touchesForView(const UIView* view) const
{
    UITouchSet touches;
    for (UITouch* touch : m_AllTouches)
    {
        if (touch->view() == view)
            touches.push_back(touch);
    }
    return touches;
}

kits::Ref<UIKeyCommand> UIKeyCommand::keyCommandWithInput(const char* input, UIKeyModifierFlags flags, const char* action)
{
    kits::Ref<UIKeyCommand> command = kits::New<UIKeyCommand>();
    command->m_Input = input != nullptr ? input : "";
    command->m_Flags = flags;
    command->m_Action = action != nullptr ? action : "";
    return command;
}

std::vector<kits::Ref<UIKeyCommand>> UIResponder::keyCommands() const
{
    return {};
}
