// The call layer's texture operations on Mesa: storage, uploads read back through a
// framebuffer, sampling parameters read back from the driver, and the GL calls made (recorder).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/Testing/LogCollector.h"

using glestest::GLESCallRecorder;
using glestest::RecordedArgument;

namespace
{
// A Mesa context at level 2 with the process's caps filled from it and the call layer with unit 3
// active, holding a texture of its own.
class GLESTextures : public testing::Test
{
protected:
    void SetUp() override
    {
        KESTU_REQUIRE_GLES_CONTEXT(m_Context);
        ASSERT_EQ(2, glestest::InitCallLayer(m_Api, GetGraphicsCaps()));
        glGenTextures(1, &m_Held);
        m_Api.BindTextureOnUnit(3, m_Held, GL_TEXTURE_2D);
    }

    void TearDown() override
    {
        if (!m_Context.Available())
            return;
        glDeleteTextures(1, &m_Held);
        GetGraphicsCaps().Shutdown();
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }

    // Unit 3 is still active and holds its texture.
    void ExpectUnitRestored()
    {
        GLint active = 0, bound = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE3);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GL_TEXTURE3, active);
        EXPECT_EQ(GLint(m_Held), bound);
    }

    // The RGBA8 texels of level 0 of a 2D texture, read through a framebuffer.
    std::vector<uint8_t> ReadTexels(GLuint texture, int32_t width, int32_t height)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        std::vector<uint8_t> texels(size_t(width * height * 4), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return texels;
    }

    GLint TexParameter(GLenum target, GLenum name)
    {
        GLint value = 0;
        glGetTexParameteriv(target, name, &value);
        return value;
    }

    glestest::SurfacelessContext m_Context;
    ApiGLES m_Api;
    GLuint m_Held = 0;
};
}

TEST_F(GLESTextures, ImmutableStorageIsMadeOnce)
{
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glTexStorage2D>("glTexStorage2D");
    recorder.Wrap<&ApiGLES::glTexImage2D>("glTexImage2D");
    GLuint texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 7, 1, 64, 32, 1);
    ASSERT_NE(kNoObjectGLES, texture);
    EXPECT_EQ((std::vector<std::string>{"glTexStorage2D(0x0DE1, 7, 0x8058, 64, 32)"}), recorder.Calls());
    EXPECT_EQ(7, m_Api.AllocateTexture(texture, GL_TEXTURE_2D, kFormatRGBA8_UNorm, 7, 1, 64, 32, 1));
    EXPECT_EQ(1, recorder.Count("glTexStorage2D")) << "an immutable texture keeps its storage";
    EXPECT_EQ(0, recorder.Count("glTexImage2D"));
    EXPECT_EQ(0u, glGetError());
    ExpectUnitRestored();
    m_Api.DeleteTexture(texture);
    EXPECT_EQ(kNoObjectGLES, texture);
}

TEST_F(GLESTextures, LevelsSmallerThanABlockAreNotAllocated)
{
    GetGraphicsCaps().gles.hasTextureMaxLevel = false;
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glTexStorage2D>("glTexStorage2D");
    struct Case { int32_t mips; int32_t levels; };
    for (const Case& c : {Case{9, 7}, Case{2, 1}, Case{3, 1}, Case{4, 2}})
    {
        SCOPED_TRACE(c.mips);
        recorder.ClearCalls();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        EXPECT_EQ(c.levels, m_Api.AllocateTexture(texture, GL_TEXTURE_2D, kFormatRGB_ETC2_UNorm, c.mips, 1, 256, 256, 1));
        EXPECT_EQ((std::vector<std::string>{"glTexStorage2D(0x0DE1, " + std::to_string(c.levels) + ", 0x9274, 256, 256)"}), recorder.Calls());
        m_Api.DeleteTexture(texture);
    }
    // With a mip-level limit GL gets every level asked for; a count past the size's chain is cut.
    GetGraphicsCaps().gles.hasTextureMaxLevel = true;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    EXPECT_EQ(9, m_Api.AllocateTexture(texture, GL_TEXTURE_2D, kFormatRGB_ETC2_UNorm, 20, 1, 256, 256, 1));
    m_Api.DeleteTexture(texture);
    EXPECT_EQ(0u, glGetError());
}

