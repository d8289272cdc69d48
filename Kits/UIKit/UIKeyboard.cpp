#include "Kits/UIKit/UIKeyboard.h"
#include <map>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UITextInput.h"

const char* const UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
const char* const UIKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
const char* const UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
const char* const UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

kits::Ref<NSValue> NSValueWithCGRect(CGRect rect)
{
    return NSValue::valueWithValue(rect, "{CGRect={CGPoint=dd}{CGSize=dd}}");
}

CGRect NSValueCGRectValue(const NSObject* value)
{
    CGRect rect = CGRectZero;
    const NSValue* boxed = kits::Cast<NSValue>(const_cast<NSObject*>(value));
    if (boxed == nullptr || boxed->valueType() != "{CGRect={CGPoint=dd}{CGSize=dd}}" || !boxed->getValue(rect))
        return CGRectZero;
    return rect;
}

namespace
{
struct SystemKeyboardState
{
    bool visible = false;
    UIResponder* responder = nullptr; // the first responder owns the keyboard while it is up
    CGRect frame = CGRectZero;
};

SystemKeyboardState& SystemKeyboard()
{
    static SystemKeyboardState s_State;
    static const bool s_ResetRegistered = [] {
        kits::sim::AddResetHook([] { s_State = SystemKeyboardState(); });
        return true;
    }();
    (void)s_ResetRegistered;
    return s_State;
}

// The device's keyboard height: phones 216 points in portrait and 162 in landscape, pads 264 and 352.
CGRect SystemKeyboardFrameFor(const UIResponder* responder, bool shown)
{
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const bool landscape = screen.size.width > screen.size.height;
    CGFloat height = kits::sim::GetConfig().idiom == 1 ? (landscape ? 352 : 264) : (landscape ? 162 : 216);
    if (const UIView* accessory = responder != nullptr ? responder->inputAccessoryView() : nullptr)
        height += accessory->frame().size.height;
    return CGRectMake(0, shown ? screen.size.height - height : screen.size.height, screen.size.width, height);
}

void PostSystemKeyboardNotification(const char* name, CGRect begin, CGRect end)
{
    std::map<std::string, kits::Ref<NSObject>> entries;
    entries[UIKeyboardFrameBeginUserInfoKey] = NSValueWithCGRect(begin);
    entries[UIKeyboardFrameEndUserInfoKey] = NSValueWithCGRect(end);
    kits::Ref<NSDictionary> userInfo = kits::New<NSDictionary>(std::move(entries));
    NSNotificationCenter::defaultCenter()->postNotificationName(name, nullptr, userInfo.get());
}

bool SameRect(CGRect a, CGRect b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width && a.size.height == b.size.height;
}

UITextInputView* FirstResponderTextInput()
{
    return kits::Cast<UITextInputView>(UIResponder::currentFirstResponder());
}
}

namespace kits::uikit
{
bool IsKeyboardVisible()
{
    return SystemKeyboard().visible;
}

CGRect KeyboardFrame()
{
    SystemKeyboardState& keyboard = SystemKeyboard();
    return keyboard.visible ? keyboard.frame : SystemKeyboardFrameFor(nullptr, false);
}

void KeyboardAttach(UIResponder* responder)
{
    SystemKeyboardState& keyboard = SystemKeyboard();
    const CGRect shown = SystemKeyboardFrameFor(responder, true);
    keyboard.responder = responder;
    if (!keyboard.visible)
    {
        const CGRect hidden = SystemKeyboardFrameFor(responder, false);
        PostSystemKeyboardNotification(UIKeyboardWillShowNotification, hidden, shown);
        keyboard.visible = true;
        keyboard.frame = shown;
        PostSystemKeyboardNotification(UIKeyboardDidChangeFrameNotification, hidden, shown);
        PostSystemKeyboardNotification(UIKeyboardDidShowNotification, hidden, shown);
        return;
    }
    if (SameRect(keyboard.frame, shown))
        return;
    const CGRect old = keyboard.frame;
    keyboard.frame = shown;
    PostSystemKeyboardNotification(UIKeyboardDidChangeFrameNotification, old, shown);
}

void KeyboardDetach(UIResponder* responder)
{
    SystemKeyboardState& keyboard = SystemKeyboard();
    if (!keyboard.visible || keyboard.responder != responder)
        return;
    const CGRect old = keyboard.frame;
    const CGRect hidden = SystemKeyboardFrameFor(responder, false);
    PostSystemKeyboardNotification(UIKeyboardWillHideNotification, old, hidden);
    keyboard.visible = false;
    keyboard.responder = nullptr;
    keyboard.frame = hidden;
    PostSystemKeyboardNotification(UIKeyboardDidChangeFrameNotification, old, hidden);
    PostSystemKeyboardNotification(UIKeyboardDidHideNotification, old, hidden);
}

void KeyboardScreenDidRotate()
{
    SystemKeyboardState& keyboard = SystemKeyboard();
    if (keyboard.visible)
        KeyboardAttach(keyboard.responder);
}

bool KeyboardTypeText(const char* utf8)
{
    UITextInputView* input = FirstResponderTextInput();
    if (input == nullptr || utf8 == nullptr)
        return false;
    input->insertText(NSString::string(utf8)->characters());
    return true;
}

bool KeyboardDeleteBackward()
{
    UITextInputView* input = FirstResponderTextInput();
    if (input == nullptr)
        return false;
    input->deleteBackward();
    return true;
}

bool KeyboardPressReturn()
{
    UITextInputView* input = FirstResponderTextInput();
    if (input == nullptr)
        return false;
    input->returnKeyPressed();
    return true;
}

bool KeyboardDismiss()
{
    UITextInputView* input = FirstResponderTextInput();
    if (input == nullptr)
        return false;
    input->resignFirstResponder();
    return true;
}

bool KeyboardHardwareKey(const char* input, UIKeyModifierFlags flags)
{
    UITextInputView* view = FirstResponderTextInput();
    if (view == nullptr || input == nullptr)
        return false;
    const std::string key(input);
    const UIKeyModifierFlags modifiers = flags & ~(UIKeyModifierAlphaShift | UIKeyModifierNumericPad);
    if (modifiers == UIKeyModifierCommand)
    {
        if (key != "a")
            return false;
        view->selectAll();
        return true;
    }
    if (modifiers != 0 && modifiers != UIKeyModifierShift)
        return false;
    if (key == UIKeyInputLeftArrow || key == UIKeyInputRightArrow)
    {
        if (modifiers != 0)
            return false;
        view->stepCaret(key == UIKeyInputRightArrow);
        return true;
    }
    if (key.empty() || key == UIKeyInputUpArrow || key == UIKeyInputDownArrow || key == UIKeyInputEscape)
        return false;
    if (key == "\b")
        view->deleteBackward();
    else if (key == "\r")
        view->returnKeyPressed();
    else
        view->insertText(NSString::string(input)->characters());
    return true;
}
}
