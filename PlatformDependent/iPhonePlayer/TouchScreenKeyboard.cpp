// The engine's on-screen keyboard object behind the internal calls of
// KestuEngine.TouchScreenKeyboard: it keeps the creation arguments and hands every request to
// the shell's keyboard.
#include "PlatformDependent/iPhonePlayer/TouchScreenKeyboard.h"
#include "Runtime/Input/TouchTable.h"
#include "PlatformDependent/iPhonePlayer/NSStringConversions.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"
#include "PlatformDependent/iPhonePlayer/PlatformBindings.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

KeyboardOnScreen::KeyboardOnScreen(const TouchScreenKeyboardArguments& arguments, const char* text, const char* placeholder)
    : keyboardType(int32_t(arguments.keyboardType))
    , placeholderText(placeholder != nullptr ? placeholder : "", MemLabelIdentifier::String)
    , autocorrection(arguments.autocorrection != 0)
    , multiline(arguments.multiline != 0)
    , secure(arguments.secure != 0)
    , alert(arguments.alert != 0)
    , characterLimit(arguments.characterLimit)
{
    KeyboardOpen(keyboardType, autocorrection, multiline, secure, alert, text, placeholderText.c_str(), characterLimit);
    SetKeyboardShowRequested();
}

KeyboardOnScreen* CreateKeyboardOnScreen(const TouchScreenKeyboardArguments& arguments, const char* text, const char* placeholder)
{
    return KESTU_NEW(KeyboardOnScreen, MemLabelIdentifier::Default, arguments, text, placeholder);
}

void DestroyKeyboardOnScreen(KeyboardOnScreen* keyboard)
{
    KESTU_DELETE(keyboard, MemLabelIdentifier::Default);
}

void KeyboardLoseFocus()
{
    KeyboardHide();
}

void KeyboardOnScreen::SetCharacterLimit(int32_t limit)
{
    characterLimit = limit;
    KeyboardSetCharacterLimit(limit);
}

namespace
{
// The managed object's native keyboard, or the exception for a destroyed one. The wrapper
// keeps the address in its first field.
KeyboardOnScreen* KeyboardOf(ScriptingObjectPtr self, ScriptingExceptionPtr& exception)
{
    KeyboardOnScreen* keyboard = self != nullptr ? *reinterpret_cast<KeyboardOnScreen**>(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize) : nullptr;
    if (keyboard == nullptr)
        exception = CreateArgumentNullException("_kestu_self");
    return keyboard;
}

// The wrappers below raise with nothing alive that has a destructor.
#define KESTU_KEYBOARD_OR_RAISE(self)                                \
    ScriptingExceptionPtr exception = nullptr;                       \
    KeyboardOnScreen* keyboard = KeyboardOf((self), exception);      \
    if (exception != nullptr)                                        \
        ScriptingRaiseException(exception)

void* TouchScreenKeyboard_InternalConstructorHelper(TouchScreenKeyboardArguments* arguments, ScriptingStringPtr text, ScriptingStringPtr placeholder)
{
    if (arguments == nullptr)
        return nullptr;
    const basic_string textUTF8 = ScriptingStringToUTF8(text);
    const basic_string placeholderUTF8 = ScriptingStringToUTF8(placeholder);
    return CreateKeyboardOnScreen(*arguments, textUTF8.c_str(), placeholderUTF8.c_str());
}

void DestroyKeyboardOnScreenJob(void* keyboard)
{
    DestroyKeyboardOnScreen(static_cast<KeyboardOnScreen*>(keyboard));
}

// The managed finaliser calls this on the runtime's finaliser thread, and the shell's keyboard
// belongs to the main thread: the release waits for the main thread's job list there.
void TouchScreenKeyboard_Internal_Destroy(void* keyboard)
{
    if (keyboard == nullptr)
        return;
    if (!Thread::CurrentThreadIsMainThread() && IsJobQueueCreated())
    {
        GetBackgroundJobQueue().ScheduleMainThreadJob(&DestroyKeyboardOnScreenJob, keyboard);
        return;
    }
    DestroyKeyboardOnScreenJob(keyboard);
}

ScriptingStringPtr GetTextString()
{
    const basic_string text = NSStringToEngineString(KeyboardGetText().get());
    return ScriptingStringNewLen(text.c_str(), text.size());
}

ScriptingStringPtr TouchScreenKeyboard_get_text(ScriptingObjectPtr self)
{
    KESTU_KEYBOARD_OR_RAISE(self);
    (void)keyboard;
    return GetTextString();
}

void SetTextString(ScriptingStringPtr value)
{
    const basic_string text = ScriptingStringToUTF8(value);
    KeyboardSetText(text.c_str());
}

void TouchScreenKeyboard_set_text(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    KESTU_KEYBOARD_OR_RAISE(self);
    (void)keyboard;
    SetTextString(value);
}

bool TouchScreenKeyboard_get_active(ScriptingObjectPtr self)
{
    KESTU_KEYBOARD_OR_RAISE(self);
    (void)keyboard;
    return KeyboardIsActive();
}

void TouchScreenKeyboard_set_active(ScriptingObjectPtr self, bool active)
{
    KESTU_KEYBOARD_OR_RAISE(self);
    (void)keyboard;
    if (active)
        KeyboardShow();
    else
        KeyboardHide();
}

int32_t TouchScreenKeyboard_get_status(ScriptingObjectPtr self)
{
    KESTU_KEYBOARD_OR_RAISE(self);
    (void)keyboard;
    return KeyboardGetStatus();
}

void TouchScreenKeyboard_set_hideInput(bool hidden)
{
    KeyboardSetInputHidden(hidden);
}

void TouchScreenKeyboard_set_characterLimit(ScriptingObjectPtr self, int32_t limit)
{
    KESTU_KEYBOARD_OR_RAISE(self);
    keyboard->SetCharacterLimit(limit);
}

void TouchScreenKeyboard_GetSelection(int32_t* start, int32_t* length)
{
    KeyboardGetSelection(start, length);
}

void TouchScreenKeyboard_SetSelection(int32_t start, int32_t length)
{
    KeyboardSetSelection(start, length);
}
#undef KESTU_KEYBOARD_OR_RAISE
}

void RegisterTouchScreenKeyboardBindings()
{
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", reinterpret_cast<const void*>(&TouchScreenKeyboard_InternalConstructorHelper));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::Internal_Destroy", reinterpret_cast<const void*>(&TouchScreenKeyboard_Internal_Destroy));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::get_text", reinterpret_cast<const void*>(&TouchScreenKeyboard_get_text));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::set_text", reinterpret_cast<const void*>(&TouchScreenKeyboard_set_text));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::get_active", reinterpret_cast<const void*>(&TouchScreenKeyboard_get_active));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::set_active", reinterpret_cast<const void*>(&TouchScreenKeyboard_set_active));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::get_status", reinterpret_cast<const void*>(&TouchScreenKeyboard_get_status));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::set_hideInput", reinterpret_cast<const void*>(&TouchScreenKeyboard_set_hideInput));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::set_characterLimit", reinterpret_cast<const void*>(&TouchScreenKeyboard_set_characterLimit));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::GetSelection", reinterpret_cast<const void*>(&TouchScreenKeyboard_GetSelection));
    ScriptingAddInternalCall("KestuEngine.TouchScreenKeyboard::SetSelection", reinterpret_cast<const void*>(&TouchScreenKeyboard_SetSelection));
}
