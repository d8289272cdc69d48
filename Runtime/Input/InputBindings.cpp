// The static bodies of the legacy input state: keys, mouse buttons, axes, touches, the mouse
// and the text composition. Bad key codes, buttons and touch indices raise ArgumentException.
#include "Runtime/Input/InputBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
constexpr int32_t kInputLastKeyCode = 669;
constexpr int32_t kInputFirstMouseKeyCode = 323;
constexpr uint32_t kInputMouseButtonCount = 7;

// Code 0 is no key and answers false; codes outside 0 to 669 raise.
void CheckInputKeyCode(int32_t key)
{
    if (key < 0 || key > kInputLastKeyCode)
        ScriptingRaiseException(CreateArgumentException("Invalid KeyCode enum."));
}

int32_t InputMouseKeyCode(int32_t button)
{
    if (uint32_t(button) >= kInputMouseButtonCount)
        ScriptingRaiseException(CreateArgumentException("Invalid mouse button index."));
    return kInputFirstMouseKeyCode + button;
}

ScriptingBool Input_GetKeyInt(int32_t key)
{
    CheckInputKeyCode(key);
    return key != 0 && GetInputManager().GetKey(key) ? 1 : 0;
}

ScriptingBool Input_GetKeyDownInt(int32_t key)
{
    CheckInputKeyCode(key);
    return key != 0 && GetInputManager().GetKeyDown(key) ? 1 : 0;
}

ScriptingBool Input_GetMouseButton(int32_t button)
{
    return GetInputManager().GetKey(InputMouseKeyCode(button)) ? 1 : 0;
}

ScriptingBool Input_GetMouseButtonDown(int32_t button)
{
    return GetInputManager().GetKeyDown(InputMouseKeyCode(button)) ? 1 : 0;
}

ScriptingBool Input_GetMouseButtonUp(int32_t button)
{
    return GetInputManager().GetKeyUp(InputMouseKeyCode(button)) ? 1 : 0;
}

float InputAxisRawForScripting(ScriptingStringPtr axisName)
{
    ScriptingStringArgument name(axisName);
    return GetInputManager().GetAxisRaw(name.c_str());
}

float Input_GetAxisRaw(ScriptingStringPtr axisName)
{
    return InputAxisRawForScripting(axisName);
}

bool InputButtonDownForScripting(ScriptingStringPtr buttonName)
{
    ScriptingStringArgument name(buttonName);
    return GetInputManager().GetButtonDown(name.c_str());
}

ScriptingBool Input_GetButtonDown(ScriptingStringPtr buttonName)
{
    return InputButtonDownForScripting(buttonName) ? 1 : 0;
}

void Input_GetTouch_Injected(int32_t index, TouchRecord* result)
{
    if (index < 0 || uint32_t(index) >= GetTouchCount())
        ScriptingRaiseException(CreateArgumentException("Index out of bounds."));
    if (!GetTouch(uint32_t(index), *result))
        ScriptingRaiseException(CreateArgumentException("Internal error."));
}

int32_t Input_get_touchCount()
{
    return int32_t(GetTouchCount());
}

ScriptingBool Input_get_touchSupported()
{
    return 1;
}

ScriptingBool Input_get_mousePresent()
{
    return 0;
}

void Input_get_mousePosition_Injected(Vector3f* result)
{
    const Vector2f& position = GetInputManager().GetMousePosition();
    *result = Vector3f(position.x, position.y, 0.0f);
}

void Input_get_mouseScrollDelta_Injected(Vector2f* result)
{
    *result = GetInputManager().GetMouseScrollDelta();
}

int32_t Input_get_imeCompositionMode()
{
    return GetInputManager().GetIMECompositionMode();
}

void Input_set_imeCompositionMode(int32_t mode)
{
    GetInputManager().SetIMECompositionMode(mode);
}

ScriptingStringPtr Input_get_compositionString()
{
    const basic_string& text = GetInputManager().GetCompositionString();
    return ScriptingStringNewLen(text.c_str(), text.size());
}

void Input_get_compositionCursorPos_Injected(Vector2f* result)
{
    *result = GetInputManager().GetCompositionCursorPos();
}

void Input_set_compositionCursorPos_Injected(const Vector2f* value)
{
    GetInputManager().SetCompositionCursorPos(*value);
}
}

void RegisterInputBindings()
{
    AddCoreBinding("KestuEngine.Input::GetKeyInt", &Input_GetKeyInt);
    AddCoreBinding("KestuEngine.Input::GetKeyDownInt", &Input_GetKeyDownInt);
    AddCoreBinding("KestuEngine.Input::GetAxisRaw", &Input_GetAxisRaw);
    AddCoreBinding("KestuEngine.Input::GetButtonDown", &Input_GetButtonDown);
    AddCoreBinding("KestuEngine.Input::GetMouseButton", &Input_GetMouseButton);
    AddCoreBinding("KestuEngine.Input::GetMouseButtonDown", &Input_GetMouseButtonDown);
    AddCoreBinding("KestuEngine.Input::GetMouseButtonUp", &Input_GetMouseButtonUp);
    AddCoreBinding("KestuEngine.Input::GetTouch_Injected", &Input_GetTouch_Injected);
    AddCoreBinding("KestuEngine.Input::get_mousePosition_Injected", &Input_get_mousePosition_Injected);
    AddCoreBinding("KestuEngine.Input::get_mouseScrollDelta_Injected", &Input_get_mouseScrollDelta_Injected);
    AddCoreBinding("KestuEngine.Input::get_imeCompositionMode", &Input_get_imeCompositionMode);
    AddCoreBinding("KestuEngine.Input::set_imeCompositionMode", &Input_set_imeCompositionMode);
    AddCoreBinding("KestuEngine.Input::get_compositionString", &Input_get_compositionString);
    AddCoreBinding("KestuEngine.Input::get_compositionCursorPos_Injected", &Input_get_compositionCursorPos_Injected);
    AddCoreBinding("KestuEngine.Input::set_compositionCursorPos_Injected", &Input_set_compositionCursorPos_Injected);
    AddCoreBinding("KestuEngine.Input::get_mousePresent", &Input_get_mousePresent);
    AddCoreBinding("KestuEngine.Input::get_touchCount", &Input_get_touchCount);
    AddCoreBinding("KestuEngine.Input::get_touchSupported", &Input_get_touchSupported);
}
