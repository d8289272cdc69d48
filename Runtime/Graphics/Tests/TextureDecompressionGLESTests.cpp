// The CPU decoders against the real OpenGL ES 3 device (Mesa): random ETC2 and EAC blocks decode
// as Mesa samples them, and compressed uploads the device cannot sample are decoded on the way
// in and read back with the texels the formats' maths gives.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <astcenc.h>
#include <string>
#include <vector>
#include "Kits/Crunch/CrunchDecoder.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/Tests/ImageTestSupport.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

namespace
{
using Bytes = std::vector<uint8_t>;

GLuint CompileShader(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok);
    return shader;
}

// Every texel of the GL texture sampled (texelFetch) into an RGBA8 target of its size, read back
// bottom row first (the data's first row).
Bytes SampleTexels(GLuint texture, int32_t width, int32_t height)
{
    GLuint target = 0, framebuffer = 0, vertexArray = 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    const GLuint program = glCreateProgram();
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "#version 300 es\nvoid main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), "
                                                          "float((gl_VertexID >> 1) * 4 - 1), 0.0, 1.0); }\n");
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, "#version 300 es\nprecision highp float;\nuniform highp sampler2D t;\nout vec4 colour;\n"
                                                              "void main() { colour = texelFetch(t, ivec2(gl_FragCoord.xy), 0); }\n");
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, width, height);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    Bytes pixels(size_t(width) * height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    return pixels;
}

// Mesa's decode of a compressed image: uploaded as it is and sampled.
Bytes MesaDecode(GLenum internalFormat, const Bytes& blocks, int32_t width, int32_t height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GLsizei(blocks.size()), blocks.data());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    Bytes pixels = SampleTexels(texture, width, height);
    glDeleteTextures(1, &texture);
    return pixels;
}

Bytes EngineDecode(TextureFormat format, const Bytes& blocks, int32_t width, int32_t height)
{
    Bytes pixels(size_t(width) * height * 4, 0xCD);
    EXPECT_TRUE(DecompressImageData(format, kTexFormatRGBA32, width, height, blocks.data(), blocks.size(), width, height, pixels.data()));
    return pixels;
}

// Which ETC2 mode a colour block takes: 0 individual, 1 differential, 2 T, 3 H, 4 planar.
int32_t EtcMode(const uint8_t* block, bool punchthrough)
{
    if (!punchthrough && (block[3] & 2) == 0)
        return 0;
    auto overflows = [](uint8_t byte) {
        const int32_t base = byte >> 3, delta = (byte & 4) ? int32_t(byte & 7) - 8 : int32_t(byte & 7);
        return base + delta < 0 || base + delta > 31;
    };
    return overflows(block[0]) ? 2 : overflows(block[1]) ? 3 : overflows(block[2]) ? 4 : 1;
}

class DecoderOracleGLES : public texturetest::GLESDeviceTest
{
protected:
    void TearDown() override
    {
        if (m_Device != nullptr)
            m_Device->InvalidateState();
        GLESDeviceTest::TearDown();
    }
};

// 2,000 blocks: 40 x 50 blocks of 4 x 4.
constexpr int32_t kOracleWidth = 160, kOracleHeight = 200, kOracleBlocks = 2000;

class DecompressGLES : public texturetest::GLESTextureTest
{
protected:
    void SetUp() override
    {
        GLESTextureTest::SetUp();
        // The texture classes' start-up installs the decoder in the player.
        InstallTextureDecompression();
    }
};
} // namespace

