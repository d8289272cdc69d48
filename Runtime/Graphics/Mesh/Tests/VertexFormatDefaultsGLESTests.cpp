// Channels a mesh lacks, drawn on the real OpenGL ES 3 device (Mesa, surfaceless EGL): vertex
// data with positions only, a program that reads normal, tangent, colour and the first texture
// coordinate, the declaration of a shared vertex format (or a defaulted one with float normals)
// and the device's default-vertex streams bound behind the positions. The pixels must be what
// the program computes from the default values, which the test reads out of the device's
// default-vertex buffers and decodes by the descriptors' formats.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
// Programs that transform in_POSITION0 and write the vertex stage's value as the colour.
#define VALUE_PROGRAM_HEAD \
    "#version 300 es\n" \
    "#ifdef VERTEX\n" \
    "uniform mat4 kestu_MatrixVP;\n" \
    "uniform mat4 kestu_ObjectToWorld;\n" \
    "in vec4 in_POSITION0;\n"
#define VALUE_PROGRAM_TAIL \
    "#ifdef FRAGMENT\n" \
    "precision highp float;\n" \
    "in vec4 value;\n" \
    "out vec4 result;\n" \
    "void main() { result = value; }\n" \
    "#endif\n"

const char* const kDefaultsProgram =
    VALUE_PROGRAM_HEAD
    "in vec3 in_NORMAL0;\n"
    "in vec4 in_TANGENT0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec4 value;\n"
    "void main() {\n"
    "  gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * in_POSITION0);\n"
    "  value = vec4(in_COLOR0.g * 0.6, 0.2 + in_TEXCOORD0.x + in_TEXCOORD0.y, (in_NORMAL0.z + 1.0) * 0.4,\n"
    "               in_TANGENT0.x * 0.4 + (in_TANGENT0.w + 1.0) * 0.3);\n"
    "}\n"
    "#endif\n"
    VALUE_PROGRAM_TAIL;

// Positions and the normal as the colour.
const char* const kNormalColourProgram =
    VALUE_PROGRAM_HEAD
    "in vec3 in_NORMAL0;\n"
    "out vec4 value;\n"
    "void main() {\n"
    "  gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * in_POSITION0);\n"
    "  value = vec4(in_NORMAL0, 1.0);\n"
    "}\n"
    "#endif\n"
    VALUE_PROGRAM_TAIL;

using Pixel = std::array<uint8_t, 4>;
using Vector = std::array<float, 4>;

constexpr uint32_t kRequest = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) | ChannelBit(kShaderChannelColor) |
                              ChannelBit(kShaderChannelTexCoord0);

// What a vertex attribute of the descriptor reads at the bytes: normalised bytes over 255 or
// floats; components past the descriptor's count as GL fills them (0, 0, 0, 1).
Vector Decode(const uint8_t* element, const VertexChannelInfo& info)
{
    Vector value = {0, 0, 0, 1};
    for (int32_t i = 0; i < (info.dimension & 0xF); ++i)
    {
        if (info.format == kVertexFormatFloat)
            std::memcpy(&value[i], element + info.offset + 4 * i, 4);
        else
            value[i] = float(element[info.offset + i]) / 255.0f;
    }
    return value;
}

uint8_t ToUNorm(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Whether (x, y) lies strictly inside the outline of counter-clockwise corners, by the edge
// functions.
bool CentreInsideOutline(const Vector3f* corners, int count, float x, float y)
{
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[(i + 1) % count];
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) <= 0)
            return false;
    }
    return true;
}

class RenderGLES : public glestest::GLESTargetTest
{
protected:
    static constexpr int kSide = 4;

    RenderGLES() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
    void TearDown() override
    {
        if (HasDevice() && m_Positions != nullptr)
            Device().DeleteBuffer(m_Positions);
        GLESTargetTest::TearDown();
    }

