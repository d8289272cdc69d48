// Volume textures on the recorder device: the set-up's checks in their order and its buffer, the
// mip chain's sizes, the pixel reader, the one upload and the stored form read from bytes laid out
// field by field.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using texturetest::LinesOf;

// The fixture carries the class's name, so that the suite is "Texture3D"; inside, the engine's
// class is ::Texture3D.
namespace texture3dtest
{
class Texture3D : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void TearDown() override
    {
        for (::Texture3D* texture : m_Textures)
            DestroySingleObject(texture);
    }
    ::Texture3D* NewVolume()
    {
        m_Textures.push_back(CreateTexture3DFromCode(4, MemLabelIdentifier::BaseObject));
        m_Textures.back()->SetName("Volume");
        return m_Textures.back();
    }
    std::vector<std::string> Uploads() const { return LinesOf(m_Scope.device, "UploadTexture3D"); }

    texturetest::TextureDeviceScope m_Scope;
    std::vector<::Texture3D*> m_Textures;
};

TEST_F(Texture3D, TheSetUpFillsItsBufferWithOnePixelOfSlack)
{
    ::Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(4, 4, 16, kTexFormatAlpha8, false));
    EXPECT_EQ(256u, volume->GetDataSize());
    EXPECT_EQ(1, volume->GetMipmapCount());
    EXPECT_EQ(16, volume->GetDepthOrSliceCount());
    EXPECT_EQ(kTexDim3D, volume->GetDimension());
    EXPECT_EQ(std::vector<uint8_t>(257, 0xCD), std::vector<uint8_t>(volume->GetImageData(), volume->GetImageData() + 257));
}

TEST_F(Texture3D, TheChecksRefuseInTheirOrder)
{
    struct Case
    {
        int32_t width, height, depth;
        TextureFormat format;
        bool mips;
        int32_t npotSupport;
        const char* error;
    };
    const Case cases[] = {
        {2049, 1, 1, kTexFormatRGBA32, false, 2, "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"},
        {-4, 1, 1, kTexFormatRGBA32, false, 2, "Texture3D has out of range width / height / depth (-4x1x1, max allowed 2048)"},
        {2048, 2048, 1, kTexFormatRGBA32, false, 2, nullptr},
        {2048, 2048, 512, kTexFormatRGBA32, false, 2, "Texture3D (2048x2048x512) is too large, currently up to 2GB is allowed"},
        {4096, 4096, 4096, kTexFormatDXT1, false, 2, "Texture3D does not support compressed formats (format 10)"},
        {4, 4, 4, 99, false, 2, "Invalid texture format (99) for Texture3D"},
        {6, 4, 4, kTexFormatRGBA32, true, 1, "NPOT Texture3D is not supported (6x4x4)"},
        {6, 4, 4, kTexFormatRGBA32, false, 1, nullptr},
        {6, 4, 4, kTexFormatRGBA32, false, 0, "NPOT Texture3D is not supported (6x4x4)"},
        {6, 4, 4, kTexFormatRGBA32, true, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.depth));
        m_Scope.caps.npotSupport = c.npotSupport;
        ::Texture3D* volume = NewVolume();
        ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
        LogCollector logs(LogCollector::kQuietConsole);
        EXPECT_EQ(c.error == nullptr, volume->InitTexture(c.width, c.height, c.depth, c.format, c.mips));
        EXPECT_EQ(c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{}, logs.Messages());
        if (c.error != nullptr) // the texture as it was
        {
            EXPECT_EQ(2, volume->GetDataWidth());
            EXPECT_EQ(8u, volume->GetDataSize());
        }
        DestroySingleObject(volume);
        m_Textures.pop_back();
    }
}

TEST_F(Texture3D, EveryLevelShrinksOnAllThreeAxesAndReadsBackAsColours)
{
    EXPECT_EQ(uint64_t(2048) * 2048 * 512 * 4, ComputeTexture3DSize(1, 2048, 2048, 512, kTexFormatRGBA32));
    ::Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(8, 4, 2, kTexFormatAlpha8, true));
    ASSERT_EQ(4, volume->GetMipmapCount());
    // 8x4x2, 4x2x1, 2x1x1, 1x1x1
    EXPECT_EQ(64u + 8u + 2u + 1u, volume->GetDataSize());
    uint8_t* data = volume->GetImageData();
    for (int32_t i = 0; i < 64; ++i)
        data[i] = uint8_t(i < 32 ? 0 : 200); // slice 0 black, slice 1 200
    volume->RebuildMipMap();
    std::vector<ColorRGBAf> level1(8);
    ASSERT_TRUE(volume->GetPixels(level1.data(), 1));
    for (const ColorRGBAf& colour : level1)
        EXPECT_NEAR(100.0f / 255.0f, colour.a, 1.0f / 255.0f);
    std::vector<ColorRGBAf> last(1);
    ASSERT_TRUE(volume->GetPixels(last.data(), 3));
    EXPECT_NEAR(100.0f / 255.0f, last[0].a, 1.0f / 255.0f);

    LogCollector logs(LogCollector::kQuietConsole);
    EXPECT_FALSE(volume->GetPixels(last.data(), 4));
    EXPECT_FALSE(volume->GetPixels(nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{"Invalid mip level"}, logs.Messages());
}

