// The OpenGL ES device's texture records on Mesa: binding by texture ID, sampling set before an
// upload, textures from outside, copies and their refusals, plugin updates, the finish quirk,
// the ID's one owner, and the upload routine (mip chains, swizzles, fallback and truncated data).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/CallLayerTest.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Testing/LogCollector.h"

using glestest::GLESCallRecorder;

namespace
{
class GLESTextureRecords : public glestest::GLESDeviceTest
{
protected:
    void TearDown() override
    {
        if (HasDevice())
        {
            for (TextureID texture : m_Textures)
                Device().DeleteTexture(texture);
            GetGraphicsCaps().gles.finishBeforeFirstTextureUpload = false;
        }
        glestest::GLESDeviceTest::TearDown();
    }

    TextureID NewID()
    {
        m_Textures.push_back(Device().CreateTextureID());
        return m_Textures.back();
    }
    TextureID Upload(GraphicsFormat format, const void* data, int32_t size, int32_t width, int32_t height, int32_t mips = 1)
    {
        const TextureID texture = NewID();
        Device().UploadTexture2D(texture, kTexDim2D, static_cast<const uint8_t*>(data), size, width, height, format, mips, 0, 0);
        return texture;
    }
    // The RGBA8 pixels of one level of a 2D texture, read through a framebuffer of its own.
    std::string LevelPixels(TextureID texture, int32_t level, int32_t width, int32_t height)
    {
        const GLuint name = GLuint(uintptr_t(Device().GetNativeTexturePointer(texture)));
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
        const std::string pixels = glestest::ReadPixels(width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        Device().InvalidateState();
        return pixels;
    }

    std::vector<TextureID> m_Textures;
};

GLint BoundTexture2D(int32_t unit)
{
    GLint name = -1;
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

std::string Repeat(const std::string& pixel, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i != 0 ? "; " : "") + pixel;
    return text;
}

// What a plugin of the tests saw and answers.
struct PluginRecord
{
    std::vector<int32_t> events;
    const uint8_t* pixels = nullptr;
    uint32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bytesPerPixel = 0;
};
PluginRecord* s_Plugin = nullptr;

void TestPlugin(int32_t event, void* data)
{
    s_Plugin->events.push_back(event);
    if (event != 7 && event != 9)
        return;
    // The record seen from the pixel pointer at offset 8; the second layout has its format 4
    // bytes further on.
    const uint8_t* format = static_cast<const uint8_t*>(data) - 8 + (event == 7 ? 24 : 28);
    std::memcpy(&s_Plugin->format, format, 4);
    std::memcpy(&s_Plugin->width, format + 4, 4);
    std::memcpy(&s_Plugin->height, format + 8, 4);
    std::memcpy(&s_Plugin->bytesPerPixel, format + 12, 4);
    std::memcpy(data, &s_Plugin->pixels, sizeof(void*));
}
}

TEST_F(GLESTextureRecords, AnIDWithoutRecordBindsTextureZeroInsteadOfWhatWasBound)
{
    const uint8_t red[4] = {255, 0, 0, 255};
    const TextureID texture = Upload(kFormatRGBA8_UNorm, red, 4, 1, 1);
    GfxTextureBinding binding;
    binding.texture = texture;
    binding.unit = 3;
    Device().SetTextures(kShaderFragment, 1, &binding);
    EXPECT_NE(0, BoundTexture2D(3));
    binding.texture = NewID();
    Device().SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(0, BoundTexture2D(3));
    Device().InvalidateState();
}

TEST_F(GLESTextureRecords, SamplingBeforeTheFirstUploadMakesTheTextureOfTheDimension)
{
    GfxTextureParams params;
    params.dimension = kTexDimCUBE;
    const TextureID never = NewID();
    Device().SetTextureParams(never, params);
    EXPECT_EQ(nullptr, GetGLTextureRecord(never)) << "an ID never uploaded stays without record";

    const TextureID texture = NewID();
    ASSERT_NE(nullptr, GetOrCreateGLTextureRecord(texture));
    Device().SetTextureParams(texture, params);
    const TextureRecordGLES* record = GetGLTextureRecord(texture);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(0u, record->name);
    EXPECT_EQ(uint32_t(GL_TEXTURE_CUBE_MAP), record->target);
    EXPECT_TRUE(glIsTexture(record->name));
}

TEST_F(GLESTextureRecords, TexturesFromOutsideSurviveUnregisteringButNotDeletion)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2);
    Device().InvalidateState();
    const TextureID texture = NewID();
    Device().RegisterNativeTexture(texture, intptr_t(name), kTexDim2D);
    EXPECT_EQ(uintptr_t(name), uintptr_t(Device().GetNativeTexturePointer(texture)));
    EXPECT_EQ(uint32_t(GL_TEXTURE_2D), GetGLTextureRecord(texture)->target);
    Device().UnregisterNativeTexture(texture);
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(nullptr, Device().GetNativeTexturePointer(texture));

    Device().RegisterNativeTexture(texture, intptr_t(name), kTexDim2D);
    // The debug label goes to the GL texture (Mesa has debug labels).
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDebugLabel);
    Device().SetTextureName(texture, "Checker");
    char label[16] = {};
    GLsizei length = 0;
    gGL->GetObjectLabel(kLabelTexture, name, sizeof(label), &length, label);
    EXPECT_STREQ("Checker", label);
    Device().DeleteTexture(texture);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(nullptr, GetGLTextureRecord(texture));
}

