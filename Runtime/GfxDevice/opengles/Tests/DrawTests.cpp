// Draws through a GLSL program on the real OpenGL ES 3 device (Mesa, surfaceless EGL): the
// program made by the engine's factory, its values prepared from a property sheet and bound
// with SetShadersThreadable, a textured quad drawn by DrawBuffers into a 4 x 4 target and read
// back; the built-in matrices and the statistics as the draws leave them.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const char* const kQuadProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform mat4 kestu_MatrixVP;\n"
    "uniform mat4 kestu_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 uv;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * in_POSITION0); uv = in_TEXCOORD0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _Color;\n"
    "in vec2 uv;\n"
    "out vec4 result;\n"
    "void main() { result = texture(_MainTex, uv) * _Color; }\n"
    "#endif\n";

using Pixel = std::array<uint8_t, 4>;

class GLESDraws : public glestest::GLESTargetTest
{
protected:
    static constexpr int kSide = 4;

    GLESDraws() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
    // The quad program through the engine's factory (program type 4 from the caps' list).
    GlslGpuProgramGLES* MakeProgram(const char* text)
    {
        m_Program = GLESTargetTest::MakeProgram(text);
        return dynamic_cast<GlslGpuProgramGLES*>(m_Program);
    }
    // The pass bound through the graphics helper with the values the sheet gives.
    void Bind(const ShaderPropertySheet& sheet) { BindProgram(m_Program, sheet); }
    // A quad (1, 1)-(3, 3) with uv 0..1: positions and uvs interleaved, 20 bytes a vertex.
    void MakeQuad()
    {
        const float vertices[4][5] = {{1, 1, 0, 0, 0}, {3, 1, 0, 1, 0}, {3, 3, 0, 1, 1}, {1, 3, 0, 0, 1}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_Vertices = MakeBuffer(GfxBufferDesc::kGfxBufferTargetVertex, vertices, sizeof(vertices), 20);
        m_Indices = MakeBuffer(GfxBufferDesc::kGfxBufferTargetIndex, indices, sizeof(indices), 2);
        VertexChannelsInfo channels = {};
        channels.channels[0] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
        channels.channels[4] = VertexChannelInfo{0, 12, kVertexFormatFloat, 2};
        m_Declaration = Device().GetVertexDeclaration(&channels);
    }
    // Orthographic 0..4 x 0..4, no view (set after the projection, which makes the
    // view-projection), the world as given.
    void SetTransforms(const Matrix4x4f& world)
    {
        Matrix4x4f projection;
        projection.SetOrtho(0, float(kSide), 0, float(kSide), -1, 1);
        Device().SetProjectionMatrix(projection);
        Device().SetViewMatrix(Matrix4x4f::identity);
        Device().SetWorldMatrix(world);
    }
    void Draw(bool indexed)
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = indexed ? 6 : 0;
        range.vertexCount = indexed ? 4 : 3;
        VertexStreamSource stream{m_Vertices, 20};
        Device().DrawBuffers(indexed ? m_Indices : nullptr, 2, &stream, 1, &range, 1, m_Declaration);
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kSide * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    GpuProgram* m_Program = nullptr;
    GfxBuffer* m_Vertices = nullptr;
    GfxBuffer* m_Indices = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};
}

TEST_F(GLESDraws, ATexturedQuadThroughTheProgramReadsBackTheTexelsTimesTheColour)
{
    GlslGpuProgramGLES* program = MakeProgram(kQuadProgram);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    // Position (channel 0) and the first texture coordinate (channel 4).
    EXPECT_EQ(0x11, program->m_VertexInputMask);

    // Texels from the bottom row up: red, green / blue, white.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const TextureID texture = Device().CreateTextureID();
    Device().UploadTexture2D(texture, kTexDim2D, texels, sizeof(texels), 2, 2, kFormatRGBA8_UNorm, 1, 0, 0);
    GfxTextureParams sampling;
    sampling.filter = 0;
    Device().SetTextureParams(texture, sampling);

    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 0, 1, 1));
    sheet.SetTextureWithID(FastPropertyName("_MainTex"), texture, kTexDim2D);
    MakeQuad();
    SetTransforms(Matrix4x4f::identity);
    Bind(sheet);
    Device().GetFrameStats().counters = GfxDeviceStats::Counters();
    Draw(true);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // Pixel centres 1.5 and 2.5 are u (and v) 0.25 and 0.75: the texel centres, green removed.
    std::vector<Pixel> expected(kSide * kSide, Pixel{0, 0, 0, 255});
    expected[1 * kSide + 1] = Pixel{255, 0, 0, 255};
    expected[1 * kSide + 2] = Pixel{0, 0, 0, 255};
    expected[2 * kSide + 1] = Pixel{0, 0, 255, 255};
    expected[2 * kSide + 2] = Pixel{255, 0, 255, 255};
    EXPECT_EQ(expected, ReadBack());

    const GfxDeviceStats::Counters& stats = Device().GetFrameStats().counters;
    EXPECT_EQ(1u, stats.drawCalls);
    EXPECT_EQ(1u, stats.batches);
    EXPECT_EQ(2u, stats.primitives);
    EXPECT_EQ(2u, stats.primitivesSecond);
    EXPECT_EQ(4u, stats.vertices);
    Device().DeleteTexture(texture);
}

