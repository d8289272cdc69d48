// 2D arrays and cubemap arrays on the recorder device: the set-ups' checks in their order and
// their buffers, the one upload of each kind, the per-element mip rebuild, the streamed request
// and the stored forms read from bytes laid out by hand.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/AsyncTextureLoadRequest.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using texturetest::LinesOf;

namespace texturearraytest
{
class TextureArray : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    TextureArray()
    {
        m_Scope.caps.has2DArrayTextures = true;
        m_Scope.caps.hasCubeArrayTextures = true;
        m_Scope.caps.maxTextureSize = 2048;
        m_Scope.caps.maxTextureArraySlices = 2048;
    }
    void TearDown() override
    {
        for (Texture* texture : m_Textures)
            DestroySingleObject(texture);
    }
    Texture2DArray* NewArray()
    {
        Texture2DArray* texture = CreateTexture2DArrayFromCode(4, MemLabelIdentifier::BaseObject);
        texture->SetName("Array");
        m_Textures.push_back(texture);
        return texture;
    }
    CubemapArray* NewCubeArray()
    {
        CubemapArray* texture = CreateCubemapArrayFromCode(4, MemLabelIdentifier::BaseObject);
        texture->SetName("CubeArray");
        m_Textures.push_back(texture);
        return texture;
    }
    static std::string Format(TextureFormat format, bool sRGB = false) { return std::to_string(int(GetGraphicsFormat(format, sRGB))); }

    texturetest::TextureDeviceScope m_Scope;
    std::vector<Texture*> m_Textures;
};

TEST_F(TextureArray, TheSetUpsFillTheirBuffersWithFF)
{
    Texture2DArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    EXPECT_EQ(64u, array->GetSliceSize());
    EXPECT_EQ(192u, array->GetDataSize());
    EXPECT_EQ(1, array->GetMipmapCount());
    EXPECT_EQ(3, array->GetDepthOrSliceCount());
    EXPECT_EQ(kTexDim2DArray, array->GetDimension());
    EXPECT_EQ(std::vector<uint8_t>(192, 0xFF), std::vector<uint8_t>(array->GetImageData(), array->GetImageData() + 192));

    // The height is checked and never kept: the faces are square.
    CubemapArray* cubes = NewCubeArray();
    ASSERT_TRUE(cubes->InitTexture(16, 8, 2, kTexFormatAlpha8, true));
    EXPECT_EQ(16, cubes->GetDataWidth());
    EXPECT_EQ(16, cubes->GetDataHeight());
    EXPECT_EQ(12, cubes->GetDepthOrSliceCount());
    EXPECT_EQ(kTexDimCubeArray, cubes->GetDimension());
    EXPECT_EQ(5, cubes->GetMipmapCount());
    EXPECT_EQ(256u + 64u + 16u + 4u + 1u, cubes->GetFaceSize());
    EXPECT_EQ(12u * 341u, cubes->GetDataSize());
    EXPECT_EQ(1.0f / 16.0f, cubes->GetTexelSize().y);
    EXPECT_EQ(std::vector<uint8_t>(12 * 341, 0xFF), std::vector<uint8_t>(cubes->GetImageData(), cubes->GetImageData() + 12 * 341));
}

