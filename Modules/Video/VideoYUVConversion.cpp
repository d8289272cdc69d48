#include "Modules/Video/VideoYUVConversion.h"

namespace
{
inline uint8_t ClampToByte(int32_t value)
{
    return value < 0 ? 0 : value > 255 ? 255 : uint8_t(value);
}

// c = 74 Y; the chroma terms are shared by the two pixels of a pair.
inline void WritePixel(uint8_t* out, int32_t y, int32_t red, int32_t green, int32_t blue, uint8_t alpha)
{
    const int32_t c = 74 * y;
    out[0] = ClampToByte((c + red) >> 6);
    out[1] = ClampToByte((c + green) >> 6);
    out[2] = ClampToByte((c + blue) >> 6);
    out[3] = alpha;
}
}

void ConvertYUVToRGBA(const VideoYUVConversion& conversion)
{
    if (conversion.destination == nullptr || conversion.planeY == nullptr || conversion.planeU == nullptr || conversion.planeV == nullptr || conversion.width <= 0 ||
        conversion.height <= 0)
        return;
    const bool separateAlpha = conversion.hasAlpha && conversion.separateAlphaPlane && conversion.planeA != nullptr;
    const bool splitAlpha = conversion.hasAlpha && !conversion.separateAlphaPlane;
    const int32_t width = conversion.width;
    for (int32_t row = 0; row < conversion.height; ++row)
    {
        const uint8_t* y = conversion.planeY + int64_t(row) * conversion.strideY;
        const uint8_t* u = conversion.planeU + int64_t(row >> 1) * conversion.strideU;
        const uint8_t* v = conversion.planeV + int64_t(row >> 1) * conversion.strideV;
        const uint8_t* a = separateAlpha ? conversion.planeA + int64_t(row) * conversion.strideA : splitAlpha ? y + width : nullptr;
        uint8_t* out = conversion.destination + int64_t(row) * conversion.destinationStride;
        for (int32_t x = 0; x < width; x += 2)
        {
            const int32_t cu = u[x >> 1];
            const int32_t cv = v[x >> 1];
            const int32_t red = 102 * cv - 14240;
            const int32_t green = -52 * cv - 25 * cu + 8672;
            const int32_t blue = 127 * cu - 17440;
            WritePixel(out + x * 4, y[x], red, green, blue, a != nullptr ? a[x] : 255);
            if (x + 1 < width)
                WritePixel(out + x * 4 + 4, y[x + 1], red, green, blue, a != nullptr ? a[x + 1] : 255);
        }
    }
}
