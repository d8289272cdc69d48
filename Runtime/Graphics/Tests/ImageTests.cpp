// Image views and owned images: which views hold pixels, clipping, flipping, edge padding, block
// copies between pitches and the allocation rules of Image.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Tests/ImageTestSupport.h"


TEST(ImageReference, ViewsOfNoPixelsHaveNoDataAndBlitsLeaveTheirMemory)
{
    struct Case
    {
        int32_t width;
        TextureFormat format;
    };
    const Case cases[] = {{0, kTexFormatRGBA32}, {4, kTexFormatLuminance8}, {4, kTexFormatDXT1}, {4, 1003}, {-1, kTexFormatRGBA32}};
    std::vector<uint8_t> pixels(64, 0x11);
    const ImageReference source = imagetest::View(pixels, 4, 4, kTexFormatRGBA32);
    for (const Case& c : cases)
    {
        std::vector<uint8_t> canary(64, 0xAB);
        const ImageReference empty(c.width, 4, 16, c.format, canary.data());
        EXPECT_EQ(nullptr, empty.GetImageData()) << c.format;
        EXPECT_FALSE(empty.IsValidImage());
        for (ImageBlitMode mode : {kImageBlitCopy, kImageBlitPoint, kImageBlitBilinear, kImageBlitResample})
            BlitImage(empty, source, mode);
        ImageReference flipped = empty;
        flipped.FlipImageY();
        ClearImageWithColor(flipped, ColorRGBA32(1, 2, 3, 4), 3);
        EXPECT_EQ(std::vector<uint8_t>(64, 0xAB), canary) << c.format;

        std::vector<uint8_t> destination(64, 0xCD);
        for (ImageBlitMode mode : {kImageBlitCopy, kImageBlitPoint, kImageBlitBilinear, kImageBlitResample})
            BlitImage(imagetest::View(destination, 4, 4, kTexFormatRGBA32), empty, mode);
        BlitImageAt(imagetest::View(destination, 4, 4, kTexFormatRGBA32), 1, 1, empty);
        EXPECT_EQ(std::vector<uint8_t>(64, 0xCD), destination) << c.format;
    }
}

TEST(ImageReference, ClipImageKeepsThePartInsideTheView)
{
    std::vector<uint8_t> pixels(20 * 4 * 4);
    const ImageReference image = imagetest::View(pixels, 20, 4, kTexFormatRGBA32);
    struct Case
    {
        int32_t x, y, width, height;
        int32_t expectedWidth, expectedHeight;
        ptrdiff_t offset; // -1: no data
    };
    const Case cases[] = {
        {-5, 0, 10, 4, 10, 4, 0},             // moved to the edge, not shrunk
        {3, 1, 4, 2, 4, 2, 3 * 4 + 1 * 80},
        {18, 3, 10, 10, 2, 1, 18 * 4 + 3 * 80},
        {25, 0, 5, 4, 0, 4, -1},              // right of the image
        {0, 0, 20, -3, 20, 0, -1},
    };
    for (const Case& c : cases)
    {
        const ImageReference clipped = image.ClipImage(c.x, c.y, c.width, c.height);
        EXPECT_EQ(c.expectedWidth, clipped.GetWidth()) << c.x << "," << c.y;
        EXPECT_EQ(c.expectedHeight, clipped.GetHeight()) << c.x << "," << c.y;
        EXPECT_EQ(80, clipped.GetRowBytes());
        EXPECT_EQ(kTexFormatRGBA32, clipped.GetFormat());
        EXPECT_EQ(c.offset < 0 ? nullptr : pixels.data() + c.offset, clipped.GetImageData()) << c.x << "," << c.y;
    }
    const ImageReference clippedEmpty = ImageReference(20, 4, 80, kTexFormatRGB24, nullptr).ClipImage(0, 0, 5, 5);
    EXPECT_EQ(kTexFormatRGB24, clippedEmpty.GetFormat());
    EXPECT_EQ(0, clippedEmpty.GetWidth());
    EXPECT_EQ(0, clippedEmpty.GetHeight());
    EXPECT_EQ(0, clippedEmpty.GetRowBytes());
    EXPECT_EQ(nullptr, clippedEmpty.GetImageData());
}

TEST(ImageReference, FlipImageYSwapsRowsAndLeavesThePadding)
{
    // 2 RGB24 pixels per row (6 bytes) in rows of 8 bytes; row r holds r x 16 + byte index.
    std::vector<uint8_t> pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i / 8) * 16 + i % 8);
    std::vector<uint8_t> expected = pixels;
    ImageReference(2, 1, 8, kTexFormatRGB24, pixels.data()).FlipImageY();
    EXPECT_EQ(expected, pixels) << "one row";

    ImageReference(2, 3, 8, kTexFormatRGB24, pixels.data()).FlipImageY();
    for (int i = 0; i < 6; ++i)
    {
        expected[i] = uint8_t(32 + i);
        expected[16 + i] = uint8_t(i);
    }
    EXPECT_EQ(expected, pixels) << "rows 0 and 2 swapped, row 1 and bytes 6 and 7 of each row kept";

    std::vector<uint16_t> halves = {0x3C00, 0x4000, 0x4200, 0x4400};
    std::vector<uint8_t> halfBytes = imagetest::BytesOf(halves);
    imagetest::View(halfBytes, 1, 4, kTexFormatRHalf).FlipImageY();
    EXPECT_EQ((std::vector<uint16_t>{0x4400, 0x4200, 0x4000, 0x3C00}), imagetest::ValuesOf<uint16_t>(halfBytes));
}

