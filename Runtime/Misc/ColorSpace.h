// The colour space the project renders in, as the player settings hold it.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"

enum ColorSpace : int32_t
{
    kUninitializedColorSpace = -1, // no player settings yet
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// The player settings' colour space, or -1 before the player settings exist.
int GetActiveColorSpace();
// A renderer's colour as 8-bit vertex colour: converted from gamma to linear first when the
// colour space is linear, then each channel clamped to 0..1, times 255, plus 0.5, truncated.
ColorRGBA32 ConvertRendererColor(const ColorRGBAf& color, int colorSpace);
