// Crunched containers (the decoder kit's own, written by its writer) unpacked into block data:
// the output layout, the first level, the user-data check and damaged or mismatched containers.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Kits/Crunch/CrunchDecoder.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CrunchTexture.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// A container of faces x levels images; image (level, face) filled with 16 x face + level + 1.
Bytes Container(uint32_t side, uint32_t levels, uint32_t faces, int32_t code, uint32_t bytesPerBlock, uint32_t userData0 = 1)
{
    const CrunchTextureInfo info = {sizeof(CrunchTextureInfo), side, side, levels, faces, bytesPerBlock, userData0, 0, code, 1};
    std::vector<Bytes> images;
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t face = 0; face < faces; ++face)
        {
            const uint32_t blocks = (std::max(side >> level, 1u) + 3) / 4;
            images.push_back(Bytes(size_t(blocks) * blocks * bytesPerBlock, uint8_t(16 * face + level + 1)));
        }
    return CrunchWriteContainer(info, images);
}

struct Unpacked
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    TextureFormat format = kTexFormatNone;
    ~Unpacked()
    {
        if (data != nullptr)
            KESTU_FREE(MemLabelIdentifier::TempAlloc, data);
    }
};

void Unpack(const Bytes& container, Unpacked& out, int32_t mips, int32_t side, int32_t images, int32_t firstMip, TextureFormat placeholder = kTexFormatDXT1_Crunch)
{
    out.size = uint32_t(container.size());
    out.format = placeholder;
    out.data = DecompressCrunchTexture(container.data(), out.size, out.format, mips, side, side, images, MemLabelIdentifier::TempAlloc, firstMip);
}
} // namespace

TEST(CrunchTexture, CubemapsUnpackSixChainsBackToBack)
{
    Unpacked out;
    Unpack(Container(16, 5, 6, 0, 8), out, 5, 16, 6, 0, TextureFormat(-1));
    ASSERT_NE(nullptr, out.data);
    EXPECT_EQ(kTexFormatDXT1, out.format);
    const uint64_t chain = CalculateImageSizeWithFullMipChain(16, 16, kTexFormatDXT1);
    ASSERT_EQ(6 * chain, out.size);
    for (int32_t face = 0; face < 6; ++face)
    {
        // Levels 16, 8, 4, 2, 1: 128, 32, 8, 8, 8 bytes.
        const uint8_t* image = out.data + face * chain;
        EXPECT_EQ(16 * face + 1, image[0]);
        EXPECT_EQ(16 * face + 1, image[127]);
        EXPECT_EQ(16 * face + 2, image[128]);
        EXPECT_EQ(16 * face + 3, image[160]);
        EXPECT_EQ(16 * face + 5, image[chain - 1]);
    }
}

TEST(CrunchTexture, AFirstMipUnpacksFromThatLevelDown)
{
    Unpacked out;
    Unpack(Container(64, 7, 1, 2, 16), out, 7, 64, 1, 2);
    ASSERT_NE(nullptr, out.data);
    EXPECT_EQ(kTexFormatDXT5, out.format);
    // 16, 8, 4, 2, 1: 256, 64, 16, 16, 16 bytes, levels 3 to 7.
    ASSERT_EQ(CalculateImageSizeWithFullMipChain(16, 16, kTexFormatDXT5), out.size);
    EXPECT_EQ(3, out.data[0]);
    EXPECT_EQ(4, out.data[256]);
    EXPECT_EQ(7, out.data[out.size - 1]);
}

TEST(CrunchTexture, OlderDamagedAndMismatchedContainersAreRefused)
{
    const Bytes good = Container(8, 4, 1, 12, 16);
    Bytes truncatedStream = good;
    truncatedStream.resize(good.size() - 3);
    Bytes corruptStream = good;
    corruptStream[40 + 8 + 2] ^= 0xFF; // inside level 0's zlib stream
    Bytes hugeSide = good;
    std::fill(hugeSide.begin() + 8, hugeSide.begin() + 12, uint8_t(0xFF)); // width 2^32 - 1
    const struct
    {
        const char* name;
        Bytes container;
        int32_t mips, side, images;
        const char* message;
    } cases[] = {
        {"older encoder", Container(8, 4, 1, 12, 16, 2), 4, 8, 1,
            "Texture could not be loaded because it was encoded with an older version of Crunch. Please rebuild the asset bundle."},
        {"truncated header", Bytes(good.begin(), good.begin() + 30), 4, 8, 1, "Failed getting crunch texture info."},
        {"truncated stream", truncatedStream, 4, 8, 1, "Failed getting crunch texture info."},
        {"damaged stream", corruptStream, 4, 8, 1, "Failed unpacking crunch mip level."},
        {"another size", good, 4, 16, 1, "Failed getting crunch texture info."},
        {"more mips than levels", good, 5, 8, 1, "Failed getting crunch texture info."},
        {"faces for a 2D texture", Container(8, 4, 6, 12, 16), 4, 8, 1, "Failed getting crunch texture info."},
        {"blocks of the wrong size", Container(8, 4, 1, 12, 8), 4, 8, 1, "Failed getting crunch texture info."},
        {"a side beyond any texture", hugeSide, 4, 8, 1, "Failed getting crunch texture info."},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        LogCollector log(LogCollector::kQuietConsole);
        Unpacked out;
        Unpack(test.container, out, test.mips, test.side, test.images, 0);
        EXPECT_EQ(nullptr, out.data);
        EXPECT_EQ(std::vector<std::string>{test.message}, log.Messages());
    }
    LogCollector log(LogCollector::kQuietConsole);
    Unpacked out;
    Unpack(good, out, 4, 8, 1, 0);
    ASSERT_NE(nullptr, out.data);
    EXPECT_EQ(kTexFormatETC2_RGBA, out.format);
}
