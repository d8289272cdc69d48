// The on-screen keyboard's C interface for the engine. This first version keeps the keyboard's
// state (parameters, text, activity, status, selection) without views; the text field, the
// toolbar and the keyboard notifications join it with the application shell.
#include <string>
#include "Kits/Foundation/NSString.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace
{
enum KeyboardStatus
{
    kKeyboardVisible = 0,
    kKeyboardDone = 1,
    kKeyboardCanceled = 2,
    kKeyboardLostFocus = 3,
};

struct KeyboardParams
{
    int keyboardType = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
    std::string placeholder;
    int characterLimit = 0;
};

struct KeyboardDelegate
{
    KeyboardParams params;
    std::string text;
    bool active = false;
    int status = kKeyboardVisible;
    bool inputHidden = false;
    int32_t selectionLocation = 0;
    int32_t selectionLength = 0;

    void SetText(const char* newText)
    {
        text = newText != nullptr ? newText : "";
        selectionLocation = int32_t(NSString::string(text)->length());
        selectionLength = 0;
    }
};

KeyboardDelegate* s_Instance = nullptr;

KeyboardDelegate& Instance()
{
    if (s_Instance == nullptr)
        s_Instance = new KeyboardDelegate();
    return *s_Instance;
}
}

void KeyboardOpen(int keyboardType, int autocorrection, int multiline, int secure, int alert, const char* text, const char* placeholder, int characterLimit)
{
    KeyboardDelegate& keyboard = Instance();
    keyboard.params = KeyboardParams{keyboardType, autocorrection != 0, multiline != 0, secure != 0, alert != 0, placeholder != nullptr ? placeholder : "", characterLimit};
    keyboard.SetText(text);
}

void KeyboardShow()
{
    if (s_Instance == nullptr)
        return;
    s_Instance->active = true;
    s_Instance->status = kKeyboardVisible;
}

void KeyboardHide()
{
    if (s_Instance == nullptr || !s_Instance->active)
        return;
    s_Instance->active = false;
    s_Instance->status = kKeyboardLostFocus;
}

void KeyboardSetText(const char* text)
{
    Instance().SetText(text);
}

kits::Ref<NSString> KeyboardGetText()
{
    return NSString::string(Instance().text);
}

bool KeyboardIsActive()
{
    return s_Instance != nullptr && s_Instance->active;
}

int KeyboardGetStatus()
{
    return s_Instance != nullptr ? s_Instance->status : kKeyboardCanceled;
}

void KeyboardSetInputHidden(bool hidden)
{
    Instance().inputHidden = hidden;
}

void KeyboardSetCharacterLimit(int limit)
{
    Instance().params.characterLimit = limit;
}

void KeyboardGetSelection(int32_t* location, int32_t* length)
{
    if (location != nullptr)
        *location = s_Instance != nullptr ? s_Instance->selectionLocation : 0;
    if (length != nullptr)
        *length = s_Instance != nullptr ? s_Instance->selectionLength : 0;
}

void KeyboardSetSelection(int location, int length)
{
    if (s_Instance == nullptr)
        return;
    s_Instance->selectionLocation = location;
    s_Instance->selectionLength = length;
}
