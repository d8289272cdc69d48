// The VR module's interface as the graphics device and culling see it. No module of this build
// publishes one, so GetVRModule answers null and its users skip it.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/ModuleInterface.h"

class Matrix4x4f;

class IVRModule
{
public:
    virtual ~IVRModule() {}
    // The device passes the two values of NotifyVRModule on unchanged.
    virtual void NotifyGfxDevice(int32_t event, intptr_t value) = 0;
    // Bit 0 set: the module paces frames itself, so a threaded client skips its present wait.
    virtual uint32_t GetFramePacing() = 0;
    // For a camera that renders in stereo: the view and projection that cover both eyes, and the
    // eye separation, for culling; false when the device has none for that camera.
    virtual bool GetStereoCullingParameters(int32_t cameraInstanceID, Matrix4x4f& cullingView, Matrix4x4f& cullingProjection,
        float& stereoSeparation) = 0;
    // Whether a device is active, and its name and model (crash reports carry them).
    virtual bool IsActive() { return false; }
    virtual const char* GetDeviceName() { return ""; }
    virtual const char* GetDeviceModel() { return ""; }
    // Whether the display's frames go to the GPU on a command queue of their own (the Metal
    // device then renders into the back buffer on the display's second queue).
    virtual bool UsesSeparatePresentationQueue() { return false; }
};

inline IVRModule* GetVRModule()
{
    return GetModuleInterface<IVRModule>();
}
