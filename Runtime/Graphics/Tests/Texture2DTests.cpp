// Texture2D on the recorder device: the layout InitTexture makes and refuses, the uploads (flags,
// the kept or dropped CPU copy, the padded texture of devices without full non-power-of-two
// support), the IDs given back once, and the stored form read from bytes laid out field by field.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/Tests/StoredTextureLayout.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using texturetest::LinesOf;
using texturetest::StoredTexture2D;
using texturetest::TextureDeviceScope;

namespace
{
class Texture2DTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    Texture2D* NewTexture(const char* name = "T") { return m_Textures.Make(name); }
    void Forget(Texture2D* texture) { m_Textures.Forget(texture); }

    texturetest::TestTexture2Ds m_Textures;
};

class Texture2DInit : public Texture2DTest
{
};
class Texture2DUpload : public Texture2DTest
{
protected:
    std::vector<std::string> Uploads() const { return LinesOf(m_Scope.device, "UploadTexture2D"); }
    TextureDeviceScope m_Scope;
};
class Texture2DTransfer : public Texture2DTest
{
};

} // namespace

// --- InitTexture ---------------------------------------------------------------------------

TEST_F(Texture2DInit, CrunchedDataTakesNoPixelsAndNegativeSidesAreRefused)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(16384, 16384, kTexFormatDXT1_Crunch));
    ASSERT_NE(nullptr, texture->GetImageData());
    EXPECT_EQ(0u, texture->GetImageData()->GetImageSize());
    EXPECT_NE(0u, texture->GetTextureFlags() & Texture2D::kVariableSizeData);

    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(texture->InitTexture(16385, 1, kTexFormatRGBA32));
    EXPECT_FALSE(texture->InitTexture(-1, 4, kTexFormatRGBA32));
    EXPECT_EQ((std::vector<std::string>{"Texture has out of range width / height", "Texture has out of range width / height"}), log.Messages());
}

TEST_F(Texture2DInit, FloatFormatsNeedTheDeviceToSampleThem)
{
    TextureDeviceScope scope;
    Texture2D* texture = NewTexture();
    const GraphicsFormat rgbaFloat = GetGraphicsFormat(kTexFormatRGBAFloat, false);
    scope.caps.formatUsages[rgbaFloat] = 0;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(texture->InitTexture(4, 4, kTexFormatRGBAFloat));
    EXPECT_EQ(std::vector<std::string>{"TextureFormat 20 is not supported on this platform"}, log.Messages());
    scope.caps.formatUsages[rgbaFloat] = ~0u;
    EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBAFloat));
}

TEST_F(Texture2DInit, MipCountsAndTheNewDataFill)
{
    Texture2D* texture = NewTexture();
    const struct
    {
        uint32_t flags;
        int32_t mipCount;
        int32_t expected;
    } cases[] = {{0, 20, 1}, {Texture2D::kMipmapsRequested, -1, 9}, {0, -1, 1}, {0, 4, 4}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatRGBA32, c.flags, 1, c.mipCount));
        EXPECT_EQ(c.expected, texture->GetMipmapCount()) << c.flags << " " << c.mipCount;
    }
    ASSERT_TRUE(texture->InitTexture(3, 5, kTexFormatRGB24));
    const SharedTextureData& data = *texture->GetImageData();
    // One spare pixel behind the 45 bytes.
    ASSERT_EQ(48u, data.GetDataSize());
    EXPECT_EQ(std::vector<uint8_t>(48, 0xCD), std::vector<uint8_t>(data.GetData(), data.GetData() + 48));
}

TEST_F(Texture2DInit, ABlockThatCannotBeAllocatedLeavesTheTextureAsItWas)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32));
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBA32, Texture2D::kDontFillNewData, INT32_MAX));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ(0u, log.Messages()[0].rfind("Could not allocate", 0)) << log.Messages()[0];
    EXPECT_EQ(8, texture->GetDataWidth());
    ASSERT_NE(nullptr, texture->GetImageData());
    EXPECT_EQ(8, texture->GetImageData()->GetWidth());
}

// --- Uploads -------------------------------------------------------------------------------

