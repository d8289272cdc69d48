#include "Runtime/GfxDevice/MaskInteractionStencil.h"
#include "Runtime/GfxDevice/GfxDevice.h"

const DeviceStencilState* CreateMaskInteractionStencilState(int32_t interaction)
{
    GfxStencilState state;
    switch (interaction)
    {
        case kSpriteMaskInteractionNone:
            break;
        case kSpriteMaskInteractionVisibleInside:
        case kSpriteMaskInteractionVisibleOutside:
        {
            const CompareFunction compare = interaction == kSpriteMaskInteractionVisibleInside ? kFuncLEqual : kFuncGreater;
            state.stencilEnabled = true;
            state.readMask = 0xFF;
            state.writeMask = 0;
            for (int face = 0; face < 2; ++face)
            {
                state.stencilFunction[face] = compare;
                state.stencilPassOperation[face] = state.stencilFailOperation[face] = state.stencilZFailOperation[face] = 0;
            }
            break;
        }
        default:
            return nullptr;
    }
    return GetGfxDevice()->CreateStencilState(state);
}

void SetMaskInteractionStencilState(GfxDevice& device, const DeviceStencilState* state)
{
    device.SetStencilState(state, 1);
}
