// Dynamic VBO chunks drawn by the engine's OpenGL ES device on Mesa (surfaceless EGL) into a
// 32 x 32 framebuffer and read back (glReadPixels). The quads are given in clip space, so the
// covered pixels are those whose centres (+0.5) fall inside (x + 1) / 2 * 32.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr int kChunkTargetSide = 32;

const char* const kChunkColorProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "out vec4 tint;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); tint = in_COLOR0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "in vec4 tint;\n"
    "out vec4 result;\n"
    "void main() { result = tint; }\n"
    "#endif\n";

struct ChunkColor
{
    uint8_t r, g, b, a;
};

// A quad vertex of the chunks: position, packed colour, and padding up to the stride.
void WriteQuadChunk(uint8_t* out, uint32_t stride, float x0, float y0, float x1, float y1, ChunkColor color)
{
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int v = 0; v < 4; ++v)
    {
        uint8_t* vertex = out + v * stride;
        std::memset(vertex, 0, stride);
        const float position[3] = {corners[v][0], corners[v][1], 0.0f};
        std::memcpy(vertex, position, sizeof(position));
        std::memcpy(vertex + 12, &color, 4);
    }
}

// The pixel span [first, end) whose centres lie inside the clip-space interval.
void PixelSpan(float from, float to, int& first, int& end)
{
    first = int(std::ceil((from + 1.0f) * 0.5f * kChunkTargetSide - 0.5f));
    end = int(std::ceil((to + 1.0f) * 0.5f * kChunkTargetSide - 0.5f));
}

class RenderGLES : public glestest::GLESTargetTest
{
protected:
    RenderGLES() : GLESTargetTest(kChunkTargetSide, 0, 0, 1, 1) {}
    void TearDown() override
    {
        if (HasDevice())
            EndOfFrameGfxDeviceCleanup(Device());
        glestest::GLESTargetTest::TearDown();
    }

    VertexDeclaration* PositionColorDeclaration()
    {
        VertexChannelsInfo channels;
        std::memset(&channels, 0, sizeof(channels));
        channels.channels[kShaderChannelVertex] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
        channels.channels[kShaderChannelColor] = VertexChannelInfo{0, 12, kVertexFormatColor, 4};
        return GetVertexDeclarationCached(Device(), channels, 1);
    }
};
}

TEST_F(RenderGLES, DynamicVBOQuad)
{
    GfxDevice& device = Device();
    GpuProgram* program = MakeProgram(kChunkColorProgram);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    BindProgram(program, ShaderPropertySheet());
    DynamicVBO* vbo = GetDynamicVBO(device);
    ASSERT_NE(nullptr, vbo);
    VertexDeclaration* declaration = PositionColorDeclaration();

    // Two quad chunks of one frame, the second of another stride, each drawn after its commit.
    struct Quad
    {
        uint32_t stride;
        float x0, y0, x1, y1;
        ChunkColor color;
    };
    const Quad quads[2] = {{16, -0.5f, -0.5f, 0.5f, 0.5f, {255, 0, 0, 255}}, {20, 0.5f, 0.5f, 1.0f, 1.0f, {0, 255, 0, 255}}};
    const uint32_t drawsBefore = device.GetFrameStats().counters.drawCalls;
    std::vector<uint64_t> offsets;
    for (const Quad& quad : quads)
    {
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo->GetChunk(quad.stride, 4, 0, kPrimitiveQuads, chunk));
        WriteQuadChunk(static_cast<uint8_t*>(chunk.vertices), quad.stride, quad.x0, quad.y0, quad.x1, quad.y1, quad.color);
        vbo->ReleaseChunk(4, 0);
        EXPECT_EQ(6u, vbo->GetIndexCount());
        vbo->DrawChunk(declaration);
        offsets.push_back(GetSharedGeometryBufferOffset(kSharedGeometryVertex));
    }
    // The second chunk lies after the first in the shared buffer, on a whole vertex of its stride.
    ASSERT_EQ(2u, offsets.size());
    EXPECT_EQ(0u, offsets[1] % 20);
    EXPECT_GE(offsets[1], offsets[0] + 64) << "after the 64 bytes of the first chunk";
    EXPECT_LT(offsets[1], offsets[0] + 64 + 20) << "on the next whole 20-byte vertex";
    EXPECT_EQ(2u, device.GetFrameStats().counters.drawCalls - drawsBefore);

    std::vector<ChunkColor> pixels(kChunkTargetSide * kChunkTargetSide);
    // The device's read-back of its active target (glReadPixels, rows from the bottom).
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, kChunkTargetSide, kChunkTargetSide, &pixels[0].r));
    int spans[2][4];
    for (int q = 0; q < 2; ++q)
    {
        PixelSpan(quads[q].x0, quads[q].x1, spans[q][0], spans[q][1]);
        PixelSpan(quads[q].y0, quads[q].y1, spans[q][2], spans[q][3]);
    }
    EXPECT_EQ((std::vector<int>{8, 24, 8, 24}), std::vector<int>(spans[0], spans[0] + 4));
    int wrong = 0;
    for (int y = 0; y < kChunkTargetSide; ++y)
    {
        for (int x = 0; x < kChunkTargetSide; ++x)
        {
            ChunkColor expected = {0, 0, 255, 255};
            for (int q = 0; q < 2; ++q)
                if (x >= spans[q][0] && x < spans[q][1] && y >= spans[q][2] && y < spans[q][3])
                    expected = quads[q].color;
            const ChunkColor& got = pixels[size_t(y) * kChunkTargetSide + x];
            const bool near = std::abs(got.r - expected.r) <= 1 && std::abs(got.g - expected.g) <= 1 && std::abs(got.b - expected.b) <= 1 && std::abs(got.a - expected.a) <= 1;
            if (!near && wrong++ < 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a) << ", expected "
                              << int(expected.r) << " " << int(expected.g) << " " << int(expected.b) << " " << int(expected.a);
        }
    }
    EXPECT_EQ(0, wrong) << "wrong pixels";
}
