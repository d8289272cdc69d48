// Key codes 0 to 669 and their fixed names, through which axes are configured and stored.
// Code 0 means no key.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kKeyCodeCount = 670;
constexpr int32_t kMouseButtonKeyCode0 = 323;       // "mouse 0"; mouse button b is 323 + b
constexpr int32_t kJoystickButtonKeyCode0 = 330;    // "joystick button 0" (any joystick)
constexpr int32_t kJoystickCount = 16;              // joysticks 1 to 16 have their own codes
constexpr int32_t kJoystickButtonCount = 20;

// 0 for the empty name and for names not in the table (exact, case-sensitive).
int32_t KeyCodeFromName(const char* name);
int32_t KeyCodeFromName(const char* name, size_t length);
// The table's name; the empty name for codes without one and codes outside 0 to 669.
const char* KeyNameFromCode(int32_t code);
// The code of button (0 to 19) of joystick (1 to 16, or 0 for any joystick); 0 when either is
// out of range.
int32_t JoystickButtonKeyCode(int32_t joystick, int32_t button);

// The name-to-code map behind KeyCodeFromName, built and freed by the input manager's class
// callbacks. Without it KeyCodeFromName scans the table.
void InitializeKeyNameMap();
void CleanupKeyNameMap();
