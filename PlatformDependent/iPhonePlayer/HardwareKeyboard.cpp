#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Kits/Foundation/NSValue.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/Word.h"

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

namespace
{
constexpr double kHeldKeyTimeout = 0.5;

// Engine key code → seconds of its last command, in key order.
std::map<int32_t, double>& HeldHardwareKeys()
{
    static std::map<int32_t, double> s_Held;
    return s_Held;
}

// Wall-clock seconds with microseconds.
double HardwareKeyClock()
{
    return NSDate::date()->timeIntervalSinceReferenceDate();
}

// ConvertUTF8toUTF16 writes at most one unit per byte.
std::vector<uint16_t> KeyCommandUtf16(const std::string& text)
{
    std::vector<uint16_t> units(text.size());
    units.resize(ConvertUTF8toUTF16(text.data(), text.size(), units.data()));
    return units;
}

bool IsSpecialKeyInput(const std::string& input)
{
    for (const char* special : {UIKeyInputUpArrow, UIKeyInputDownArrow, UIKeyInputLeftArrow, UIKeyInputRightArrow, UIKeyInputEscape})
    {
        if (input == special)
            return true;
    }
    return false;
}
}

const std::vector<kits::Ref<UIKeyCommand>>& HardwareKeyCommands()
{
    static const std::vector<kits::Ref<UIKeyCommand>> s_Commands = [] {
        std::vector<kits::Ref<UIKeyCommand>> commands;
        static const char kPlain[] = "1234567890-=qwertyuiop[]asdfghjkl;'\\`zxcvbnm,./!@#$%^&*()_+{}:\"|<>?~ \t\r\b\\";
        static_assert(sizeof(kPlain) - 1 == 73, "73 plain characters");
        const auto add = [&commands](const std::string& input, UIKeyModifierFlags flags) {
            commands.push_back(UIKeyCommand::keyCommandWithInput(input.c_str(), flags, "handleCommand:"));
        };
        for (size_t i = 0; i < sizeof(kPlain) - 1; ++i)
            add(std::string(1, kPlain[i]), 0);
        for (const char* c = "1234567890-=*+/.\r"; *c != '\0'; ++c)
            add(std::string(1, *c), UIKeyModifierNumericPad);
        for (const char* c = "QWERTYUIOPASDFGHJKLZXCVBNM"; *c != '\0'; ++c)
            add(std::string(1, *c), UIKeyModifierShift);
        for (const char* special : {UIKeyInputUpArrow, UIKeyInputDownArrow, UIKeyInputLeftArrow, UIKeyInputRightArrow, UIKeyInputEscape})
            add(special, 0);
        for (UIKeyModifierFlags flag : {UIKeyModifierAlphaShift, UIKeyModifierShift, UIKeyModifierControl, UIKeyModifierAlternate, UIKeyModifierCommand})
            add("", flag);
        return commands;
    }();
    return s_Commands;
}

const std::vector<kits::Ref<UIKeyCommand>>* OfferedHardwareKeyCommands()
{
    return KeyboardGetStatus() == 0 ? nullptr : &HardwareKeyCommands();
}

bool IsValidCodeForButton(int32_t code)
{
    return code >= 1 && code <= 127;
}

int32_t HardwareKeyForCommand(const UIKeyCommand* command)
{
    const std::string& input = command->input();
    const UIKeyModifierFlags flags = command->modifierFlags();
    const bool special = IsSpecialKeyInput(input);
    int32_t key = input.empty() || special ? 0 : int32_t(int8_t(input[0]));
    if (!IsValidCodeForButton(key))
        key = 0;
    // The last matching modifier wins.
    const struct
    {
        UIKeyModifierFlags flag;
        const char* name;
    } modifiers[] = {{UIKeyModifierAlphaShift, "caps lock"}, {UIKeyModifierShift, "left shift"}, {UIKeyModifierControl, "left ctrl"},
        {UIKeyModifierAlternate, "left alt"}, {UIKeyModifierCommand, "left cmd"}};
    for (const auto& modifier : modifiers)
    {
        if ((flags & modifier.flag) != 0)
            key = KeyCodeFromName(modifier.name);
    }
    if ((flags & UIKeyModifierNumericPad) != 0 && !input.empty())
    {
        const char c = input[0];
        char name[4] = {'[', c, ']', '\0'};
        if (c == '\r')
            key = KeyCodeFromName("enter");
        else if (c == '=')
            key = KeyCodeFromName("equals");
        else if ((c >= '0' && c <= '9') || strchr("*+-./", c) != nullptr)
            key = KeyCodeFromName(name);
    }
    if (input == UIKeyInputUpArrow)
        key = KeyCodeFromName("up");
    else if (input == UIKeyInputDownArrow)
        key = KeyCodeFromName("down");
    else if (input == UIKeyInputRightArrow)
        key = KeyCodeFromName("right");
    else if (input == UIKeyInputLeftArrow)
        key = KeyCodeFromName("left");
    else if (input == UIKeyInputEscape)
        key = KeyCodeFromName("escape");
    return key;
}

void HandleHardwareKeyCommand(const UIKeyCommand* command)
{
    NewInputContext* context = GetNewInputContext();
    if (context != nullptr && context->keyboardDeviceId != 0 && !IsSpecialKeyInput(command->input()))
    {
        const std::vector<uint16_t> units = KeyCommandUtf16(command->input());
        SendNewInputText(context, units.data(), units.size());
    }
    const int32_t key = HardwareKeyForCommand(command);
    std::map<int32_t, double>& held = HeldHardwareKeys();
    auto found = held.find(key);
    if (found != held.end())
    {
        found->second = HardwareKeyClock();
        return;
    }
    ReportKeyState(key, true);
    held.emplace(key, HardwareKeyClock());
}

void ProcessHardwareKeyboard()
{
    std::map<int32_t, double>& held = HeldHardwareKeys();
    if (held.empty())
        return;
    const double now = HardwareKeyClock();
    // Keys come from the commands' engine keys (codes up to 310): a frame's releases fit here.
    int32_t released[kKeyboardHighestKey + 1];
    size_t count = 0;
    for (const auto& entry : held)
    {
        if (now - entry.second > kHeldKeyTimeout && count < sizeof(released) / sizeof(released[0]))
            released[count++] = entry.first;
    }
    for (size_t i = 0; i < count; ++i)
    {
        held.erase(released[i]);
        ReportKeyState(released[i], false);
    }
}

void ResetHardwareKeyboard()
{
    HeldHardwareKeys().clear();
}

void KestuSetKeyState(int32_t key, bool pressed)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->disableOldInputManagerSupport)
        SetKeyStateWithEvent(key, pressed);
}

void KestuSetHardwareKeyState(int32_t key, bool pressed)
{
    NewInputContext* context = GetNewInputContext();
    if (context != nullptr && context->keyboardDeviceId != 0)
        SetNewInputKeyState(context, key, pressed);
    KestuSetKeyState(key, pressed);
}

void KestuSendKeyCommandText(const UIKeyCommand* command)
{
    NewInputContext* context = GetNewInputContext();
    if (command == nullptr || context == nullptr || context->keyboardDeviceId == 0)
        return;
    const std::vector<uint16_t> units = KeyCommandUtf16(command->input());
    SendNewInputText(context, units.data(), units.size());
}
