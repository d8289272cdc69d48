#include "Runtime/Graphics/CrunchTexture.h"
#include <algorithm>
#include "Kits/Crunch/CrunchDecoder.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
namespace crunchtexture
{
const char kInfoFailed[] = "Failed getting crunch texture info.";
const char kOlderEncoder[] = "Texture could not be loaded because it was encoded with an older version of Crunch. Please rebuild the asset bundle.";

TextureFormat FormatOfCode(int32_t code, TextureFormat unchanged)
{
    switch (code)
    {
        case 0: return kTexFormatDXT1;
        case 1: return kTexFormatDXT3;
        case 2: return kTexFormatDXT5;
        case 10: return kTexFormatETC_RGB;
        case 12: return kTexFormatETC2_RGBA;
        default: return unchanged;
    }
}

// Bits per texel by format code 0 to 12; 0 above.
uint32_t BitsPerTexel(int32_t code)
{
    static const uint32_t kBits[13] = {4, 8, 8, 8, 8, 8, 8, 8, 8, 4, 4, 4, 8};
    return code >= 0 && code <= 12 ? kBits[code] : 0;
}

uint8_t* Refuse(CrunchUnpackContext* context, const char* message)
{
    ErrorString(message);
    CrunchUnpackEnd(context);
    return nullptr;
}
} // namespace crunchtexture
} // namespace
using namespace crunchtexture;

uint8_t* DecompressCrunchTexture(const void* data, uint32_t& size, TextureFormat& format, int32_t mipCount, int32_t width, int32_t height, int32_t imageCount,
    MemLabelId label, int32_t firstMip)
{
    CrunchUnpackContext* context = CrunchUnpackBegin(data, size);
    CrunchTextureInfo info = {};
    info.structSize = sizeof(CrunchTextureInfo);
    if (context == nullptr || !CrunchGetTextureInfo(data, size, &info))
        return Refuse(context, kInfoFailed);
    if (info.userData0 != 1)
        return Refuse(context, kOlderEncoder);
    // The container must describe this texture: its size, at least its levels and its images.
    if (mipCount < 1 || imageCount < 1 || firstMip < 0 || int64_t(info.width) != width || int64_t(info.height) != height || int64_t(info.levels) < mipCount ||
        int64_t(info.faces) != imageCount || info.bytesPerBlock != 2 * BitsPerTexel(info.format))
        return Refuse(context, kInfoFailed);
    format = FormatOfCode(info.format, format);

    const int32_t start = std::max(std::min(mipCount - 1, firstMip), 0);
    int32_t w = std::max(width >> start, 1);
    int32_t h = std::max(height >> start, 1);
    const uint64_t chain = CalculateImageSizeWithFullMipChain(w, h, format);
    const uint64_t total = chain * uint64_t(imageCount);
    if (total > UINT32_MAX)
        return Refuse(context, kInfoFailed);
    auto* buffer = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(label, std::max<uint64_t>(total, 16), 16));
    if (buffer == nullptr)
        return Refuse(context, kInfoFailed);
    uint64_t offset = 0;
    void* destinations[6] = {};
    for (int32_t level = start; level < mipCount; ++level)
    {
        for (int32_t image = 0; image < imageCount; ++image)
            destinations[image] = buffer + uint64_t(image) * chain + offset;
        const uint32_t rowPitch = uint32_t((w + 3) / 4) * info.bytesPerBlock;
        // Each destination holds what is left of its image's chain.
        if (offset > chain || !CrunchUnpackLevel(context, destinations, uint32_t(chain - offset), rowPitch, uint32_t(level)))
        {
            KESTU_FREE(label, buffer);
            return Refuse(context, "Failed unpacking crunch mip level.");
        }
        offset += ComputeTextureSize(w, h, format);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    if (!CrunchUnpackEnd(context))
    {
        ErrorString("Failed crunch end.");
        KESTU_FREE(label, buffer);
        return nullptr;
    }
    size = uint32_t(total);
    return buffer;
}
