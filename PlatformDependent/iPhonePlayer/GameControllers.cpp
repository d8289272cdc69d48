#include "Runtime/Input/GameControllers.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"

// The controller framework is not present on this platform: no controller is ever connected,
// so there is nothing to name, register, observe or poll.

void GetControllerNames(dynamic_array<basic_string>& names)
{
    names.clear();
}

bool InitGameControllerDevices(NewInputContext*)
{
    return true;
}

void RemoveGameControllerObservers(NewInputContext*)
{
}

void PollGameControllers()
{
}
