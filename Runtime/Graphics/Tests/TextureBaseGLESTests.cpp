// The texture base on the real OpenGL ES 3 device (Mesa, surfaceless EGL): an upload through
// UploadTexture2DData reads back byte for byte, the sampler settings land in the GL texture's
// parameters, and the master limit leaves the top mip out on the GL side.
#include <gtest/gtest.h>
#include <GLES3/gl31.h>
#include <GLES2/gl2ext.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

namespace
{
class TextureBaseGLES : public texturetest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        if (m_Device != nullptr)
            m_Texture = texturetest::NewTestTexture("Checker");
    }
    void TearDown() override
    {
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        GLESDeviceTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
        Texture::SetMasterTextureLimit(0, false);
    }

    // The GL texture behind the texture's ID.
    GLuint GLName() const
    {
        const TextureRecordGLES* entry = GetGLTextureRecord(m_Texture->GetTextureID());
        return entry != nullptr ? entry->name : 0;
    }
    GLint Parameter(GLenum name) const
    {
        glBindTexture(GL_TEXTURE_2D, GLName());
        GLint value = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }
    std::vector<uint8_t> ReadLevel0(int32_t width, int32_t height) const { return ReadLevel(GLName(), 0, width, height); }
    bool Upload(const std::vector<uint8_t>& pixels, int32_t side, int32_t mips)
    {
        TextureUploadInstruction instruction;
        instruction.textureID = m_Texture->GetTextureID();
        instruction.data = pixels.data();
        instruction.dataSize = pixels.size();
        instruction.width = instruction.height = side;
        instruction.mipCount = mips;
        instruction.format = kTexFormatRGBA32;
        instruction.masterTextureLimit = Texture::GetMasterTextureLimit();
        instruction.device = m_Device;
        return UploadTexture2DData(instruction);
    }

    GraphicsCaps m_SavedCaps = GetGraphicsCaps();
    texturetest::TestTexture* m_Texture = nullptr;
};

// 4 x 4 pixels, each byte its own: (index x 16 + channel x 4 + 3) for channel 0..3.
std::vector<uint8_t> DistinctPixels(int32_t side)
{
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i / 4) * 16 + (i % 4) * 4 + 3);
    return pixels;
}
} // namespace

TEST_F(TextureBaseGLES, AnUploadReadsBackAndTheSettingsReachTheGLTexture)
{
    const std::vector<uint8_t> pixels = DistinctPixels(4);
    ASSERT_TRUE(Upload(pixels, 4, 1));
    ASSERT_NE(0u, GLName());
    EXPECT_EQ(pixels, ReadLevel0(4, 4));

    m_Texture->GetSettings().m_FilterMode = kTexFilterNearest;
    m_Texture->GetSettings().m_WrapU = kTexWrapClamp;
    m_Texture->GetSettings().m_WrapV = kTexWrapMirror;
    m_Texture->GetSettings().m_Aniso = 4;
    m_Texture->ApplySettings();
    EXPECT_EQ(GL_NEAREST, Parameter(GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_NEAREST, Parameter(GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, Parameter(GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_MIRRORED_REPEAT, Parameter(GL_TEXTURE_WRAP_T));

    ASSERT_GT(GetGraphicsCaps().maxAnisotropy, 4u) << "llvmpipe filters anisotropically (GL_EXT_texture_filter_anisotropic)";
    GLfloat anisotropy = 0.0f;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(1.0f, anisotropy) << "point filtering is sent without anisotropy";
    m_Texture->SetFilterMode(kTexFilterBilinear);
    EXPECT_EQ(GL_LINEAR, Parameter(GL_TEXTURE_MAG_FILTER));
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(4.0f, anisotropy);
    EXPECT_EQ(pixels, ReadLevel0(4, 4)) << "settings leave the pixels";
}

TEST_F(TextureBaseGLES, TheMasterLimitLeavesTheTopMipOnTheCPUSide)
{
    // 16 x 16 filled with 0x11, then its 8 x 8 mip with distinct bytes. Below 8 pixels the limit
    // would not drop a mip.
    std::vector<uint8_t> pixels(16 * 16 * 4, 0x11);
    const std::vector<uint8_t> mip1 = DistinctPixels(8);
    pixels.insert(pixels.end(), mip1.begin(), mip1.end());
    Texture::SetMasterTextureLimit(1, false);
    ASSERT_TRUE(Upload(pixels, 16, 2));
    glBindTexture(GL_TEXTURE_2D, GLName());
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(8, width);
    EXPECT_EQ(8, height);
    EXPECT_EQ(mip1, ReadLevel0(8, 8));
}
