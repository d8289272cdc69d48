#include "Runtime/Input/KeyCodes.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
constexpr size_t kMaxKeyNameLength = 24; // "joystick 16 button 19" and its terminator fit

struct KeyNameTable
{
    char names[kKeyCodeCount][kMaxKeyNameLength];

    KeyNameTable() : names()
    {
        Set(8, "backspace");
        Set(9, "tab");
        Set(12, "clear");
        Set(13, "return");
        Set(19, "pause");
        Set(27, "escape");
        Set(32, "space");
        for (int32_t code = 33; code <= 126; ++code)
        {
            // 65 to 90 (upper-case letters) have no name; letters are named in lower case.
            if (code >= 65 && code <= 90)
                continue;
            names[code][0] = char(code);
        }
        Set(127, "delete");
        for (int32_t i = 0; i <= 95; ++i)
            std::snprintf(names[160 + i], kMaxKeyNameLength, "world %d", int(i));
        for (int32_t i = 0; i <= 9; ++i)
            std::snprintf(names[256 + i], kMaxKeyNameLength, "[%d]", int(i));
        static const char* const kKeypad[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
        SetRange(266, kKeypad, sizeof(kKeypad) / sizeof(kKeypad[0]));
        static const char* const kNavigation[] = {"up", "down", "right", "left", "insert", "home", "end", "page up", "page down"};
        SetRange(273, kNavigation, sizeof(kNavigation) / sizeof(kNavigation[0]));
        for (int32_t i = 1; i <= 15; ++i)
            std::snprintf(names[281 + i], kMaxKeyNameLength, "f%d", int(i));
        static const char* const kModifiers[] = {"numlock", "caps lock", "scroll lock", "right shift", "left shift",
            "right ctrl", "left ctrl", "right alt", "left alt", "right cmd", "left cmd", "left super", "right super",
            "alt gr", "compose", "help", "print screen", "sys req", "break", "menu", "power", "euro", "undo"};
        SetRange(300, kModifiers, sizeof(kModifiers) / sizeof(kModifiers[0]));
        for (int32_t i = 0; i <= 6; ++i)
            std::snprintf(names[kMouseButtonKeyCode0 + i], kMaxKeyNameLength, "mouse %d", int(i));
        for (int32_t button = 0; button < kJoystickButtonCount; ++button)
            std::snprintf(names[kJoystickButtonKeyCode0 + button], kMaxKeyNameLength, "joystick button %d", int(button));
        for (int32_t joystick = 1; joystick <= kJoystickCount; ++joystick)
            for (int32_t button = 0; button < kJoystickButtonCount; ++button)
                std::snprintf(names[350 + kJoystickButtonCount * (joystick - 1) + button], kMaxKeyNameLength,
                    "joystick %d button %d", int(joystick), int(button));
    }

    void Set(int32_t code, const char* name) { std::snprintf(names[code], kMaxKeyNameLength, "%s", name); }
    void SetRange(int32_t first, const char* const* list, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            Set(first + int32_t(i), list[i]);
    }
};

const KeyNameTable& GetKeyNameTable()
{
    static const KeyNameTable s_Table;
    return s_Table;
}

typedef std::map<std::string_view, int32_t> KeyNameMap;
KeyNameMap* s_KeyNameMap = nullptr;
}

void InitializeKeyNameMap()
{
    if (s_KeyNameMap != nullptr)
        return;
    const KeyNameTable& table = GetKeyNameTable();
    s_KeyNameMap = KESTU_NEW(KeyNameMap, MemLabelIdentifier::Input);
    // Ascending codes; a name met twice (only the empty one) keeps the later code.
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
        (*s_KeyNameMap)[std::string_view(table.names[code])] = code;
}

void CleanupKeyNameMap()
{
    KESTU_DELETE(s_KeyNameMap, MemLabelIdentifier::Input);
    s_KeyNameMap = nullptr;
}

int32_t KeyCodeFromName(const char* name)
{
    return name != nullptr ? KeyCodeFromName(name, std::strlen(name)) : 0;
}

int32_t KeyCodeFromName(const char* name, size_t length)
{
    if (name == nullptr || length == 0)
        return 0;
    const std::string_view key(name, length);
    if (s_KeyNameMap != nullptr)
    {
        const KeyNameMap::const_iterator it = s_KeyNameMap->find(key);
        return it != s_KeyNameMap->end() ? it->second : 0;
    }
    const KeyNameTable& table = GetKeyNameTable();
    for (int32_t code = kKeyCodeCount - 1; code > 0; --code)
        if (key == table.names[code])
            return code;
    return 0;
}

const char* KeyNameFromCode(int32_t code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return "";
    return GetKeyNameTable().names[code];
}

int32_t JoystickButtonKeyCode(int32_t joystick, int32_t button)
{
    if (joystick < 0 || joystick > kJoystickCount || button < 0 || button >= kJoystickButtonCount)
        return 0;
    return kJoystickButtonKeyCode0 + kJoystickButtonCount * joystick + button;
}
