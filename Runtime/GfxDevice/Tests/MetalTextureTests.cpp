// The Metal device's textures over the software Metal: the levels an upload makes, the formats
// it converts, data shorter than the texture, copies (PVRTC whole levels only), textures handed
// out to native code, the entry pool and buffer copies.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/Metal/Metal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

namespace
{
class MetalTextures : public metaltest::MetalFramesSetByTest
{
protected:
    void TearDown() override
    {
        for (TextureID id : m_IDs)
            Resources().DeleteTexture(id);
        metaltest::MetalFramesSetByTest::TearDown();
    }
    TextureID NewID()
    {
        m_IDs.push_back(Resources().CreateTextureID());
        return m_IDs.back();
    }
    // A 2D texture of the format uploaded from the bytes.
    TextureID Upload(TextureFormat format, int32_t width, int32_t height, int32_t mips, const std::vector<uint8_t>& bytes, TextureID id = 0)
    {
        if (id == 0)
            id = NewID();
        Resources().UploadTexture2D(id, kTexDim2D, bytes.data(), int32_t(bytes.size()), width, height, GetGraphicsFormat(format, false), mips, 0, 0);
        return id;
    }
    static MTLTexture* TextureOf(TextureID id)
    {
        const TextureIdEntryMetal* entry = GetTextureIdEntryMetal(id);
        return entry != nullptr ? static_cast<MTLTexture*>(entry->texture) : nullptr;
    }
    // Level 0 of the texture as its rows of blocks hold it.
    static std::vector<uint8_t> Level0(MTLTexture* texture)
    {
        // PVRTC levels are read whole, without strides.
        const bool pvrtc = texture->pixelFormat() >= 160 && texture->pixelFormat() <= 167;
        std::vector<uint8_t> bytes(texture->levelBytesPerImage(0));
        texture->getBytes(bytes.data(), pvrtc ? 0 : texture->levelBytesPerRow(0), 0, MTLRegionMake3D(0, 0, 0, texture->width(), texture->height(), 1), 0, 0);
        return bytes;
    }
    static std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(seed + i * 7);
        return bytes;
    }
    void CommitAndWait()
    {
        Encoder().CommitCommandBuffer(kMetalCommitWaitCompleted);
        Encoder().EnsureCommandBuffer();
    }

    std::vector<TextureID> m_IDs;
};

TEST_F(MetalTextures, LevelsBelowTheFormatsSmallestEdgeAreNotMade)
{
    struct Case
    {
        TextureFormat format;
        int32_t size;
        int32_t mips;
        uint32_t levels;
    };
    const Case cases[] = {{kTexFormatPVRTC_RGBA_4BPP, 1, 4, 1}, {kTexFormatPVRTC_RGBA_4BPP, 512, 10, 7}, {kTexFormatRGBA32, 8, 4, 4}, {kTexFormatRGBA32, 8, 9, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.size << " with " << c.mips);
        uint64_t bytes = 0;
        for (int32_t level = 0; level < c.mips; ++level)
            bytes += ComputeTextureSize(std::max(1, c.size >> level), std::max(1, c.size >> level), c.format);
        LogCollector log(LogCollector::kQuietConsole);
        const TextureID id = Upload(c.format, c.size, c.size, c.mips, std::vector<uint8_t>(size_t(bytes), 0x5A));
        MTLTexture* texture = TextureOf(id);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.levels, texture->mipmapLevelCount());
        EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    }
}

TEST_F(MetalTextures, FormatsWithoutAPixelFormatAreConvertedBeforeTheUpload)
{
    // 2 x 2 texels; the expected bytes are laid out by the test: RGBA8, and for ARGB4444 16-bit
    // little-endian texels 0xARGB rotated into 0xRGBA.
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const std::vector<uint8_t> argb = {1, 10, 20, 30, 2, 40, 50, 60, 3, 70, 80, 90, 4, 100, 110, 120};
    const std::vector<uint8_t> argb4 = {0x23, 0xA1, 0x67, 0xB5, 0xAB, 0xC9, 0xEF, 0xFD};
    struct Case
    {
        TextureFormat format;
        const std::vector<uint8_t>& source;
        MTLPixelFormat pixelFormat;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {kTexFormatRGB24, rgb, MTLPixelFormatRGBA8Unorm, {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}},
        {kTexFormatARGB32, argb, MTLPixelFormatRGBA8Unorm, {10, 20, 30, 1, 40, 50, 60, 2, 70, 80, 90, 3, 100, 110, 120, 4}},
        {kTexFormatRGBA32, argb, MTLPixelFormatRGBA8Unorm, argb},
        {kTexFormatARGB4444, argb4, MTLPixelFormat(42), {0x3A, 0x12, 0x7B, 0x56, 0xBC, 0x9A, 0xFF, 0xDE}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        MTLTexture* texture = TextureOf(Upload(c.format, 2, 2, 1, c.source));
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.pixelFormat, texture->pixelFormat());
        EXPECT_EQ(c.expected, Level0(texture));
    }
}