TEST_F(GLESTextures, AnUploadedLevelReadsBackThroughAFramebuffer)
{
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 10, 20, 30, 40};
    GLuint texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 1, 1, 2, 2, 1);
    m_Api.UploadTextureLevel(texture, GL_TEXTURE_2D, 0, kFormatRGBA8_UNorm, 0, 2, 2, 1, 16, texels);
    ExpectUnitRestored();
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 16), ReadTexels(texture, 2, 2));

    // A region update of one texel.
    const uint8_t one[4] = {1, 2, 3, 4};
    m_Api.UploadTextureSubImage(texture, GL_TEXTURE_2D, kFormatRGBA8_UNorm, 0, 1, 1, 0, 1, 1, 1, 4, one);
    std::vector<uint8_t> expected(texels, texels + 16);
    std::memcpy(&expected[12], one, 4);
    EXPECT_EQ(expected, ReadTexels(texture, 2, 2));
    ExpectUnitRestored();
    m_Api.DeleteTexture(texture);
    EXPECT_EQ(0u, glGetError());
}

TEST_F(GLESTextures, CubeFacesUploadToTheirFaceTargets)
{
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glTexSubImage2D>("glTexSubImage2D");
    GLuint cube = m_Api.CreateTexture(GL_TEXTURE_CUBE_MAP, kFormatRGBA8_UNorm, 1, 1, 1, 1, 1);
    const uint8_t texel[4] = {9, 8, 7, 6};
    m_Api.UploadTextureLevel(cube, GL_TEXTURE_CUBE_MAP, 4, kFormatRGBA8_UNorm, 0, 1, 1, 1, 4, texel);
    EXPECT_EQ((std::vector<std::string>{"glTexSubImage2D(0x8519, 0, 0, 0, 1, 1, 0x1908, 0x1401, ptr)"}), recorder.Calls());
    LogCollector log(LogCollector::kQuietConsole);
    m_Api.UploadTextureLevel(cube, GL_TEXTURE_CUBE_MAP, 6, kFormatRGBA8_UNorm, 0, 1, 1, 1, 4, texel);
    EXPECT_EQ(1, recorder.Count("glTexSubImage2D")) << "no seventh face";
    EXPECT_EQ(1, log.Count("cannot upload level 0"));
    m_Api.DeleteTexture(cube);
    EXPECT_EQ(0u, glGetError());
}

TEST_F(GLESTextures, StorageIsRefusedWhereGLHasNone)
{
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glGenTextures>("glGenTextures");
    recorder.Wrap<&ApiGLES::glDeleteTextures>("glDeleteTextures");
    recorder.Wrap<&ApiGLES::glTexStorage2D>("glTexStorage2D");
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(kNoObjectGLES, m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGB10A2_SInt, 1, 1, 4, 4, 1));
    EXPECT_EQ(1, log.Count(std::string("graphics format 77 (") + GetGraphicsFormatName(kFormatRGB10A2_SInt) + ") has no GL texture form"));
    EXPECT_EQ(1, recorder.Count("glDeleteTextures")) << "no name is left behind";
    EXPECT_EQ(kNoObjectGLES, m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 1, 1, 0, 4, 1));
    EXPECT_EQ(kNoObjectGLES, m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 1, 1, 4, -4, 1));
    EXPECT_EQ(0, recorder.Count("glTexStorage2D"));

    // Compressed arrays need immutable storage: without it the refusal is logged once.
    GetGraphicsCaps().gles.hasTextureStorage = false;
    InitTranslateGLES(m_Api.GetTranslate(), GetGraphicsCaps(), 2);
    ClearLogMessageOnceSet();
    for (int i = 0; i < 2; ++i)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        EXPECT_EQ(0, m_Api.AllocateTexture(texture, GL_TEXTURE_2D_ARRAY, kFormatRGB_ETC2_UNorm, 1, 1, 4, 4, 2));
        m_Api.DeleteTexture(texture);
    }
    EXPECT_EQ(1, log.Count(std::string("OpenGL ES: cannot allocate compressed ") + GetGraphicsFormatName(kFormatRGB_ETC2_UNorm) + " texture without texture storage"));
    ExpectUnitRestored();
}

