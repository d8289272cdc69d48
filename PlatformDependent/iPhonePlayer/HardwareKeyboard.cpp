#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include <cstring>
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
constexpr int32_t kKeyboardHighestKey = 310;
constexpr uint32_t kKeyboardStateSize = 40;
constexpr size_t kKeyboardBitsOffset = 24;

// Engine key code → KEYS bit; codes without an entry are bit 0.
struct KeyboardBitTable
{
    uint8_t bits[kKeyboardHighestKey + 1] = {};
    KeyboardBitTable()
    {
        const int32_t pairs[][2] = {{32, 1}, {13, 2}, {9, 3}, {96, 4}, {39, 5}, {59, 6}, {44, 8}, {47, 9}, {92, 10}, {93, 11}, {91, 12}, {45, 13},
            {61, 14}, {304, 51}, {308, 53}, {306, 55}, {310, 57}, {27, 60}, {276, 61}, {275, 62}, {273, 63}, {274, 64}, {8, 65}, {301, 72},
            {271, 77}, {267, 78}, {268, 79}, {270, 80}, {269, 81}, {266, 82}, {272, 83}};
        for (const auto& pair : pairs)
            bits[pair[0]] = uint8_t(pair[1]);
        for (int32_t letter = 0; letter < 26; ++letter)
            bits[97 + letter] = uint8_t(15 + letter);
        for (int32_t digit = 1; digit <= 9; ++digit)
            bits[48 + digit] = uint8_t(40 + digit);
        bits[48] = 50;
        for (int32_t pad = 0; pad <= 9; ++pad)
            bits[256 + pad] = uint8_t(84 + pad);
    }
};

const KeyboardBitTable& KeyboardBits()
{
    static const KeyboardBitTable s_Table;
    return s_Table;
}
}

int32_t NewInputKeyBit(int32_t key)
{
    return key >= 0 && key <= kKeyboardHighestKey ? KeyboardBits().bits[key] : 0;
}

void SetKeyStateWithEvent(int32_t key, bool pressed)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    input->SetKeyState(key, pressed);
    InputEvent event;
    event.type = pressed ? InputEvent::kKeyDown : InputEvent::kKeyUp;
    event.keyCode = uint16_t(key);
    if (key >= 1 && key <= 127)
    {
        const char* name = KeyNameFromCode(key);
        event.character = int16_t(name != nullptr && name[0] != '\0' && name[1] == '\0' ? name[0] : key);
        if (pressed)
            input->AppendInputCharacter(char(key));
    }
    else
    {
        event.character = 0;
    }
    GetGUIEventManager().QueueEvent(event);
}

void SetNewInputKeyState(NewInputContext* context, int32_t key, bool pressed)
{
    if (key > kKeyboardHighestKey || key < 0)
        return;
    uint8_t* state = context->keyboardState;
    SetEventTime(state, GetCurrentTime());
    const int32_t bit = NewInputKeyBit(key);
    if (bit < 128)
    {
        uint8_t& byte = state[kKeyboardBitsOffset + bit / 8];
        byte = pressed ? uint8_t(byte | (1u << (bit % 8))) : uint8_t(byte & ~(1u << (bit % 8)));
    }
    QueueEvent(reinterpret_cast<InputEventHeader*>(state));
}

void ReportKeyState(int32_t key, bool pressed)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->disableOldInputManagerSupport)
        SetKeyStateWithEvent(key, pressed);
    if (NewInputContext* context = GetNewInputContext())
    {
        if (context->keyboardDeviceId != 0)
            SetNewInputKeyState(context, key, pressed);
    }
}

bool CreateKeyboardDevice(NewInputContext* context)
{
    KeyboardBits();
    InputDeviceDescription description;
    description.interfaceName = "iOS";
    description.type = "Keyboard";
    context->keyboardDeviceId = RegisterDeviceWithDescription(description, nullptr);
    memset(context->keyboardState, 0, sizeof(context->keyboardState));
    WriteStateHeader(context->keyboardState, kKeyboardStateSize, context->keyboardDeviceId, 0.0, kInputFormatKeyboard);
    return context->keyboardDeviceId != 0;
}

void SendNewInputText(NewInputContext* context, const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        QueueSmallEvent(kInputEventText, context->keyboardDeviceId, units[i], GetCurrentTime());
    }
}
