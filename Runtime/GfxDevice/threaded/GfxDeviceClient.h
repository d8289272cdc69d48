// The client that stands in front of the real device when the threading mode is not direct:
// main-thread code calls it, and it passes each operation on to the real device. This first
// version has no command stream and no render-thread worker, so it passes every call on at once
// on the calling thread, whatever the mode.
#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"

template<auto Operation>
struct GfxClientForward;

class GfxDeviceClient : public GfxDevice
{
public:
    // threaded: the mode asks for a render thread; clientFlag is kept as creation passed it.
    GfxDeviceClient(bool threaded, bool clientFlag);
    // The real device goes with the client.
    ~GfxDeviceClient() override;

    // The real device the client passes its calls to (the one GetRealGfxDevice answers).
    void AttachRealDevice(GfxDevice* real);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    bool IsThreaded() const { return m_Threaded; }
    bool GetClientFlag() const { return m_ClientFlag; }
    // Shutdown, before the device is destroyed: the real device's thread becomes the caller's.
    void StopWorkerAndAcquireDevice();

    using GfxDevice::SetRenderTargets;
#define GFX_DEVICE_OP(kind, result, name, parameters, arguments) result name parameters override;
#include "Runtime/GfxDevice/GfxDeviceOps.def"

private:
    template<auto Operation>
    friend struct GfxClientForward;

    GfxDevice* m_RealDevice = nullptr;
    bool m_Threaded;
    bool m_ClientFlag;
};