    // Vertex data of one channel, the quad (1, 1)-(3, 3) as a strip, and its stream on the device.
    void MakePositions()
    {
        m_Vertices.Resize(4, ChannelBit(kShaderChannelVertex), 0, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
        const float corners[4][3] = {{1, 1, 0}, {3, 1, 0}, {1, 3, 0}, {3, 3, 0}};
        for (uint32_t vertex = 0; vertex < 4; ++vertex)
        {
            uint32_t stride = 0;
            std::memcpy(m_Vertices.GetChannelDataPointer(kShaderChannelVertex, vertex, stride), corners[vertex], sizeof(corners[vertex]));
        }
        const StreamInfo& stream = m_Vertices.GetStream(0);
        GfxBufferDesc desc;
        desc.size = uint64_t(stream.stride) * m_Vertices.GetVertexCount();
        desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
        desc.stride = stream.stride;
        m_Positions = Device().CreateBuffer(desc);
        Device().UpdateBuffer(m_Positions, m_Vertices.GetDataPtr() + stream.offset, 0);
    }

    // The bytes of the first count elements of a default-vertex buffer, as the device holds them.
    std::vector<uint8_t> ReadDefaults(int32_t kind, uint32_t count, uint32_t& stride)
    {
        GfxBuffer* buffer = Device().GetChunkBuffer(kind, count, stride);
        std::vector<uint8_t> bytes(size_t(stride) * count);
        if (buffer == nullptr || stride == 0)
            return {};
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(reinterpret_cast<uintptr_t>(Device().GetNativeBufferPointer(buffer))));
        const void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(bytes.data(), mapped, bytes.size());
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        Device().InvalidateState();
        return mapped != nullptr ? bytes : std::vector<uint8_t>();
    }

    // The target as the fixture set it up (reading the default buffers went past the device's
    // state cache), cleared, and orthographic 0..side transforms.
    void PrepareDraw()
    {
        const float clear[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearColor, clear, 1.0f, 0);
        Device().SetViewport(RectInt(0, 0, kSide, kSide));
        GfxRasterState raster;
        raster.cullMode = kCullOff;
        Device().SetRasterState(Device().CreateRasterState(raster));
        Matrix4x4f projection;
        projection.SetOrtho(0, float(kSide), 0, float(kSide), -1, 1);
        Device().SetProjectionMatrix(projection);
        Device().SetViewMatrix(Matrix4x4f::identity);
        Device().SetWorldMatrix(Matrix4x4f::identity);
    }

    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kSide * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    VertexData m_Vertices;
    GfxBuffer* m_Positions = nullptr;
};
} // namespace

