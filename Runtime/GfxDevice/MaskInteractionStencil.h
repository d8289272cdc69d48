// The stencil states of sprite mask interaction: a mask writes stencil value 1 or more where it
// covers, and a drawing that interacts with masks compares the reference 1 against it without
// writing.
#pragma once
#include <cstdint>

class GfxDevice;
struct DeviceStencilState;

enum SpriteMaskInteraction : int32_t
{
    kSpriteMaskInteractionNone = 0,
    kSpriteMaskInteractionVisibleInside = 1,  // where the mask's stencil value is at least 1
    kSpriteMaskInteractionVisibleOutside = 2, // where it is 0
};

// Made through the main-thread device: 0 a disabled stencil test; 1 and 2 the test enabled with
// read mask 255, write mask 0, every operation "keep" and the compare function less-equal (1) or
// greater (2) on both faces. Null for any other value: the caller binds nothing.
const DeviceStencilState* CreateMaskInteractionStencilState(int32_t interaction);
// Binds the state with reference value 1.
void SetMaskInteractionStencilState(GfxDevice& device, const DeviceStencilState* state);
