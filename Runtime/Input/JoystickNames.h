// Stable joystick rows for joystick-like devices, by name. A device's row is the number of
// controllers the platform reports plus its position in the registration order. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

class JoystickNameRegistry
{
public:
    // Where the platform's controller names come from; GetControllerNames by default.
    typedef void (*ControllerNameSource)(dynamic_array<basic_string>& names);

    JoystickNameRegistry();

    // -1 for a null name. A registered name, or a new one when add is set (appended as
    // connected), refreshes the platform names (at most once a second) and answers the number
    // of platform names plus the entry's position; an unknown name without add answers -1.
    int32_t GetJoystickIndexForName(const char* name, bool add);
    // Stores the flag in every entry of that name.
    void SetJoystickConnected(const char* name, bool connected);

    // Null restores GetControllerNames.
    void SetControllerNameSource(ControllerNameSource source);
    const dynamic_array<basic_string>& GetPlatformJoystickNames() const { return m_PlatformJoystickNames; }
    bool IsConnected(int32_t position) const;

private:
    struct RegisteredJoystick
    {
        basic_string name;
        int32_t connected;
    };

    void Refresh();

    double m_LastRefreshTime;
    dynamic_array<basic_string> m_PlatformJoystickNames;
    dynamic_array<RegisteredJoystick> m_RegisteredJoysticks;
    ControllerNameSource m_Source;
};

// The registry; it exists from the engine's static initialisation to its clean-up.
JoystickNameRegistry& GetJoystickNameRegistry();
int32_t GetJoystickIndexForName(const char* name, bool add);
void SetJoystickConnected(const char* name, bool connected);
