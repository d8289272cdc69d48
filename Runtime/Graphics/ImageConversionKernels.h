// The row kernels of the conversion table and the per-pixel rules they share with the scalers.
// Only the blitter's own sources include this.
#pragma once
#include <cstdint>
#include <cstring>
#include "Runtime/Graphics/ImageBlitting.h"

constexpr int32_t kBlitFormatIndexCount = 23;

// Fills table[source index][destination index] with the direct kernels (the rest stay empty).
void FillConversionKernelTable(ConversionKernel (&table)[kBlitFormatIndexCount][kBlitFormatIndexCount]);

namespace blitpixel
{
// The single-precision value nearest to 1/255.
constexpr float kByteToFloat = 0.003921569f;

inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}
inline float LoadFloat(const uint8_t* p)
{
    float v;
    memcpy(&v, p, sizeof(v));
    return v;
}
inline void Store16(uint8_t* p, uint32_t v)
{
    const uint16_t w = uint16_t(v);
    memcpy(p, &w, sizeof(w));
}
inline void Store32(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof(v)); }
inline void StoreFloat(uint8_t* p, float v) { memcpy(p, &v, sizeof(v)); }

// A float channel into 8 bits: 0 below 0 (and for NaN), else min(v, 1) x 255 + 0.5, truncated.
inline uint32_t FloatToUnorm8(float v)
{
    if (!(v > 0.0f))
        return 0;
    return uint32_t((v < 1.0f ? v : 1.0f) * 255.0f + 0.5f);
}
} // namespace blitpixel
