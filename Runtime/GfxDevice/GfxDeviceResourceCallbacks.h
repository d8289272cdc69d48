// The two lists through which systems holding graphics resources hear of device events: the
// first when the device's resources must be made again, the second when what they cached on the
// device must be let go. The device events that invoke them are the device's to choose.
#pragma once
#include "Runtime/Utilities/CallbackArray.h"

struct GfxDeviceResourceCallbacks
{
    CallbackArray<> recreateResources;
    CallbackArray<> releaseResources;
};

GfxDeviceResourceCallbacks& GetGfxDeviceResourceCallbacks();
