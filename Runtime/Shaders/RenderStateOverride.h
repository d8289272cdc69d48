// Replacing parts of a shader pass's render state just before the pass is bound to the device.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"

struct RenderStateOverride
{
    enum Mask : uint32_t
    {
        kBlendState = 1,
        kRasterState = 2,
        kDepthState = 4,
        kStencilState = 8, // the stencil state together with the reference
    };

    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t stencilRef = 0;
    uint32_t mask = 0;
};

// A pass's device state objects for one set of property values: what pass application binds.
struct PassStateObjects
{
    int32_t key = 0; // the material state key the objects were made for
    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
};

// Copies the override's values whose mask bit is set over the state set and the reference.
void ApplyRenderStateOverride(const RenderStateOverride& stateOverride, PassStateObjects& states, int32_t& stencilRef);

// The render-state step of pass application: applies the override when one is given, then
// binds blend, depth and raster state, and last the stencil state with the reference when the
// pass has a stencil state, or the reference alone otherwise.
void ApplyPassRenderState(GfxDevice& device, PassStateObjects states, int32_t stencilRef, bool hasStencilState, const RenderStateOverride* stateOverride);
