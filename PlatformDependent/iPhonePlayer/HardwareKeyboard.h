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
