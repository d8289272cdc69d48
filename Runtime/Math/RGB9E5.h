// The shared-exponent HDR colour word: bits 0-8 red, 9-17 green and 18-26 blue mantissas, bits
// 27-31 the exponent with bias 16, no implicit leading one. A channel is worth
// mantissa x 2^(exponent - 24).
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"

// Each channel clamped to 0..65408 (not above 0, not-a-number included, gives 0); the exponent
// comes from the largest channel's float bits (at least -16), and a largest mantissa that would
// round to 512 moves to the next exponent.
uint32_t EncodeRGB9E5(float r, float g, float b);
// Alpha 1.
ColorRGBAf DecodeRGB9E5(uint32_t word);
