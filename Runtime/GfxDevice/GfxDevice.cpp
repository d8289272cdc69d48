#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
GfxDevice* s_GfxDevice = nullptr;
GfxDevice* s_RealGfxDevice = nullptr;
}

GfxDevice::~GfxDevice()
{
}

void GfxDevice::InvalidateState()
{
    m_StateDirty = true;
}

void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

void GfxDevice::SetStencilRef(int32_t stencilRef)
{
    m_StencilRef = stencilRef;
}

GfxDevice& GetGfxDevice()
{
    return *s_GfxDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    s_GfxDevice = device;
}

bool IsGfxDeviceCreated()
{
    return s_GfxDevice != nullptr;
}

GfxDevice& GetRealGfxDevice()
{
    return *s_RealGfxDevice;
}

void SetRealGfxDevice(GfxDevice* device)
{
    s_RealGfxDevice = device;
}
