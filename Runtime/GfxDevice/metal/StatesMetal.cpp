#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

// Render state, buffers and textures are kept here until the device encodes draws with them.

DeviceBlendState* GfxDeviceMetalBase::CreateBlendState(const GfxBlendState& state)
{
    return FindOrMakeStateObject<DeviceBlendState>(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceMetalBase::CreateDepthState(const GfxDepthState& state)
{
    return FindOrMakeStateObject<DeviceDepthState>(m_DepthStates, state);
}

DeviceStencilState* GfxDeviceMetalBase::CreateStencilState(const GfxStencilState& state)
{
    return FindOrMakeStateObject<DeviceStencilState>(m_StencilStates, state);
}

DeviceRasterState* GfxDeviceMetalBase::CreateRasterState(const GfxRasterState& state)
{
    return FindOrMakeStateObject<DeviceRasterState>(m_RasterStates, state);
}

void GfxDeviceMetalBase::SetBlendState(const DeviceBlendState* state)
{
    m_Encoder.blendState = state;
}

void GfxDeviceMetalBase::SetRasterState(const DeviceRasterState* state)
{
    m_Encoder.rasterState = state;
}

void GfxDeviceMetalBase::SetDepthState(const DeviceDepthState* state)
{
    m_Encoder.depthState = state;
}

void GfxDeviceMetalBase::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    m_Encoder.stencilState = state;
    m_Encoder.stencilRef = stencilRef;
    m_StencilRef = stencilRef;
}

void GfxDeviceMetalBase::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool GfxDeviceMetalBase::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceMetalBase::SetUserBackfaceMode(bool enable)
{
    m_State.userBackfaceMode = enable;
}

void GfxDeviceMetalBase::SetForceCullMode(int32_t cullMode)
{
    m_State.forcedCullMode = cullMode;
}

void GfxDeviceMetalBase::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
}

bool GfxDeviceMetalBase::GetWireframe()
{
    return m_Wireframe;
}

void GfxDeviceMetalBase::SetNormalizationBackface(bool enable)
{
    m_NormalizationBackface = enable;
}

void GfxDeviceMetalBase::SetViewport(const RectInt& rect)
{
    m_Encoder.viewport = rect;
}

RectInt GfxDeviceMetalBase::GetViewport()
{
    return m_Encoder.viewport;
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt& rect)
{
    m_Encoder.scissor = rect;
    m_Encoder.scissorEnabled = true;
}

void GfxDeviceMetalBase::DisableScissor()
{
    // An open encoder is left with a full-target scissor.
    m_Encoder.scissor = GetFullTargetRectMetal();
    m_Encoder.scissorEnabled = false;
}

bool GfxDeviceMetalBase::IsScissorEnabled()
{
    return m_Encoder.scissorEnabled;
}

RectInt GfxDeviceMetalBase::GetScissorRect()
{
    return m_Encoder.scissor;
}
