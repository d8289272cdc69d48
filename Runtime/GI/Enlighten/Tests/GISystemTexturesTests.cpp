// The GI output textures on the real OpenGL ES 3 device: name, format, lightmap format, colour
// space, flags and filtering per kind, the irradiance fallback when the device cannot sample
// RGB9e5, and zero pixels in the CPU block and on the GPU right after creation.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class GISystemTextures : public glestest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        glestest::GLESDeviceTest::SetUp();
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        glestest::GLESDeviceTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }
    Texture2D* Build(GITextureType kind, std::optional<MemLabelId> label = std::nullopt)
    {
        Texture2D* texture = BuildSystemTexture(64, 64, kind, label);
        if (texture != nullptr)
            m_Textures.push_back(texture);
        return texture;
    }
    // The texture's level 0 on the GPU through a framebuffer, as RGBA bytes.
    static std::vector<uint8_t> ReadGPU(const Texture2D& texture)
    {
        const TextureRecordGLES* record = GetGLTextureRecord(texture.GetTextureID());
        if (record == nullptr)
            return {};
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
        std::vector<uint8_t> pixels(64 * 64 * 4, 0xAB);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        else
            pixels.clear();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    GraphicsCaps m_SavedCaps;
    std::vector<Texture2D*> m_Textures;
};

bool AllZero(const SharedTextureData* data)
{
    return data != nullptr && data->HasBytes() && std::all_of(data->GetData(), data->GetData() + data->GetDataSize(), [](uint8_t b) { return b == 0; });
}
} // namespace

TEST_F(GISystemTextures, EachKindHasItsNameFormatAndSettings)
{
    if (!HasDevice())
        return;
    GetGraphicsCaps().formatUsages[kFormatRGB9E5_UFloat] |= 1u << kFormatUsageSample;
    const int32_t defaultFilter = [] {
        Texture2D* probe = CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject);
        const int32_t filter = probe->GetFilterMode();
        DestroySingleObject(probe);
        return filter;
    }();
    ASSERT_NE(0, defaultFilter) << "point filtering must be told apart from the default";
    const struct
    {
        GITextureType kind;
        const char* name;
        TextureFormat format;
        int32_t lightmapFormat;
        int32_t colorSpace;
        uint32_t flags;
        bool point;
    } cases[] = {
        {kGITextureTypeCharting, "Kestu GI (64x64) Charting", kTexFormatRGBA32, 0, 1, 0, true},
        {kGITextureTypeEmissive, "Kestu GI (64x64) Emissive fp16", kTexFormatRGBAHalf, 0, 0, 0, true},
        {kGITextureTypeIrradiance, "Kestu GI (64x64) Irradiance RGB9e5", kTexFormatRGB9E5Float, 0, 0, 0, false},
        {kGITextureTypeDirectionality, "Kestu GI (64x64) Realtime Directionality", kTexFormatRGBA32, 0, 0, 0, false},
        {kGITextureTypeBaked, "Kestu GI (64x64) Baked", kTexFormatRGBA32, 2, 1, 32, false},
        {kGITextureTypeBakedDirectional, "Kestu GI (64x64) Baked Dir", kTexFormatRGBA32, 0, 1, 32, false},
        {kGITextureTypeBakedAlbedo, "Kestu GI (64x64) Baked Albedo", kTexFormatARGB32, 0, 1, 0, true},
        {kGITextureTypeBakedLightmapCulling, "Kestu GI (64x64) Baked Lightmap Culling", kTexFormatRGBA32, 0, 1, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCollector log(LogCollector::kQuietConsole);
        Texture2D* texture = Build(c.kind);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.name, std::string(texture->GetName()));
        EXPECT_EQ(c.format, texture->GetTextureFormat());
        EXPECT_EQ(c.lightmapFormat, texture->GetLightmapFormat());
        EXPECT_EQ(c.colorSpace, texture->GetStoredColorSpace());
        EXPECT_EQ(c.flags, texture->GetTextureFlags());
        EXPECT_EQ(c.point ? 0 : defaultFilter, texture->GetFilterMode());
        EXPECT_EQ(61u, texture->GetHideFlags());
        EXPECT_TRUE(AllZero(texture->GetImageData()));
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST_F(GISystemTextures, IrradianceFallsBackToRGBMWithoutRGB9e5)
{
    if (!HasDevice())
        return;
    GetGraphicsCaps().formatUsages[kFormatRGB9E5_UFloat] = 0;
    Texture2D* texture = Build(kGITextureTypeIrradiance);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ("Kestu GI (64x64) Irradiance RGBM", std::string(texture->GetName()));
    EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());
    EXPECT_EQ(9, texture->GetLightmapFormat());
    EXPECT_EQ(0, texture->GetStoredColorSpace());
    EXPECT_EQ(1, texture->GetWrapModeU());
    EXPECT_EQ(std::vector<uint8_t>(64 * 64 * 4, 0), ReadGPU(*texture)) << "the upload is zero too";
}

TEST_F(GISystemTextures, AnUnknownKindIsReportedAndStillBuilt)
{
    if (!HasDevice())
        return;
    LogCollector log(LogCollector::kQuietConsole);
    Texture2D* texture = Build(GITextureType(8));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(std::vector<std::string>{"Explicitly handle all the GI texture types in BuildSystemTexture."}, log.Messages());
    EXPECT_EQ("Kestu GI (64x64)", std::string(texture->GetName()));
    EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());
    EXPECT_EQ(1, texture->GetStoredColorSpace());
}

TEST_F(GISystemTextures, ALabelledTextureKeepsItsPixelsUnderTheLabel)
{
    if (!HasDevice())
        return;
    Texture2D* texture = Build(kGITextureTypeDirectionality, MemLabelIdentifier::GI);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(16u, texture->GetTextureFlags());
    ASSERT_NE(nullptr, texture->GetImageData());
    EXPECT_EQ(MemLabelIdentifier::GI, texture->GetImageData()->GetMemoryLabel());
    EXPECT_TRUE(AllZero(texture->GetImageData()));
    EXPECT_EQ(std::vector<uint8_t>(64 * 64 * 4, 0), ReadGPU(*texture));
}

TEST_F(GISystemTextures, ASizeTheTextureRefusesGivesNull)
{
    if (!HasDevice())
        return;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, BuildSystemTexture(0, 64, kGITextureTypeDirectionality, std::nullopt));
}
