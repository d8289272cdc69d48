#include "Runtime/Graphics/TextureDecompression.h"
#include <astcenc.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/BlockDecompression.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
namespace texturedecompression
{
// ---------------------------------------------------------------------------------------------
// ETC and ETC2 colour blocks

// The ETC intensity tables: +small, +large, -small, -large by pixel index.
const int32_t kEtcIntensity[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// The T and H modes' distances.
const int32_t kEtcDistance[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The ETC2 alpha (and EAC) modifiers.
const int32_t kAlphaModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12},
    {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10}, {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},
    {-2, -6, -8, -10, 1, 5, 7, 9},  {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},   {-3, -5, -7, -9, 2, 4, 6, 8},
};

uint8_t Clamp255(int32_t value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

uint32_t Bits(uint64_t block, int32_t lowest, int32_t count)
{
    return uint32_t(block >> lowest) & ((1u << count) - 1u);
}

int32_t Expand4(uint32_t v) { return int32_t((v << 4) | v); }
int32_t Expand5(uint32_t v) { return int32_t((v << 3) | (v >> 2)); }
int32_t Expand6(uint32_t v) { return int32_t((v << 2) | (v >> 4)); }
int32_t Expand7(uint32_t v) { return int32_t((v << 1) | (v >> 6)); }

int32_t SignExtend3(uint32_t v)
{
    return v >= 4 ? int32_t(v) - 8 : int32_t(v);
}

struct Texel
{
    uint8_t r, g, b, a;
};

// Decodes one colour block into texels indexed y x 4 + x (y from the block's first row). With
// punch-through, bit 33 is the opaque bit, and in a non-opaque block index 2 is transparent black.
void DecodeEtcColorBlock(uint64_t block, bool punchthrough, Texel texels[16])
{
    const bool differential = Bits(block, 33, 1) != 0;
    const bool opaque = !punchthrough || differential;
    const bool flip = Bits(block, 32, 1) != 0;
    auto pixelIndex = [block](int32_t x, int32_t y) {
        const int32_t j = x * 4 + y; // pixel indices are stored column by column
        return int32_t((Bits(block, j + 16, 1) << 1) | Bits(block, j, 1));
    };
    const Texel transparent = {0, 0, 0, 0};

    int32_t base[2][3];
    if (!punchthrough && !differential)
    {
        for (int32_t c = 0; c < 3; ++c)
        {
            base[0][c] = Expand4(Bits(block, 60 - 8 * c, 4));
            base[1][c] = Expand4(Bits(block, 56 - 8 * c, 4));
        }
    }
    else
    {
        int32_t five[3], sum[3];
        for (int32_t c = 0; c < 3; ++c)
        {
            five[c] = int32_t(Bits(block, 59 - 8 * c, 5));
            sum[c] = five[c] + SignExtend3(Bits(block, 56 - 8 * c, 3));
        }
        if (sum[0] < 0 || sum[0] > 31 || sum[1] < 0 || sum[1] > 31)
        {
            // T mode (red overflows) or H mode (green overflows): four paint colours.
            int32_t c1[3], c2[3];
            int32_t distance;
            int32_t paint[4][3];
            if (sum[0] < 0 || sum[0] > 31)
            {
                c1[0] = Expand4((Bits(block, 59, 2) << 2) | Bits(block, 56, 2));
                c1[1] = Expand4(Bits(block, 52, 4));
                c1[2] = Expand4(Bits(block, 48, 4));
                c2[0] = Expand4(Bits(block, 44, 4));
                c2[1] = Expand4(Bits(block, 40, 4));
                c2[2] = Expand4(Bits(block, 36, 4));
                distance = kEtcDistance[(Bits(block, 34, 2) << 1) | Bits(block, 32, 1)];
                for (int32_t c = 0; c < 3; ++c)
                {
                    paint[0][c] = c1[c];
                    paint[1][c] = c2[c] + distance;
                    paint[2][c] = c2[c];
                    paint[3][c] = c2[c] - distance;
                }
            }
            else
            {
                const uint32_t r1 = Bits(block, 59, 4), g1 = (Bits(block, 56, 3) << 1) | Bits(block, 52, 1), b1 = (Bits(block, 51, 1) << 3) | Bits(block, 47, 3);
                const uint32_t r2 = Bits(block, 43, 4), g2 = Bits(block, 39, 4), b2 = Bits(block, 35, 4);
                const uint32_t order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
                distance = kEtcDistance[(Bits(block, 34, 1) << 2) | (Bits(block, 32, 1) << 1) | order];
                c1[0] = Expand4(r1), c1[1] = Expand4(g1), c1[2] = Expand4(b1);
                c2[0] = Expand4(r2), c2[1] = Expand4(g2), c2[2] = Expand4(b2);
                for (int32_t c = 0; c < 3; ++c)
                {
                    paint[0][c] = c1[c] + distance;
                    paint[1][c] = c1[c] - distance;
                    paint[2][c] = c2[c] + distance;
                    paint[3][c] = c2[c] - distance;
                }
            }
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                {
                    const int32_t index = pixelIndex(x, y);
                    texels[y * 4 + x] = !opaque && index == 2 ? transparent
                                                              : Texel{Clamp255(paint[index][0]), Clamp255(paint[index][1]), Clamp255(paint[index][2]), 255};
                }
            return;
        }
        if (sum[2] < 0 || sum[2] > 31)
        {
            // Planar mode (blue overflows): always opaque.
            const int32_t o[3] = {Expand6(Bits(block, 57, 6)), Expand7((Bits(block, 56, 1) << 6) | Bits(block, 49, 6)),
                Expand6((Bits(block, 48, 1) << 5) | (Bits(block, 43, 2) << 3) | Bits(block, 39, 3))};
            const int32_t h[3] = {Expand6((Bits(block, 34, 5) << 1) | Bits(block, 32, 1)), Expand7(Bits(block, 25, 7)), Expand6(Bits(block, 19, 6))};
            const int32_t v[3] = {Expand6(Bits(block, 13, 6)), Expand7(Bits(block, 6, 7)), Expand6(Bits(block, 0, 6))};
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                {
                    uint8_t rgb[3];
                    for (int32_t c = 0; c < 3; ++c)
                        rgb[c] = Clamp255((x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2);
                    texels[y * 4 + x] = Texel{rgb[0], rgb[1], rgb[2], 255};
                }
            return;
        }
        for (int32_t c = 0; c < 3; ++c)
        {
            base[0][c] = Expand5(uint32_t(five[c]));
            base[1][c] = Expand5(uint32_t(sum[c]));
        }
    }
    const int32_t tables[2] = {int32_t(Bits(block, 37, 3)), int32_t(Bits(block, 34, 3))};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            const int32_t sub = flip ? (y >= 2) : (x >= 2);
            const int32_t index = pixelIndex(x, y);
            if (!opaque && index == 2)
            {
                texels[y * 4 + x] = transparent;
                continue;
            }
            const int32_t* table = kEtcIntensity[tables[sub]];
            // Non-opaque blocks keep the base colour for index 0.
            const int32_t modifier = index == 0 ? (opaque ? table[0] : 0) : index == 1 ? table[1] : index == 2 ? -table[0] : -table[1];
            texels[y * 4 + x] = Texel{Clamp255(base[sub][0] + modifier), Clamp255(base[sub][1] + modifier), Clamp255(base[sub][2] + modifier), 255};
        }
}

// The 8-bit alpha (or EAC channel) values of one block, indexed y x 4 + x.
void DecodeAlphaBlock(uint64_t block, uint8_t values[16])
{
    const int32_t base = int32_t(Bits(block, 56, 8));
    const int32_t multiplier = int32_t(Bits(block, 52, 4));
    const int32_t* modifiers = kAlphaModifiers[Bits(block, 48, 4)];
    for (int32_t j = 0; j < 16; ++j)
    {
        const int32_t index = int32_t(Bits(block, 45 - 3 * j, 3));
        values[(j % 4) * 4 + j / 4] = Clamp255(base + modifiers[index] * multiplier);
    }
}

// Calls write(pixel, texel index) for the copy rectangle of a block.
template<typename Write>
void ForCopy(uint8_t* destination, int32_t pitch, int32_t copyWidth, int32_t copyHeight, int32_t pixelSize, Write write)
{
    for (int32_t y = 0; y < copyHeight; ++y)
        for (int32_t x = 0; x < copyWidth; ++x)
            write(destination + int64_t(y) * pitch + int64_t(x) * pixelSize, y * 4 + x);
}

uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

void Store16(uint8_t* p, uint16_t v)
{
    memcpy(p, &v, 2);
}

template<bool punchthrough>
void DecodeEtcBlockRGBA32(uint64_t block, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight, int32_t pixelSize)
{
    Texel texels[16];
    DecodeEtcColorBlock(block, punchthrough, texels);
    ForCopy(destination, pitch, copyWidth, copyHeight, pixelSize, [&](uint8_t* p, int32_t i) { memcpy(p, &texels[i], 4); });
}

void DecodeEtcBlockRGB565(uint64_t block, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight, int32_t pixelSize)
{
    Texel texels[16];
    DecodeEtcColorBlock(block, false, texels);
    ForCopy(destination, pitch, copyWidth, copyHeight, pixelSize, [&](uint8_t* p, int32_t i) {
        const Texel& t = texels[i];
        Store16(p, uint16_t(((t.r >> 3) << 11) | ((t.g >> 2) << 5) | (t.b >> 3)));
    });
}

uint16_t Pack4444(const Texel& t)
{
    return uint16_t(((t.r >> 4) << 12) | ((t.g >> 4) << 8) | ((t.b >> 4) << 4) | (t.a >> 4));
}

void DecodePunchthroughBlockRGBA4444(uint64_t block, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight,
    int32_t pixelSize)
{
    Texel texels[16];
    DecodeEtcColorBlock(block, true, texels);
    ForCopy(destination, pitch, copyWidth, copyHeight, pixelSize, [&](uint8_t* p, int32_t i) { Store16(p, Pack4444(texels[i])); });
}

// ETC2 RGBA: the alpha word's kernel runs first, the colour word's keeps its alpha.
void DecodeEtcColorKeepAlphaRGBA32(uint64_t block, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight, int32_t pixelSize)
{
    Texel texels[16];
    DecodeEtcColorBlock(block, false, texels);
    ForCopy(destination, pitch, copyWidth, copyHeight, pixelSize, [&](uint8_t* p, int32_t i) { memcpy(p, &texels[i], 3); });
}

void DecodeEtcColorKeepAlphaRGBA4444(uint64_t block, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight,
    int32_t pixelSize)
{
    Texel texels[16];
    DecodeEtcColorBlock(block, false, texels);
    ForCopy(destination, pitch, copyWidth, copyHeight, pixelSize,
        [&](uint8_t* p, int32_t i) { Store16(p, uint16_t((Pack4444(texels[i]) & 0xFFF0u) | (Load16(p) & 0x000Fu))); });
}

void DecodeAlphaBlockRGBA32(uint64_t block, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight, int32_t pixelSize)
{
    uint8_t values[16];
    DecodeAlphaBlock(block, values);
    ForCopy(destination, pitch, copyWidth, copyHeight, pixelSize, [&](uint8_t* p, int32_t i) { p[3] = values[i]; });
}

void DecodeAlphaBlockRGBA4444(uint64_t block, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight, int32_t pixelSize)
{
    uint8_t values[16];
    DecodeAlphaBlock(block, values);
    ForCopy(destination, pitch, copyWidth, copyHeight, pixelSize, [&](uint8_t* p, int32_t i) { Store16(p, uint16_t(values[i] >> 4)); });
}

// EAC: the red word writes (R, 0, 0, 255) into RGBA32 pixels, the green word byte 1; into R8
// and RG16 pixels each writes its own byte.
void DecodeEacRedRGBA32(uint64_t block, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight, int32_t pixelSize)
{
    uint8_t values[16];
    DecodeAlphaBlock(block, values);
    ForCopy(destination, pitch, copyWidth, copyHeight, pixelSize, [&](uint8_t* p, int32_t i) {
        p[0] = values[i];
        p[1] = 0;
        p[2] = 0;
        p[3] = 255;
    });
}

template<int32_t channel>
void DecodeEacChannel(uint64_t block, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight, int32_t pixelSize)
{
    uint8_t values[16];
    DecodeAlphaBlock(block, values);
    ForCopy(destination, pitch, copyWidth, copyHeight, pixelSize, [&](uint8_t* p, int32_t i) { p[channel] = values[i]; });
}

bool DecodeEtcFamily(TextureFormat format, TextureFormat target, int32_t width, int32_t height, const uint8_t* source, int32_t destinationWidth,
    int32_t destinationHeight, uint8_t* destination)
{
    const bool rgba32 = target == kTexFormatRGBA32;
    switch (format)
    {
        case kTexFormatETC_RGB:
        case kTexFormatETC2_RGB:
            if (rgba32)
                DecodeBlockImage32(&FetchBlock8, &DecodeEtcBlockRGBA32<false>, &FetchNoBlock, &DecodeNoBlock, destination, source, width, height, destinationWidth, destinationHeight);
            else if (target == kTexFormatRGB565)
                DecodeBlockImage16(&FetchBlock8, &DecodeEtcBlockRGB565, &FetchNoBlock, &DecodeNoBlock, destination, source, width, height, destinationWidth, destinationHeight);
            else
                return false;
            return true;
        case kTexFormatETC2_RGBA_Punchthrough:
            if (rgba32)
                DecodeBlockImage32(&FetchBlock8, &DecodeEtcBlockRGBA32<true>, &FetchNoBlock, &DecodeNoBlock, destination, source, width, height, destinationWidth, destinationHeight);
            else if (target == kTexFormatRGBA4444)
                DecodeBlockImage16(&FetchBlock8, &DecodePunchthroughBlockRGBA4444, &FetchNoBlock, &DecodeNoBlock, destination, source, width, height, destinationWidth,
                    destinationHeight);
            else
                return false;
            return true;
        case kTexFormatETC2_RGBA:
            if (rgba32)
                DecodeBlockImage32(&FetchBlock16First, &DecodeAlphaBlockRGBA32, &FetchBlock16Second, &DecodeEtcColorKeepAlphaRGBA32, destination, source, width, height,
                    destinationWidth, destinationHeight);
            else if (target == kTexFormatRGBA4444)
                DecodeBlockImage16(&FetchBlock16First, &DecodeAlphaBlockRGBA4444, &FetchBlock16Second, &DecodeEtcColorKeepAlphaRGBA4444, destination, source, width, height,
                    destinationWidth, destinationHeight);
            else
                return false;
            return true;
        case kTexFormatEAC_R:
            if (target == kTexFormatR8)
                DecodeBlockImage8(&FetchBlock8, &DecodeEacChannel<0>, destination, source, width, height, destinationWidth, destinationHeight);
            else
                DecodeBlockImage32(&FetchBlock8, &DecodeEacRedRGBA32, &FetchNoBlock, &DecodeNoBlock, destination, source, width, height, destinationWidth, destinationHeight);
            return true;
        case kTexFormatEAC_RG:
            if (target == kTexFormatRG16)
                DecodeBlockImage16(&FetchBlock16First, &DecodeEacChannel<0>, &FetchBlock16Second, &DecodeEacChannel<1>, destination, source, width, height, destinationWidth,
                    destinationHeight);
            else
                DecodeBlockImage32(&FetchBlock16First, &DecodeEacRedRGBA32, &FetchBlock16Second, &DecodeEacChannel<1>, destination, source, width, height, destinationWidth,
                    destinationHeight);
            return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// PVRTC

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The two colours of a block word expanded to 8 bits: [0] from the low half (modulation 0),
// [1] from the high half (modulation 3).
void PvrtcColors(uint32_t colorWord, Texel colors[2])
{
    const uint32_t low = colorWord & 0xFFFFu;
    const uint32_t high = colorWord >> 16;
    if (low & 0x8000u)
    {
        const uint32_t b4 = (low >> 1) & 0xF;
        colors[0] = Texel{uint8_t(Expand5((low >> 10) & 31)), uint8_t(Expand5((low >> 5) & 31)), uint8_t(Expand5((b4 << 1) | (b4 >> 3))), 255};
    }
    else
    {
        const uint32_t b3 = (low >> 1) & 7;
        colors[0] = Texel{uint8_t(Expand4((low >> 8) & 15)), uint8_t(Expand4((low >> 4) & 15)), uint8_t(Expand4((b3 << 1) | (b3 >> 2))),
            uint8_t(Expand4(((low >> 12) & 7) << 1))};
    }
    if (high & 0x8000u)
        colors[1] = Texel{uint8_t(Expand5((high >> 10) & 31)), uint8_t(Expand5((high >> 5) & 31)), uint8_t(Expand5(high & 31)), 255};
    else
        colors[1] = Texel{uint8_t(Expand4((high >> 8) & 15)), uint8_t(Expand4((high >> 4) & 15)), uint8_t(Expand4(high & 15)), uint8_t(Expand4(((high >> 12) & 7) << 1))};
}

uint32_t Load32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

const int32_t kPvrtcWeights[4] = {0, 3, 5, 8};

// The modulation weight (eighths) of every pixel, and whether it is punched out (alpha 0).
void PvrtcModulation(const uint8_t* source, int32_t blocksX, int32_t blocksY, bool twoBpp, int32_t pixelsX, int32_t pixelsY, uint8_t* weights, uint8_t* punched)
{
    const int32_t blockWidth = twoBpp ? 8 : 4;
    // 2 bpp checkerboard blocks: which interpolation the unstored pixels take (0 all four, 1
    // horizontal, 2 vertical); -1 for pixels that hold a value.
    int8_t* fill = reinterpret_cast<int8_t*>(punched); // reused before the punch flags are set
    for (int32_t by = 0; by < blocksY; ++by)
        for (int32_t bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = source + 8 * uint64_t(PVRTCTwiddleIndex(uint32_t(bx), uint32_t(by), uint32_t(blocksX), uint32_t(blocksY)));
            uint32_t bits = Load32LE(block);
            const bool mode = (Load32LE(block + 4) & 1u) != 0;
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < blockWidth; ++x)
                {
                    const int64_t p = int64_t(by * 4 + y) * pixelsX + bx * blockWidth + x;
                    fill[p] = -1;
                    if (!twoBpp)
                    {
                        const uint32_t value = (bits >> (2 * (y * 4 + x))) & 3u;
                        weights[p] = uint8_t(mode ? (value == 0 ? 0 : value == 3 ? 8 : 4) : kPvrtcWeights[value]);
                        fill[p] = mode && value == 2 ? -2 : -1;
                    }
                    else if (!mode)
                        weights[p] = ((bits >> (y * 8 + x)) & 1u) ? 8 : 0;
                }
            if (twoBpp && mode)
            {
                int8_t kind = 0;
                if (bits & 1u)
                {
                    kind = (bits & (1u << 20)) ? 2 : 1;
                    bits = (bits & (1u << 21)) ? bits | (1u << 20) : bits & ~(1u << 20);
                }
                bits = (bits & 2u) ? bits | 1u : bits & ~1u;
                for (int32_t y = 0; y < 4; ++y)
                    for (int32_t x = 0; x < 8; ++x)
                    {
                        const int64_t p = int64_t(by * 4 + y) * pixelsX + bx * 8 + x;
                        if (((x ^ y) & 1) == 0)
                        {
                            weights[p] = uint8_t(kPvrtcWeights[bits & 3u]);
                            bits >>= 2;
                        }
                        else
                            fill[p] = kind;
                    }
            }
        }
    if (twoBpp)
    {
        auto at = [&](int32_t x, int32_t y) { return int32_t(weights[int64_t(y & (pixelsY - 1)) * pixelsX + (x & (pixelsX - 1))]); };
        for (int32_t y = 0; y < pixelsY; ++y)
            for (int32_t x = 0; x < pixelsX; ++x)
            {
                const int64_t p = int64_t(y) * pixelsX + x;
                if (fill[p] == 0)
                    weights[p] = uint8_t((at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) + 2) / 4);
                else if (fill[p] == 1)
                    weights[p] = uint8_t((at(x - 1, y) + at(x + 1, y) + 1) / 2);
                else if (fill[p] == 2)
                    weights[p] = uint8_t((at(x, y - 1) + at(x, y + 1) + 1) / 2);
            }
    }
    for (int64_t p = 0; p < int64_t(pixelsX) * pixelsY; ++p)
        punched[p] = fill[p] == -2 ? 1 : 0;
}

bool DecodePvrtc(bool twoBpp, int32_t width, int32_t height, const uint8_t* source, int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination)
{
    if (height < 1)
        return true;
    // The neighbours wrap with masks of the image's sides.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    const int32_t blockWidth = twoBpp ? 8 : 4;
    const int32_t blocksX = std::max(width / blockWidth, 2);
    const int32_t blocksY = std::max(height / 4, 2);
    const int32_t pixelsX = blocksX * blockWidth;
    const int32_t pixelsY = blocksY * 4;
    dynamic_array<uint8_t> scratch(size_t(pixelsX) * pixelsY * 2, MemLabelIdentifier::TempAlloc);
    uint8_t* weights = scratch.data();
    uint8_t* punched = weights + size_t(pixelsX) * pixelsY;
    PvrtcModulation(source, blocksX, blocksY, twoBpp, pixelsX, pixelsY, weights, punched);

    const int32_t total = blockWidth * 4; // bilinear weights over a block
    int32_t cachedX = -1, cachedY = -1;
    Texel colors[4][2]; // blocks P (x, y), Q (x + 1, y), R (x, y + 1), S (x + 1, y + 1)
    const int32_t copyWidth = std::min(width, destinationWidth);
    const int32_t copyHeight = std::min(height, destinationHeight);
    for (int32_t y = 0; y < copyHeight; ++y)
    {
        // Each block's colours sit at its centre.
        const int32_t sy = ((y - 2) % 4 + 4) % 4;
        const int32_t by = (y < 2 ? blocksY - 1 : (y - 2) / 4);
        for (int32_t x = 0; x < copyWidth; ++x)
        {
            const int32_t half = blockWidth / 2;
            const int32_t sx = ((x - half) % blockWidth + blockWidth) % blockWidth;
            const int32_t bx = (x < half ? blocksX - 1 : (x - half) / blockWidth);
            if (bx != cachedX || by != cachedY)
            {
                for (int32_t n = 0; n < 4; ++n)
                {
                    const uint32_t nx = uint32_t(bx + (n & 1)) & uint32_t(blocksX - 1);
                    const uint32_t ny = uint32_t(by + (n >> 1)) & uint32_t(blocksY - 1);
                    PvrtcColors(Load32LE(source + 8 * uint64_t(PVRTCTwiddleIndex(nx, ny, uint32_t(blocksX), uint32_t(blocksY))) + 4), colors[n]);
                }
                cachedX = bx;
                cachedY = by;
            }
            const int32_t w[4] = {(blockWidth - sx) * (4 - sy), sx * (4 - sy), (blockWidth - sx) * sy, sx * sy};
            const int64_t p = int64_t(y) * pixelsX + x;
            const int32_t weight = weights[p];
            uint8_t* out = destination + (int64_t(y) * destinationWidth + x) * 4;
            for (int32_t c = 0; c < 4; ++c)
            {
                int32_t interpolated[2];
                for (int32_t k = 0; k < 2; ++k)
                {
                    int32_t sum = 0;
                    for (int32_t n = 0; n < 4; ++n)
                        sum += w[n] * (&colors[n][k].r)[c];
                    interpolated[k] = (sum + total / 2) / total;
                }
                // Colour A is the one the modulation weighs in.
                out[c] = uint8_t(((interpolated[1] - interpolated[0]) * weight + interpolated[0] * 8) / 8);
            }
            if (punched[p])
                out[3] = 0;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// ASTC

int32_t AstcBlockSide(TextureFormat format)
{
    static const int32_t kSides[6] = {4, 5, 6, 8, 10, 12};
    return kSides[(format - kTexFormatASTC_RGB_4X4) % 6];
}

// Guards the decoder's contexts while they are made.
Mutex s_AstcMutex;

// A thread's decompress-only contexts, one per block side, freed when the thread ends.
struct AstcContexts
{
    astcenc_context* contexts[6] = {};
    ~AstcContexts()
    {
        for (astcenc_context*& context : contexts)
            if (context != nullptr)
                astcenc_context_free(context);
    }
};
thread_local AstcContexts t_AstcContexts;

astcenc_context* AstcContextFor(int32_t sideIndex, int32_t side)
{
    astcenc_context*& context = t_AstcContexts.contexts[sideIndex];
    if (context != nullptr)
        return context;
    MutexLockScope lock(s_AstcMutex);
    astcenc_config config;
    if (astcenc_config_init(ASTCENC_PRF_LDR, unsigned(side), unsigned(side), 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS)
        return nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        context = nullptr;
    return context;
}

bool DecodeAstc(TextureFormat format, int32_t width, int32_t height, const uint8_t* source, uint64_t sourceSize, int32_t destinationWidth, int32_t destinationHeight,
    uint8_t* destination)
{
    const int32_t side = AstcBlockSide(format);
    astcenc_context* context = AstcContextFor((format - kTexFormatASTC_RGB_4X4) % 6, side);
    if (context == nullptr)
    {
        ReportASTCDecoderError(__FILE__, __LINE__);
        return false;
    }
    dynamic_array<uint8_t> pixels(size_t(width) * height * 4, MemLabelIdentifier::TempAlloc);
    void* slices[1] = {pixels.data()};
    astcenc_image image;
    image.dim_x = unsigned(width);
    image.dim_y = unsigned(height);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const uint64_t blocks = uint64_t((width + side - 1) / side) * uint64_t((height + side - 1) / side);
    const astcenc_error error = astcenc_decompress_image(context, source, size_t(std::min<uint64_t>(sourceSize, blocks * 16)), &image, &identity, 0);
    astcenc_decompress_reset(context);
    if (error != ASTCENC_SUCCESS)
    {
        ReportASTCDecoderError(__FILE__, __LINE__);
        return false;
    }
    const int32_t rows = std::min(height, destinationHeight);
    const size_t rowBytes = size_t(std::min(width, destinationWidth)) * 4;
    for (int32_t y = 0; y < rows; ++y)
        memcpy(destination + int64_t(y) * destinationWidth * 4, pixels.data() + int64_t(y) * width * 4, rowBytes);
    return true;
}

bool IsAstc(TextureFormat format)
{
    return format >= kTexFormatASTC_RGB_4X4 && format <= kTexFormatASTC_RGBA_12X12;
}
} // namespace texturedecompression
} // namespace
using namespace texturedecompression;

void WarnTextureFormatDecompressed(TextureFormat format)
{
    const char* family = nullptr;
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        family = "DXT";
    else if (format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP)
        family = "PVRTC";
    else if (format == kTexFormatETC_RGB || format == kTexFormatETC_RGB_Crunch)
        family = "ETC";
    else if (format >= kTexFormatEAC_R && format <= kTexFormatEAC_RG_Signed)
        family = "EAC";
    else if ((format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA) || format == kTexFormatETC2_RGBA_Crunch)
        family = "ETC2";
    else if (IsAstc(format))
        family = "ASTC";
    else if (format == kTexFormatBC6H || format == kTexFormatBC7)
        family = "BC6H/BC7";
    else if (format == kTexFormatBC4 || format == kTexFormatBC5)
        family = "BC4/BC5";
    else if (format == kTexFormatDXT1_Crunch || format == kTexFormatDXT5_Crunch)
        family = "Crunch";
    if (family != nullptr)
        PrintConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", int(format));
}

bool DecompressImageData(TextureFormat format, TextureFormat target, int32_t width, int32_t height, const void* source, uint64_t sourceSize,
    int32_t destinationWidth, int32_t destinationHeight, void* destination)
{
    const bool pvrtc = format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP;
    const bool etc = format == kTexFormatETC_RGB || format == kTexFormatEAC_R || format == kTexFormatEAC_RG ||
                     (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA);
    if (!pvrtc && !etc && !IsAstc(format))
        return false;
    if (pvrtc && height < 1)
        return true;
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return false;
    // The file's data must hold the whole image.
    if (sourceSize < ComputeTextureSize(width, height, format))
        return false;
    const auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    if (pvrtc)
        return DecodePvrtc(format <= kTexFormatPVRTC_RGBA_2BPP, width, height, from, destinationWidth, destinationHeight, to);
    if (etc)
        return DecodeEtcFamily(format, target, width, height, from, destinationWidth, destinationHeight, to);
    return DecodeAstc(format, width, height, from, sourceSize, destinationWidth, destinationHeight, to);
}

bool DecompressTextureImage(TextureFormat format, TextureFormat target, int32_t width, int32_t height, const void* source, uint64_t sourceSize,
    int32_t destinationWidth, int32_t destinationHeight, void* destination, bool)
{
    return DecompressImageData(format, target, width, height, source, sourceSize, destinationWidth, destinationHeight, destination);
}

uint32_t PVRTCTwiddleIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY)
{
    uint32_t minimum = blocksX;
    uint32_t rest = y;
    if (blocksY < blocksX)
    {
        minimum = blocksY;
        rest = x;
    }
    uint32_t twiddled = 0;
    uint32_t shift = 0;
    for (uint32_t bit = 1; bit < minimum; bit <<= 1, ++shift)
    {
        if (y & bit)
            twiddled |= 1u << (2 * shift);
        if (x & bit)
            twiddled |= 2u << (2 * shift);
    }
    return twiddled | ((rest >> shift) << (2 * shift));
}

void ReportASTCDecoderError(const char* file, int32_t line)
{
    PrintConsole("ASTCenc: Internal error: File=%s Line=%d\n", file, int(line));
}

void InstallTextureDecompression()
{
    SetCompressedImageDecoder(&DecompressImageData);
}
