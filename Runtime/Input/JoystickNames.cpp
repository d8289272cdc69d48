#include "Runtime/Input/JoystickNames.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/GameControllers.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
constexpr double kRefreshInterval = 1.0;

JoystickNameRegistry* s_JoystickNameRegistry = nullptr;

void CreateJoystickNameRegistry(void*)
{
    s_JoystickNameRegistry = KESTU_NEW(JoystickNameRegistry, MemLabelIdentifier::Input);
}

void DestroyJoystickNameRegistry(void*)
{
    KESTU_DELETE(s_JoystickNameRegistry, MemLabelIdentifier::Input);
    s_JoystickNameRegistry = nullptr;
}

InitCleanupCallback s_JoystickNameRegistryCallbacks(&CreateJoystickNameRegistry, &DestroyJoystickNameRegistry, 0);
}

JoystickNameRegistry::JoystickNameRegistry()
    : m_LastRefreshTime(-2.0), m_PlatformJoystickNames(MemLabelIdentifier::Input),
      m_RegisteredJoysticks(MemLabelIdentifier::Input), m_Source(&GetControllerNames)
{
}

int32_t JoystickNameRegistry::GetJoystickIndexForName(const char* name, bool add)
{
    if (name == nullptr)
        return -1;
    size_t position = 0;
    const size_t length = std::strlen(name);
    for (; position < m_RegisteredJoysticks.size(); ++position)
    {
        const basic_string& registered = m_RegisteredJoysticks[position].name;
        if (registered.size() == length && std::memcmp(registered.c_str(), name, length) == 0)
            break;
    }
    if (position == m_RegisteredJoysticks.size())
    {
        if (!add)
            return -1;
        RegisteredJoystick entry{basic_string(name, length, MemLabelIdentifier::Input), 1};
        m_RegisteredJoysticks.push_back(static_cast<RegisteredJoystick&&>(entry));
    }
    Refresh();
    return int32_t(m_PlatformJoystickNames.size() + position);
}

void JoystickNameRegistry::SetJoystickConnected(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    for (RegisteredJoystick& entry : m_RegisteredJoysticks)
        if (entry.name == name)
            entry.connected = connected ? 1 : 0;
}

void JoystickNameRegistry::SetControllerNameSource(ControllerNameSource source)
{
    m_Source = source != nullptr ? source : &GetControllerNames;
}

bool JoystickNameRegistry::IsConnected(int32_t position) const
{
    return position >= 0 && size_t(position) < m_RegisteredJoysticks.size() && m_RegisteredJoysticks[size_t(position)].connected != 0;
}

void JoystickNameRegistry::Refresh()
{
    const double now = GetStartupSeconds();
    if (now - m_LastRefreshTime <= kRefreshInterval)
        return;
    m_PlatformJoystickNames.clear();
    m_Source(m_PlatformJoystickNames);
    m_LastRefreshTime = now;
}

JoystickNameRegistry& GetJoystickNameRegistry()
{
    return *s_JoystickNameRegistry;
}

int32_t GetJoystickIndexForName(const char* name, bool add)
{
    return s_JoystickNameRegistry->GetJoystickIndexForName(name, add);
}

void SetJoystickConnected(const char* name, bool connected)
{
    s_JoystickNameRegistry->SetJoystickConnected(name, connected);
}