TEST_F(Texture2DUpload, ACompressedBlockOnFullNPOTGoesUpAsItIs)
{
    m_Scope.caps.npotSupport = 2;
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatDXT1));
    const std::string block = m_Scope.device.HandleOf(texture->GetImageData()->GetData(), 'P');
    texture->UploadTexture();
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(1u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find(", " + block + ", 3000, 100, 60,")) << uploads[0];
    EXPECT_FALSE(texture->HasPaddedTexture());
    EXPECT_EQ(texture->GetUnpaddedTextureID(), texture->GetTextureID());
}

TEST_F(Texture2DUpload, RestrictedNPOTUploadsAResampledAndAPaddedImage)
{
    m_Scope.caps.npotSupport = 1;
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, Texture2D::kMipmapsRequested));
    EXPECT_EQ(128, texture->GetGLWidth());
    EXPECT_EQ(64, texture->GetGLHeight());
    texture->UploadTexture();
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(2u, uploads.size());
    const std::string main = std::to_string(texture->GetUnpaddedTextureID());
    const std::string padded = std::to_string(texture->GetPaddedTextureID());
    EXPECT_EQ(0u, uploads[0].find("UploadTexture2D(" + main + ", 2, ")) << uploads[0];
    EXPECT_EQ(0u, uploads[1].find("UploadTexture2D(" + padded + ", 2, ")) << uploads[1];
    for (const std::string& line : uploads)
        EXPECT_NE(std::string::npos, line.find(", 128, 64, ")) << line;
    EXPECT_TRUE(texture->HasPaddedTexture());
    EXPECT_EQ(texture->GetPaddedTextureID(), texture->GetTextureID());
    const std::vector<std::string> params = LinesOf(m_Scope.device, "SetTextureParams");
    ASSERT_EQ(2u, params.size());
    EXPECT_EQ(0u, params[0].find("SetTextureParams(" + main + ", "));
    EXPECT_EQ(0u, params[1].find("SetTextureParams(" + padded + ", "));
}

// (Bit 2, crunched data, is decoded before it reaches the device; no decoder is built in.)
TEST_F(Texture2DUpload, UploadFlagsFollowReadabilityAndTheTextureFlag)
{
    const struct
    {
        TextureFormat format;
        uint32_t textureFlags;
        bool readable;
        int32_t expected;
    } cases[] = {
        {kTexFormatRGBA32, 0, false, 1},
        {kTexFormatRGBA32, 0, true, 3},
        {kTexFormatRGBA32, Texture2D::kUploadFlagBit3, true, 11},
    };
    for (const auto& c : cases)
    {
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(texture->InitTexture(4, 4, c.format, c.textureFlags));
        texture->SetIsReadable(c.readable);
        m_Scope.device.ClearLines();
        texture->UploadTexture();
        const std::vector<std::string> uploads = Uploads();
        ASSERT_EQ(1u, uploads.size()) << c.format;
        // ..., mip count, upload flags, usage mode)
        const std::string& line = uploads[0];
        const size_t last = line.rfind(", ");
        const size_t flags = line.rfind(", ", last - 1);
        EXPECT_EQ(std::to_string(c.expected), line.substr(flags + 2, last - flags - 2)) << line;
    }
}

TEST_F(Texture2DUpload, TheCPUCopyIsDroppedForUnreadableTexturesAndKeptDeviceTexturesStay)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    texture->SetIsReadable(false);
    texture->UploadTexture();
    EXPECT_EQ(nullptr, texture->GetImageData());
    EXPECT_TRUE(texture->IsUploaded());

    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    texture->SetIsReadable(true);
    m_Scope.device.ClearLines();
    texture->Apply(false, true);
    EXPECT_EQ(1u, Uploads().size());
    EXPECT_EQ(nullptr, texture->GetImageData());
    EXPECT_FALSE(texture->IsReadable());

    m_Scope.device.ClearLines();
    texture->UploadToGfxDevice();
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(m_Scope.device.GetLines().empty());
    EXPECT_TRUE(texture->IsUploaded());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(std::vector<std::string>{"DeleteTexture(" + std::to_string(texture->GetUnpaddedTextureID()) + ")"}, LinesOf(m_Scope.device, "DeleteTexture"));
    EXPECT_FALSE(texture->IsUploaded());
}

