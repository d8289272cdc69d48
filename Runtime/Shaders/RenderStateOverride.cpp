#include "Runtime/Shaders/RenderStateOverride.h"

void ApplyRenderStateOverride(const RenderStateOverride& stateOverride, PassStateObjects& states, int32_t& stencilRef)
{
    if (stateOverride.mask & RenderStateOverride::kBlendState)
        states.blendState = stateOverride.blendState;
    if (stateOverride.mask & RenderStateOverride::kDepthState)
        states.depthState = stateOverride.depthState;
    if (stateOverride.mask & RenderStateOverride::kRasterState)
        states.rasterState = stateOverride.rasterState;
    if (stateOverride.mask & RenderStateOverride::kStencilState)
    {
        states.stencilState = stateOverride.stencilState;
        stencilRef = stateOverride.stencilRef;
    }
}

void ApplyPassRenderState(GfxDevice& device, PassStateObjects states, int32_t stencilRef, bool hasStencilState, const RenderStateOverride* stateOverride)
{
    if (stateOverride != nullptr)
        ApplyRenderStateOverride(*stateOverride, states, stencilRef);
    device.SetBlendState(states.blendState);
    device.SetDepthState(states.depthState);
    device.SetRasterState(states.rasterState);
    if (hasStencilState)
        device.SetStencilState(states.stencilState, stencilRef);
    else
        device.SetStencilRef(stencilRef);
}