TEST_F(GLESTextures, WithoutStorageLevelZeroIsSpecifiedAndMipsGenerated)
{
    GetGraphicsCaps().gles.hasTextureStorage = false;
    InitTranslateGLES(m_Api.GetTranslate(), GetGraphicsCaps(), 2);
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glTexImage2D>("glTexImage2D");
    recorder.Wrap<&ApiGLES::glGenerateMipmap>("glGenerateMipmap");
    recorder.Wrap<&ApiGLES::glTexStorage2D>("glTexStorage2D");
    GLuint texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 3, 1, 4, 4, 1);
    EXPECT_EQ((std::vector<std::string>{"glTexImage2D(0x0DE1, 0, 32856, 4, 4, 0, 0x1908, 0x1401, null)", "glGenerateMipmap(0x0DE1)"}), recorder.Calls());
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_EQ(GL_NEAREST_MIPMAP_NEAREST, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(2, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL));
    m_Api.DeleteTexture(texture);

    recorder.ClearCalls();
    GLuint cube = m_Api.CreateTexture(GL_TEXTURE_CUBE_MAP, kFormatRGBA8_UNorm, 1, 1, 2, 2, 1);
    EXPECT_EQ(6, recorder.Count("glTexImage2D(0x851"));
    EXPECT_EQ(0, recorder.Count("glGenerateMipmap"));
    m_Api.DeleteTexture(cube);
    EXPECT_EQ(0u, glGetError());
}

TEST_F(GLESTextures, SparseTexturesComeInWholePages)
{
    GLESCallRecorder recorder(m_Api);
    GLint page[2] = {256, 128};
    recorder.Script<&ApiGLES::glGetInternalformativ>("glGetInternalformativ", [&page](GLenum, GLenum, GLenum name, GLsizei, GLint* value) {
        *value = name == GL_VIRTUAL_PAGE_SIZE_X_EXT ? page[0] : page[1];
    });
    recorder.Script<&ApiGLES::glTexParameteri>("glTexParameteri", [](GLenum, GLenum, GLint) {});
    recorder.Script<&ApiGLES::glTexStorage2D>("glTexStorage2D", [](GLenum, GLsizei, GLenum, GLsizei, GLsizei) {});
    recorder.Script<&ApiGLES::glGetTexParameteriv>("glGetTexParameteriv", [](GLenum, GLenum, GLint* value) { *value = 2; });
    GLuint texture = 0;
    glGenTextures(1, &texture);
    int32_t tileWidth = 0, tileHeight = 0, sparseLevels = 0;
    EXPECT_TRUE(m_Api.CreateSparseTexture(texture, GL_TEXTURE_2D, 3, kFormatRGBA8_UNorm, 256, 256, tileWidth, tileHeight, sparseLevels));
    EXPECT_EQ(256, tileWidth);
    EXPECT_EQ(128, tileHeight);
    EXPECT_EQ(2, sparseLevels);
    EXPECT_EQ(1, recorder.Count("glTexParameteri(0x0DE1, 0x91A6, 1)"));
    EXPECT_EQ(1, recorder.Count("glTexStorage2D(0x0DE1, 3, 0x8058, 256, 256)"));

    struct Case { int32_t width, height; GLint pageWidth, pageHeight; const char* message; };
    const Case refused[] = {
        {300, 256, 256, 128, "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 256x128; trying to create texture of size 300x256"},
        {256, 200, 256, 128, "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 256x128; trying to create texture of size 256x200"},
        {256, 256, 0, 0, "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 0x0; trying to create texture of size 256x256"},
    };
    for (const Case& c : refused)
    {
        recorder.ClearCalls();
        page[0] = c.pageWidth;
        page[1] = c.pageHeight;
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(m_Api.CreateSparseTexture(texture, GL_TEXTURE_2D, 1, kFormatRGBA8_UNorm, c.width, c.height, tileWidth, tileHeight, sparseLevels));
        EXPECT_EQ((std::vector<std::string>{c.message}), log.MessagesOf({LogTypeError}));
        EXPECT_EQ(0, recorder.Count("glTexStorage2D")) << "no storage";
    }
    // A page size of all ones fits every size.
    page[0] = page[1] = -1;
    EXPECT_TRUE(m_Api.CreateSparseTexture(texture, GL_TEXTURE_2D, 1, kFormatRGBA8_UNorm, 300, 7, tileWidth, tileHeight, sparseLevels));
    glDeleteTextures(1, &texture);
    ExpectUnitRestored();
}