TEST_F(Texture2DUpload, WhatCannotBeUploadedOrRebuiltIsReported)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT5, Texture2D::kMipmapsRequested));
    LogCollector log(LogCollector::kQuietConsole);
    texture->RebuildMipMap();
    Texture2D* empty = NewTexture();
    empty->UploadTexture();
    Texture2D* external = NewTexture();
    ASSERT_TRUE(external->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoCPUData));
    external->UploadTexture();
    EXPECT_EQ((std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported", "No texture data available to upload",
                  "You are trying to upload data for texture created with external texture pointer"}),
        log.Messages());
    EXPECT_EQ(std::vector<std::string>{"You are trying to upload data for texture created with external texture pointer"}, log.MessagesOf({LogTypeWarning}));
    EXPECT_TRUE(Uploads().empty());
}

// The devices give a texture's ID back when they delete its device texture, and the texture gives
// it back at its clean-up: the ID must still wait in the pool once only, or two later textures
// would be handed the same ID.
TEST_F(Texture2DUpload, ADestroyedTexturesIDsAreHandedOutOnceEach)
{
    m_Scope.caps.npotSupport = 0;
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32));
    texture->UploadTexture();
    ASSERT_TRUE(texture->HasPaddedTexture());
    const TextureID main = texture->GetUnpaddedTextureID();
    const TextureID padded = texture->GetPaddedTextureID();
    Forget(texture);
    DestroySingleObject(texture);
    EXPECT_EQ(2u, LinesOf(m_Scope.device, "DeleteTexture").size());

    // More IDs than the reuse threshold waiting: the pool hands out the waiting ones again.
    std::vector<TextureID> taken;
    for (uint32_t i = 0; i < kTextureIDReuseThreshold + 8; ++i)
        taken.push_back(::CreateTextureID());
    for (TextureID id : taken)
        ::FreeTextureID(id);
    std::multiset<TextureID> again;
    for (uint32_t i = 0; i < kTextureIDReuseThreshold + 8; ++i)
        again.insert(::CreateTextureID());
    EXPECT_EQ(1u, again.count(main));
    EXPECT_EQ(1u, again.count(padded));
    EXPECT_EQ(again.size(), std::set<TextureID>(again.begin(), again.end()).size());
    for (TextureID id : std::set<TextureID>(again.begin(), again.end()))
        ::FreeTextureID(id);
}

// --- The stored form -----------------------------------------------------------------------

TEST_F(Texture2DTransfer, EveryFieldIsReadInItsPlace)
{
    StoredTexture2D stored;
    stored.colorSpace = 5; // any non-zero value reads as 1
    stored.settings.m_FilterMode = 2;
    stored.settings.m_WrapU = 1;
    for (size_t i = 0; i < stored.bytes.size(); ++i)
        stored.bytes[i] = uint8_t(i * 7);
    Texture2D* texture = NewTexture();
    transfertest::ReadLayout(transfertest::Write(stored), *texture);
    EXPECT_STREQ("Stored", texture->GetName());
    EXPECT_EQ(4, texture->GetForcedFallbackFormat());
    EXPECT_EQ(4, texture->GetDataWidth());
    EXPECT_EQ(2, texture->GetDataHeight());
    EXPECT_EQ(32, texture->GetCompleteImageSize());
    EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());
    EXPECT_EQ(1, texture->GetMipmapCount());
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_TRUE(texture->GetStreamingMipmaps());
    EXPECT_EQ(3, texture->GetStreamingMipmapsPriority());
    EXPECT_EQ(1, texture->GetImageCount());
    EXPECT_EQ(kTexDim2D, texture->GetDimension());
    EXPECT_EQ(2, texture->GetFilterMode());
    EXPECT_EQ(1, texture->GetWrapModeU());
    EXPECT_EQ(1, texture->GetStoredColorSpace());
    ASSERT_NE(nullptr, texture->GetImageData());
    EXPECT_EQ(stored.bytes, std::vector<uint8_t>(texture->GetImageData()->GetData(), texture->GetImageData()->GetData() + 32));

    // Written again, the texture gives the same bytes (colour space as read).
    stored.colorSpace = 1;
    EXPECT_EQ(transfertest::Write(stored), transfertest::Write(*texture));
}

