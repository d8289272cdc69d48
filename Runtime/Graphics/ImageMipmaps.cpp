#include "Runtime/Graphics/ImageMipmaps.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageBlitting.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
namespace mipops
{
int32_t FloorLog2(int32_t value)
{
    int32_t log = 0;
    while (value > 1)
        value >>= 1, ++log;
    return log;
}

int32_t Halved(int32_t size) { return std::max(1, size / 2); }

// Every byte, float or half of b averaged into a.
void AverageSlices(uint8_t* a, const uint8_t* b, size_t bytes, TextureFormat format)
{
    if (IsHalfTextureFormat(format))
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t x, y;
            memcpy(&x, a + i, 2);
            memcpy(&y, b + i, 2);
            const uint16_t mean = FloatToHalf((HalfToFloat(x) + HalfToFloat(y)) * 0.5f);
            memcpy(a + i, &mean, 2);
        }
    }
    else if (IsFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            float x, y;
            memcpy(&x, a + i, 4);
            memcpy(&y, b + i, 4);
            const float mean = (x + y) * 0.5f;
            memcpy(a + i, &mean, 4);
        }
    }
    else
    {
        for (size_t i = 0; i < bytes; ++i)
            a[i] = uint8_t((uint32_t(a[i]) + b[i]) >> 1);
    }
}

uint64_t LevelSize(int32_t width, int32_t height, TextureFormat format, int32_t level)
{
    const int32_t w = level < 31 ? std::max(1, width >> level) : 1;
    const int32_t h = level < 31 ? std::max(1, height >> level) : 1;
    return ComputeTextureSize(w, h, format);
}
} // namespace mipops
} // namespace

void CreateMipMap(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t levelCount)
{
    using namespace mipops;
    if (width <= 0 || height <= 0)
    {
        WarningStringMsg("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    depth = std::max(depth, 1);
    const int32_t levels = std::min(std::max({FloorLog2(width), FloorLog2(height), FloorLog2(depth)}), levelCount - 1);
    if (data == nullptr || levels <= 0 || !IsValidImageFormatAndSize(1, 1, format))
        return;
    const size_t bytes = size_t(GetBytesPerPixel(format));
    uint8_t* slice = nullptr;
    uint8_t* p = data;
    int32_t w = width, h = height, d = depth;
    for (int32_t level = 0; level < levels; ++level)
    {
        uint8_t* q = p + bytes * size_t(w) * size_t(h) * size_t(d);
        const int32_t w2 = Halved(w), h2 = Halved(h), d2 = Halved(d);
        if (d < 2)
            BlitImageCore(ImageReference(w, h, int32_t(w * bytes), format, p), ImageReference(w2, h2, int32_t(w2 * bytes), format, q), kImageBlitBilinear);
        else
        {
            // Sized at the first 3D level, the largest; the smaller ones reuse it.
            const size_t targetBytes = bytes * size_t(w2) * size_t(h2);
            if (slice == nullptr)
                slice = static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, targetBytes + bytes));
            const size_t sourceBytes = bytes * size_t(w) * size_t(h);
            for (int32_t j = 0; j < d2; ++j)
            {
                uint8_t* target = q + size_t(j) * targetBytes;
                const ImageReference first(w, h, int32_t(w * bytes), format, p + size_t(2 * j) * sourceBytes);
                const ImageReference second(w, h, int32_t(w * bytes), format, p + size_t(2 * j + 1) * sourceBytes);
                BlitImageCore(first, ImageReference(w2, h2, int32_t(w2 * bytes), format, target), kImageBlitBilinear);
                BlitImageCore(second, ImageReference(w2, h2, int32_t(w2 * bytes), format, slice), kImageBlitBilinear);
                AverageSlices(target, slice, targetBytes, format);
            }
        }
        p = q;
        w = w2, h = h2, d = d2;
    }
    if (slice != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, slice);
}

uint64_t CalculateImageSizeWithMips(int32_t width, int32_t height, TextureFormat format, int32_t count)
{
    using namespace mipops;
    if (width <= 0 || height <= 0 || count <= 0)
        return 0;
    // Past the full chain every level is the 1 x 1 image: counted, not looped over.
    const int32_t chain = std::min(count, CalculateMipMapCount3D(width, height, 1));
    uint64_t size = 0;
    for (int32_t level = 0; level < chain; ++level)
        size += LevelSize(width, height, format, level);
    return size + uint64_t(count - chain) * ComputeTextureSize(1, 1, format);
}

uint64_t CalculateImageSizeWithFullMipChain(int32_t width, int32_t height, TextureFormat format)
{
    return CalculateImageSizeWithMips(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

uint64_t CalculateMipLevelImageSize(int32_t width, int32_t height, TextureFormat format, int32_t level)
{
    using namespace mipops;
    if (width <= 0 || height <= 0 || level < 0)
        return 0;
    return LevelSize(width, height, format, level);
}
