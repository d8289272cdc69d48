// Copies and conversions between textures on the recording device (the checks, their texts and
// order, the CPU copies and the device calls they issue) and on the real OpenGL ES 3 device (the
// copied texels read back).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
using texturetest::LinesOf;

class TextureCopy : public texturetest::RenderTextureTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        RenderTextureTest::TearDown();
    }
    // A readable 2D texture whose bytes count up from the seed.
    Texture2D* Make2D(int32_t width, int32_t height, TextureFormat format, int32_t mipCount = 1, uint8_t seed = 1)
    {
        Texture2D* texture = CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject);
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, 0, 1, mipCount));
        SharedTextureData* block = texture->GetImageData();
        for (uint64_t i = 0; block != nullptr && i < block->GetDataSize(); ++i)
            block->GetData()[i] = uint8_t(seed + i);
        return texture;
    }
    Texture3D* MakeVolume(int32_t side, uint8_t seed)
    {
        Texture3D* volume = CreateTexture3DFromCode(4, MemLabelIdentifier::BaseObject);
        m_Objects.push_back(volume);
        EXPECT_TRUE(volume->InitTexture(side, side, side, kTexFormatRGBA32, false));
        for (uint64_t i = 0; i < volume->GetDataSize(); ++i)
            volume->GetImageData()[i] = uint8_t(seed + i);
        return volume;
    }
    RenderTexture* MakeDepthTarget(int32_t side)
    {
        RenderTextureDesc desc;
        desc.width = desc.height = side;
        desc.colorFormat = 1;
        desc.flags = 0;
        return NewRenderTexture(desc);
    }
    size_t GPUCopies() const
    {
        return LinesOf(m_Scope.device, "CopyTexture").size() + LinesOf(m_Scope.device, "CopyTextureElement").size() + LinesOf(m_Scope.device, "CopyTextureRegion").size();
    }

    texturetest::TextureDeviceScope m_Scope;
    std::vector<Object*> m_Objects;
};

TEST_F(TextureCopy, ATextureOntoItselfIsRefusedAndNothingCopied)
{
    Texture2D* texture = Make2D(4, 4, kTexFormatRGBA32);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(CopyTexture(texture, texture));
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."));
    EXPECT_FALSE(CopyTextureMip(texture, 0, 0, texture, 0, 0));
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 0, dstElement 0, dstMip 0)."));
    EXPECT_EQ(0u, GPUCopies());
}