// Each ETC format's random blocks, decoded by the engine and by Mesa: equal for the colour
// formats; the EAC R channel within one step, since the engine decodes at 8 bits and Mesa at 11
// (blocks with multiplier 0, where the 11-bit form adds the modifier unscaled, are left to the
// hand-laid cases).
TEST_F(DecoderOracleGLES, RandomBlocksDecodeAsMesaSamplesThem)
{
    if (m_Device == nullptr)
        return;
    const struct
    {
        TextureFormat format;
        GLenum glFormat;
        int32_t blockBytes;
        int32_t tolerance;
    } cases[] = {
        {kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2, 8, 0},
        {kTexFormatETC2_RGBA_Punchthrough, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 8, 0},
        {kTexFormatETC2_RGBA, GL_COMPRESSED_RGBA8_ETC2_EAC, 16, 0},
        {kTexFormatEAC_R, GL_COMPRESSED_R11_EAC, 8, 1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.format);
        imagetest::Noise noise(uint32_t(test.format));
        Bytes blocks = noise.Bytes(size_t(kOracleBlocks) * test.blockBytes);
        int32_t modes[5] = {};
        for (int32_t k = 0; k < kOracleBlocks; ++k)
        {
            uint8_t* block = blocks.data() + size_t(k) * test.blockBytes;
            if (test.format == kTexFormatEAC_R && (block[1] & 0xF0) == 0)
                block[1] |= 0x10;
            if (test.format != kTexFormatEAC_R)
                ++modes[EtcMode(block + test.blockBytes - 8, test.format == kTexFormatETC2_RGBA_Punchthrough)];
        }
        if (test.format != kTexFormatEAC_R)
            for (int32_t mode = test.format == kTexFormatETC2_RGBA_Punchthrough ? 1 : 0; mode < 5; ++mode)
                EXPECT_GE(modes[mode], 20) << "mode " << mode;
        const Bytes engine = EngineDecode(test.format, blocks, kOracleWidth, kOracleHeight);
        const Bytes mesa = MesaDecode(test.glFormat, blocks, kOracleWidth, kOracleHeight);
        ASSERT_EQ(engine.size(), mesa.size());
        int32_t mismatches = 0;
        for (size_t i = 0; i < engine.size() && mismatches < 8; ++i)
            if (std::abs(int32_t(engine[i]) - int32_t(mesa[i])) > test.tolerance)
            {
                ++mismatches;
                ADD_FAILURE() << "texel " << (i / 4) % kOracleWidth << ", " << (i / 4) / kOracleWidth << " channel " << i % 4 << ": engine " << int(engine[i])
                              << ", Mesa " << int(mesa[i]);
            }
    }
}

// Mesa samples no PVRTC: the upload decodes the 16 x 16 blocks to RGBA8 and warns; block (x, y)
// holds modulation value (x + y) % 4 between black and white, so its texels are
// 255 x (0, 3, 5, 8)[value] / 8.
TEST_F(DecompressGLES, PvrtcUploadsAreDecodedOnTheWayIn)
{
    if (m_Device == nullptr)
        return;
    ASSERT_FALSE(GetGraphicsCaps().IsFormatSupported(kFormatRGB_PVRTC_4BPP_UNorm, kFormatUsageSample, 0));
    Bytes image(16 * 8);
    for (uint32_t by = 0; by < 4; ++by)
        for (uint32_t bx = 0; bx < 4; ++bx)
        {
            const uint32_t modulation = ((bx + by) % 4) * 0x55555555u, colour = 0xFFFF0000u;
            uint8_t* block = image.data() + 8 * PVRTCTwiddleIndex(bx, by, 4, 4);
            for (int i = 0; i < 4; ++i)
            {
                block[i] = uint8_t(modulation >> (8 * i));
                block[4 + i] = uint8_t(colour >> (8 * i));
            }
        }
    filetest::ConsoleCapture console;
    m_Device->UploadTexture2D(m_Texture, kTexDim2D, image.data(), int32_t(image.size()), 16, 16, kFormatRGB_PVRTC_4BPP_UNorm, 1, 0, 0);
    EXPECT_EQ("WARNING: RGB Compressed PVRTC 4BPP UNorm format is not supported, decompressing texture\n", console.Text());
    const uint8_t levels[4] = {0, 95, 159, 255};
    Bytes expected;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            const uint8_t v = levels[(x / 4 + y / 4) % 4];
            expected.insert(expected.end(), {v, v, v, v});
        }
    EXPECT_EQ(expected, ReadLevel(GLName(), 0, 16, 16));
}