TEST_F(TextureArray, The2DArrayChecksRefuseInTheirOrderAndLeaveTheTextureAsItWas)
{
    struct Case
    {
        int32_t width, height, depth;
        TextureFormat format;
        bool supported;
        uint32_t maxSize;
        const char* error;
    };
    const Case cases[] = {
        {4, 4, 0, 99, false, 2048, "Texture2DArray is not supported on this platform/GPU"},
        {0, 4, 0, 99, true, 2048, "Invalid texture format (99) for Texture2DArray"},
        {0, 0, 0, kTexFormatRGBA32, true, 2048, "Texture2DArray has out of range width (got 0 max supported 2048)"},
        {2049, 4, 1, kTexFormatRGBA32, true, 2048, "Texture2DArray has out of range width (got 2049 max supported 2048)"},
        {2048, 1, 1, kTexFormatRGBA32, true, 2048, nullptr},
        {4, -1, 1, kTexFormatRGBA32, true, 2048, "Texture2DArray has out of range height (got -1 max supported 2048)"},
        {4, 4, 0, kTexFormatRGBA32, true, 2048, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {4, 4, 2049, kTexFormatRGBA32, true, 2048, "Texture2DArray has out of range depth (got 2049 max supported 2048)"},
        // Exactly 2^31 bytes: refused before anything is allocated.
        {8192, 8192, 8, kTexFormatRGBA32, true, 8192, "Texture2DArray is too large; only support up to 2GB sizes"},
        {8192, 8192, 2048, kTexFormatRGBAFloat, true, 8192, "Texture2DArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.depth));
        Texture2DArray* array = NewArray();
        ASSERT_TRUE(array->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
        m_Scope.caps.has2DArrayTextures = c.supported;
        m_Scope.caps.maxTextureSize = c.maxSize;
        LogCollector logs(LogCollector::kQuietConsole);
        EXPECT_EQ(c.error == nullptr, array->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_EQ(c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{}, logs.Messages());
        if (c.error != nullptr)
        {
            EXPECT_EQ(2, array->GetDataWidth());
            EXPECT_EQ(8u, array->GetDataSize());
            EXPECT_EQ(4u, array->GetSliceSize());
        }
        m_Scope.caps.has2DArrayTextures = true;
    }
}

TEST_F(TextureArray, TheCubeArrayChecksCountCubemapsAgainstTheSliceLimit)
{
    struct Case
    {
        int32_t width, height, count;
        TextureFormat format;
        bool supported;
        const char* error;
    };
    const Case cases[] = {
        {1, 1, 1, kTexFormatRGBA32, false, "TextureCubeArray is not supported on this platform/GPU"},
        {1, 1, 1, 99, true, "Invalid texture format (99) for TextureCubeArray"},
        {2049, 1, 1, kTexFormatRGBA32, true, "TextureCubeArray has out of range width (got 2049 max supported 2048)"},
        {4, 0, 1, kTexFormatRGBA32, true, "TextureCubeArray has out of range height (got 0 max supported 2048)"},
        {1, 1, 341, kTexFormatRGBA32, true, nullptr},
        {1, 1, 342, kTexFormatRGBA32, true, "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
        {1, 1, 0, kTexFormatRGBA32, true, "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"},
        {2048, 2048, 32, kTexFormatRGBA32, true, "TextureCubeArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " count " + std::to_string(c.count));
        CubemapArray* cubes = NewCubeArray();
        ASSERT_TRUE(cubes->InitTexture(2, 2, 1, kTexFormatAlpha8, false));
        m_Scope.caps.hasCubeArrayTextures = c.supported;
        LogCollector logs(LogCollector::kQuietConsole);
        EXPECT_EQ(c.error == nullptr, cubes->InitTexture(c.width, c.height, c.count, c.format, false));
        EXPECT_EQ(c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{}, logs.Messages());
        if (c.error != nullptr)
        {
            EXPECT_EQ(2, cubes->GetDataWidth());
            EXPECT_EQ(24u, cubes->GetDataSize());
        }
        else
            EXPECT_EQ(6 * c.count, cubes->GetDepthOrSliceCount());
        m_Scope.caps.hasCubeArrayTextures = true;
    }
}

TEST_F(TextureArray, EachKindUploadsWithOneCallAndANonReadableOneLetsItsPixelsGo)
{
    Texture2DArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    const std::string block = m_Scope.device.HandleOf(array->GetImageData(), 'P');
    array->SetIsReadable(false);
    array->Apply(false);
    std::vector<std::string> uploads = LinesOf(m_Scope.device, "UploadTexture2DArray");
    ASSERT_EQ(1u, uploads.size());
    // Each slice: 64 + 16 + 4 bytes.
    EXPECT_EQ("UploadTexture2DArray(" + std::to_string(array->GetTextureID()) + ", " + block + ", 84, 4, 4, 3, " + Format(kTexFormatRGBA32) + ", 3, 0)", uploads[0]);
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_EQ(nullptr, array->GetImageData());
    EXPECT_EQ(0u, array->GetDataSize());
    EXPECT_EQ(84u, array->GetSliceSize());
    Image image(4, 4, kTexFormatRGBA32);
    EXPECT_FALSE(array->ExtractImage(image));
    // Made at run time: nothing to read again from a file.
    EXPECT_FALSE(array->HasReloadableData());

    CubemapArray* cubes = NewCubeArray();
    ASSERT_TRUE(cubes->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    const std::string cubeBlock = m_Scope.device.HandleOf(cubes->GetImageData(), 'P');
    cubes->Apply(false);
    uploads = LinesOf(m_Scope.device, "UploadTextureCubeArray");
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ("UploadTextureCubeArray(" + std::to_string(cubes->GetTextureID()) + ", " + cubeBlock + ", 192, 16, 2, 2, " + Format(kTexFormatRGBA32) + ", 1, 0)",
        uploads[0]);
    EXPECT_NE(nullptr, cubes->GetImageData()); // readable
    EXPECT_TRUE(cubes->HasReloadableData());

    // Without the kind on the device nothing goes to it.
    m_Scope.caps.has2DArrayTextures = false;
    m_Scope.caps.hasCubeArrayTextures = false;
    m_Scope.device.ClearLines();
    cubes->Apply(false);
    EXPECT_TRUE(LinesOf(m_Scope.device, "UploadTextureCubeArray").empty());
}

// The player settings of a linear project while it lives.
class LinearProjectScope
{
public:
    LinearProjectScope() : m_Previous(GetManagerPtrFromContext(kPlayerSettings))
    {
        m_Settings = ProduceObject<PlayerSettings>();
        m_Settings->Reset();
        m_Settings->m_ActiveColorSpace = kLinearColorSpace;
        SetManagerPtrInContext(kPlayerSettings, m_Settings);
    }
    ~LinearProjectScope()
    {
        SetManagerPtrInContext(kPlayerSettings, m_Previous);
        DestroySingleObject(m_Settings);
    }

private:
    Object* m_Previous;
    PlayerSettings* m_Settings;
};

TEST_F(TextureArray, AnSRGBArrayUploadsItsSRGBFormatOnlyInALinearProject)
{
    Texture2DArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(2, 2, 1, kTexFormatRGBA32, false));
    array->SetStoredColorSpaceNoApply(1);
    CubemapArray* cubes = NewCubeArray();
    ASSERT_TRUE(cubes->InitTexture(1, 1, 1, kTexFormatRGBA32, false));
    cubes->SetStoredColorSpaceNoApply(1);
    array->Apply(false);
    cubes->Apply(false);
    {
        LinearProjectScope linear;
        array->Apply(false);
        cubes->Apply(false);
    }
    const std::vector<std::string> arrays = LinesOf(m_Scope.device, "UploadTexture2DArray");
    const std::vector<std::string> cubeArrays = LinesOf(m_Scope.device, "UploadTextureCubeArray");
    ASSERT_EQ(2u, arrays.size());
    ASSERT_EQ(2u, cubeArrays.size());
    EXPECT_TRUE(arrays[0].ends_with(", " + Format(kTexFormatRGBA32) + ", 1, 0)")) << arrays[0];
    EXPECT_TRUE(arrays[1].ends_with(", " + Format(kTexFormatRGBA32, true) + ", 1, 0)")) << arrays[1];
    EXPECT_TRUE(cubeArrays[0].ends_with(", " + Format(kTexFormatRGBA32) + ", 1, 0)")) << cubeArrays[0];
    EXPECT_TRUE(cubeArrays[1].ends_with(", " + Format(kTexFormatRGBA32, true) + ", 1, 0)")) << cubeArrays[1];
    EXPECT_NE(Format(kTexFormatRGBA32), Format(kTexFormatRGBA32, true));
}

TEST_F(TextureArray, AReadableArrayGivesTheTopOfItsFirstElementAsAnImage)
{
    Texture2DArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    const uint8_t bytes[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::memcpy(array->GetImageData(), bytes, 8);
    Image image(2, 2, kTexFormatAlpha8);
    ASSERT_TRUE(array->ExtractImage(image));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + 4));

    CubemapArray* cubes = NewCubeArray();
    ASSERT_TRUE(cubes->InitTexture(2, 2, 1, kTexFormatAlpha8, false));
    std::memcpy(cubes->GetImageData(), bytes, 8);
    ASSERT_TRUE(cubes->ExtractImage(image));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + 4));
}

TEST_F(TextureArray, MipsAreRebuiltElementByElementAndNotForCompressedFormats)
{
    Texture2DArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(2, 2, 3, kTexFormatAlpha8, true));
    ASSERT_EQ(5u, array->GetSliceSize());
    for (int32_t slice = 0; slice < 3; ++slice)
        std::memset(array->GetImageData() + 5 * slice, 60 * slice, 4);
    array->RebuildMipMap();
    for (int32_t slice = 0; slice < 3; ++slice)
        EXPECT_EQ(60 * slice, array->GetImageData()[5 * slice + 4]) << slice;

    CubemapArray* cubes = NewCubeArray();
    ASSERT_TRUE(cubes->InitTexture(2, 2, 2, kTexFormatAlpha8, true));
    for (int32_t face = 0; face < 12; ++face)
    {
        const uint8_t top[4] = {uint8_t(face * 20), uint8_t(face * 20), uint8_t(face * 20 + 8), uint8_t(face * 20 + 8)};
        std::memcpy(cubes->GetImageData() + 5 * face, top, 4);
    }
    cubes->RebuildMipMap();
    for (int32_t face = 0; face < 12; ++face)
        EXPECT_EQ(face * 20 + 4, cubes->GetImageData()[5 * face + 4]) << face;

    // A compressed array keeps its mips and still uploads.
    Texture2DArray* compressed = NewArray();
    ASSERT_TRUE(compressed->InitTexture(8, 8, 2, kTexFormatDXT1, true));
    CubemapArray* compressedCubes = NewCubeArray();
    ASSERT_TRUE(compressedCubes->InitTexture(8, 8, 1, kTexFormatDXT1, true));
    m_Scope.device.ClearLines();
    LogCollector logs(LogCollector::kQuietConsole);
    compressed->Apply(true);
    compressedCubes->Apply(true);
    EXPECT_EQ((std::vector<std::string>{"Rebuilding mipmaps of compressed 2DArray textures is not supported",
                  "Rebuilding mipmaps of compressed CubemapArray textures is not supported"}),
        logs.Messages());
    EXPECT_EQ(1u, LinesOf(m_Scope.device, "UploadTexture2DArray").size());
    EXPECT_EQ(1u, LinesOf(m_Scope.device, "UploadTextureCubeArray").size());
}

TEST_F(TextureArray, AStreamedArrayAsksForAllItsElementsInOneRead)
{
    Texture2DArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    array->GetStreamData().path.assign("/tmp/arrays.resS");
    array->GetStreamData().offset = 16;
    array->GetStreamData().size = 252;
    AsyncTextureLoadRequest request = {};
    ASSERT_TRUE(array->FillAsyncUploadRequest(request, 0));
    EXPECT_EQ(84u, request.faceSize);
    EXPECT_EQ(252u, request.sliceDataSize);
    EXPECT_EQ(252u, request.imageSize * uint64_t(request.imageCount));
    EXPECT_EQ(3, request.depth);
    EXPECT_EQ(16u, request.fileOffset);
    EXPECT_NE(0, request.flags & AsyncTextureLoadRequest::kHasMips);
    EXPECT_TRUE(array->IsUploaded());

    CubemapArray* cubes = NewCubeArray();
    ASSERT_TRUE(cubes->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    cubes->GetStreamData().path.assign("/tmp/arrays.resS");
    cubes->GetStreamData().size = 192;
    AsyncTextureLoadRequest cubeRequest = {};
    ASSERT_TRUE(cubes->FillAsyncUploadRequest(cubeRequest, 0));
    EXPECT_EQ(16u, cubeRequest.faceSize);
    EXPECT_EQ(192u, cubeRequest.sliceDataSize);
    EXPECT_EQ(2, cubeRequest.secondCount);
    EXPECT_EQ(12, cubeRequest.depth);
    EXPECT_EQ(2, cubeRequest.height);
}

// Little-endian bytes of a stored form, field by field, as a file holds them.
class StoredBytes
{
public:
    StoredBytes& Int(int32_t value)
    {
        for (int32_t i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
        return *this;
    }
    StoredBytes& Float(float value)
    {
        int32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return Int(bits);
    }
    StoredBytes& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    StoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    StoredBytes& String(const std::string& text)
    {
        Int(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Align();
    }
    StoredBytes& Data(const std::vector<uint8_t>& data)
    {
        Int(int32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return Align();
    }
    // The texture base: name, forced fallback format 4, no downscale fallback.
    StoredBytes& TextureBase(const std::string& name) { return String(name).Int(4).Byte(0).Align(); }
    // The default sampler settings: bilinear, anisotropy 1, no bias, repeat on every axis.
    StoredBytes& DefaultSettings() { return Int(1).Int(1).Float(0.0f).Int(0).Int(0).Int(0); }

    transfertest::Bytes bytes;
};

// m_Width, m_Height, m_Depth, m_Format, m_MipCount, m_DataSize, the settings, m_ColorSpace,
// m_IsReadable, aligned, "image data", m_StreamData.
transfertest::Bytes Stored2DArray(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, int32_t dataSize, int32_t colorSpace,
    const std::vector<uint8_t>& data, const std::string& streamPath = "")
{
    StoredBytes stored;
    stored.TextureBase("Stored").Int(width).Int(height).Int(depth).Int(format).Int(mipCount).Int(dataSize).DefaultSettings().Int(colorSpace).Byte(1).Align();
    stored.Data(data).Int(0).Int(streamPath.empty() ? 0 : dataSize).String(streamPath);
    return stored.bytes;
}

// m_Width, m_CubemapCount, m_Format, m_MipCount, m_DataSize, the settings, m_ColorSpace,
// m_IsReadable, aligned, "image data", m_StreamData.
transfertest::Bytes StoredCubeArray(int32_t width, int32_t count, int32_t format, int32_t mipCount, int32_t dataSize, int32_t colorSpace,
    const std::vector<uint8_t>& data)
{
    StoredBytes stored;
    stored.TextureBase("Stored").Int(width).Int(count).Int(format).Int(mipCount).Int(dataSize).DefaultSettings().Int(colorSpace).Byte(1).Align();
    stored.Data(data).Int(0).Int(0).String("");
    return stored.bytes;
}

std::vector<uint8_t> Counting(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    return bytes;
}

TEST_F(TextureArray, TheStoredFormsAreReadFromTheirBytesAndWrittenBackTheSame)
{
    // 2 x 2 x 3 RGBA32: slices of 16 bytes; a colour space above 1 reads as 1.
    const std::vector<uint8_t> pixels = Counting(48);
    Texture2DArray* array = NewArray();
    transfertest::ReadLayout(Stored2DArray(2, 2, 3, kTexFormatRGBA32, 1, 48, 5, pixels), *array);
    EXPECT_STREQ("Stored", array->GetName());
    EXPECT_EQ(2, array->GetDataHeight());
    EXPECT_EQ(3, array->GetDepthOrSliceCount());
    EXPECT_EQ(1, array->GetStoredColorSpace());
    EXPECT_EQ(16u, array->GetSliceSize());
    ASSERT_EQ(48u, array->GetDataSize());
    EXPECT_EQ(pixels, std::vector<uint8_t>(array->GetImageData(), array->GetImageData() + 48));
    EXPECT_EQ(Stored2DArray(2, 2, 3, kTexFormatRGBA32, 1, 48, 1, pixels), transfertest::Write(*array));

    // One cubemap of 2 x 2 Alpha8 faces with their mips: six faces of 5 bytes.
    const std::vector<uint8_t> faces = Counting(30);
    CubemapArray* cubes = NewCubeArray();
    transfertest::ReadLayout(StoredCubeArray(2, 1, kTexFormatAlpha8, 2, 30, 0, faces), *cubes);
    EXPECT_EQ(6, cubes->GetDepthOrSliceCount());
    EXPECT_EQ(2, cubes->GetMipmapCount());
    EXPECT_EQ(5u, cubes->GetFaceSize());
    ASSERT_EQ(30u, cubes->GetDataSize());
    EXPECT_EQ(faces, std::vector<uint8_t>(cubes->GetImageData(), cubes->GetImageData() + 30));
    EXPECT_EQ(StoredCubeArray(2, 1, kTexFormatAlpha8, 2, 30, 0, faces), transfertest::Write(*cubes));
}

TEST_F(TextureArray, StoredPixelsLeftToTheStreamFileKeepTheSliceSizeWithoutABuffer)
{
    Texture2DArray* array = NewArray();
    transfertest::ReadLayout(Stored2DArray(10, 10, 4, kTexFormatAlpha8, 1, 400, 0, {}, "archive:/stream.resS"), *array);
    EXPECT_EQ(nullptr, array->GetImageData());
    EXPECT_EQ(0u, array->GetDataSize());
    EXPECT_EQ(100u, array->GetSliceSize());
    EXPECT_EQ(400u, array->GetStreamData().size);
}

TEST_F(TextureArray, AStoredSizeTheBytesOrTheLayoutDoNotHoldIsRefused)
{
    struct Case
    {
        const char* what;
        transfertest::Bytes bytes;
        const char* reason;
    };
    // 10 x 10 x 4 Alpha8: slices of 100 bytes.
    const Case cases[] = {
        // A slice size of 600 / 4 = 150 would have the upload read 600 bytes from 400.
        {"a size field above the bytes", Stored2DArray(10, 10, 4, kTexFormatAlpha8, 1, 600, 0, Counting(400)), "a byte count that does not match its layout"},
        {"bytes above the size field", Stored2DArray(10, 10, 4, kTexFormatAlpha8, 1, 400, 0, Counting(600)), "a byte count that does not match its layout"},
        {"slices not of the layout", Stored2DArray(10, 10, 4, kTexFormatAlpha8, 2, 400, 0, Counting(400)), "a byte count that does not match its layout"},
        {"a chain longer than the extents", Stored2DArray(2, 2, 1, kTexFormatAlpha8, 3, 5, 0, Counting(5)), "a mip count the extents do not hold"},
        {"an invalid format", Stored2DArray(2, 2, 1, 99, 1, 4, 0, Counting(4)), "an invalid format"},
        {"negative extents", Stored2DArray(-2, 2, 1, kTexFormatAlpha8, 1, 4, 0, Counting(4)), "extents out of range"},
        {"no bytes and no stream file", Stored2DArray(10, 10, 4, kTexFormatAlpha8, 1, 400, 0, {}), "no bytes where the layout needs them"},
        {"cube faces not of the layout", StoredCubeArray(2, 1, kTexFormatAlpha8, 1, 30, 0, Counting(30)), "a byte count that does not match its layout"},
        {"cube size field above the bytes", StoredCubeArray(2, 1, kTexFormatAlpha8, 1, 48, 0, Counting(24)), "a byte count that does not match its layout"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const bool cube = std::string(c.what).find("cube") == 0;
        Texture* texture = cube ? static_cast<Texture*>(NewCubeArray()) : static_cast<Texture*>(NewArray());
        LogCollector logs(LogCollector::kQuietConsole);
        if (cube)
            transfertest::ReadLayout(c.bytes, *static_cast<CubemapArray*>(texture));
        else
            transfertest::ReadLayout(c.bytes, *static_cast<Texture2DArray*>(texture));
        EXPECT_EQ(std::vector<std::string>{std::string("Texture 'Stored' has invalid image data (") + c.reason + ")"}, logs.Messages());
        if (cube)
        {
            EXPECT_EQ(nullptr, static_cast<CubemapArray*>(texture)->GetImageData());
            EXPECT_EQ(0u, static_cast<CubemapArray*>(texture)->GetFaceSize());
        }
        else
        {
            EXPECT_EQ(nullptr, static_cast<Texture2DArray*>(texture)->GetImageData());
            EXPECT_EQ(0u, static_cast<Texture2DArray*>(texture)->GetSliceSize());
        }
        EXPECT_EQ(0, texture->GetDepthOrSliceCount());
    }
}
} // namespace texturearraytest