TEST_F(TextureCopy, ArgumentChecksReportTheFirstProblem)
{
    Texture2D* a = Make2D(8, 8, kTexFormatRGBA32, 2);
    Texture2D* b = Make2D(8, 8, kTexFormatRGBA32, 2, 50);
    Texture2D* small = Make2D(4, 4, kTexFormatRGBA32, 1);
    const struct
    {
        std::function<bool()> copy;
        const char* message;
    } cases[] = {
        {[&] { return CopyTexture(nullptr, a); }, "Graphics.CopyTexture called with null source texture"},
        {[&] { return CopyTexture(a, nullptr); }, "Graphics.CopyTexture called with null destination texture"},
        {[&] { return CopyTexture(a, small); }, "Graphics.CopyTexture called with mismatching texture sizes (src 8x8x1 dst 4x4x1)"},
        {[&] { return CopyTextureMip(a, 0, 2, b, 0, 0); }, "Graphics.CopyTexture called with invalid source mip level (got 2, have 2 mips)"},
        {[&] { return CopyTextureMip(a, 0, 0, b, 0, -1); }, "Graphics.CopyTexture called with invalid destination mip level (got -1, have 2 mips)"},
        {[&] { return CopyTextureMip(a, 1, 0, b, 0, 0); }, "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"},
        {[&] { return CopyTextureMip(a, 0, 0, b, 3, 0); }, "Graphics.CopyTexture called with invalid destination element index (got 3, have 1 elements/layers)"},
        {[&] { return CopyTextureMip(a, 0, 0, small, 0, 0); }, "Graphics.CopyTexture called with mismatching sizes (src 8x8 dst 4x4)"},
        {[&] { return CopyTextureElement(a, 0, small, 0); }, "Graphics.CopyTexture called with mismatching mip counts (src 2 dst 1)"},
        {[&] { return CopyTextureRegion(a, 0, 0, -1, 0, 2, 2, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with negative region coordinate or size (srcX -1, srcY 0, srcWidth 2, srcHeight 2, dstX 0, dstY 0)"},
        {[&] { return CopyTextureRegion(a, 0, 0, 0, 0, 9, 1, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in source element (srcX 0, srcY 0, srcWidth 9, srcHeight 1, srcMip 0)"},
        {[&] { return CopyTextureRegion(a, 0, 0, 0, 0, 4, 4, b, 0, 1, 1, 0); },
         "Graphics.CopyTexture called with region not fitting in destination element (dstX 1, dstY 0, srcWidth 4, srcHeight 4, dstMip 1)"},
        {[&] { return CopyTextureRegion(a, 0, 0, 0x7FFFFFFF, 0, 0x7FFFFFFF, 1, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in source element (srcX 2147483647, srcY 0, srcWidth 2147483647, srcHeight 1, srcMip 0)"},
    };
    for (const auto& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(c.copy()) << c.message;
        ASSERT_EQ(1u, log.Messages().size()) << c.message;
        EXPECT_EQ(c.message, log.Messages()[0]);
    }
    EXPECT_EQ(0u, GPUCopies());
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(CopyTextureRegion(a, 0, 0, 0, 0, 8, 1, b, 0, 0, 0, 0)) << "a region as wide as the mip fits";
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TextureCopy, AWholeCopyCopiesTheCPUPixelsAndIssuesOneDeviceCopy)
{
    Texture2D* source = Make2D(4, 4, kTexFormatRGBA32, 1, 3);
    Texture2D* destination = Make2D(4, 4, kTexFormatRGBA32, 1, 90);
    ASSERT_TRUE(CopyTexture(source, destination));
    EXPECT_EQ(0, std::memcmp(source->GetImageData()->GetData(), destination->GetImageData()->GetData(), 64));
    const std::vector<std::string> copies = LinesOf(m_Scope.device, "CopyTexture");
    ASSERT_EQ(1u, copies.size());
    EXPECT_EQ("CopyTexture(" + std::to_string(source->GetTextureID()) + ", " + std::to_string(destination->GetTextureID()) + ")", copies[0]);
}

TEST_F(TextureCopy, DifferentDataSizesRefuseTheWholeCopyButTheMipCopyConverts)
{
    Texture2D* source = Make2D(4, 4, kTexFormatRGBA32, 1, 3);
    Texture2D* destination = Make2D(4, 4, kTexFormatRGB24, 1, 90);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(CopyTexture(source, destination));
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=64 dstsize=48)"));
    EXPECT_EQ(0u, GPUCopies());

    ASSERT_TRUE(CopyTextureMip(source, 0, 0, destination, 0, 0));
    const uint8_t* from = source->GetImageData()->GetData();
    const uint8_t* to = destination->GetImageData()->GetData();
    for (int32_t texel = 0; texel < 16; ++texel)
        for (int32_t channel = 0; channel < 3; ++channel)
            EXPECT_EQ(from[texel * 4 + channel], to[texel * 3 + channel]) << texel;
    EXPECT_EQ(1u, LinesOf(m_Scope.device, "CopyTextureElement").size());
}

TEST_F(TextureCopy, CompressedSourcesWarnInMipCopiesAndStillCopyRegionsOnTheDevice)
{
    Texture2D* source = Make2D(8, 8, kTexFormatDXT1, 1);
    Texture2D* destination = Make2D(8, 8, kTexFormatRGBA32, 1);
    const std::string warning = "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format 10)";
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(CopyTextureMip(source, 0, 0, destination, 0, 0));
        EXPECT_EQ(1, log.Count(warning));
        EXPECT_EQ(std::vector<int32_t>{kLogModeWarning}, log.Modes());
        EXPECT_EQ(0u, GPUCopies());
    }
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(CopyTextureRegion(source, 0, 0, 0, 0, 4, 4, destination, 0, 0, 0, 0));
    EXPECT_EQ(1, log.Count(warning));
    EXPECT_EQ(1u, LinesOf(m_Scope.device, "CopyTextureRegion").size());
}

TEST_F(TextureCopy, AVolumeSliceReachesTheDeviceAsElementZeroAndItsSliceOnTheCPU)
{
    Texture3D* source = MakeVolume(4, 1);
    Texture3D* destination = MakeVolume(4, 200);
    ASSERT_TRUE(CopyTextureRegion(source, 3, 0, 0, 0, 4, 4, destination, 1, 0, 0, 0));
    const std::string s = std::to_string(source->GetTextureID()), d = std::to_string(destination->GetTextureID());
    const std::vector<std::string> copies = LinesOf(m_Scope.device, "CopyTextureRegion");
    ASSERT_EQ(1u, copies.size());
    EXPECT_EQ("CopyTextureRegion(" + s + ", 0, 0, 1, 0, 0, 3, 4, 4, 1, " + d + ", 0, 0, 1, 0, 0, 1)", copies[0]);
    // Slice bytes: 4 x 4 texels of 4 bytes.
    EXPECT_EQ(0, std::memcmp(source->GetImageData() + 3 * 64, destination->GetImageData() + 64, 64));
    EXPECT_EQ(uint8_t(200), destination->GetImageData()[0]) << "slice 0 untouched";
    EXPECT_EQ(uint8_t(200 + 128), destination->GetImageData()[128]) << "slice 2 untouched";
}

TEST_F(TextureCopy, ADepthRegionMustCoverTheWholeMip)
{
    RenderTexture* source = MakeDepthTarget(8);
    RenderTexture* destination = MakeDepthTarget(8);
    ASSERT_TRUE(CopyTextureRegion(source, 0, 0, 0, 0, 8, 8, destination, 0, 0, 0, 0));
    EXPECT_EQ(1u, LinesOf(m_Scope.device, "CopyTextureElement").size());
    EXPECT_EQ(0u, LinesOf(m_Scope.device, "CopyTextureRegion").size());
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(CopyTextureRegion(source, 0, 0, 0, 0, 7, 8, destination, 0, 0, 1, 0));
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with depth resource with region not fitting whole subresource"));
    EXPECT_EQ(1u, GPUCopies());
}

TEST_F(TextureCopy, ConvertTextureRefusesWhatItCannotConvertInto)
{
    m_Scope.caps.copyTextureSupport = 0x1F;
    CreateRenderBufferManager();
    Texture2D* source = Make2D(4, 4, kTexFormatRGBA32);
    Texture2D* compressed = Make2D(4, 4, kTexFormatDXT1);
    RenderTextureDesc desc;
    desc.width = desc.height = 4;
    RenderTexture* target = NewRenderTexture(desc);
    const struct
    {
        Texture* destination;
        const char* message;
    } cases[] = {
        {compressed, "Unsupported destination format in Graphics.ConvertTexture (10). This is likely because the device does not support this format as a rendertarget format."},
        {target, "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead."},
    };
    for (const auto& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(ConvertTexture(source, 0, c.destination, 0));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
    }
    m_Scope.caps.copyTextureSupport = 0;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(ConvertTexture(source, 0, compressed, 0));
    EXPECT_EQ(std::vector<std::string>{"Graphics.ConvertTexture is not supported on the target device."}, log.Messages());
    EXPECT_EQ(0u, GPUCopies());
    DestroyRenderBufferManager();
}

// Without the built-in blit shaders (none is loaded here) nothing is drawn, so nothing reaches
// the destination, whatever the formats; the temporary goes back to the pool.
TEST_F(TextureCopy, ConvertTextureWithoutTheBlitShaderCopiesNothing)
{
    m_Scope.caps.copyTextureSupport = 0x1F;
    CreateRenderBufferManager();
    Texture2D* source = Make2D(4, 4, kTexFormatRGBA32);
    Texture2D* same = Make2D(4, 4, kTexFormatRGBA32, 1, 60);
    Texture2D* rgb = Make2D(4, 4, kTexFormatRGB24, 1, 60);
    const bool ownContext = GetGlobalShaderPassContext() == nullptr;
    if (ownContext)
        CreateGlobalShaderPassContext();
    for (Texture2D* from : {source, rgb})
    {
        m_Scope.device.ClearLines();
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(ConvertTexture(from, 0, same, 0));
        EXPECT_EQ(std::vector<std::string>{"Unable to blit. Shader is not yet initialized!"}, log.Messages());
        EXPECT_EQ(0u, GPUCopies());
        EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
    }
    if (ownContext)
        DestroyGlobalShaderPassContext();
    DestroyRenderBufferManager();
}

// The copies on the real device: texels read back from the destination's GL texture.
class CopyReadbackGLES : public texturetest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        GLESDeviceTest::TearDown();
    }
    // An 8 x 8 RGBA32 texture on the device, texel (x, y) = (seed + x, y * 16, seed, 255); its CPU
    // copy dropped so that only the device copy can fill the destination.
    Texture2D* MakeOnDevice(uint8_t seed)
    {
        Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1));
        std::vector<ColorRGBA32> pixels;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                pixels.push_back(ColorRGBA32(uint8_t(seed + x), uint8_t(y * 16), seed, 255));
        EXPECT_TRUE(texture->SetPixels32(0, pixels.data(), int64_t(pixels.size())));
        texture->Apply(false, true);
        return texture;
    }
    static std::vector<uint8_t> Read(const Texture2D& texture)
    {
        const TextureRecordGLES* record = GetGLTextureRecord(texture.GetTextureID());
        return ReadLevel(record != nullptr ? record->name : 0, 0, 8, 8);
    }

    std::vector<Object*> m_Objects;
};

TEST_F(CopyReadbackGLES, WholeAndRegionCopiesReadBackTheSourceTexels)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device";
    ASSERT_NE(0u, GetGraphicsCaps().copyTextureSupport) << "Mesa has GL_EXT_copy_image";
    Texture2D* source = MakeOnDevice(40);
    Texture2D* whole = MakeOnDevice(200);
    Texture2D* region = MakeOnDevice(200);
    ASSERT_TRUE(CopyTexture(source, whole));
    ASSERT_TRUE(CopyTextureRegion(source, 0, 0, 2, 2, 4, 4, region, 0, 0, 0, 0));
    const std::vector<uint8_t> copied = Read(*whole);
    const std::vector<uint8_t> part = Read(*region);
    ASSERT_EQ(256u, copied.size());
    ASSERT_EQ(256u, part.size());
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const uint8_t* texel = &copied[size_t(y * 8 + x) * 4];
            EXPECT_EQ(40 + x, texel[0]) << x << "," << y;
            EXPECT_EQ(y * 16, texel[1]) << x << "," << y;
            const bool inside = x < 4 && y < 4;
            const uint8_t* other = &part[size_t(y * 8 + x) * 4];
            EXPECT_EQ(inside ? 40 + x + 2 : 200 + x, other[0]) << x << "," << y;
            EXPECT_EQ(inside ? (y + 2) * 16 : y * 16, other[1]) << x << "," << y;
            EXPECT_EQ(inside ? 40 : 200, other[2]) << x << "," << y;
        }
}
// A temporary render target cleared on the device, read back through the manager: in progress
// at the request, finished with the clear colour's bytes at the next update.
TEST_F(CopyReadbackGLES, AClearedTemporaryReadsBackAsynchronouslyAtTheNextUpdate)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device";
    CreateRenderBufferManager();
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 0, 1, 0, 1);
    ASSERT_NE(nullptr, target);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
    {
        AsyncReadbackManager manager;
        LogCollector log(LogCollector::kQuietConsole);
        const AsyncReadbackManager::Request request = manager.RequestTexture(target, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32);
        ASSERT_NE(nullptr, AsyncReadbackManager::Resolve(request));
        EXPECT_EQ(1, AsyncReadbackManager::Resolve(request)->GetStatus()) << testing::PrintToString(log.Messages());
        // Drawn over before the update: the request holds what was there when it was made.
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GraphicsHelper::Clear(kGfxClearAll, black, 1.0f, 0);
        manager.Update();
        const AsyncReadbackRequestData* data = AsyncReadbackManager::Resolve(request);
        ASSERT_NE(nullptr, data);
        ASSERT_EQ(0, data->GetStatus());
        const uint8_t* texels = static_cast<const uint8_t*>(data->GetData());
        int wrong = 0;
        for (int32_t i = 0; i < 64; ++i)
            wrong += texels[i * 4] != 51 || texels[i * 4 + 1] != 102 || texels[i * 4 + 2] != 153 || texels[i * 4 + 3] != 255;
        EXPECT_EQ(0, wrong) << int(texels[0]) << " " << int(texels[1]) << " " << int(texels[2]) << " " << int(texels[3]);
        EXPECT_TRUE(log.Messages().empty()) << testing::PrintToString(log.Messages());
    }
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    DestroyRenderBufferManager();
}