TEST_F(GLESTextureRecords, DeletingATextureLeavesItsIDToItsOwnerWhoFreesItOnce)
{
    const uint8_t texel[4] = {1, 2, 3, 4};
    const TextureID texture = Device().CreateTextureID();
    Device().UploadTexture2D(texture, kTexDim2D, texel, 4, 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
    const size_t waiting = GetFreeTextureIDCount();
    // Unloaded and uploaded again while its owner lives: the ID never waits for reuse meanwhile.
    Device().DeleteTexture(texture);
    EXPECT_EQ(waiting, GetFreeTextureIDCount());
    Device().UploadTexture2D(texture, kTexDim2D, texel, 4, 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
    Device().DeleteTexture(texture);
    EXPECT_EQ(waiting, GetFreeTextureIDCount());
    Device().FreeTextureID(texture);
    EXPECT_EQ(waiting + 1, GetFreeTextureIDCount());
    // A second give-back is a fault the pool guards against: the ID is queued once.
    Device().FreeTextureID(texture);
    EXPECT_EQ(waiting + 1, GetFreeTextureIDCount());
}

TEST_F(GLESTextureRecords, CopiesNeedBothTexturesAndOneBlockSize)
{
    // Two RGBA8 texels whose bytes are the floats 1 and 2.
    const uint8_t bytes[8] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40};
    const TextureID source = Upload(kFormatRGBA8_UNorm, bytes, 8, 2, 1);
    const float zero[2] = {0, 0};
    const TextureID floats = Upload(kFormatR32_SFloat, zero, 8, 2, 1);
    const uint16_t wide[8] = {};
    const TextureID rgba16 = Upload(kFormatRGBA16_UNorm, wide, 16, 2, 1);
    {
        LogCollector log(LogCollector::kQuietConsole);
        Device().CopyTexture(source, floats);
        EXPECT_TRUE(log.Messages().empty());
    }
    const GLuint name = GLuint(uintptr_t(Device().GetNativeTexturePointer(floats)));
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    float read[8] = {};
    glReadPixels(0, 0, 2, 1, GL_RGBA, GL_FLOAT, read);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    Device().InvalidateState();
    EXPECT_EQ(1.0f, read[0]);
    EXPECT_EQ(2.0f, read[4]);

    struct Case { TextureID from; TextureID to; const char* error; };
    const TextureID missing = NewID();
    const Case cases[] = {
        {source, rgba16, "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=32856, blockSize=4 ; dst=32859, blockSize=8)"},
        {missing, floats, "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?"},
        {source, missing, "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?"},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        Device().CopyTexture(c.from, c.to);
        Device().CopyTextureElement(c.from, 0, 0, 1, c.to, 0, 0, 1);
        Device().CopyTextureRegion(c.from, 0, 0, 1, 0, 0, 0, 1, 1, 1, c.to, 0, 0, 1, 0, 0, 0);
        EXPECT_EQ(std::vector<std::string>(3, c.error), log.Messages());
    }
    EXPECT_EQ(0u, glGetError());
}

TEST_F(GLESTextureRecords, APluginFillsLevelZeroOrLeavesItAndAlwaysHearsTheEnd)
{
    const uint8_t before[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const TextureID texture = Upload(kFormatRGBA8_UNorm, before, 8, 2, 1);
    const uint8_t after[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t again[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    struct Case { uint8_t layout; const uint8_t* pixels; const char* expected; std::vector<int32_t> events; };
    const Case cases[] = {
        {0, nullptr, "10 20 30 40; 50 60 70 80", {7, 8}},
        {0, after, "1 2 3 4; 5 6 7 8", {7, 8}},
        {1, again, "9 8 7 6; 5 4 3 2", {9, 10}},
    };
    for (const Case& c : cases)
    {
        uint8_t parameters[44] = {c.layout};
        PluginRecord plugin;
        plugin.pixels = c.pixels;
        s_Plugin = &plugin;
        Device().IssuePluginCustomTextureUpdate(&TestPlugin, texture, parameters);
        s_Plugin = nullptr;
        EXPECT_EQ(c.events, plugin.events);
        EXPECT_EQ(uint32_t(kFormatRGBA8_UNorm), plugin.format);
        EXPECT_EQ(2, plugin.width);
        EXPECT_EQ(1, plugin.height);
        EXPECT_EQ(4u, plugin.bytesPerPixel);
        EXPECT_EQ(c.expected, LevelPixels(texture, 0, 2, 1));
    }
}

TEST_F(GLESTextureRecords, TheFinishQuirkFinishesOncePerFrameBeforeAReupload)
{
    GetGraphicsCaps().gles.finishBeforeFirstTextureUpload = true;
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glFinish>("glFinish");
    const uint8_t texel[4] = {};
    const TextureID texture = Upload(kFormatRGBA8_UNorm, texel, 4, 1, 1);
    EXPECT_EQ(0, recorder.Count("glFinish")) << "a texture without GL name waits for nothing";
    Device().UploadTexture2D(texture, kTexDim2D, texel, 4, 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
    Device().UploadTexture2D(texture, kTexDim2D, texel, 4, 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
    EXPECT_EQ(1, recorder.Count("glFinish"));
    Device().BeginFrame();
    Device().EndFrame();
    Device().UploadTexture2D(texture, kTexDim2D, texel, 4, 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
    EXPECT_EQ(2, recorder.Count("glFinish"));
}

// ---------------------------------------------------------------------------------------------
// The upload routine

using GLESUpload = GLESTextureRecords;

TEST_F(GLESUpload, EveryLevelOfAChainHalvesAndReadsBackItsBytes)
{
    // Level j holds the bytes (j, 2j, 3j, 255).
    std::vector<uint8_t> data;
    for (int level = 0; level < 7; ++level)
        for (int pixel = 0; pixel < std::max(64 >> level, 1) * std::max(32 >> level, 1); ++pixel)
            data.insert(data.end(), {uint8_t(level), uint8_t(2 * level), uint8_t(3 * level), 255});
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glTexSubImage2D>("glTexSubImage2D");
    const TextureID texture = Upload(kFormatRGBA8_UNorm, data.data(), int32_t(data.size()), 64, 32, 7);
    const char* const expected[] = {"0x0DE1, 0, 0, 0, 64, 32", "0x0DE1, 1, 0, 0, 32, 16", "0x0DE1, 2, 0, 0, 16, 8", "0x0DE1, 3, 0, 0, 8, 4",
                                    "0x0DE1, 4, 0, 0, 4, 2", "0x0DE1, 5, 0, 0, 2, 1", "0x0DE1, 6, 0, 0, 1, 1"};
    ASSERT_EQ(7, recorder.Count("glTexSubImage2D("));
    for (int level = 0; level < 7; ++level)
    {
        EXPECT_EQ(0u, recorder.Calls()[size_t(level)].find(std::string("glTexSubImage2D(") + expected[level])) << recorder.Calls()[size_t(level)];
        const int32_t w = std::max(64 >> level, 1), h = std::max(32 >> level, 1);
        const std::string pixel = std::to_string(level) + " " + std::to_string(2 * level) + " " + std::to_string(3 * level) + " 255";
        EXPECT_EQ(Repeat(pixel, w * h), LevelPixels(texture, level, w, h)) << "level " << level;
    }
    const TextureRecordGLES* record = GetGLTextureRecord(texture);
    EXPECT_EQ(7, record->levels);
    EXPECT_EQ(64, record->width);
    EXPECT_EQ(32, record->height);
}

TEST_F(GLESUpload, LevelsTheDataDoesNotHoldAreLeftOutWithAnError)
{
    // 64 x 32 with 7 levels, the data ending inside level 2.
    const std::vector<uint8_t> data((64 * 32 + 32 * 16 + 100) * 4, 9);
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glTexSubImage2D>("glTexSubImage2D");
    LogCollector log(LogCollector::kQuietConsole);
    const TextureID texture = Upload(kFormatRGBA8_UNorm, data.data(), int32_t(data.size()), 64, 32, 7);
    EXPECT_EQ(2, recorder.Count("glTexSubImage2D("));
    ASSERT_EQ(1u, log.Messages().size());
    const GLuint name = GLuint(uintptr_t(Device().GetNativeTexturePointer(texture)));
    EXPECT_EQ("OpenGL ES: the data of a 64x32 texture (GL name " + std::to_string(name) + ") ends before its last level; the levels it lacks are not uploaded", log.Messages()[0]);
}

TEST_F(GLESUpload, BGRAIsStoredAsRGBAWithSwizzlesAndSamplesAsItsColours)
{
    // Memory order B, G, R, A: a red texel and a blue one.
    const uint8_t bgra[8] = {0, 0, 255, 255, 255, 0, 0, 128};
    const TextureID texture = Upload(kFormatBGRA8_UNorm, bgra, 8, 2, 1);
    const TextureRecordGLES* record = GetGLTextureRecord(texture);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(uint32_t(kFormatBGRA8_UNorm), record->format) << "Mesa samples it without fallback";
    glBindTexture(GL_TEXTURE_2D, record->name);
    GLint swizzles[4] = {};
    const GLenum parameters[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        glGetTexParameteriv(GL_TEXTURE_2D, parameters[i], &swizzles[i]);
    Device().InvalidateState();
    EXPECT_EQ(GLint(GL_BLUE), swizzles[0]);
    EXPECT_EQ(GLint(GL_GREEN), swizzles[1]);
    EXPECT_EQ(GLint(GL_RED), swizzles[2]);
    EXPECT_EQ(GLint(GL_ALPHA), swizzles[3]);

    // Sampled by the blitter (keeping alpha) into a 2 x 1 target: the texel centres, exactly.
    GLuint target = 0;
    const GLuint framebuffer = glestest::MakeColorFramebuffer(2, 1, target);
    gGL->BindFramebuffer(kFramebufferDrawGLES, framebuffer, gGL->GetCurrentContext());
    Device().SetViewport(RectInt(0, 0, 2, 1));
    BlitterGLES blitter;
    ASSERT_TRUE(blitter.CreateShader(Device(), true, false));
    BlitTextureGLES(blitter, Device(), texture);
    gGL->BindFramebuffer(kFramebufferReadGLES, framebuffer, gGL->GetCurrentContext());
    EXPECT_EQ("255 0 0 255; 0 0 255 128", glestest::ReadPixels(2, 1));
    blitter.Destroy();
    ContextObjectGLES object = {framebuffer, gGL->GetCurrentContext()};
    gGL->DeleteFramebuffer(object, {0, gGL->GetCurrentContext()});
    gGL->DeleteTexture(target);
}

TEST_F(GLESUpload, AFormatTheGPUCannotSampleFallsBackAndIsConverted)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t r8 = caps.formatUsages[kFormatR8_UNorm];
    const uint32_t dxt1 = caps.formatUsages[kFormatRGBA_DXT1_UNorm];
    caps.formatUsages[kFormatR8_UNorm] &= ~(1u << kFormatUsageSample);
    caps.formatUsages[kFormatRGBA_DXT1_UNorm] &= ~(1u << kFormatUsageSample);
    // R8 falls back to RGBA8: red from the byte, no green or blue, opaque.
    const uint8_t reds[2] = {40, 200};
    const TextureID texture = Upload(kFormatR8_UNorm, reds, 2, 2, 1);
    EXPECT_EQ(uint32_t(kFormatRGBA8_UNorm), GetGLTextureRecord(texture)->format);
    EXPECT_EQ("40 0 0 255; 200 0 0 255", LevelPixels(texture, 0, 2, 1));

    // A compressed format without a decoder: the warning on every upload, then the error;
    // nothing of the blocks is uploaded as pixels.
    const uint8_t block[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glTexSubImage2D>("glTexSubImage2D");
    for (int upload = 1; upload <= 2; ++upload)
    {
        LogCollector log(LogCollector::kQuietConsole);
        filetest::ConsoleCapture console;
        Upload(kFormatRGBA_DXT1_UNorm, block, 8, 4, 4);
        EXPECT_EQ(0u, console.Text().find("WARNING: RGB Compressed DXT1 UNorm format is not supported, decompressing texture\n")) << console.Text();
        EXPECT_EQ((std::vector<std::string>{"OpenGL ES: no conversion of RGB Compressed DXT1 UNorm pixels into RGBA8 UNorm"}), log.Messages());
    }
    EXPECT_EQ(0, recorder.Count("glTexSubImage2D("));
    caps.formatUsages[kFormatR8_UNorm] = r8;
    caps.formatUsages[kFormatRGBA_DXT1_UNorm] = dxt1;
}

TEST_F(GLESUpload, SparseTilesCommitWithPixelsAndOnlyForTexturesWithAnEntry)
{
    // A driver with 128 x 128 pages and two sparse levels (no real storage: its calls are scripted).
    GLESCallRecorder recorder(*gGL);
    recorder.Script<&ApiGLES::glGetInternalformativ>("glGetInternalformativ", [](GLenum, GLenum, GLenum, GLsizei, GLint* value) { *value = 128; });
    recorder.Script<&ApiGLES::glTexParameteri>("glTexParameteri", [](GLenum, GLenum, GLint) {});
    recorder.Script<&ApiGLES::glTexStorage2D>("glTexStorage2D", [](GLenum, GLsizei, GLenum, GLsizei, GLsizei) {});
    recorder.Script<&ApiGLES::glGetTexParameteriv>("glGetTexParameteriv", [](GLenum, GLenum, GLint* value) { *value = 2; });
    recorder.Script<&ApiGLES::glTexPageCommitmentARB>("glTexPageCommitment", [](GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean) {});
    recorder.Script<&ApiGLES::glTexSubImage2D>("glTexSubImage2D", [](GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) {});
    const std::vector<uint8_t> tile(128 * 128 * 4, 1);

    const TextureID refused = NewID();
    {
        LogCollector log(LogCollector::kQuietConsole);
        const SparseTextureTileSize size = Device().CreateSparseTexture(refused, 300, 256, kFormatRGBA8_UNorm, 1);
        EXPECT_EQ(1, size.width);
        EXPECT_EQ(1, size.height);
    }
    const TextureID texture = NewID();
    const SparseTextureTileSize size = Device().CreateSparseTexture(texture, 256, 256, kFormatRGBA8_UNorm, 3);
    EXPECT_EQ(128, size.width);
    EXPECT_EQ(128, size.height);
    recorder.ClearCalls();
    Device().UploadSparseTextureTile(refused, 0, 0, 0, tile.data(), int32_t(tile.size()), 512);
    EXPECT_EQ(0, recorder.Count("glTexPageCommitment(") + recorder.Count("glTexSubImage2D("));

    struct Case { int32_t tileX, tileY, mip; bool pixels; const char* commitment; const char* upload; };
    const Case cases[] = {
        {1, 0, 0, true, "glTexPageCommitment(0x0DE1, 0, 128, 0, 0, 128, 128, 1, 0x0001)", "glTexSubImage2D(0x0DE1, 0, 128, 0, 128, 128, "},
        {1, 0, 0, false, "glTexPageCommitment(0x0DE1, 0, 128, 0, 0, 128, 128, 1, 0x0000)", nullptr},
        // Past the sparse levels: no commitment, and the tile is the level's size.
        {0, 0, 2, true, nullptr, "glTexSubImage2D(0x0DE1, 2, 0, 0, 64, 64, "},
    };
    for (const Case& c : cases)
    {
        recorder.ClearCalls();
        Device().UploadSparseTextureTile(texture, c.tileX, c.tileY, c.mip, c.pixels ? tile.data() : nullptr, int32_t(tile.size()), 512);
        EXPECT_EQ(c.commitment != nullptr ? 1 : 0, recorder.Count(c.commitment != nullptr ? c.commitment : "glTexPageCommitment(")) << testing::PrintToString(recorder.Calls());
        EXPECT_EQ(c.upload != nullptr ? 1 : 0, recorder.Count(c.upload != nullptr ? c.upload : "glTexSubImage2D(")) << testing::PrintToString(recorder.Calls());
    }
    // Deleted, the texture's entry goes with it.
    Device().DeleteTexture(texture);
    recorder.ClearCalls();
    Device().UploadSparseTextureTile(texture, 0, 0, 0, tile.data(), int32_t(tile.size()), 512);
    EXPECT_EQ(0, recorder.Count("glTexPageCommitment(") + recorder.Count("glTexSubImage2D("));
}
