#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"

// The new input system's keyboard device. Hardware keys reach the engine only through the
// legacy key entry so far: the backend starts without a keyboard device.
bool CreateKeyboardDevice(NewInputContext*)
{
    return true;
}
