// Keys of a hardware keyboard and the key entry that game-controller buttons share: the legacy
// input manager (key state, a key event, the typed text) and the new input system's keyboard
// device. Main thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct NewInputContext;

// The key entry: the legacy half unless disableOldInputManagerSupport is set, then the new
// input keyboard when the backend exists.
void ReportKeyState(int32_t key, bool pressed);
// The legacy half: the key's state, a key down (4) or up (5) event, and for a press of codes 1
// to 127 the code appended to the typed text.
void SetKeyStateWithEvent(int32_t key, bool pressed);
// The keyboard device: codes above 310 are ignored.
void SetNewInputKeyState(NewInputContext* context, int32_t key, bool pressed);
// The KEYS bit of an engine key code (0 when it has none).
int32_t NewInputKeyBit(int32_t key);
// One TEXT event per UTF-16 unit of a key command's input, from the keyboard device.
void SendNewInputText(NewInputContext* context, const uint16_t* units, size_t count);

// The main view's side of the hardware keyboard: the key commands it offers, what one command
// reports, and the per-frame release of keys without a command for more than 0.5 s.
#include <vector>
#include "Kits/UIKit/UITouch.h"

// The 126 commands (73 plain characters, 17 keypad, 26 shifted letters, 5 special inputs, 5 bare
// modifiers), built once, each with the action "handleCommand:".
const std::vector<kits::Ref<UIKeyCommand>>& HardwareKeyCommands();
// What the view offers: none while the on-screen keyboard's status is 0 (being shown).
const std::vector<kits::Ref<UIKeyCommand>>* OfferedHardwareKeyCommands();
// True for 1 to 127.
bool IsValidCodeForButton(int32_t code);
// The engine key of a command (0 when none).
int32_t HardwareKeyForCommand(const UIKeyCommand* command);
// One command: TEXT events to the new input keyboard, then a press unless the key is held.
void HandleHardwareKeyCommand(const UIKeyCommand* command);
// Releases the keys whose last command is more than 0.5 s old.
void ProcessHardwareKeyboard();
// Tests: no held keys.
void ResetHardwareKeyboard();
