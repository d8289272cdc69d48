#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

// Render state, buffers and textures are kept here until the device encodes draws with them.

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return FindOrMakeStateObject<DeviceBlendState>(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return FindOrMakeStateObject<DeviceDepthState>(m_DepthStates, state);
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return FindOrMakeStateObject<DeviceStencilState>(m_StencilStates, state);
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return FindOrMakeStateObject<DeviceRasterState>(m_RasterStates, state);
}

void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state)
{
    m_BlendState = state;
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    m_RasterState = state;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    m_DepthState = state;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    m_StencilState = state;
    m_StencilRef = stencilRef;
}

void GfxDeviceMetal::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool GfxDeviceMetal::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    m_State.userBackfaceMode = enable;
}

void GfxDeviceMetal::SetForceCullMode(int32_t cullMode)
{
    m_State.forcedCullMode = cullMode;
}

void GfxDeviceMetal::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
}

bool GfxDeviceMetal::GetWireframe()
{
    return m_Wireframe;
}

void GfxDeviceMetal::SetNormalizationBackface(bool enable)
{
    m_NormalizationBackface = enable;
}

void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
}

RectInt GfxDeviceMetal::GetViewport()
{
    return m_Viewport;
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
}

void GfxDeviceMetal::DisableScissor()
{
    m_ScissorEnabled = false;
}

bool GfxDeviceMetal::IsScissorEnabled()
{
    return m_ScissorEnabled;
}

RectInt GfxDeviceMetal::GetScissorRect()
{
    return m_Scissor;
}