TEST_F(GLESDraws, StatisticsCountPrimitivesByTopology)
{
    MakeQuad();
    // Buffers that hold every range below.
    const std::vector<uint8_t> vertices(8 * 20, 0);
    const std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5, 6, 7};
    m_Vertices = MakeBuffer(GfxBufferDesc::kGfxBufferTargetVertex, vertices.data(), vertices.size(), 20);
    m_Indices = MakeBuffer(GfxBufferDesc::kGfxBufferTargetIndex, indices.data(), indices.size() * 2, 2);
    struct Case
    {
        GfxPrimitiveType topology;
        uint32_t indexCount;
        uint32_t vertexCount;
        uint64_t primitives;
    };
    const Case cases[] = {{kPrimitiveQuads, 8, 8, 4}, {kPrimitiveTriangleStrip, 0, 2, 0}, {kPrimitiveLineStrip, 0, 3, 2}, {kPrimitiveLines, 0, 5, 2}, {kPrimitivePoints, 0, 3, 3}};
    for (const Case& c : cases)
    {
        Device().GetFrameStats().counters = GfxDeviceStats::Counters();
        DrawBuffersRange range;
        range.topology = c.topology;
        range.indexCount = c.indexCount;
        range.vertexCount = c.vertexCount;
        VertexStreamSource stream{m_Vertices, 20};
        // Counting only: the quads range has no GL primitive and is not drawn.
        Device().DrawBuffersStereo(c.indexCount != 0 ? m_Indices : nullptr, 2, &stream, 1, &range, 1, m_Declaration, false);
        EXPECT_EQ(c.primitives, Device().GetFrameStats().counters.primitives) << int(c.topology);
        EXPECT_EQ(1u, Device().GetFrameStats().counters.drawCalls);
    }
    glGetError();
}

TEST_F(GLESDraws, TheWorldMatrixGoesOutOnlyWhenItChangedAndOnlyToProgramsThatReadIt)
{
    GlslGpuProgramGLES* program = MakeProgram(kQuadProgram);
    ASSERT_NE(nullptr, program);
    MakeQuad();
    SetTransforms(Matrix4x4f::identity);
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 1, 1, 1));
    Bind(sheet);
    const GLint objectToWorld = glGetUniformLocation(program->GetCurrentVariant()->program, "kestu_ObjectToWorld");
    ASSERT_GE(objectToWorld, 0);

    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glUniformMatrix4fv>("glUniformMatrix4fv");
    recorder.Wrap<&ApiGLES::glUniform4fv>("glUniform4fv");
    Draw(false);
    Draw(false);
    const std::string sent = "glUniformMatrix4fv(" + std::to_string(objectToWorld) + ",";
    EXPECT_EQ(1, recorder.Count(sent));
    // _Color did not change after the first flush.
    EXPECT_EQ(1, recorder.Count("glUniform4fv("));
    // The program does not read the inverse: only ObjectToWorld and MatrixVP went out.
    EXPECT_EQ(2, recorder.Count("glUniformMatrix4fv("));
    glGetError();
}

TEST_F(GLESDraws, StereoInstancingDrawsTwiceTheInstances)
{
    GlslGpuProgramGLES* program = MakeProgram(kQuadProgram);
    ASSERT_NE(nullptr, program);
    MakeQuad();
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glDrawElementsInstanced>("glDrawElementsInstanced");
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    VertexStreamSource stream{m_Vertices, 20};
    Device().GetFrameStats().counters = GfxDeviceStats::Counters();
    Device().DrawBuffersStereo(m_Indices, 2, &stream, 1, &range, 1, m_Declaration, true);
    EXPECT_EQ(1, recorder.Count("glDrawElementsInstanced(0x0004, 6, 0x1403, null, 2)"));
    EXPECT_EQ(8u, Device().GetFrameStats().counters.vertices);
}