// A region of a texture converted into floats, and a compute buffer range, read back.
TEST_F(CopyReadbackGLES, ATextureRegionAndABufferRangeReadBackConverted)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device";
    Texture2D* source = MakeOnDevice(40);
    GfxBufferDesc desc;
    desc.size = 64;
    desc.stride = 4;
    desc.target = 0x10;
    desc.computeBufferID = AllocateComputeBufferID();
    GfxBuffer* buffer = m_Device->CreateBuffer(desc);
    uint8_t bytes[64];
    for (int32_t i = 0; i < 64; ++i)
        bytes[i] = uint8_t(i * 3);
    m_Device->UpdateBuffer(buffer, bytes, 0);
    AsyncReadbackManager manager;
    LogCollector log(LogCollector::kQuietConsole);
    const AsyncReadbackManager::Request region = manager.RequestTexture(source, 0, 2, 3, 5, 2, 0, 1, kTexFormatRGBAFloat);
    const AsyncReadbackManager::Request range = manager.RequestBuffer(buffer, 16, 40);
    manager.Update();
    const AsyncReadbackRequestData* texels = AsyncReadbackManager::Resolve(region);
    const AsyncReadbackRequestData* copied = AsyncReadbackManager::Resolve(range);
    ASSERT_TRUE(texels != nullptr && copied != nullptr);
    ASSERT_EQ(0, texels->GetStatus());
    ASSERT_EQ(0, copied->GetStatus());
    const float* values = static_cast<const float*>(texels->GetData());
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
        {
            const float* texel = values + (y * 3 + x) * 4;
            EXPECT_FLOAT_EQ((40 + 2 + x) / 255.0f, texel[0]) << x << "," << y;
            EXPECT_FLOAT_EQ((5 + y) * 16 / 255.0f, texel[1]) << x << "," << y;
            EXPECT_FLOAT_EQ(40 / 255.0f, texel[2]);
            EXPECT_FLOAT_EQ(1.0f, texel[3]);
        }
    EXPECT_EQ(0, std::memcmp(bytes + 40, copied->GetData(), 16));
    EXPECT_TRUE(log.Messages().empty()) << testing::PrintToString(log.Messages());
    manager.ReleaseAll();
    m_Device->DeleteBuffer(buffer);
    FreeComputeBufferID(desc.computeBufferID);
}
} // namespace