TEST_F(RenderGLES, VertexFormatDefaults)
{
    GpuProgram* program = MakeProgram(kDefaultsProgram);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_EQ(int32_t(kRequest), static_cast<GlslGpuProgramGLES*>(program)->m_VertexInputMask);
    MakePositions();
    ASSERT_NE(nullptr, m_Positions);
    const uint32_t available = m_Vertices.GetChannelMask();
    ASSERT_EQ(ChannelBit(kShaderChannelVertex), available);

    // Where each missing channel reads its default: the packed stream (kind 0) for all of them,
    // or with separate float normals the float stream (kind 1) for normal and tangent.
    struct Case
    {
        bool floatNormals;
        int32_t kindOf[kShaderChannelTexCoord0 + 1];
    };
    const Case cases[] = {{false, {-1, 0, 0, 0, 0}}, {true, {-1, 1, 1, 0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.floatNormals ? "separate float normals" : "shared format");
        VertexStreamBindings bindings;
        bindings.Add(m_Positions, m_Vertices.GetStream(0).stride);
        VertexDeclaration* declaration = nullptr;
        if (c.floatNormals)
        {
            declaration = BuildDefaultedVertexDeclaration(m_Vertices.GetChannels(), Device(), kRequest, 1, true);
            AddDefaultVertexStreams(Device(), bindings, 4, kRequest, available, true);
        }
        else
        {
            MeshVertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(m_Vertices.GetChannels());
            declaration = format->GetVertexDeclaration(Device(), kRequest);
            EXPECT_TRUE(AddDefaultVertexStream(Device(), bindings, 4, kRequest, format->GetAvailableChannels()));
        }
        ASSERT_NE(nullptr, declaration);
        ASSERT_EQ(c.floatNormals ? 3u : 2u, bindings.count);

        // The defaults every channel reads, from the device's buffers: every element the draw
        // reads holds the same values.
        Vector values[kShaderChannelTexCoord0 + 1] = {};
        for (int32_t channel = kShaderChannelNormal; channel <= kShaderChannelTexCoord0; ++channel)
        {
            const int32_t kind = c.kindOf[channel];
            uint32_t stride = 0;
            const std::vector<uint8_t> bytes = ReadDefaults(kind, 4, stride);
            ASSERT_EQ(size_t(stride) * 4, bytes.size()) << channel;
            for (uint32_t vertex = 1; vertex < 4; ++vertex)
                EXPECT_EQ(0, std::memcmp(bytes.data(), bytes.data() + vertex * stride, stride)) << vertex;
            VertexChannelInfo info{0, 0, kVertexFormatColor, 4};
            if (kind == kDefaultVertexStreamFloatNormals)
                info = channel == kShaderChannelNormal ? VertexChannelInfo{0, 0, kVertexFormatFloat, 3} : VertexChannelInfo{0, 12, kVertexFormatFloat, 4};
            else
                info.offset = channel == kShaderChannelNormal ? 0 : channel == kShaderChannelTangent ? 4 : channel == kShaderChannelColor ? 8 : 12;
            values[channel] = Decode(bytes.data(), info);
        }
        const Vector& normal = values[kShaderChannelNormal];
        const Vector& tangent = values[kShaderChannelTangent];
        const Vector& color = values[kShaderChannelColor];
        const Vector& uv = values[kShaderChannelTexCoord0];
        // A mesh without colours draws in white.
        EXPECT_EQ((Vector{1, 1, 1, 1}), color);
        const Pixel inside = {ToUNorm(color[1] * 0.6f), ToUNorm(0.2f + uv[0] + uv[1]), ToUNorm((normal[2] + 1.0f) * 0.4f), ToUNorm(tangent[0] * 0.4f + (tangent[3] + 1.0f) * 0.3f)};

        PrepareDraw();
        BindProgram(program, ShaderPropertySheet());
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = 4;
        Device().DrawBuffers(nullptr, 2, bindings.streams, int32_t(bindings.count), &range, 1, declaration);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

        // The quad covers the centres of the middle four pixels; the rest keeps the clear colour.
        std::vector<Pixel> expected(kSide * kSide, Pixel{0, 0, 0, 255});
        for (int32_t y = 1; y < 3; ++y)
            for (int32_t x = 1; x < 3; ++x)
                expected[y * kSide + x] = inside;
        const std::vector<Pixel> pixels = ReadBack();
        for (int32_t i = 0; i < kSide * kSide; ++i)
            for (int32_t component = 0; component < 4; ++component)
                EXPECT_LE(std::abs(int(expected[i][component]) - int(pixels[i][component])), 1)
                    << "pixel " << i << " component " << component << ": " << int(pixels[i][component]) << " for " << int(expected[i][component]);
    }
}

// A mesh made through the editing operations, uploaded by the mesh and drawn submesh by submesh
// from its own bindings and ranges: a triangle list and a quad (drawn from its triangle copy).
// Each pixel whose centre lies inside a primitive's outline, by the edge functions, takes its
// colour. No centre lies on an outline; the quad's centre lies on the diagonal its two triangles
// share, which the rasteriser covers exactly once, so the result does not hang on the tie rule.
TEST_F(RenderGLES, MeshDraw)
{
    GpuProgram* program = MakeProgram(kNormalColourProgram);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    const Vector3f positions[7] = {{0, 0, 0}, {4, 0, 0}, {0, 3.6f, 0}, {3, 3, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}};
    const Vector3f triangleColour(0.2f, 0.6f, 1.0f);
    const Vector3f quadColour(1.0f, 0.4f, 0.0f);
    const Vector3f normals[7] = {triangleColour, triangleColour, triangleColour, quadColour, quadColour, quadColour, quadColour};
    Mesh mesh;
    ASSERT_TRUE(mesh.SetVertices(positions, 7));
    ASSERT_TRUE(mesh.SetNormals(normals, 7));
    mesh.SetSubMeshCount(2, false);
    const uint32_t triangle[3] = {0, 1, 2};
    const uint32_t quad[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, 0, 0));
    ASSERT_TRUE(mesh.SetIndices(quad, 4, 1, kPrimitiveQuads, 0, 3));
    mesh.CreateMesh();

    PrepareDraw();
    BindProgram(program, ShaderPropertySheet());
    const uint32_t request = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal);
    // Through a render snapshot, as renderers draw.
    const MeshRenderingData snapshot(&mesh);
    for (uint32_t submesh = 0; submesh < 2; ++submesh)
    {
        MeshDrawBindings bindings;
        DrawBuffersRange range;
        ASSERT_TRUE(SetupMeshDrawForSubMesh(bindings, range, Device(), snapshot, request, submesh));
        ASSERT_NE(nullptr, bindings.declaration);
        DrawBuffersWithIndexBuffer(Device(), bindings, &range, 1);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    const Vector3f quadCorners[4] = {positions[3], positions[4], positions[5], positions[6]};
    const std::vector<Pixel> pixels = ReadBack(); // rows from the bottom
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
        {
            const float cx = float(x) + 0.5f;
            const float cy = float(y) + 0.5f;
            Pixel expected = {0, 0, 0, 255};
            for (const auto& [corners, count, colour] : {std::tuple{positions, 3, triangleColour}, std::tuple{quadCorners, 4, quadColour}})
                if (CentreInsideOutline(corners, count, cx, cy))
                    expected = Pixel{ToUNorm(colour.x), ToUNorm(colour.y), ToUNorm(colour.z), 255};
            for (int32_t component = 0; component < 4; ++component)
                EXPECT_LE(std::abs(int(expected[component]) - int(pixels[y * kSide + x][component])), 1)
                    << "pixel (" << x << ", " << y << ") component " << component << ": " << int(pixels[y * kSide + x][component]) << " for " << int(expected[component]);
        }
}