TEST_F(GLESDraws, DrawsWithoutTheirInputsDrawNothing)
{
    MakeQuad();
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glDrawElements>("glDrawElements");
    recorder.Wrap<&ApiGLES::glDrawArrays>("glDrawArrays");
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    VertexStreamSource stream{m_Vertices, 20};
    Device().DrawBuffers(m_Indices, 2, &stream, 1, &range, 1, nullptr);
    Device().DrawBuffersIndirect(m_Indices, &stream, 1, m_Declaration, kPrimitiveTriangles, 12345, 0);
    Device().DrawIndexedNullGeometry(kPrimitiveTriangles, nullptr, 6, 1, 0);
    Device().DrawNullGeometryIndirect(kPrimitiveTriangles, 0, 0);
    EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(GLESDraws, VerticesAreReadThroughTheArrayBufferWhateverTheUpdateTarget)
{
    GlslGpuProgramGLES* program = MakeProgram(kQuadProgram);
    ASSERT_NE(nullptr, program);
    MakeQuad();
    Bind(ShaderPropertySheet());
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glBindBuffer>("glBindBuffer");
    recorder.Wrap<&ApiGLES::glVertexAttribPointer>("glVertexAttribPointer");
    Device().InvalidateState();
    Draw(true);
    const std::string vertexBuffer = glestest::RecordedArgument(GLuint(reinterpret_cast<uintptr_t>(Device().GetNativeBufferPointer(m_Vertices))));
    const int bound = recorder.Find("glBindBuffer(0x8892, " + vertexBuffer + ")");
    ASSERT_GE(bound, 0);
    EXPECT_GT(recorder.Find("glVertexAttribPointer(", bound), bound);
    glGetError();
}

TEST_F(GLESDraws, BufferWritesMapByTheirUpdateMode)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasMapBufferRange);
    struct Case
    {
        uint32_t updateMode;
        uint64_t offset;
        uint64_t size;
        const char* mapped; // offset, length and access of the mapping
    };
    const Case cases[] = {{1, 16, 0, ", 16, 48, 0x0036)"}, {4, 0, 8, ", 0, 8, 0x0032)"}, {2, 0, 0, ", 0, 64, 0x0032)"}};
    for (const Case& c : cases)
    {
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
        desc.updateMode = c.updateMode;
        GfxBuffer* buffer = Device().CreateBuffer(desc);
        m_Buffers.push_back(buffer);
        glestest::GLESCallRecorder recorder(*gGL);
        recorder.Wrap<&ApiGLES::glMapBufferRange>("glMapBufferRange");
        void* memory = Device().BeginBufferWrite(buffer, c.offset, c.size);
        ASSERT_NE(nullptr, memory) << c.updateMode;
        std::memset(memory, 7, 8);
        Device().EndBufferWrite(buffer, 8);
        ASSERT_EQ(1u, recorder.Calls().size()) << c.updateMode;
        const std::string& call = recorder.Calls()[0];
        EXPECT_EQ(call.size() - std::strlen(c.mapped), call.rfind(c.mapped)) << call;
    }
}

TEST_F(GLESDraws, ConstantBufferBindingsMoveOnlyWhereTheKeysDiffer)
{
    UniformBufferListGLES& buffers = Device().GetUniformBuffers();
    const uint64_t first = UniformBufferListGLES::MakeKey(900, 16);
    const uint64_t second = UniformBufferListGLES::MakeKey(901, 16);
    Device().UpdateConstantBuffer(900, nullptr, 16);
    const uint32_t entry = buffers.Find(first);
    ASSERT_NE(UniformBufferListGLES::kNotFound, entry);
    buffers.SetBinding(entry, 3);
    Device().SetConstantBuffers(&first, &first, 1, 0);
    EXPECT_EQ(3, buffers.GetBinding(entry));
    Device().SetConstantBuffers(&first, &second, 1, 64);
    EXPECT_EQ(-1, buffers.GetBinding(entry));
    EXPECT_EQ(3, buffers.GetBinding(buffers.Find(second)));
}

TEST_F(GLESDraws, EveryProgramTakesTheViewProjectionThoughTheViewChangedOnlyOnce)
{
    GlslGpuProgramGLES* first = MakeProgram(kQuadProgram);
    ASSERT_NE(nullptr, first);
    GpuProgram* firstProgram = m_Program;
    GlslGpuProgramGLES* second = MakeProgram(kQuadProgram);
    ASSERT_NE(nullptr, second);
    GpuProgram* secondProgram = m_Program;
    MakeQuad();
    SetTransforms(Matrix4x4f::identity);
    BindProgram(firstProgram, ShaderPropertySheet());
    Draw(false);
    BindProgram(secondProgram, ShaderPropertySheet());
    Draw(false);
    // GL keeps uniforms per program: the second one read the matrix too.
    const Matrix4x4f& expected = Device().GetBuiltinParamValues().matrices[BuiltinShaderParamValues::kMatrixViewProjection];
    for (GlslGpuProgramGLES* program : {first, second})
    {
        const GLuint gl = program->GetCurrentVariant()->program;
        float matrix[16] = {};
        glGetUniformfv(gl, glGetUniformLocation(gl, "kestu_MatrixVP"), matrix);
        EXPECT_EQ(0, std::memcmp(matrix, expected.GetPtr(), sizeof(matrix)));
    }
    EXPECT_NE(0.0f, expected.Get(0, 0));
    glGetError();
}
