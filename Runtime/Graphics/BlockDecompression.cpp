#include "Runtime/Graphics/BlockDecompression.h"
#include <algorithm>

namespace
{
namespace blockdecompression
{
uint64_t BigEndian64(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | p[i];
    return value;
}

void DecodeBlockImage(int32_t pixelSize, BlockFetchFunction fetchA, BlockDecodeFunction decodeA, BlockFetchFunction fetchB, BlockDecodeFunction decodeB,
    uint8_t* destination, const uint8_t* source, int32_t width, int32_t height, int32_t destinationWidth, int32_t destinationHeight)
{
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return;
    const int32_t blocksPerRow = (width + 3) / 4;
    const int32_t blockRows = (height + 3) / 4;
    const int32_t pitch = destinationWidth * pixelSize;
    // A smaller destination gets a 2 x 2 patch of every block.
    const int32_t patch = destinationWidth < width || destinationHeight < height ? 2 : 4;
    int64_t block = 0;
    for (int32_t r = 0; r < blockRows; ++r)
    {
        for (int32_t c = 0; c < blocksPerRow; ++c, ++block)
        {
            const int32_t copyWidth = std::min(patch, destinationWidth - patch * c);
            const int32_t copyHeight = std::min(patch, destinationHeight - patch * r);
            if (copyWidth <= 0 || copyHeight <= 0)
                continue;
            uint8_t* target = destination + (int64_t(patch) * r * destinationWidth + int64_t(patch) * c) * pixelSize;
            const uint64_t a = fetchA(source, block);
            const uint64_t b = fetchB(source, block);
            decodeA(a, target, pitch, 4, 4, copyWidth, copyHeight, pixelSize);
            decodeB(b, target, pitch, 4, 4, copyWidth, copyHeight, pixelSize);
        }
    }
}
} // namespace blockdecompression
} // namespace
using namespace blockdecompression;

uint64_t FetchBlock8(const uint8_t* source, int64_t block)
{
    return BigEndian64(source + 8 * block);
}

uint64_t FetchBlock16First(const uint8_t* source, int64_t block)
{
    return BigEndian64(source + 16 * block);
}

uint64_t FetchBlock16Second(const uint8_t* source, int64_t block)
{
    return BigEndian64(source + 16 * block + 8);
}

uint64_t FetchNoBlock(const uint8_t*, int64_t)
{
    return 0;
}

void DecodeNoBlock(uint64_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
}

void DecodeBlockImage16(BlockFetchFunction fetchA, BlockDecodeFunction decodeA, BlockFetchFunction fetchB, BlockDecodeFunction decodeB, uint8_t* destination,
    const uint8_t* source, int32_t width, int32_t height, int32_t destinationWidth, int32_t destinationHeight)
{
    DecodeBlockImage(2, fetchA, decodeA, fetchB, decodeB, destination, source, width, height, destinationWidth, destinationHeight);
}

void DecodeBlockImage32(BlockFetchFunction fetchA, BlockDecodeFunction decodeA, BlockFetchFunction fetchB, BlockDecodeFunction decodeB, uint8_t* destination,
    const uint8_t* source, int32_t width, int32_t height, int32_t destinationWidth, int32_t destinationHeight)
{
    DecodeBlockImage(4, fetchA, decodeA, fetchB, decodeB, destination, source, width, height, destinationWidth, destinationHeight);
}

void DecodeBlockImage8(BlockFetchFunction fetch, BlockDecodeFunction decode, uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,
    int32_t destinationWidth, int32_t destinationHeight)
{
    DecodeBlockImage(1, fetch, decode, &FetchNoBlock, &DecodeNoBlock, destination, source, width, height, destinationWidth, destinationHeight);
}
