// The VR module's interface as the graphics device sees it. No module of this build publishes
// one, so GetVRModule answers null and the device skips it.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/ModuleInterface.h"

class IVRModule
{
public:
    virtual ~IVRModule() {}
    // The device passes the two values of NotifyVRModule on unchanged.
    virtual void NotifyGfxDevice(int32_t event, intptr_t value) = 0;
    // Bit 0 set: the module paces frames itself, so a threaded client skips its present wait.
    virtual uint32_t GetFramePacing() = 0;
};

inline IVRModule* GetVRModule()
{
    return GetModuleInterface<IVRModule>();
}
