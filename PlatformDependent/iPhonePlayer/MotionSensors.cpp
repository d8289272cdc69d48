#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"

// The motion framework is not present on this platform: the device has no accelerometer,
// gyroscope or motion sensor, so no motion device exists and no acceleration is ever queued.

bool CreateMotionDevices(NewInputContext*)
{
    return true;
}

void DestroyMotionDevices(NewInputContext*)
{
}

void ClearAccelerationEvents()
{
}
