#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <algorithm>
#include "Runtime/GfxDevice/metal/ApiMetal.h"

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
    ApplyViewportAndScissorMetal(true, false, false);
}

RectInt GfxDeviceMetalBase::GetViewport()
{
    return m_Encoder.viewport;
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt& rect)
{
    m_Encoder.scissor = rect;
    m_Encoder.scissorEnabled = true;
    ApplyViewportAndScissorMetal(false, true, false);
}

void GfxDeviceMetalBase::DisableScissor()
{
    // An open encoder is left with a full-target scissor.
    m_Encoder.scissor = GetFullTargetRectMetal();
    m_Encoder.scissorEnabled = false;
    ApplyViewportAndScissorMetal(false, true, false);
}

void GfxDeviceMetalBase::ApplyViewportAndScissorMetal(bool viewport, bool scissor, bool passOpened)
{
    void* encoder = m_Encoder.GetRenderEncoder();
    if (encoder == nullptr)
        return;
    // A new encoder starts with both at the full target: only others are set.
    const RectInt full = GetFullTargetRectMetal();
    const RectInt& view = m_Encoder.viewport;
    if (viewport && !(passOpened && view == full))
        ApiMetal::SetViewport(encoder, view.x, view.y, view.width, view.height);
    // Metal refuses a scissor reaching past the target: it is cut to the target.
    const RectInt& rect = m_Encoder.scissor;
    const int32_t x0 = std::clamp(rect.x, 0, full.width);
    const int32_t y0 = std::clamp(rect.y, 0, full.height);
    const int32_t x1 = std::clamp(rect.x + std::max(rect.width, 0), x0, full.width);
    const int32_t y1 = std::clamp(rect.y + std::max(rect.height, 0), y0, full.height);
    if (scissor && !(passOpened && RectInt(x0, y0, x1 - x0, y1 - y0) == full))
        ApiMetal::SetScissorRect(encoder, uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0));
}

bool GfxDeviceMetalBase::IsScissorEnabled()
{
    return m_Encoder.scissorEnabled;
}

RectInt GfxDeviceMetalBase::GetScissorRect()
{
    return m_Encoder.scissor;
}