TEST_F(Texture3D, TheUploadIsOneLinearCallAndANonReadableVolumeLetsItsPixelsGo)
{
    ::Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    volume->SetStoredColorSpaceNoApply(1); // what an sRGB graphics format at creation leaves
    volume->SetIsReadable(false);
    volume->Apply(false);
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(1u, uploads.size());
    const std::string expected = "UploadTexture3D(" + std::to_string(volume->GetTextureID()) + ", ";
    EXPECT_EQ(0u, uploads[0].find(expected)) << uploads[0];
    const std::string tail = ", 256, 4, 4, 4, " + std::to_string(int(GetGraphicsFormat(kTexFormatRGBA32, false))) + ", 1, 0)";
    EXPECT_TRUE(uploads[0].ends_with(tail)) << uploads[0] << "\n" << tail;
    EXPECT_TRUE(volume->IsUploaded());
    EXPECT_EQ(nullptr, volume->GetImageData());
    LogCollector logs(LogCollector::kQuietConsole);
    std::vector<ColorRGBAf> colours(64);
    EXPECT_FALSE(volume->GetPixels(colours.data(), 0));
    EXPECT_EQ(std::vector<std::string>{"Texture has no data"}, logs.Messages());

    m_Scope.caps.has3DTextures = false;
    ::Texture3D* unsupported = NewVolume();
    ASSERT_TRUE(unsupported->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    m_Scope.device.ClearLines();
    unsupported->Apply(false);
    EXPECT_TRUE(Uploads().empty());
}

// The stored form, version 2, laid out field by field.
struct StoredTexture3D
{
    static const char* GetTypeString() { return "Texture3D"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(forcedFallbackFormat, "m_ForcedFallbackFormat");
        transfer.Transfer(downscaleFallback, "m_DownscaleFallback");
        transfer.Align();
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(format, "m_Format");
        if (version == 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(isReadable, "m_IsReadable");
        transfer.Align();
        int32_t size = int32_t(bytes.size());
        transfer.TransferTypelessSize("image data", size);
        transfer.TransferTypelessData(size, bytes.data());
        transfer.TransferStreamingInfo("m_StreamData", streamData);
    }

    int32_t version = 2;
    basic_string name{"Stored", MemLabelIdentifier::String};
    int32_t forcedFallbackFormat = 4;
    bool downscaleFallback = false;
    int32_t width = 2;
    int32_t height = 2;
    int32_t depth = 2;
    int32_t format = kTexFormatAlpha8;
    bool mipMap = false;
    int32_t mipCount = 1;
    uint32_t dataSize = 8;
    TextureSettings settings;
    bool isReadable = true;
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    StreamingInfo streamData;
};

TEST_F(Texture3D, TheStoredFormIsReadInItsPlaceAndADisagreeingSizeIsRefused)
{
    StoredTexture3D stored;
    ::Texture3D* volume = NewVolume();
    transfertest::ReadLayout(transfertest::Write(stored), *volume);
    EXPECT_STREQ("Stored", volume->GetName());
    EXPECT_EQ(2, volume->GetDepthOrSliceCount());
    ASSERT_EQ(8u, volume->GetDataSize());
    EXPECT_EQ(stored.bytes, std::vector<uint8_t>(volume->GetImageData(), volume->GetImageData() + 8));
    EXPECT_EQ(transfertest::Write(stored), transfertest::Write(*volume));

    StoredTexture3D old;
    old.version = 1;
    old.mipMap = true;
    old.dataSize = 9;
    old.bytes.push_back(9);
    ::Texture3D* chained = NewVolume();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const transfertest::Bytes oldBytes = transfertest::WriteWithTree(old, tree);
    transfertest::ReadTolerant(tree, oldBytes, *chained);
    EXPECT_EQ(2, chained->GetMipmapCount());
    EXPECT_EQ(9u, chained->GetDataSize());

    // A size field larger than the bytes would have the upload read past them.
    for (uint32_t field : {600u, 4u})
    {
        StoredTexture3D wrong;
        wrong.dataSize = field;
        ::Texture3D* refused = NewVolume();
        LogCollector logs(LogCollector::kQuietConsole);
        transfertest::ReadLayout(transfertest::Write(wrong), *refused);
        EXPECT_EQ(std::vector<std::string>{"Texture 'Stored' has invalid image data (a byte count that does not match its layout)"}, logs.Messages());
        EXPECT_EQ(nullptr, refused->GetImageData());
        EXPECT_EQ(0u, refused->GetDataSize());
    }
}
} // namespace texture3dtest
