// Test hooks of the platform kit's keyboard behind the engine's on-screen keyboard: the user's
// keys on it (each edit goes through the shell's filter, as the system keyboard's do), its done
// and cancel keys, and the traits it was opened with.
#include "Classes/UI/Keyboard.h"
#include "Kits/Foundation/NSString.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
UITextInputView* KitInput()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
    return keyboard != nullptr ? keyboard->inputView() : nullptr;
}

void KitKeyboard_Type(ScriptingStringPtr text)
{
    if (UITextInputView* input = KitInput())
        input->insertText(NSString::string(ScriptingStringToUTF8(text).c_str())->characters());
}

void KitKeyboard_Return()
{
    if (UITextInputView* input = KitInput())
        input->returnKeyPressed();
}

void KitKeyboard_Done()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance())
        keyboard->textInputDone(nullptr);
}

void KitKeyboard_Cancel()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance())
        keyboard->textInputCancel(nullptr);
}

int32_t KitKeyboard_KeyboardType()
{
    UITextInputView* input = KitInput();
    return input != nullptr ? int32_t(input->keyboardType()) : -1;
}

ScriptingBool KitKeyboard_Secure()
{
    UITextInputView* input = KitInput();
    return input != nullptr && input->isSecureTextEntry();
}

ScriptingBool KitKeyboard_InputHidden()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
    return keyboard != nullptr && keyboard->inputHidden();
}

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kKeyboardFakes[] = {
    FAKE("KestuTest.KitKeyboard::Type", KitKeyboard_Type),
    FAKE("KestuTest.KitKeyboard::Return", KitKeyboard_Return),
    FAKE("KestuTest.KitKeyboard::Done", KitKeyboard_Done),
    FAKE("KestuTest.KitKeyboard::Cancel", KitKeyboard_Cancel),
    FAKE("KestuTest.KitKeyboard::KeyboardType", KitKeyboard_KeyboardType),
    FAKE("KestuTest.KitKeyboard::Secure", KitKeyboard_Secure),
    FAKE("KestuTest.KitKeyboard::InputHidden", KitKeyboard_InputHidden),
};
ManagedFakeFamily s_KeyboardFakes("kit keyboard", kKeyboardFakes);
}