TEST_F(MetalTextures, ABlockFormatTheDeviceCannotSampleIsDecompressedIntoRGBA32)
{
    // One ETC2 block in individual mode, not flipped: red 15 / 0, green 0 / 15, blue 0 / 0 for
    // the left and right 2 x 4 halves, table 0 and every pixel index 0 (modifier +2): the left
    // columns are (255, 2, 2), the right ones (2, 255, 2).
    const std::vector<uint8_t> block = {0xF0, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const GraphicsFormat etc = GetGraphicsFormat(kTexFormatETC2_RGB, false);
    uint32_t& usage = GetGraphicsCaps().formatUsages[etc];
    const uint32_t saved = usage;
    usage &= ~(1u << kFormatUsageSample);
    // The engine's decoder, as the textures install it at start-up.
    InstallTextureDecompression();
    LogCollector log(LogCollector::kQuietConsole);
    metaltest::MetalConsoleCapture console;
    MTLTexture* texture = TextureOf(Upload(kTexFormatETC2_RGB, 4, 4, 1, block));
    usage = saved;
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    EXPECT_NE(std::string::npos, console.Printed().find("format is not supported, decompressing texture\n")) << console.Printed();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm, texture->pixelFormat());
    std::vector<uint8_t> expected;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const std::vector<uint8_t> texel = column < 2 ? std::vector<uint8_t>{255, 2, 2, 255} : std::vector<uint8_t>{2, 255, 2, 255};
            expected.insert(expected.end(), texel.begin(), texel.end());
        }
    EXPECT_EQ(expected, Level0(texture));

    // Without a decoder: one error, and the texture stays empty.
    SetCompressedImageDecoder(nullptr);
    usage &= ~(1u << kFormatUsageSample);
    LogCollector undecoded(LogCollector::kQuietConsole);
    texture = TextureOf(Upload(kTexFormatETC2_RGB, 4, 4, 1, block));
    usage = saved;
    InstallTextureDecompression();
    ASSERT_EQ(1u, undecoded.Entries().size());
    EXPECT_EQ("Metal: no conversion of RGB Compressed ETC2 UNorm pixels into RGBA8 UNorm", undecoded.Entries()[0].message);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), Level0(texture));
}