// A snapshot taken before its mesh was edited, uploaded again and destroyed still draws its
// own triangle: the mesh made new buffers rather than refill (dynamic) or delete (static) the
// ones the snapshot's record holds, and those live until the snapshot goes.
TEST_F(RenderGLES, ASnapshotDrawsItsOwnGeometryAfterItsMeshWasEditedAndDestroyed)
{
    GpuProgram* program = MakeProgram(kNormalColourProgram);
    ASSERT_NE(nullptr, program);
    const Vector3f seen[3] = {{0, 0, 0}, {4, 0, 0}, {0, 3.6f, 0}};
    const Vector3f seenColour(0.2f, 0.6f, 1.0f);
    const Vector3f later[3] = {{4, 4, 0}, {0, 4, 0}, {4, 0.4f, 0}};
    const Vector3f laterColour(1.0f, 0.4f, 0.0f);
    const uint32_t triangle[3] = {0, 1, 2};
    const uint32_t request = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal);
    for (const bool dynamic : {false, true})
    {
        SCOPED_TRACE(dynamic ? "dynamic buffers" : "static buffers");
        auto mesh = std::make_unique<Mesh>();
        mesh->SetUsageHints(dynamic, false);
        const Vector3f seenNormals[3] = {seenColour, seenColour, seenColour};
        ASSERT_TRUE(mesh->SetVertices(seen, 3));
        ASSERT_TRUE(mesh->SetNormals(seenNormals, 3));
        ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, 0, 0));
        mesh->CreateMesh();
        auto snapshot = std::make_unique<MeshRenderingData>(mesh.get());

        const Vector3f laterNormals[3] = {laterColour, laterColour, laterColour};
        ASSERT_TRUE(mesh->SetVertices(later, 3));
        ASSERT_TRUE(mesh->SetNormals(laterNormals, 3));
        mesh->CreateMesh();
        mesh.reset();

        PrepareDraw();
        BindProgram(program, ShaderPropertySheet());
        MeshDrawBindings bindings;
        DrawBuffersRange range;
        ASSERT_TRUE(SetupMeshDrawForSubMesh(bindings, range, Device(), *snapshot, request, 0));
        DrawBuffersWithIndexBuffer(Device(), bindings, &range, 1);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
        const std::vector<Pixel> pixels = ReadBack();
        snapshot.reset();
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

        const Pixel inside = {ToUNorm(seenColour.x), ToUNorm(seenColour.y), ToUNorm(seenColour.z), 255};
        int covered = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
            {
                const bool in = CentreInsideOutline(seen, 3, float(x) + 0.5f, float(y) + 0.5f);
                covered += in ? 1 : 0;
                const Pixel expected = in ? inside : Pixel{0, 0, 0, 255};
                for (int32_t component = 0; component < 4; ++component)
                    EXPECT_LE(std::abs(int(expected[component]) - int(pixels[y * kSide + x][component])), 1)
                        << "pixel (" << x << ", " << y << ") component " << component;
            }
        EXPECT_GT(covered, 0);
    }
}
