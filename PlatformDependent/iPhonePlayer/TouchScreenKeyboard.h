// The engine's on-screen keyboard object (the native side of KestuEngine.TouchScreenKeyboard).
// Creating one opens the shell's keyboard with its arguments and requests it to be shown on the
// next frame (KestuFlushDeferredEvents). Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

// The managed arguments record, passed by reference (24 bytes).
struct TouchScreenKeyboardArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
    int32_t characterLimit;
};
static_assert(sizeof(TouchScreenKeyboardArguments) == 24, "the managed record is 24 bytes");

struct KeyboardOnScreen
{
    KeyboardOnScreen(const TouchScreenKeyboardArguments& arguments, const char* text, const char* placeholder);
    // Stores the limit, then hands it to the shell's keyboard.
    void SetCharacterLimit(int32_t limit);

    int32_t keyboardType;
    basic_string placeholderText;
    bool autocorrection;
    bool multiline;
    bool secure;
    bool alert;
    int32_t characterLimit;
};

// Label Default.
KeyboardOnScreen* CreateKeyboardOnScreen(const TouchScreenKeyboardArguments& arguments, const char* text, const char* placeholder);
void DestroyKeyboardOnScreen(KeyboardOnScreen* keyboard);