TEST_F(MetalTextures, AnEmptySizeMakesNothingAndShortDataUploadsOnlyTheLevelsItHolds)
{
    const TextureID empty = Upload(kTexFormatRGBA32, 0, 4, 1, std::vector<uint8_t>(64, 1));
    EXPECT_EQ(nullptr, GetTextureIdEntryMetal(empty));

    struct Case
    {
        size_t bytes;
        int32_t mips;
        const char* message;
    };
    const Case cases[] = {
        {10, 1, "Metal: the data of a 4x4 texture (ID %u) holds 10 bytes, less than its first level; the levels it lacks are not uploaded"},
        {64 + 8, 3, "Metal: the data of a 4x4 texture (ID %u) ends before its last level; the levels it lacks are not uploaded"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        LogCollector log(LogCollector::kQuietConsole);
        const TextureID id = NewID();
        Upload(kTexFormatRGBA32, 4, 4, c.mips, std::vector<uint8_t>(c.bytes, 0x77), id);
        ASSERT_EQ(1u, log.Entries().size());
        char expected[200];
        snprintf(expected, sizeof(expected), c.message, unsigned(id));
        EXPECT_EQ(expected, log.Entries()[0].message);
        ASSERT_NE(nullptr, TextureOf(id));
        // Whatever was complete is there; nothing is read past the data.
        const std::vector<uint8_t> level0 = Level0(TextureOf(id));
        EXPECT_EQ(c.bytes >= 64 ? 0x77 : 0, level0[63]);
    }
}

TEST_F(MetalTextures, ATextureMetalRefusesLosesItsID)
{
    // Three-channel floats have no Metal pixel format: Metal refuses the texture.
    const TextureID id = Upload(kTexFormatRGBA32, 4, 4, 1, std::vector<uint8_t>(64, 9));
    ASSERT_NE(nullptr, GetTextureIdEntryMetal(id));
    Upload(kTexFormatRGBFloat, 4, 4, 1, std::vector<uint8_t>(4 * 4 * 12, 0), id);
    EXPECT_EQ(nullptr, GetTextureIdEntryMetal(id));
}

TEST_F(MetalTextures, ACubeArrayIsACubeArrayTextureOfItsCubes)
{
    // Two cubes of 2 x 2 texels; face f of cube c is filled with 10 c + f.
    const TextureID id = NewID();
    std::vector<uint8_t> faces;
    for (int32_t slice = 0; slice < 12; ++slice)
        faces.insert(faces.end(), 16, uint8_t(10 * (slice / 6) + slice % 6));
    Resources().UploadTextureCubeArray(id, faces.data(), int32_t(faces.size()), 16, 2, 2, GetGraphicsFormat(kTexFormatRGBA32, false), 1, 0);
    MTLTexture* texture = TextureOf(id);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(MTLTextureTypeCubeArray, texture->textureType());
    EXPECT_EQ(2u, texture->arrayLength());
    EXPECT_EQ(12u, texture->sliceCount());
    EXPECT_EQ(12u, GetTextureSliceCountMetal(texture));
    for (NSUInteger slice = 0; slice < 12; ++slice)
    {
        uint8_t texel[4] = {};
        texture->getBytes(texel, 8, 0, MTLRegionMake3D(1, 1, 0, 1, 1, 1), 0, slice);
        EXPECT_EQ(10 * (slice / 6) + slice % 6, texel[0]) << slice;
    }
}

TEST_F(MetalTextures, APVRTCTextureIsCopiedOnlyAsWholeLevels)
{
    const std::vector<uint8_t> source = Pattern(size_t(ComputeTextureSize(16, 16, kTexFormatPVRTC_RGBA_4BPP)), 3);
    const std::vector<uint8_t> blank(source.size(), 0);
    const TextureID from = Upload(kTexFormatPVRTC_RGBA_4BPP, 16, 16, 1, source);
    const TextureID to = Upload(kTexFormatPVRTC_RGBA_4BPP, 16, 16, 1, blank);
    {
        metaltest::MetalConsoleCapture console;
        Resources().CopyTextureRegion(from, 0, 0, 1, 0, 0, 0, 8, 8, 1, to, 0, 0, 1, 0, 0, 0);
        EXPECT_EQ("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n", console.Printed());
        CommitAndWait();
        EXPECT_EQ(blank, Level0(TextureOf(to)));
    }
    Resources().CopyTextureRegion(from, 0, 0, 1, 0, 0, 0, 16, 16, 1, to, 0, 0, 1, 0, 0, 0);
    CommitAndWait();
    EXPECT_EQ(source, Level0(TextureOf(to)));
}

TEST_F(MetalTextures, ACopyBetweenTexturesCarriesEveryLevel)
{
    std::vector<uint8_t> source = Pattern(64 + 16 + 4, 11);
    const TextureID from = Upload(kTexFormatRGBA32, 4, 4, 3, source);
    const TextureID to = Upload(kTexFormatRGBA32, 4, 4, 3, std::vector<uint8_t>(source.size(), 0));
    Resources().CopyTexture(from, to);
    CommitAndWait();
    for (uint32_t level = 0; level < 3; ++level)
    {
        SCOPED_TRACE(level);
        const uint32_t edge = 4u >> level;
        std::vector<uint8_t> bytes(edge * edge * 4);
        TextureOf(to)->getBytes(bytes.data(), edge * 4, 0, MTLRegionMake3D(0, 0, 0, edge, edge, 1), level, 0);
        const size_t start = level == 0 ? 0 : level == 1 ? 64 : 80;
        EXPECT_EQ(std::vector<uint8_t>(source.begin() + start, source.begin() + start + bytes.size()), bytes);
    }
}

TEST_F(MetalTextures, ACopyOntoAnotherPixelLayoutDrawsEverySliceAndLevel)
{
    // Two slices of 4 x 4 RGBA32 texels with two levels, each channel of each texel a value of
    // its own, copied onto half floats: a copy the blit encoder cannot make.
    const auto value = [](uint32_t slice, uint32_t level, uint32_t texel, uint32_t channel) { return uint8_t(20 + 61 * slice + 37 * level + 13 * texel + 50 * channel); };
    std::vector<uint8_t> bytes;
    for (uint32_t slice = 0; slice < 2; ++slice)
        for (uint32_t level = 0; level < 2; ++level)
            for (uint32_t texel = 0; texel < (16u >> (2 * level)); ++texel)
                for (uint32_t channel = 0; channel < 4; ++channel)
                    bytes.push_back(value(slice, level, texel, channel));
    const TextureID from = NewID();
    const TextureID to = NewID();
    Resources().UploadTexture2DArray(from, bytes.data(), int32_t(bytes.size()), 4, 4, 2, GetGraphicsFormat(kTexFormatRGBA32, false), 2, 0);
    const std::vector<uint8_t> zeros(bytes.size() * 2, 0);
    Resources().UploadTexture2DArray(to, zeros.data(), int32_t(zeros.size()), 4, 4, 2, GetGraphicsFormat(kTexFormatRGBAHalf, false), 2, 0);
    ASSERT_NE(nullptr, TextureOf(from));
    ASSERT_NE(nullptr, TextureOf(to));
    ASSERT_EQ(MTLPixelFormatRGBA16Float, TextureOf(to)->pixelFormat());
    Resources().CopyTexture(from, to);
    CommitAndWait();
    const auto halfToFloat = [](uint16_t half) {
        const int32_t exponent = (half >> 10) & 0x1F;
        const float mantissa = float(half & 0x3FF);
        return exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1.0f + mantissa / 1024.0f, exponent - 15);
    };
    for (uint32_t slice = 0; slice < 2; ++slice)
        for (uint32_t level = 0; level < 2; ++level)
        {
            SCOPED_TRACE(testing::Message() << "slice " << slice << ", level " << level);
            const uint32_t edge = 4u >> level;
            std::vector<uint16_t> halves(edge * edge * 4);
            TextureOf(to)->getBytes(halves.data(), edge * 8, 0, MTLRegionMake3D(0, 0, 0, edge, edge, 1), level, slice);
            for (uint32_t texel = 0; texel < edge * edge; ++texel)
                for (uint32_t channel = 0; channel < 4; ++channel)
                    ASSERT_EQ(value(slice, level, texel, channel), std::lround(halfToFloat(halves[texel * 4 + channel]) * 255.0f)) << "texel " << texel << ", channel " << channel;
        }
}