TEST_F(GLESTextures, SamplingParametersFollowTheCaps)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_EQ(16u, caps.maxAnisotropy) << "Mesa's maximum (measured)";
    GLuint texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 3, 1, 4, 4, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    GfxTextureParams sampler;
    sampler.filter = 2;
    sampler.wrapU = 3;
    sampler.wrapV = 1;
    sampler.anisotropy = 8;
    sampler.hasMips = true;
    sampler.samplerUsage = 0;
    caps.hasMirrorOnceWrap = false;
    caps.hasShadowSamplers = true;
    m_Api.SetTextureParameters(GL_TEXTURE_2D, sampler, 1);
    EXPECT_EQ(GL_MIRRORED_REPEAT, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S)) << "mirror once without the caps' support";
    EXPECT_EQ(GL_CLAMP_TO_EDGE, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T));
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_LINEAR, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER));
    GLfloat anisotropy = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(8.0f, anisotropy);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE));
    EXPECT_EQ(GL_LEQUAL, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC));
    EXPECT_EQ(GL_DECODE_EXT, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT));

    sampler.filter = 0;
    sampler.hasMips = false;
    sampler.anisotropy = 40;
    sampler.samplerUsage = 1;
    sampler.wrapU = 0;
    m_Api.SetTextureParameters(GL_TEXTURE_2D, sampler, 0);
    EXPECT_EQ(GL_REPEAT, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_NEAREST, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(16.0f, anisotropy) << "the caps' maximum";
    EXPECT_EQ(GL_NONE, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE));
    EXPECT_EQ(GL_SKIP_DECODE_EXT, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT));
    EXPECT_EQ(0u, glGetError());

    // Mirror once where the caps have it (Mesa lists GL_EXT_texture_mirror_clamp_to_edge but
    // refuses the mode at ES levels: the call is checked, not its effect).
    GLESCallRecorder recorder(m_Api);
    recorder.Script<&ApiGLES::glTexParameteri>("glTexParameteri", [](GLenum, GLenum, GLint) {});
    caps.hasMirrorOnceWrap = true;
    sampler.wrapU = 3;
    m_Api.SetTextureParameters(GL_TEXTURE_2D, sampler, 0);
    EXPECT_EQ(1, recorder.Count("glTexParameteri(0x0DE1, 0x2802, " + std::to_string(GL_MIRROR_CLAMP_TO_EDGE_EXT) + ")"));
    recorder.Unscript<&ApiGLES::glTexParameteri>();

    // External textures always clamp and filter without mips; multisampled ones take nothing.
    recorder.ClearCalls();
    GLuint external = 0;
    glGenTextures(1, &external);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, external);
    sampler.wrapU = sampler.wrapV = 0;
    sampler.filter = 1;
    sampler.hasMips = true;
    m_Api.SetTextureParameters(GL_TEXTURE_EXTERNAL_OES, sampler, 1);
    EXPECT_EQ(1, recorder.Count("glTexParameteri(0x8D65, 0x2802, 33071)"));
    EXPECT_EQ(1, recorder.Count("glTexParameteri(0x8D65, 0x2803, 33071)"));
    EXPECT_EQ(1, recorder.Count("glTexParameteri(0x8D65, 0x2801, 9729)")) << "GL_LINEAR";
    recorder.ClearCalls();
    m_Api.SetTextureParameters(GL_TEXTURE_2D_MULTISAMPLE, sampler, 1);
    EXPECT_TRUE(recorder.Calls().empty());
    glDeleteTextures(1, &external);
    m_Api.DeleteTexture(texture);
}