// With ETC2 made unsamplable, its upload takes the same way and reads back as Mesa samples the
// original blocks.
TEST_F(DecompressGLES, EtcUploadsTheDeviceCannotSampleMatchMesasOwnDecode)
{
    if (m_Device == nullptr)
        return;
    imagetest::Noise noise(3);
    const Bytes blocks = noise.Bytes(8 * 8 * 8); // 32 x 32
    const Bytes mesa = MesaDecode(GL_COMPRESSED_RGB8_ETC2, blocks, 32, 32);
    m_Device->InvalidateState();
    uint32_t& usage = GetGraphicsCaps().formatUsages[kFormatRGB_ETC2_UNorm];
    usage &= ~(1u << kFormatUsageSample);
    filetest::ConsoleCapture console;
    m_Device->UploadTexture2D(m_Texture, kTexDim2D, blocks.data(), int32_t(blocks.size()), 32, 32, kFormatRGB_ETC2_UNorm, 1, 0, 0);
    EXPECT_EQ("WARNING: RGB Compressed ETC2 UNorm format is not supported, decompressing texture\n", console.Text());
    EXPECT_EQ(mesa, ReadLevel(GLName(), 0, 32, 32));
}

// Crunched ETC blocks are unpacked by the upload routine and sampled by the device as the plain
// blocks are.
TEST_F(DecompressGLES, CrunchedUploadsAreUnpackedIntoTheirBlocks)
{
    if (m_Device == nullptr)
        return;
    imagetest::Noise noise(5);
    const Bytes blocks = noise.Bytes(4 * 4 * 8); // 16 x 16 ETC_RGB
    const Bytes mesa = MesaDecode(GL_COMPRESSED_RGB8_ETC2, blocks, 16, 16);
    m_Device->InvalidateState();
    const CrunchTextureInfo info = {sizeof(CrunchTextureInfo), 16, 16, 1, 1, 8, 1, 0, 10, 1};
    const Bytes container = CrunchWriteContainer(info, {blocks});
    TextureUploadInstruction instruction;
    instruction.textureID = m_Texture;
    instruction.data = container.data();
    instruction.dataSize = container.size();
    instruction.width = instruction.height = 16;
    instruction.format = kTexFormatETC_RGB_Crunch;
    instruction.device = m_Device;
    ASSERT_TRUE(UploadTexture2DData(instruction));
    EXPECT_EQ(mesa, SampleTexels(GLName(), 16, 16));
}

// Noise images compressed with libastcenc decode as Mesa samples the same blocks, within one step
// (the two decoders may round the last bit of an interpolated texel differently).
TEST_F(DecoderOracleGLES, AstcImagesDecodeAsMesaSamplesThem)
{
    if (m_Device == nullptr)
        return;
    const struct
    {
        TextureFormat format;
        GLenum glFormat;
        int32_t side;
    } cases[] = {
        {kTexFormatASTC_RGBA_4X4, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 4},
        {kTexFormatASTC_RGBA_6X6, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 6},
        {kTexFormatASTC_RGBA_12X12, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 12},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.side);
        imagetest::Noise noise(uint32_t(test.side));
        const Bytes pixels = noise.Bytes(64 * 64 * 4);
        astcenc_config config;
        ASSERT_EQ(ASTCENC_SUCCESS, astcenc_config_init(ASTCENC_PRF_LDR, test.side, test.side, 1, ASTCENC_PRE_FASTEST, 0, &config));
        astcenc_context* context = nullptr;
        ASSERT_EQ(ASTCENC_SUCCESS, astcenc_context_alloc(&config, 1, &context));
        void* slices[1] = {const_cast<uint8_t*>(pixels.data())};
        astcenc_image image{64, 64, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        const int32_t blocksAcross = (64 + test.side - 1) / test.side;
        Bytes blocks(size_t(blocksAcross) * blocksAcross * 16);
        EXPECT_EQ(ASTCENC_SUCCESS, astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0));
        astcenc_context_free(context);
        const Bytes engine = EngineDecode(test.format, blocks, 64, 64);
        const Bytes mesa = MesaDecode(test.glFormat, blocks, 64, 64);
        ASSERT_EQ(engine.size(), mesa.size());
        int32_t mismatches = 0;
        for (size_t i = 0; i < engine.size() && mismatches < 8; ++i)
            if (std::abs(int32_t(engine[i]) - int32_t(mesa[i])) > 1)
            {
                ++mismatches;
                ADD_FAILURE() << "texel " << (i / 4) % 64 << ", " << (i / 4) / 64 << " channel " << i % 4 << ": engine " << int(engine[i]) << ", Mesa " << int(mesa[i]);
            }
    }
}