TEST_F(MetalTextures, AMipMappedSurfaceGetsItsChainFromItsFirstLevel)
{
    // Every channel of a 2 x 2 cell holds base, base + 4, base + 8 and base + 12: the next level
    // holds base + 6 exactly. The base is 40 times the cell's number.
    std::vector<uint8_t> level0(64);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                level0[(y * 4 + x) * 4 + c] = uint8_t(40 * ((y / 2) * 2 + x / 2) + 4 * ((y % 2) * 2 + x % 2) + c);
    std::vector<uint8_t> data = level0;
    data.resize(64 + 16 + 4, 0);
    const TextureID id = Upload(kTexFormatRGBA32, 4, 4, 3, data);
    RenderSurfaceMetal surface;
    surface.texture = TextureOf(id);
    for (uint32_t flags : {0u, uint32_t(RenderSurfaceBase::kCreateMipmaps)})
    {
        SCOPED_TRACE(flags);
        surface.flags = flags;
        Device().GenerateMips(&surface);
        CommitAndWait();
        std::vector<uint8_t> level1(16);
        TextureOf(id)->getBytes(level1.data(), 8, 0, MTLRegionMake3D(0, 0, 0, 2, 2, 1), 1, 0);
        std::vector<uint8_t> expected(16, 0);
        if (flags != 0)
            for (uint32_t cell = 0; cell < 4; ++cell)
                for (uint32_t c = 0; c < 4; ++c)
                    expected[cell * 4 + c] = uint8_t(40 * cell + 6 + c);
        EXPECT_EQ(expected, level1);
    }
}