TEST_F(Texture2DTransfer, VersionOneMipFlagGivesTheFullChain)
{
    StoredTexture2D stored;
    stored.version = 1;
    stored.width = 256;
    stored.height = 128;
    stored.format = kTexFormatAlpha8;
    stored.mipMap = true;
    stored.completeImageSize = int32_t(CalculateImageSizeWithMips(256, 128, kTexFormatAlpha8, 9));
    stored.bytes.assign(size_t(stored.completeImageSize), 1);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const transfertest::Bytes bytes = transfertest::WriteWithTree(stored, tree);
    Texture2D* texture = NewTexture();
    LogCollector log(LogCollector::kQuietConsole);
    transfertest::ReadTolerant(tree, bytes, *texture);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    EXPECT_EQ(9, texture->GetMipmapCount());
    ASSERT_NE(nullptr, texture->GetImageData());
    EXPECT_EQ(9, texture->GetImageData()->GetMipCount());
}

TEST_F(Texture2DTransfer, OtherByteOrderSwapsPackedPixels)
{
    const struct
    {
        TextureFormat format;
        int32_t unit;
    } cases[] = {{kTexFormatARGB4444, 2}, {kTexFormatRGB565, 2}, {kTexFormatRGBA4444, 2}, {kTexFormatARGBFloat, 4}, {kTexFormatRGBA32, 1}};
    for (const auto& c : cases)
    {
        StoredTexture2D stored;
        stored.format = c.format;
        stored.width = stored.height = 2;
        stored.completeImageSize = int32_t(ComputeTextureSize(2, 2, c.format));
        stored.bytes.resize(size_t(stored.completeImageSize));
        for (size_t i = 0; i < stored.bytes.size(); ++i)
            stored.bytes[i] = uint8_t(i);
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const transfertest::Bytes bytes = transfertest::WriteWithTree(stored, tree, true);
        Texture2D* texture = NewTexture();
        transfertest::ReadTolerant(tree, bytes, *texture, kTransferSwapEndianess);
        ASSERT_NE(nullptr, texture->GetImageData()) << c.format;
        std::vector<uint8_t> expected(stored.bytes.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = uint8_t((i / c.unit) * c.unit + (c.unit - 1 - i % c.unit));
        EXPECT_EQ(expected, std::vector<uint8_t>(texture->GetImageData()->GetData(), texture->GetImageData()->GetData() + expected.size())) << c.format;
        EXPECT_EQ(2, texture->GetDataWidth()) << "the fields were swapped back";
    }
}

TEST_F(Texture2DTransfer, StoredDataThatDoesNotAgreeWithItsLayoutIsRefused)
{
    const struct
    {
        const char* what;
        void (*change)(StoredTexture2D&);
    } cases[] = {
        {"byte count", [](StoredTexture2D& s) { s.bytes.resize(31); }},
        {"image size", [](StoredTexture2D& s) { s.completeImageSize = 40; }},
        {"width", [](StoredTexture2D& s) { s.width = 16385; }},
        {"image count", [](StoredTexture2D& s) { s.imageCount = 2; }},
        {"format", [](StoredTexture2D& s) { s.format = 60; }},
        {"uninitialised dimension", [](StoredTexture2D& s) { s.dimension = kTexDimNone; }},
        {"cube dimension", [](StoredTexture2D& s) { s.dimension = kTexDimCUBE; }},
        {"dimension past the last", [](StoredTexture2D& s) { s.dimension = 7; }},
    };
    for (const auto& c : cases)
    {
        StoredTexture2D stored;
        c.change(stored);
        Texture2D* texture = NewTexture();
        LogCollector log(LogCollector::kQuietConsole);
        transfertest::ReadLayout(transfertest::Write(stored), *texture);
        ASSERT_EQ(1u, log.Messages().size()) << c.what;
        EXPECT_EQ(0u, log.Messages()[0].rfind("Texture 'Stored' has invalid image data (", 0)) << log.Messages()[0];
        EXPECT_EQ(nullptr, texture->GetImageData()) << c.what;
        EXPECT_EQ(0, texture->GetDataWidth()) << c.what;
        TextureDeviceScope scope;
        texture->PostLoad(0);
        EXPECT_TRUE(LinesOf(scope.device, "UploadTexture2D").empty()) << c.what;
    }
}
