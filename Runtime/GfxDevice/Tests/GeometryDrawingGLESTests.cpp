// The geometry the immediate mode, the dynamic VBO, the geometry jobs and both forms of dynamic
// batching produce, drawn by the engine's OpenGL ES device on Mesa (surfaceless EGL) into a 64 x
// 64 (or 32 x 32) framebuffer and read back. The draws go through the device's GLSL programs (one reading
// each vertex's colour, one a tint) and DrawBuffers; positions are given in clip space, so the
// expected pixels are the rectangles the maths says (pixel centres at +0.5).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/Tests/GeometryTestSupport.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
constexpr int kSize = 64;

struct Rgba
{
    uint8_t r, g, b, a;
};

// Clip-space positions, coloured by the vertices or by the tint.
const char* const kVertexColorProgram =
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
const char* const kTintProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform vec4 _Tint;\n"
    "out vec4 result;\n"
    "void main() { result = _Tint; }\n"
    "#endif\n";

class GeometryDrawingGLES : public glestest::GLESTargetTest
{
protected:
    explicit GeometryDrawingGLES(int side = kSize) : GLESTargetTest(side, 0, 0, 1, 1) {}
    void TearDown() override
    {
        if (HasDevice())
            EndOfFrameGfxDeviceCleanup(Device());
        glestest::GLESTargetTest::TearDown();
    }

    // The program made by the engine's factory and bound with the sheet's values.
    void UseProgram(const char* text, const ShaderPropertySheet& sheet)
    {
        GpuProgram* program = MakeProgram(text);
        ASSERT_NE(nullptr, program);
        ASSERT_TRUE(program->IsSupported());
        BindProgram(program, sheet);
    }
    uint32_t DrawCalls() { return Device().GetFrameStats().counters.drawCalls; }

    std::vector<Rgba> ReadPixels()
    {
        // The device's read-back of its active target (glReadPixels, rows from the bottom).
        std::vector<Rgba> pixels(size_t(m_Side) * m_Side);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, m_Side, m_Side, &pixels[0].r));
        return pixels;
    }

    // The pixels the maths says: the clear colour, with each rectangle [x0, x1) x [y0, y1) (rows
    // from the bottom) in its colour.
    struct Rect
    {
        int x0, y0, x1, y1;
        Rgba color;
    };
    void ExpectImage(const std::vector<Rgba>& pixels, const std::vector<Rect>& rects) const
    {
        int wrong = 0;
        for (int y = 0; y < m_Side; ++y)
        {
            for (int x = 0; x < m_Side; ++x)
            {
                Rgba expected = {0, 0, 255, 255};
                for (const Rect& rect : rects)
                    if (x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1)
                        expected = rect.color;
                const Rgba& got = pixels[size_t(y) * m_Side + x];
                const bool near = std::abs(got.r - expected.r) <= 1 && std::abs(got.g - expected.g) <= 1 && std::abs(got.b - expected.b) <= 1 && std::abs(got.a - expected.a) <= 1;
                if (!near && wrong++ < 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a) << ", expected "
                                  << int(expected.r) << " " << int(expected.g) << " " << int(expected.b) << " " << int(expected.a);
            }
        }
        EXPECT_EQ(0, wrong) << "wrong pixels";
    }

};

// The dynamic VBO's quad chunks on a 32 x 32 target: position (12 bytes) and packed colour, padded
// to the chunk's stride.
class RenderGLES : public GeometryDrawingGLES
{
protected:
    RenderGLES() : GeometryDrawingGLES(32) {}

    static void WriteQuadChunk(uint8_t* out, uint32_t stride, float x0, float y0, float x1, float y1, Rgba color)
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
    // The pixels [first, end) whose centres (+0.5) lie inside the clip-space interval.
    int PixelEdge(float clip) const { return int(std::ceil((clip + 1.0f) * 0.5f * float(m_Side) - 0.5f)); }
};

// A square of side 0.5 from the origin, as two triangles of float positions.
geometrytest::MeshPointer MakeSquare()
{
    SharedMeshDataBase* mesh = KESTU_NEW(SharedMeshDataBase, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
    const float positions[12] = {0, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->vertexData.assign(reinterpret_cast<const uint8_t*>(positions), reinterpret_cast<const uint8_t*>(positions) + sizeof(positions));
    mesh->indexData.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + sizeof(indices));
    SharedMeshDataBase::SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.vertexCount = 4;
    mesh->subMeshes.push_back(subMesh);
    return geometrytest::MeshPointer(mesh);
}

Matrix4x4f Translation(float x, float y)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 3) = x;
    matrix.Get(1, 3) = y;
    return matrix;
}
}

TEST_F(GeometryDrawingGLES, ImmediateQuadsAndAStripAcrossTwoChunksReachTheScreen)
{
    GfxDevice& device = Device();
    UseProgram(kVertexColorProgram, ShaderPropertySheet());
    const uint32_t drawsBefore = DrawCalls();
    device.ImmediateBegin(kPrimitiveQuads, 0);
    device.ImmediateColor(1, 0, 0, 1);
    device.ImmediateVertex(-0.75f, -0.75f, 0);
    device.ImmediateVertex(-0.25f, -0.75f, 0);
    device.ImmediateVertex(-0.25f, -0.25f, 0);
    device.ImmediateVertex(-0.75f, -0.25f, 0);
    device.ImmediateEnd();
    // 1000 vertices of which only the quad between the 384th and 385th pairs has an area: it
    // lies across the end of the first chunk, so it is drawn only if the strip carries on.
    device.ImmediateBegin(kPrimitiveTriangleStrip, 0);
    device.ImmediateColor(0, 1, 0, 1);
    for (int pair = 0; pair < 500; ++pair)
    {
        const float x = pair <= 383 ? -1.0f : 1.0f;
        device.ImmediateVertex(x, 0.25f, 0);
        device.ImmediateVertex(x, 0.75f, 0);
    }
    device.ImmediateEnd();
    EXPECT_EQ(3u, DrawCalls() - drawsBefore);
    ExpectImage(ReadPixels(), {{8, 8, 24, 24, {255, 0, 0, 255}}, {0, 40, 64, 56, {0, 255, 0, 255}}});
}