TEST_F(GLESTextures, SamplersAndSwizzles)
{
    GLuint sampler = m_Api.CreateSampler(GL_TEXTURE_2D, 2, 1, 0, 2, 4, false);
    ASSERT_NE(kNoObjectGLES, sampler);
    GLint value = 0;
    glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(GL_LINEAR, value) << "sampler objects never filter between mips";
    glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, value);
    glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_R, &value);
    EXPECT_EQ(GL_MIRRORED_REPEAT, value);
    glGetSamplerParameteriv(sampler, GL_TEXTURE_SRGB_DECODE_EXT, &value);
    EXPECT_EQ(GL_SKIP_DECODE_EXT, value);
    GLfloat anisotropy = 0;
    glGetSamplerParameterfv(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(4.0f, anisotropy);
    m_Api.DeleteSampler(sampler);
    EXPECT_EQ(kNoObjectGLES, sampler);
    EXPECT_FALSE(glIsSampler(sampler));

    GLuint texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 1, 1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    m_Api.SetTextureSwizzle(GL_TEXTURE_2D, kChannelZero, kChannelZero, kChannelZero, kChannelRed);
    EXPECT_EQ(GL_ZERO, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R));
    EXPECT_EQ(GL_RED, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A));
    m_Api.SetTextureSwizzle(GL_TEXTURE_2D, kChannelOne, 77, kChannelBlue, kChannelAlpha);
    EXPECT_EQ(GL_ONE, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R));
    EXPECT_EQ(GL_GREEN, TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G)) << "a channel code past the table keeps its own channel";
    m_Api.DeleteTexture(texture);
    EXPECT_EQ(0u, glGetError());
}

TEST_F(GLESTextures, TargetsOfTexturesFromOutsideAreFoundByBinding)
{
    ASSERT_FALSE(GetGraphicsCaps().gles.hasDirectStateAccess) << "no direct state access at level 2 on Mesa";
    ASSERT_EQ(2, m_Api.GetTranslate().GetTargetCount(kTexDim2DArray));
    GLuint array = 0, multisampleArray = 0;
    glGenTextures(1, &array);
    glBindTexture(GL_TEXTURE_2D_ARRAY, array);
    glGenTextures(1, &multisampleArray);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, multisampleArray);
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glGenTextures>("glGenTextures");
    recorder.Wrap<&ApiGLES::glDeleteTextures>("glDeleteTextures");
    EXPECT_EQ(GLenum(GL_TEXTURE_2D_ARRAY), m_Api.GetTextureTarget(kTexDim2DArray, array));
    EXPECT_EQ(2, recorder.Count("glGenTextures")) << "one test texture per target";
    EXPECT_EQ(2, recorder.Count("glDeleteTextures"));
    recorder.ClearCalls();
    EXPECT_EQ(GLenum(GL_TEXTURE_2D_MULTISAMPLE_ARRAY), m_Api.GetTextureTarget(kTexDim2DArray, multisampleArray));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D_ARRAY), m_Api.GetTextureTarget(kTexDim2DArray, array));
    EXPECT_EQ(0, recorder.Count("glGenTextures")) << "the method found is kept";

    // 2D textures: the external target beside the primary one.
    GLuint external = 0;
    glGenTextures(1, &external);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, external);
    EXPECT_EQ(GLenum(GL_TEXTURE_EXTERNAL_OES), m_Api.GetTextureTarget(kTexDim2D, external));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), m_Api.GetTextureTarget(kTexDim2D, m_Held));
    // One target only: the primary one, without tests.
    recorder.ClearCalls();
    EXPECT_EQ(GLenum(GL_TEXTURE_3D), m_Api.GetTextureTarget(kTexDim3D, m_Held));
    EXPECT_EQ(0, recorder.Count("glGenTextures"));
    EXPECT_EQ(0u, m_Api.GetTextureTarget(42, m_Held));
    ExpectUnitRestored();
    for (GLuint* name : {&array, &multisampleArray, &external})
        glDeleteTextures(1, name);
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

