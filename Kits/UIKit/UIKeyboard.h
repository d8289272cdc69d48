// The system keyboard of the simulated device. It comes up when a text input becomes first
// responder and goes down when the input resigns, posting the keyboard notifications with the
// keyboard's start and end frames (screen points, in the interface orientation) synchronously:
// will show, did change frame, did show; will hide, did change frame, did hide. Its height is
// the device's keyboard height plus the input's accessory view. The simulator types through the
// functions below into the first responder. Main thread.
#pragma once
#include <string>
#include "Kits/Foundation/NSValue.h"
#include "Kits/UIKit/UITouch.h"
#include "Kits/UIKit/UIView.h"

extern const char* const UIKeyboardWillShowNotification;
extern const char* const UIKeyboardDidShowNotification;
extern const char* const UIKeyboardWillHideNotification;
extern const char* const UIKeyboardDidHideNotification;
extern const char* const UIKeyboardDidChangeFrameNotification;
extern const char* const UIKeyboardFrameBeginUserInfoKey;
extern const char* const UIKeyboardFrameEndUserInfoKey;

// NSValue's geometry form.
kits::Ref<NSValue> NSValueWithCGRect(CGRect rect);
// CGRectZero for anything but a rectangle value.
CGRect NSValueCGRectValue(const NSObject* value);

namespace kits::uikit
{
bool IsKeyboardVisible();
// The keyboard's frame on screen (below the screen while it is hidden).
CGRect KeyboardFrame();

// Called by text inputs: the keyboard comes up for the responder (or takes its accessory view
// and posts a frame change when it is already up), or goes down.
void KeyboardAttach(UIResponder* responder);
void KeyboardDetach(UIResponder* responder);
// The screen turned: the keyboard posts its new frame when it is up.
void KeyboardScreenDidRotate();

// The user's keys; false when no text input is first responder.
bool KeyboardTypeText(const char* utf8);
bool KeyboardDeleteBackward();
bool KeyboardPressReturn();
// The keyboard's dismiss key: the first responder resigns.
bool KeyboardDismiss();
// A hardware key that no key command took, as the first-responder text input's own editing
// takes it: command+a selects all, the left and right arrows move the caret, backspace deletes,
// return is the return key and any other input (with shift at most) is typed. False when no text
// input is first responder or the key does nothing there.
bool KeyboardHardwareKey(const char* input, UIKeyModifierFlags flags);
}
