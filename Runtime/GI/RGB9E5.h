// The shared-exponent colour of EXT_texture_shared_exponent (9-bit mantissas for red, green and
// blue, one 5-bit exponent with bias 15): the packing of light data and of RGB9E5 pixels. The
// image converters below the lighting code use it too.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"

// Each input clamped to [0, 65408] (NaN and negatives give 0); mantissas rounded to nearest, the
// exponent raised by one where the largest mantissa would round to 512.
uint32_t EncodeRGB9E5(float red, float green, float blue);
// mantissa x 2^(exponent field - 24) per channel; alpha 1.
ColorRGBAf DecodeRGB9E5(uint32_t value);