TEST_F(GeometryDrawingGLES, BatchedMeshesLandWhereTheirWorldMatricesPutThem)
{
    geometrytest::JobQueueScope queue;
    GfxDevice& device = Device();
    ShaderPropertySheet whiteTint;
    whiteTint.SetVector(FastPropertyName("_Tint"), Vector4f(1, 1, 1, 1));
    UseProgram(kTintProgram, whiteTint);
    const uint32_t drawsBefore = DrawCalls();
    auto square = MakeSquare();
    VertexChannelsInfo positions;
    std::memset(&positions, 0, sizeof(positions));
    positions.channels[0] = VertexChannelInfo{0, 0, 0, 3};
    VertexDeclaration* declaration = GetVertexDeclarationCached(device, positions, 1);

    // Three meshes through geometry jobs, one draw.
    DynamicBatchSource sources[3];
    const float places[3][2] = {{-0.75f, -0.75f}, {0.25f, -0.75f}, {-0.25f, 0.25f}};
    for (int i = 0; i < 3; ++i)
    {
        sources[i].mesh = square.get();
        sources[i].worldMatrix = Translation(places[i][0], places[i][1]);
        sources[i].streamInfo = MakeDynamicBatchStreamInfo(0, 0, 0, 12);
    }
    DrawDynamicBatch(device, sources, 3, 1, 12, declaration, kPrimitiveTriangles, GetJobQueueWorkerCount());
    EXPECT_EQ(1u, DrawCalls() - drawsBefore);

    // A quad mesh through the device's own batching, in another colour.
    const uint16_t quad[4] = {0, 1, 2, 3};
    device.BeginDynamicBatching(1, 1, 12, declaration, 4, 4, kPrimitiveQuads);
    device.DynamicBatchMesh(Translation(0.5f, 0.5f), square->vertexData.data(), 0, 4, quad, 4, MakeDynamicBatchStreamInfo(0, 0, 0, 12), 0);
    ShaderPropertySheet yellow;
    yellow.SetVector(FastPropertyName("_Tint"), Vector4f(1, 1, 0, 1));
    device.SetShaderPropertiesCopied(yellow);
    device.EndDynamicBatching(0);
    EXPECT_EQ(2u, DrawCalls() - drawsBefore);

    const Rgba white = {255, 255, 255, 255};
    ExpectImage(ReadPixels(), {{8, 8, 24, 24, white}, {40, 8, 56, 24, white}, {24, 40, 40, 56, white}, {48, 48, 64, 64, {255, 255, 0, 255}}});
}

TEST_F(RenderGLES, DynamicVBOQuad)
{
    GfxDevice& device = Device();
    UseProgram(kVertexColorProgram, ShaderPropertySheet());
    DynamicVBO* vbo = GetDynamicVBO(device);
    ASSERT_NE(nullptr, vbo);
    VertexChannelsInfo channels;
    std::memset(&channels, 0, sizeof(channels));
    channels.channels[kShaderChannelVertex] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
    channels.channels[kShaderChannelColor] = VertexChannelInfo{0, 12, kVertexFormatColor, 4};
    VertexDeclaration* declaration = GetVertexDeclarationCached(device, channels, 1);

    // Two quad chunks of one frame, the second of another stride, each drawn after its commit.
    struct Quad
    {
        uint32_t stride;
        float x0, y0, x1, y1;
        Rgba color;
    };
    const Quad quads[2] = {{16, -0.5f, -0.5f, 0.5f, 0.5f, {255, 0, 0, 255}}, {20, 0.5f, 0.5f, 1.0f, 1.0f, {0, 255, 0, 255}}};
    const uint32_t drawsBefore = DrawCalls();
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
    EXPECT_EQ(2u, DrawCalls() - drawsBefore);
    // The second chunk lies after the first in the shared buffer, on a whole vertex of its stride.
    ASSERT_EQ(2u, offsets.size());
    EXPECT_EQ(0u, offsets[1] % 20);
    EXPECT_GE(offsets[1], offsets[0] + 64) << "after the 64 bytes of the first chunk";
    EXPECT_LT(offsets[1], offsets[0] + 64 + 20) << "on the next whole 20-byte vertex";

    std::vector<Rect> rects;
    for (const Quad& quad : quads)
        rects.push_back({PixelEdge(quad.x0), PixelEdge(quad.y0), PixelEdge(quad.x1), PixelEdge(quad.y1), quad.color});
    EXPECT_EQ((std::vector<int>{8, 8, 24, 24}), (std::vector<int>{rects[0].x0, rects[0].y0, rects[0].x1, rects[0].y1}));
    ExpectImage(ReadPixels(), rects);
}
