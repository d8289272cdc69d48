// Fuzz target of crunched texture data: random bytes unpacked as a texture's crunched image. The
// first four bytes choose what the texture says of itself (level count, one image or six, the
// first level kept, the placeholder format); width and height are the container's own where its
// header holds them, so that the unpacking is reached. A refused container must report and
// leave nothing allocated; an accepted one returns every byte of its chains, which are read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CrunchTexture.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile uint8_t s_Sink;

int32_t HeaderWord(const uint8_t* data, size_t size, size_t at)
{
    uint32_t word = 0;
    if (at + 4 <= size)
        std::memcpy(&word, data + at, 4);
    // The target's sizes stay within what a texture may be, so a huge header is refused by the
    // size match rather than reached through a huge allocation.
    return int32_t(std::min<uint32_t>(word, 4096));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const TextureFormat kPlaceholders[4] = {kTexFormatDXT1_Crunch, kTexFormatDXT5_Crunch, kTexFormatETC_RGB_Crunch, kTexFormatETC2_RGBA_Crunch};
    const int32_t mipCount = 1 + (data[0] & 15);
    const int32_t imageCount = (data[1] & 1) != 0 ? 6 : 1;
    const int32_t firstMip = data[2] & 15;
    TextureFormat format = kPlaceholders[data[3] & 3];
    const uint8_t* container = data + 4;
    uint32_t containerSize = uint32_t(size - 4);
    const int32_t width = HeaderWord(container, containerSize, 8);
    const int32_t height = HeaderWord(container, containerSize, 12);
    uint8_t* unpacked = DecompressCrunchTexture(container, containerSize, format, mipCount, width, height, imageCount, MemLabelIdentifier::TempAlloc, firstMip);
    if (unpacked != nullptr)
    {
        for (uint32_t i = 0; i < containerSize; ++i)
            s_Sink = unpacked[i];
        KESTU_FREE(MemLabelIdentifier::TempAlloc, unpacked);
    }
    ClearLogMessageOnceSet();
    return 0;
}
