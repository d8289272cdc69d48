#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"

GfxDeviceResourceCallbacks& GetGfxDeviceResourceCallbacks()
{
    static GfxDeviceResourceCallbacks s_Callbacks;
    return s_Callbacks;
}