TEST(ImageReference, ImageBlocksHaveAZeroedTailAndReformatKeepsOrReplacesThem)
{
    Image small(5, 3, kTexFormatRGB24);
    ASSERT_NE(nullptr, small.GetImageData());
    EXPECT_EQ(15, small.GetRowBytes());
    EXPECT_EQ(MemLabelIdentifier::Image, small.GetMemoryLabel());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(small.GetImageData()) % 16);
    EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(small.GetImageData() + 45, small.GetImageData() + 61));

    // Without force a smaller size keeps the block: the bytes where the new tail lies are not
    // zeroed again.
    Image kept(64, 64, kTexFormatRGBA32);
    memset(kept.GetImageData(), 0xEE, 64 * 64 * 4);
    uint8_t* const block = kept.GetImageData();
    kept.Reformat(32, 32, kTexFormatRGBA32, false);
    EXPECT_EQ(block, kept.GetImageData());
    EXPECT_EQ(128, kept.GetRowBytes());
    EXPECT_EQ(0xEE, kept.GetImageData()[32 * 32 * 4]);

    // With force only an equal size keeps it; a new block comes with its zeroed tail.
    Image replaced(64, 64, kTexFormatRGBA32);
    memset(replaced.GetImageData(), 0xEE, 64 * 64 * 4);
    replaced.Reformat(32, 32, kTexFormatRGBA32, true);
    ASSERT_NE(nullptr, replaced.GetImageData());
    EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(replaced.GetImageData() + 4096, replaced.GetImageData() + 4112));
    uint8_t* const equal = replaced.GetImageData();
    replaced.Reformat(16, 64, kTexFormatRGBA32, true);
    EXPECT_EQ(equal, replaced.GetImageData()) << "the same size";

    replaced.Reformat(0, 64, kTexFormatRGBA32, false);
    EXPECT_EQ(nullptr, replaced.GetImageData()) << "no pixels for an empty size, whatever the block held";
    replaced.Reformat(2, 2, kTexFormatAlpha8, false);
    EXPECT_NE(nullptr, replaced.GetImageData()) << "a valid size gets a block again";
    Image invalid(4, 4, kTexFormatDXT5);
    EXPECT_EQ(nullptr, invalid.GetImageData());
}

TEST(ImageReference, CopyFromTakesTheSizeFormatAndPixels)
{
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
    Image copy(7, 7, kTexFormatARGB32);
    copy.CopyFrom(imagetest::View(pixels, 2, 1, kTexFormatRGB24), false);
    ASSERT_NE(nullptr, copy.GetImageData());
    EXPECT_EQ(2, copy.GetWidth());
    EXPECT_EQ(kTexFormatRGB24, copy.GetFormat());
    EXPECT_EQ(pixels, std::vector<uint8_t>(copy.GetImageData(), copy.GetImageData() + 6));
    copy.CopyFrom(copy, true);
    EXPECT_EQ(pixels, std::vector<uint8_t>(copy.GetImageData(), copy.GetImageData() + 6)) << "itself: nothing";
}

TEST(ImageReference, PadImageEdgesRepeatsTheLastValidColumnAndRow)
{
    // 4 x 4 RGBA32 whose pixel (x, y) reads x + 10 y; 2 x 3 of it valid.
    std::vector<uint32_t> pixels(16);
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i % 4) + 10 * (i / 4);
    std::vector<uint8_t> bytes = imagetest::BytesOf(pixels);
    PadImageEdges(imagetest::View(bytes, 4, 4, kTexFormatRGBA32), 2, 3);
    const std::vector<uint32_t> expected = {
        0, 1, 1, 1,
        10, 11, 11, 11,
        20, 21, 21, 21,
        20, 21, 21, 21,
    };
    EXPECT_EQ(expected, imagetest::ValuesOf<uint32_t>(bytes));
}

TEST(ImageReference, CopyImageBlocksWithPitchZeroFillsAndNeverOverrunsTheDestination)
{
    // ASTC 6x6: 16-byte blocks. 13 wide is 3 blocks (48 bytes), 19 wide 4 blocks (64 bytes); 13
    // rows are 3 block rows, 25 rows 5.
    std::vector<uint8_t> source(48 * 3);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i + 1);
    std::vector<uint8_t> destination(64 * 5, 0xCD);
    CopyImageBlocksWithPitch(kTexFormatASTC_RGB_6X6, source.data(), 13, 13, destination.data(), 19, 25, true);
    std::vector<uint8_t> expected(64 * 5, 0);
    for (int row = 0; row < 3; ++row)
        memcpy(expected.data() + row * 64, source.data() + row * 48, 48);
    EXPECT_EQ(expected, destination);

    // A narrower destination (DXT1: 8-byte blocks, 2 blocks instead of 3) gets what fits.
    std::vector<uint8_t> narrow(16 + 8, 0xCD);
    CopyImageBlocksWithPitch(kTexFormatDXT1, source.data(), 12, 4, narrow.data(), 8, 4, true);
    EXPECT_EQ(std::vector<uint8_t>(source.begin(), source.begin() + 16), std::vector<uint8_t>(narrow.begin(), narrow.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(8, 0xCD), std::vector<uint8_t>(narrow.begin() + 16, narrow.end()));

    // Without zero fill the rest of the destination stays.
    std::vector<uint8_t> unfilled(32 * 2, 0xCD);
    CopyImageBlocksWithPitch(kTexFormatDXT5, source.data(), 4, 4, unfilled.data(), 8, 8, false);
    expected.assign(64, 0xCD);
    memcpy(expected.data(), source.data(), 16);
    EXPECT_EQ(expected, unfilled);
}