TEST_F(MetalTextures, AHandedOutTextureIsKeptCurrentUntilItIsReformatted)
{
    const std::vector<uint8_t> first = Pattern(16, 1);
    const std::vector<uint8_t> second = Pattern(16, 100);
    const TextureID id = Upload(kTexFormatRGBA32, 2, 2, 1, first);
    void* handedOut = Resources().GetNativeTexturePointer(id);
    ASSERT_EQ(static_cast<void*>(TextureOf(id)), handedOut);
    EXPECT_EQ(handedOut, FindHandedOutTextureMetal(id));

    Upload(kTexFormatRGBA32, 2, 2, 1, second, id);
    EXPECT_EQ(handedOut, Resources().GetNativeTexturePointer(id));
    EXPECT_NE(static_cast<void*>(TextureOf(id)), handedOut);
    EXPECT_EQ(first, Level0(static_cast<MTLTexture*>(handedOut))) << "copied once a render encoder ends";
    OpenPassOnBackBuffer();
    Encoder().EndRenderEncoding();
    CommitAndWait();
    EXPECT_EQ(second, Level0(static_cast<MTLTexture*>(handedOut)));

    LogCollector log(LogCollector::kQuietConsole);
    Upload(kTexFormatRGBA32, 4, 4, 1, Pattern(64, 50), id);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\nThe texture will be updated by creating new Native Texture, and "
              "texture returned to you before will never be updated.\n",
              log.Entries()[0].message);
    EXPECT_EQ(nullptr, FindHandedOutTextureMetal(id));
    EXPECT_NE(handedOut, Resources().GetNativeTexturePointer(id));
    EXPECT_EQ(static_cast<void*>(TextureOf(id)), Resources().GetNativeTexturePointer(id));
}

TEST_F(MetalTextures, EntriesComeFromBlocksOf255AndGoBackWhenTheIDIsForgotten)
{
    // Entries an earlier test forgot go first.
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
    const uint32_t inUse = GetTextureIdEntriesInUseMetal();
    for (int i = 0; i < 300; ++i)
        RegisterNativeTextureMetal(NewID(), nullptr, false);
    EXPECT_EQ(inUse + 300, GetTextureIdEntriesInUseMetal());
    EXPECT_GE(GetTextureIdEntryPoolBlockCountMetal(), (inUse + 300 + 254) / 255);
    const uint32_t blocks = GetTextureIdEntryPoolBlockCountMetal();
    for (TextureID id : m_IDs)
        UnregisterNativeTextureMetal(id);
    // Freed at the end of the frame after, when no reader can still hold them.
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
    EXPECT_EQ(inUse, GetTextureIdEntriesInUseMetal());
    for (int i = 0; i < 300; ++i)
        RegisterNativeTextureMetal(m_IDs[size_t(i)], nullptr, i % 2 == 0);
    EXPECT_EQ(blocks, GetTextureIdEntryPoolBlockCountMetal()) << "freed entries are used again";
    EXPECT_EQ(TextureIdEntryMetal::kSamplerNativeFlag, GetTextureIdEntryMetal(m_IDs[0])->samplerFlags);
    EXPECT_EQ(0, GetTextureIdEntryMetal(m_IDs[1])->samplerFlags);
}

TEST_F(MetalTextures, ABufferCopyCarriesDataToDataAndMakesTheDestinationWaitForIt)
{
    GfxBufferDesc desc;
    desc.size = 32;
    desc.target = 0x10;
    desc.computeBufferID = 31;
    GfxBuffer* from = Resources().CreateBuffer(desc);
    desc.computeBufferID = 32;
    GfxBuffer* to = Resources().CreateBuffer(desc);
    const std::vector<uint8_t> data = Pattern(32, 9);
    Resources().UpdateBuffer(from, data.data(), 0);
    Resources().UpdateBuffer(to, std::vector<uint8_t>(32, 0).data(), 0);
    Resources().CopyBuffer(from, to);
    BufferMetal& destination = *static_cast<BufferMetal*>(to);
    EXPECT_EQ(Current(), destination.lastGpuWriter);
    WaitForBufferGpuWrites(Device(), destination, kMetalBufferDataWriter);
    const uint8_t* bytes = destination.allocation.contents + destination.allocation.offset;
    EXPECT_EQ(data, std::vector<uint8_t>(bytes + 4, bytes + 36));
    uint32_t counter = 1;
    std::memcpy(&counter, bytes, 4);
    EXPECT_EQ(0u, counter);
    Resources().DeleteBuffer(from);
    Resources().DeleteBuffer(to);
}
} // namespace
