// The blitter's pixel-format descriptors as the seven words they are: every row assembled here
// from the bit layout (kind, bytes, bit counts, shifts, masks) and compared word by word.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Graphics/ImageBlitting.h"

namespace
{
struct DescriptorRow
{
    int32_t format;
    uint32_t kind, bytes;
    uint32_t bits[4];   // alpha, red, green, blue
    uint32_t shifts[4]; // alpha, red, green, blue
    uint32_t masks[4];  // alpha, red, green, blue
};

// Word 0: kind at 0, bytes at 3, alpha/red/green bit counts at 13, 18, 23. Word 1: blue's count
// at 0, shifts at 10, 15, 20, 25. Word 2: zero. Words 3-6: the masks.
void AssembleWords(const DescriptorRow& row, uint32_t words[7])
{
    words[0] = row.kind | (row.bytes << 3) | (row.bits[0] << 13) | (row.bits[1] << 18) | (row.bits[2] << 23);
    words[1] = row.bits[3] | (row.shifts[0] << 10) | (row.shifts[1] << 15) | (row.shifts[2] << 20) | (row.shifts[3] << 25);
    words[2] = 0;
    for (int i = 0; i < 4; ++i)
        words[3 + i] = row.masks[i];
}

const DescriptorRow kRows[] = {
    {999, 1, 1, {8, 0, 0, 0}, {0, 0, 0, 0}, {0xFF, 0, 0, 0}}, // any other format
    {2, 1, 2, {4, 4, 4, 4}, {12, 8, 4, 0}, {0xF000, 0x0F00, 0x00F0, 0x000F}},
    {3, 1, 3, {0, 8, 8, 8}, {0, 0, 8, 16}, {0, 0xFF, 0xFF00, 0xFF0000}},
    {4, 1, 4, {8, 8, 8, 8}, {24, 0, 8, 16}, {0xFF000000, 0xFF, 0xFF00, 0xFF0000}},
    {5, 1, 4, {8, 8, 8, 8}, {0, 8, 16, 24}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {6, 2, 16, {1, 1, 1, 1}, {0, 1, 2, 3}, {1, 2, 4, 8}},
    {7, 1, 2, {0, 5, 6, 5}, {0, 11, 5, 0}, {0, 0xF800, 0x07E0, 0x001F}},
    {8, 1, 3, {0, 8, 8, 8}, {0, 16, 8, 0}, {0, 0xFF0000, 0xFF00, 0xFF}},
    {9, 1, 2, {0, 16, 0, 0}, {0, 0, 0, 0}, {0, 0xFFFF, 0, 0}},
    {13, 1, 2, {4, 4, 4, 4}, {0, 12, 8, 4}, {0x000F, 0xF000, 0x0F00, 0x00F0}},
    {14, 1, 4, {8, 8, 8, 8}, {24, 16, 8, 0}, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}},
    {15, 4, 2, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}},
    {16, 4, 4, {0, 1, 1, 0}, {0, 0, 1, 0}, {0, 1, 2, 0}},
    {17, 4, 8, {1, 1, 1, 1}, {3, 0, 1, 2}, {8, 1, 2, 4}},
    {18, 2, 4, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}},
    {19, 2, 8, {0, 1, 1, 0}, {0, 0, 1, 0}, {0, 1, 2, 0}},
    {20, 2, 16, {1, 1, 1, 1}, {3, 0, 1, 2}, {8, 1, 2, 4}},
    {21, 0, 2, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {22, 0, 4, {0, 9, 9, 9}, {0, 0, 9, 18}, {0, 0x1FF, 0x3FE00, 0x7FC0000}},
    {23, 2, 12, {0, 1, 1, 1}, {0, 0, 1, 2}, {0, 1, 2, 4}},
    {62, 1, 2, {0, 8, 8, 0}, {0, 0, 8, 0}, {0, 0xFF, 0xFF00, 0}},
    {63, 1, 1, {0, 8, 0, 0}, {0, 0, 0, 0}, {0, 0xFF, 0, 0}},
    {1000, 1, 4, {8, 8, 8, 8}, {0, 24, 16, 8}, {0xFF, 0xFF000000, 0xFF0000, 0xFF00}},
    {1002, 1, 2, {1, 5, 5, 5}, {15, 10, 5, 0}, {0x8000, 0x7C00, 0x03E0, 0x001F}},
};
} // namespace

TEST(PixelFormatDescriptor, EveryRowMatchesItsBitLayoutWordForWord)
{
    static_assert(sizeof(kRows) / sizeof(kRows[0]) == 24, "the table has 24 rows");
    for (const DescriptorRow& row : kRows)
    {
        uint32_t expected[7];
        AssembleWords(row, expected);
        uint32_t actual[7];
        std::memcpy(actual, &GetBlitFormatDescriptor(row.format), sizeof(actual));
        for (int w = 0; w < 7; ++w)
            EXPECT_EQ(expected[w], actual[w]) << "format " << row.format << " word " << w;
    }
    // Format 4 spelled out.
    uint32_t words[7];
    std::memcpy(words, &GetBlitFormatDescriptor(4), sizeof(words));
    EXPECT_EQ(1u | (4u << 3) | (8u << 13) | (8u << 18) | (8u << 23), words[0]);
    EXPECT_EQ(8u | (24u << 10) | (0u << 15) | (8u << 20) | (16u << 25), words[1]);
}

TEST(PixelFormatDescriptor, UnknownFormatsGetTheFirstRow)
{
    uint32_t other[7];
    std::memcpy(other, &GetBlitFormatDescriptor(999), sizeof(other));
    for (int32_t format : {0, 1, 10, 28, 64, 1001, -5, 1 << 20})
        EXPECT_EQ(0, std::memcmp(other, &GetBlitFormatDescriptor(format), sizeof(other))) << format;
}

TEST(PixelFormatDescriptor, FloatKindsMarkChannelsByComponentIndex)
{
    int floatRows = 0;
    for (const DescriptorRow& row : kRows)
    {
        const BlitFormatDescriptor& d = GetBlitFormatDescriptor(row.format);
        if (d.kind != kBlitKindFloat && d.kind != kBlitKindHalf)
            continue;
        ++floatRows;
        const uint32_t bits[4] = {d.alphaBits, d.redBits, d.greenBits, d.blueBits};
        const uint32_t shifts[4] = {d.alphaShift, d.redShift, d.greenShift, d.blueShift};
        const uint32_t masks[4] = {d.alphaMask, d.redMask, d.greenMask, d.blueMask};
        uint32_t present = 0, count = 0;
        for (int c = 0; c < 4; ++c)
        {
            if (bits[c] == 0)
                continue;
            EXPECT_EQ(1u, bits[c]) << row.format;
            EXPECT_EQ(1u << shifts[c], masks[c]) << row.format;
            present |= masks[c];
            ++count;
        }
        // The present channels take the first component indices, one each.
        EXPECT_EQ((1u << count) - 1, present) << row.format;
    }
    EXPECT_EQ(8, floatRows);
}
