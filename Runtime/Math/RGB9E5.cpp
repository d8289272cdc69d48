#include "Runtime/Math/RGB9E5.h"
#include <algorithm>
#include <cstring>

namespace
{
constexpr float kMaxRGB9E5 = 65408.0f; // 511 x 2^7

float ClampChannel(float value)
{
    return value > 0.0f ? std::min(value, kMaxRGB9E5) : 0.0f;
}

// 2^power for power in -126..127, from the exponent field.
float PowerOfTwo(int32_t power)
{
    const uint32_t bits = uint32_t(power + 127) << 23;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t Mantissa(float channel, float inverseScale)
{
    return uint32_t(channel * inverseScale + 0.5f) & 0x1FFu;
}
} // namespace

uint32_t EncodeRGB9E5(float r, float g, float b)
{
    r = ClampChannel(r);
    g = ClampChannel(g);
    b = ClampChannel(b);
    const float largest = std::max(r, std::max(g, b));
    uint32_t bits;
    std::memcpy(&bits, &largest, sizeof(bits));
    int32_t exponent = std::max(int32_t((bits >> 23) & 0xFFu) - 127, -16);
    // Scaling by an inverse power of two is exact, as the division by the scale would be.
    float inverseScale = PowerOfTwo(8 - exponent);
    if (uint32_t(largest * inverseScale + 0.5f) == 512u)
    {
        inverseScale *= 0.5f;
        ++exponent;
    }
    return Mantissa(r, inverseScale) | Mantissa(g, inverseScale) << 9 | Mantissa(b, inverseScale) << 18 | uint32_t(exponent + 16) << 27;
}

ColorRGBAf DecodeRGB9E5(uint32_t word)
{
    const uint32_t scaleBits = ((word >> 4) & 0x0F800000u) + 0x33800000u;
    float scale;
    std::memcpy(&scale, &scaleBits, sizeof(scale));
    return ColorRGBAf(float(word & 0x1FFu) * scale, float((word >> 9) & 0x1FFu) * scale, float((word >> 18) & 0x1FFu) * scale, 1.0f);
}