TEST_F(GLESTextures, MipsAreGeneratedExceptForExternalTextures)
{
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glGenerateMipmap>("glGenerateMipmap");
    GLuint external = 0;
    glGenTextures(1, &external);
    m_Api.GenerateMipmaps(external, GL_TEXTURE_EXTERNAL_OES);
    EXPECT_TRUE(recorder.Calls().empty());
    GLuint texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 2, 1, 2, 2, 1);
    m_Api.GenerateMipmaps(texture, GL_TEXTURE_2D);
    EXPECT_EQ((std::vector<std::string>{"glGenerateMipmap(0x0DE1)"}), recorder.Calls());
    ExpectUnitRestored();
    glDeleteTextures(1, &external);
    m_Api.DeleteTexture(texture);
}

TEST_F(GLESTextures, RegionsCopyOncePerLevelAndLayer)
{
    ASSERT_EQ(31u, GetGraphicsCaps().copyTextureSupport);
    // Level 0 of the source red, level 1 green; the destination gets both.
    GLuint source = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 2, 1, 2, 2, 1);
    GLuint destination = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 2, 1, 2, 2, 1);
    const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const uint8_t green[4] = {0, 255, 0, 255};
    m_Api.UploadTextureLevel(source, GL_TEXTURE_2D, 0, kFormatRGBA8_UNorm, 0, 2, 2, 1, 16, red);
    m_Api.UploadTextureLevel(source, GL_TEXTURE_2D, 0, kFormatRGBA8_UNorm, 1, 1, 1, 1, 4, green);
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glCopyImageSubData>("glCopyImageSubData");
    m_Api.CopyTextureRegion(source, GL_TEXTURE_2D, 0, 0, 0, 0, destination, GL_TEXTURE_2D, 0, 0, 0, 0, 2, 2, 1, 2);
    const std::string s = RecordedArgument(source), d = RecordedArgument(destination);
    EXPECT_EQ((std::vector<std::string>{"glCopyImageSubData(" + s + ", 0x0DE1, 0, 0, 0, 0, " + d + ", 0x0DE1, 0, 0, 0, 0, 2, 2, 1)",
                                        "glCopyImageSubData(" + s + ", 0x0DE1, 1, 0, 0, 0, " + d + ", 0x0DE1, 1, 0, 0, 0, 1, 1, 1)"}),
              recorder.Calls());
    EXPECT_EQ(std::vector<uint8_t>(red, red + 16), ReadTexels(destination, 2, 2));

    // Three layers of an array, one level: one call per layer.
    GLuint arraySource = m_Api.CreateTexture(GL_TEXTURE_2D_ARRAY, kFormatRGBA8_UNorm, 1, 1, 4, 4, 3);
    GLuint arrayDestination = m_Api.CreateTexture(GL_TEXTURE_2D_ARRAY, kFormatRGBA8_UNorm, 1, 1, 4, 4, 3);
    recorder.ClearCalls();
    m_Api.CopyTextureRegion(arraySource, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, arrayDestination, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 4, 4, 3, 1);
    EXPECT_EQ(3, recorder.Count("glCopyImageSubData("));
    EXPECT_EQ(0u, glGetError());
    for (GLuint* name : {&source, &destination, &arraySource, &arrayDestination})
        m_Api.DeleteTexture(*name);
}
