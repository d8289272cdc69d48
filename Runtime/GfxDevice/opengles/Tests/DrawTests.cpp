// Draws through a GLSL program on the real OpenGL ES 3 device (Mesa, surfaceless EGL): the
// program made by the engine's factory, its values prepared from a property sheet and bound
// with SetShadersThreadable, a textured quad drawn by DrawBuffers into a 4 x 4 target and read
// back; the built-in matrices and the statistics as the draws leave them.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cstring>
#include <functional>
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
#include "Runtime/GfxDevice/opengles/Tests/GLESDrawFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/ShaderProperties/StereoConstantBufferKeys.h"
#include "Runtime/Testing/LogCollector.h"

using glestest::GLESDraws;
using glestest::kQuadProgram;
using glestest::Pixel;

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

namespace
{
// Texels from the bottom row up: red, green / blue, white; and four white ones.
const uint8_t kQuadTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
const uint8_t kWhiteTexels[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

// Indirect draws need an OpenGL ES 3.1 device (a vertex array object of its own is bound): the
// one the device makes when the shell reports the interface after ES 3.
class GLESIndirectDraws : public GLESDraws
{
protected:
    GLESIndirectDraws() { m_ShellRenderingAPI = 4; }
};

// What the quad (1, 1)-(3, 3) of kQuadTexels times (1, 0, 1, 1) leaves in the 4 x 4 target.
std::vector<std::array<uint8_t, 4>> QuadPixels()
{
    std::vector<std::array<uint8_t, 4>> expected(16, std::array<uint8_t, 4>{0, 0, 0, 255});
    expected[1 * 4 + 1] = {255, 0, 0, 255};
    expected[2 * 4 + 1] = {0, 0, 255, 255};
    expected[2 * 4 + 2] = {255, 0, 255, 255};
    return expected;
}
}

TEST_F(GLESIndirectDraws, AnIndirectDrawTakesTheQuadFromItsArgumentBuffer)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDrawIndirect);
    ASSERT_NE(nullptr, MakeProgram(kQuadProgram));
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 0, 1, 1));
    sheet.SetTextureWithID(FastPropertyName("_MainTex"), MakeTexture(kQuadTexels), kTexDim2D);
    MakeQuad();
    SetTransforms(Matrix4x4f::identity);
    Bind(sheet);
    // Two argument records (count, instances, first index, base vertex, reserved): the first
    // draws nothing, the second the quad's six indices.
    const uint32_t arguments[10] = {0, 0, 0, 0, 0, 6, 1, 0, 0, 0};
    const ComputeBufferID id = MakeArgumentBuffer(arguments, 10);
    VertexStreamSource stream{m_Vertices, 20};
    Device().DrawBuffersIndirect(m_Indices, &stream, 1, m_Declaration, kPrimitiveTriangles, id, 20);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(QuadPixels(), ReadBack());
}

TEST_F(GLESIndirectDraws, IndirectDrawsRefuseArgumentsOutsideTheirBuffer)
{
    ASSERT_NE(nullptr, MakeProgram(kQuadProgram));
    MakeQuad();
    Bind(ShaderPropertySheet());
    const uint32_t arguments[10] = {6, 1, 0, 0, 0, 6, 1, 0, 0, 0};
    const ComputeBufferID id = MakeArgumentBuffer(arguments, 10);
    GfxBuffer* deleted = m_Buffers.back();
    struct Case
    {
        uint32_t offset;
        bool logged;
    };
    // Unaligned; indexed arguments past the end (24 + 20 > 40); at the very end.
    const Case cases[] = {{2, true}, {24, true}, {40, true}};
    VertexStreamSource stream{m_Vertices, 20};
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glDrawElementsIndirect>("glDrawElementsIndirect");
    recorder.Wrap<&ApiGLES::glDrawArraysIndirect>("glDrawArraysIndirect");
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        Device().DrawBuffersIndirect(m_Indices, &stream, 1, m_Declaration, kPrimitiveTriangles, id, c.offset);
        Device().DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, m_Indices, id, c.offset);
        EXPECT_EQ(c.logged, log.Contains("do not fit the 40 bytes of argument buffer")) << c.offset;
    }
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // A deleted buffer leaves the map: its id draws nothing, silently.
    Device().DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, m_Indices, id, 20);
    EXPECT_EQ(1, recorder.Count("glDrawElementsIndirect(0x0004, 0x1403, ptr)"));
    Device().DeleteBuffer(deleted);
    m_Buffers.pop_back();
    LogCollector log(LogCollector::kQuietConsole);
    Device().DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, m_Indices, id, 20);
    Device().DrawNullGeometryIndirect(kPrimitiveTriangles, id, 0);
    EXPECT_EQ(1u, recorder.Calls().size());
    EXPECT_TRUE(log.Entries().empty());
    glGetError();
}

TEST_F(GLESIndirectDraws, IndirectDrawsIssueTheCommandBarrierThatPlainDrawsLeavePending)
{
    ASSERT_NE(nullptr, MakeProgram(kQuadProgram));
    Bind(ShaderPropertySheet());
    // Four zeros: an array draw of no vertices.
    const uint32_t arguments[4] = {0, 0, 0, 0};
    const ComputeBufferID id = MakeArgumentBuffer(arguments, 4);
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glMemoryBarrier>("glMemoryBarrier");
    recorder.Wrap<&ApiGLES::glDrawArraysIndirect>("glDrawArraysIndirect");
    // The arguments were written by a shader.
    Device().MarkBarrierUse(kBarrierCommandGLES, Device().GetBarrierCommandCounter() + 1);
    Device().DrawNullGeometry(kPrimitivePoints, 1, 1);
    EXPECT_EQ(0, recorder.Count("glMemoryBarrier("));
    EXPECT_EQ(kBarrierBitsGLES[kBarrierCommandGLES], Device().GetPendingBarriers());
    Device().DrawNullGeometryIndirect(kPrimitivePoints, id, 0);
    EXPECT_EQ((std::vector<std::string>{"glMemoryBarrier(0x0040)", "glDrawArraysIndirect(0x0000, null)"}), recorder.Calls());
    EXPECT_EQ(0u, Device().GetPendingBarriers());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GLESDraws, BufferUploadsAreCountedByKind)
{
    const std::vector<uint8_t> bytes(64, 3);
    GfxBuffer* vertices = MakeBuffer(GfxBufferDesc::kGfxBufferTargetVertex, bytes.data(), 64, 16);
    GfxBuffer* indices = MakeBuffer(GfxBufferDesc::kGfxBufferTargetIndex, bytes.data(), 12, 2);
    const GfxDeviceStats::Counters& stats = Device().GetFrameStats().counters;
    Device().GetFrameStats().counters = GfxDeviceStats::Counters();
    Device().UpdateBuffer(vertices, bytes.data(), 0);
    Device().UpdateBuffer(vertices, nullptr, 0);
    Device().UpdateBufferDiscard(indices, bytes.data(), 0);
    void* memory = Device().BeginBufferWrite(vertices, 16, 8);
    ASSERT_NE(nullptr, memory);
    std::memset(memory, 1, 8);
    Device().EndBufferWrite(vertices, 8);
    EXPECT_EQ(2u, stats.vertexBufferUploads);
    EXPECT_EQ(72u, stats.vertexBufferUploadBytes);
    EXPECT_EQ(1u, stats.indexBufferUploads);
    EXPECT_EQ(12u, stats.indexBufferUploadBytes);
}

TEST_F(GLESDraws, SideBySideStereoDrawsEachEyeIntoItsViewport)
{
    // The whole target the device gives back when stereo ends is its back buffer's.
    UseTargetAsBackBuffer();
    Device().SetRenderTargets(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    ASSERT_NE(nullptr, MakeProgram(kQuadProgram));
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 0, 1, 1));
    sheet.SetTextureWithID(FastPropertyName("_MainTex"), MakeTexture(kWhiteTexels), kTexDim2D);
    // The quad fills the view: each eye's viewport fills with it.
    MakeQuad(0, 4);
    SetTransforms(Matrix4x4f::identity);
    Bind(sheet);
    SinglePassStereoSupport& stereo = Device().GetStereoSupport();
    stereo.SetEyeViewport(0, RectInt(0, 0, 1, 4));
    stereo.SetEyeViewport(1, RectInt(3, 0, 1, 4));
    Device().SetSinglePassStereo(1);
    Device().GetFrameStats().counters = GfxDeviceStats::Counters();
    Draw(true);
    Device().SetSinglePassStereo(0);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<Pixel> expected(kSide * kSide, Pixel{0, 0, 0, 255});
    for (int y = 0; y < kSide; ++y)
        expected[y * kSide + 0] = expected[y * kSide + 3] = Pixel{255, 0, 255, 255};
    EXPECT_EQ(expected, ReadBack());
    EXPECT_EQ(2u, Device().GetFrameStats().counters.drawCalls);
    // Leaving side by side gives the whole target back.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array<GLint, 4>{0, 0, kSide, kSide}), (std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}));
}

TEST_F(GLESDraws, TheActiveEyeBindsItsOwnStereoConstantBuffers)
{
    UniformBufferListGLES& buffers = Device().GetUniformBuffers();
    auto entry = [&](StereoConstantBuffer buffer) { return buffers.Find(GetStereoConstantBufferKey(buffer)); };
    // The device made the stereo buffers when it started and paired them.
    for (int32_t b = kStereoGlobals; b <= kStereoEyeIndexRight; ++b)
        ASSERT_NE(UniformBufferListGLES::kNotFound, entry(StereoConstantBuffer(b))) << b;
    EXPECT_EQ(entry(kStereoGlobals), Device().GetStereoImpl().GetRecordBuffer(kStereoRecordMono));
    buffers.SetBinding(entry(kStereoGlobals), 5);
    buffers.SetBinding(entry(kStereoEyeIndex), 6);
    struct Case
    {
        int32_t eye;
        StereoConstantBuffer globals;
        StereoConstantBuffer eyeIndex;
    };
    const Case cases[] = {{0, kStereoGlobalsLeftRight, kStereoEyeIndexLeft}, {1, kStereoGlobalsLeftRight, kStereoEyeIndexRight}, {2, kStereoGlobals, kStereoEyeIndex}};
    for (const Case& c : cases)
    {
        Device().GetStereoImpl().SetActiveEye(c.eye, false);
        GLint bound[2] = {};
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 5, &bound[0]);
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 6, &bound[1]);
        EXPECT_EQ(GLint(buffers.GetDataBuffer(entry(c.globals))->GetName()), bound[0]) << c.eye;
        EXPECT_EQ(GLint(buffers.GetDataBuffer(entry(c.eyeIndex))->GetName()), bound[1]) << c.eye;
        EXPECT_FALSE(buffers.IsDirty(entry(c.eyeIndex)));
    }
    // The right eye's index buffer holds 1.
    int32_t rightIndex = 0;
    std::memcpy(&rightIndex, buffers.GetShadow(entry(kStereoEyeIndexRight)), 4);
    EXPECT_EQ(1, rightIndex);
    buffers.ClearBindings();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GLESDraws, StereoMatricesReachTheEyesUniformBuffer)
{
    UniformBufferListGLES& buffers = Device().GetUniformBuffers();
    const uint32_t eyes = Device().GetStereoImpl().GetRecordBuffer(kStereoRecordLeftRight);
    ASSERT_NE(UniformBufferListGLES::kNotFound, eyes);
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 3) = 5;
    Device().SetStereoMatrix(1, kStereoMatrixView, view);
    const uint8_t* shadow = buffers.GetShadow(eyes);
    // The right eye's view and its inverse, in the rows of the record.
    EXPECT_EQ(0, std::memcmp(shadow + offsetof(StereoGlobalsRecord, view) + 64, view.GetPtr(), 64));
    Matrix4x4f inverse;
    std::memcpy(inverse.GetPtr(), shadow + offsetof(StereoGlobalsRecord, inverseView) + 64, 64);
    EXPECT_EQ(-5.0f, inverse.Get(0, 3));
    EXPECT_TRUE(buffers.IsDirty(eyes));
}

TEST_F(GLESDraws, StereoScissorRectanglesTurnTheScissorTestOn)
{
    const RectInt rects[2] = {RectInt(0, 0, 2, 2), RectInt(2, 2, 2, 2)};
    Device().SetStereoScissorRect(rects);
    EXPECT_TRUE(Device().IsScissorEnabled());
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((std::array<GLint, 4>{0, 0, 2, 2}), (std::array<GLint, 4>{box[0], box[1], box[2], box[3]}));
    Device().DisableScissor();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

namespace
{
// Fragment programs that write as they draw need OpenGL ES 3.1 (storage buffers and images).
class GLESRandomWrite : public GLESDraws
{
protected:
    GLESRandomWrite() { m_ShellRenderingAPI = 4; }
    // The buffer's words once the shaders' writes reached it.
    std::vector<uint32_t> ReadWords(GfxBuffer* buffer, uint32_t count)
    {
        gGL->glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        DataBufferGLES* storage = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        std::vector<uint32_t> words(count);
        const void* mapped = storage->Map(0, count * 4u, GL_MAP_READ_BIT);
        EXPECT_NE(nullptr, mapped);
        if (mapped != nullptr)
            std::memcpy(words.data(), mapped, count * 4u);
        storage->Unmap();
        return words;
    }
};

#define KESTU_TEST_QUAD_VERTEX \
    "#ifdef VERTEX\n" \
    "uniform mat4 kestu_MatrixVP;\n" \
    "uniform mat4 kestu_ObjectToWorld;\n" \
    "in vec4 in_POSITION0;\n" \
    "in vec2 in_TEXCOORD0;\n" \
    "out vec2 uv;\n" \
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * in_POSITION0); uv = in_TEXCOORD0; }\n" \
    "#endif\n"

// Each fragment counts itself and stores (x + 1) * 16 + y + 1 in the cell of its pixel.
const char* const kStorageProgram =
    "#version 310 es\n" KESTU_TEST_QUAD_VERTEX
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "layout(std430, binding = 0) buffer Pixels { uint count; uint cells[16]; };\n"
    "out vec4 result;\n"
    "void main() { atomicAdd(count, 1u); ivec2 p = ivec2(gl_FragCoord.xy); cells[p.y * 4 + p.x] = uint(p.x + 1) * 16u + uint(p.y + 1); result = vec4(1.0); }\n"
    "#endif\n";

// Each fragment stores (51 x, 51 y, 255, 255) into its texel of the image at unit 1.
const char* const kImageProgram =
    "#version 310 es\n" KESTU_TEST_QUAD_VERTEX
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "layout(rgba8, binding = 1) writeonly uniform highp image2D _Target;\n"
    "out vec4 result;\n"
    "void main() { ivec2 p = ivec2(gl_FragCoord.xy); imageStore(_Target, p, vec4(float(p.x * 51), float(p.y * 51), 255.0, 255.0) / 255.0); result = vec4(1.0); }\n"
    "#endif\n";

// Whether the centre of pixel (x, y) lies inside the square (low, low)-(high, high).
bool Covers(float low, float high, int x, int y)
{
    return x + 0.5f > low && x + 0.5f < high && y + 0.5f > low && y + 0.5f < high;
}
}

TEST_F(GLESRandomWrite, AFragmentProgramCountsAndPlacesItsPixelsInARandomWriteBuffer)
{
    ASSERT_GT(GetGraphicsCaps().maxRandomWriteTargets, 0u);
    ASSERT_NE(nullptr, MakeProgram(kStorageProgram));
    ASSERT_EQ(1u, ParametersOf(m_Program).GetBufferParams().size());
    MakeQuad(1, 4);
    SetTransforms(Matrix4x4f::identity);
    Bind(ShaderPropertySheet());
    const std::vector<uint32_t> zeros(17, 0);
    GfxBuffer* buffer = MakeComputeBuffer(zeros.data(), 17, 0x20);
    Device().SetRandomWriteTargetBuffer(0, buffer);
    Draw(true);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<uint32_t> expected(17, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (Covers(1, 4, x, y))
            {
                ++expected[0];
                expected[1 + size_t(y * kSide + x)] = uint32_t(x + 1) * 16u + uint32_t(y + 1);
            }
    ASSERT_EQ(9u, expected[0]);
    EXPECT_EQ(expected, ReadWords(buffer, 17));
}

TEST_F(GLESRandomWrite, StorageWritesOfOneDrawAreFencedFromTheNextUntilABarrierCoversThem)
{
    ASSERT_NE(nullptr, MakeProgram(kStorageProgram));
    MakeQuad(1, 4);
    SetTransforms(Matrix4x4f::identity);
    Bind(ShaderPropertySheet());
    const std::vector<uint32_t> zeros(17, 0);
    GfxBuffer* buffer = MakeComputeBuffer(zeros.data(), 17, 0x20);
    Device().SetRandomWriteTargetBuffer(0, buffer);
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glMemoryBarrier>("glMemoryBarrier");
    recorder.Wrap<&ApiGLES::glBindBufferBase>("glBindBufferBase");
    const std::string bind = "glBindBufferBase(0x90D2, 0x0000, " + glestest::RecordedArgument(static_cast<BufferGLES*>(buffer)->GetDataBuffer()->GetName()) + ")";
    struct Step
    {
        bool immediateBarrier;
        std::vector<std::string> calls;
    };
    // The first draw has nothing to wait for; the second waits for the first's writes; after an
    // immediate shader-storage barrier the third has nothing to wait for again.
    const Step steps[] = {{false, {bind}}, {false, {"glMemoryBarrier(0x2000)"}}, {true, {"glMemoryBarrier(0x2000)"}}};
    for (const Step& step : steps)
    {
        recorder.ClearCalls();
        if (step.immediateBarrier)
            Device().IssueBarrierIfNeeded(kBarrierShaderStorageGLES, static_cast<BufferGLES*>(buffer)->GetLastShaderWrite());
        Draw(true);
        EXPECT_EQ(step.calls, recorder.Calls());
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(27u, ReadWords(buffer, 1)[0]) << "three draws of nine pixels";
}

TEST_F(GLESRandomWrite, AnImageWrittenInADrawIsSampledByTheNextAfterOneTextureFetchBarrier)
{
    GpuProgram* writer = GLESTargetTest::MakeProgram(kImageProgram);
    ASSERT_NE(nullptr, writer);
    GpuProgram* reader = MakeProgram(kQuadProgram);
    ASSERT_NE(nullptr, reader);
    SetTransforms(Matrix4x4f::identity);
    const std::vector<uint8_t> initial = [] {
        std::vector<uint8_t> texels;
        for (int i = 0; i < kSide * kSide; ++i)
            texels.insert(texels.end(), {10, 20, 30, 40});
        return texels;
    }();
    const TextureID image = MakeTexture(initial.data(), kSide);
    // Slot 1 as the program's image unit; slot 0 stays empty.
    Device().SetRandomWriteTargetTexture(1, image);
    MakeQuad(1, 3);
    BindProgram(writer, ShaderPropertySheet());
    Draw(true);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    Device().ClearRandomWriteTargets();

    // The whole target reads the image texel for texel.
    MakeQuad(0, 4);
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 1, 1, 1));
    sheet.SetTextureWithID(FastPropertyName("_MainTex"), image, kTexDim2D);
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glMemoryBarrier>("glMemoryBarrier");
    recorder.Wrap<&ApiGLES::glBindImageTexture>("glBindImageTexture");
    for (int draw = 0; draw < 2; ++draw)
    {
        Bind(sheet);
        Draw(true);
    }
    EXPECT_EQ((std::vector<std::string>{"glMemoryBarrier(0x0008)"}), recorder.Calls()) << "one barrier, before the first read only";
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<Pixel> expected(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            expected[size_t(y * kSide + x)] = Covers(1, 3, x, y) ? Pixel{uint8_t(51 * x), uint8_t(51 * y), 255, 255} : Pixel{10, 20, 30, 40};
    EXPECT_EQ(expected, ReadBack());
}

TEST_F(GLESRandomWrite, SlotsHoldATextureOrABufferUpToTheHighestInUse)
{
    const uint32_t word = 0;
    GfxBuffer* buffer = MakeComputeBuffer(&word, 1, 0x20);
    const ComputeBufferID id = buffer->GetComputeBufferID();
    enum Operation { kTexture, kBuffer, kNullBuffer, kClear };
    struct Step
    {
        Operation operation;
        int32_t slot;
        TextureID value;
        bool warned;
        int32_t highest;
        // The slot looked at afterwards and what it holds.
        int32_t checked;
        TextureID texture;
        ComputeBufferID buffer;
    };
    const Step steps[] = {
        {kTexture, 3, 7, false, 3, 3, 7, 0},
        {kBuffer, 3, 0, false, 3, 3, 0, id},    // the buffer replaces the texture
        {kTexture, 3, 9, false, 3, 3, 9, 0},    // and a texture the buffer
        {kBuffer, 1, 0, false, 3, 1, 0, id},    // a lower slot leaves the highest
        {kTexture, 8, 5, true, 3, 3, 9, 0},     // out of bounds: nothing changes
        {kBuffer, -1, 0, true, 3, 1, 0, id},
        {kNullBuffer, 7, 0, false, 7, 7, 0, 0}, // an empty slot still counts as used
        {kClear, 0, 0, false, -1, 3, 0, 0},
        {kClear, 0, 0, false, -1, 1, 0, 0},
    };
    for (const Step& step : steps)
    {
        LogCollector log(LogCollector::kQuietConsole);
        switch (step.operation)
        {
            case kTexture: Device().SetRandomWriteTargetTexture(step.slot, step.value); break;
            case kBuffer: Device().SetRandomWriteTargetBuffer(step.slot, buffer); break;
            case kNullBuffer: Device().SetRandomWriteTargetBuffer(step.slot, nullptr); break;
            case kClear: Device().ClearRandomWriteTargets(); break;
        }
        const std::string where = "step at slot " + std::to_string(step.slot) + ", checked " + std::to_string(step.checked);
        EXPECT_EQ(step.warned, log.Contains("Random write target index out of bounds")) << where;
        EXPECT_EQ(step.highest, Device().GetHighestRandomWriteSlot()) << where;
        EXPECT_EQ(step.highest != -1, Device().HasRandomWriteTargets()) << where;
        EXPECT_EQ(step.texture, Device().GetRandomWriteTexture(step.checked)) << where;
        EXPECT_EQ(step.buffer, Device().GetRandomWriteBuffer(step.checked)) << where;
    }
}

TEST_F(GLESRandomWrite, BadImageAndStorageBindingsAreRefusedWithoutGLErrors)
{
    const TextureID image = MakeTexture(kWhiteTexels);
    const std::vector<uint8_t> single(4, 9);
    const TextureID red = MakeTexture(single.data(), 1, kFormatR8_UNorm);
    const uint32_t word = 0;
    GfxBuffer* buffer = MakeComputeBuffer(&word, 1, 0x20);
    const ComputeBufferID id = buffer->GetComputeBufferID();
    const ComputeBufferID append = MakeComputeBuffer(&word, 1, 0x40)->GetComputeBufferID();
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glBindImageTexture>("glBindImageTexture");
    recorder.Wrap<&ApiGLES::glBindBufferBase>("glBindBufferBase");
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* logged; // null: nothing logged
        const char* bound;  // the one call made, null for none
    };
    const Case cases[] = {
        {"no texture", [&] { Device().BindImageTexture(0, 0, 0); }, nullptr, nullptr},
        {"an id without a record", [&] { Device().BindImageTexture(Device().CreateTextureID(), 0, 0); }, nullptr, nullptr},
        {"an id out of range", [&] { Device().BindImageTexture(0x100000, 0, 0); }, "Resource ID out of range", nullptr},
        {"a mip it does not have", [&] { Device().BindImageTexture(image, 0, 1); }, "cannot be bound as image 0 at mip 1 (it has 1)", nullptr},
        {"a negative unit", [&] { Device().BindImageTexture(image, -1, 0); }, "cannot be bound as image -1", nullptr},
        {"a format images cannot take", [&] { Device().BindImageTexture(red, 0, 0); }, "of GL format 0x8229 cannot be bound as an image", nullptr},
        {"no buffer", [&] { Device().BindComputeBuffer(0, 0, -1, -1, true, true); }, nullptr, nullptr},
        {"an id not in the map", [&] { Device().BindComputeBuffer(id + 1000, 0, -1, -1, true, true); }, nullptr, nullptr},
        {"a binding beyond the device's", [&] { Device().BindComputeBuffer(id, 1000, -1, -1, true, false); }, "cannot be bound to storage binding 1000", nullptr},
        {"a counter of a buffer without one", [&] { Device().BindComputeBuffer(id, 2, 0, 0, true, false); }, "has no counter to bind (it is neither an append nor a counter buffer)",
         "glBindBufferBase(0x90D2, 0x0002, "},
        // The offset comes from a program: a slot past the 256 of the scratch buffer is refused.
        {"a counter slot past the scratch buffer", [&] { Device().BindComputeBuffer(append, 0x7FFFFFFF, 0, 1024, true, false); }, "cannot be bound at binding 0, offset 1024", nullptr},
        {"an unaligned counter offset", [&] { Device().BindComputeBuffer(append, 0x7FFFFFFF, 0, 6, true, false); }, "cannot be bound at binding 0, offset 6", nullptr},
        {"a counter binding beyond the device's", [&] { Device().BindComputeBuffer(append, 0x7FFFFFFF, 1000, 0, true, false); }, "cannot be bound at binding 1000, offset 0", nullptr},
    };
    for (const Case& c : cases)
    {
        recorder.ClearCalls();
        LogCollector log(LogCollector::kQuietConsole);
        c.call();
        if (c.logged != nullptr)
            EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        else
            EXPECT_TRUE(log.Entries().empty()) << c.what;
        EXPECT_EQ(c.bound != nullptr ? 1u : 0u, recorder.Calls().size()) << c.what;
        if (c.bound != nullptr && !recorder.Calls().empty())
            EXPECT_EQ(0u, recorder.Calls()[0].rfind(c.bound, 0)) << c.what;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.what;
    }

    // Slots beyond what the device binds are reported once and left unbound.
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t saved = caps.maxRandomWriteTargets;
    caps.maxRandomWriteTargets = 1;
    Device().SetRandomWriteTargetTexture(2, image);
    recorder.ClearCalls();
    LogCollector log(LogCollector::kQuietConsole);
    Device().DrawNullGeometry(kPrimitivePoints, 1, 1);
    Device().DrawNullGeometry(kPrimitivePoints, 1, 1);
    caps.maxRandomWriteTargets = saved;
    Device().ClearRandomWriteTargets();
    EXPECT_EQ(1, log.Count("random write target 2 is not bound: this device binds 1 in draws"));
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GLESRandomWrite, AnSRGBTextureIsBoundAsImageThroughALinearViewOrNotAtAll)
{
    const std::vector<uint8_t> texels(16 * 4, 128);
    const TextureID image = MakeTexture(texels.data(), kSide, kFormatRGBA8_SRGB);
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glBindImageTexture>("glBindImageTexture");
    const bool views = gles.hasTextureView;
    {
        gles.hasTextureView = false;
        LogCollector log(LogCollector::kQuietConsole);
        Device().BindImageTexture(image, 0, 0);
        gles.hasTextureView = views;
        EXPECT_TRUE(log.Contains("cannot be bound as an image without texture views"));
        EXPECT_TRUE(recorder.Calls().empty());
    }
    if (!views || gGL->glTextureView == nullptr)
        GTEST_SKIP() << "this driver has no texture views";
    Device().BindImageTexture(image, 0, 0);
    const TextureRecordGLES* record = GetGLTextureRecord(image);
    ASSERT_NE(nullptr, record);
    ASSERT_NE(0u, record->viewName);
    EXPECT_NE(record->name, record->viewName);
    EXPECT_EQ((std::vector<std::string>{"glBindImageTexture(0x0000, " + glestest::RecordedArgument(GLuint(record->viewName)) + ", 0, 0x0001, 0, 0x88BA, 0x8058)"}), recorder.Calls());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    // The view goes with the texture.
    const GLuint view = record->viewName;
    m_Textures.clear();
    Device().DeleteTexture(image);
    EXPECT_FALSE(glIsTexture(view));
}

namespace
{
// The vertex stage places the quad and colours it from the storage block at binding 1.
const char* const kVertexStorageProgram =
    "#version 310 es\n"
    "#ifdef VERTEX\n"
    "uniform highp mat4 kestu_MatrixVP;\n"
    "uniform highp mat4 kestu_ObjectToWorld;\n"
    "layout(std430, binding = 1) readonly buffer _Placement { highp vec4 offset; highp vec4 colour; };\n"
    "in highp vec4 in_POSITION0;\n"
    "out highp vec4 tint;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * (in_POSITION0 + offset)); tint = colour; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "in highp vec4 tint;\n"
    "out vec4 result;\n"
    "void main() { result = tint; }\n"
    "#endif\n";

// Storage blocks need the OpenGL ES 3.1 level.
class GLESStorageDraws : public GLESDraws
{
protected:
    GLESStorageDraws() { m_ShellRenderingAPI = 4; }
};
}

TEST_F(GLESStorageDraws, AVertexProgramReadsTheStorageBufferItsPropertiesName)
{
    ASSERT_TRUE(GetGraphicsCaps().hasVertexStorageBuffers);
    ASSERT_NE(nullptr, MakeProgram(kVertexStorageProgram));
    ASSERT_EQ(2u, ParametersOf(m_Program).GetBufferParams().size());
    MakeQuad();
    SetTransforms(Matrix4x4f::identity);
    // Offsets (-1, -1) and (1, 1) of the quad (1, 1)-(3, 3); red, then green.
    const float redWords[8] = {-1, -1, 0, 0, 1, 0, 0, 1};
    const float greenWords[8] = {1, 1, 0, 0, 0, 1, 0, 1};
    uint32_t words[2][8];
    std::memcpy(words[0], redWords, sizeof(redWords));
    std::memcpy(words[1], greenWords, sizeof(greenWords));
    const ComputeBufferID red = MakeComputeBuffer(words[0], 8, 0x10)->GetComputeBufferID();
    const ComputeBufferID green = MakeComputeBuffer(words[1], 8, 0x10)->GetComputeBufferID();
    const FastPropertyName placement("_Placement");

    // The pass binds with the first buffer; a later sheet names the second.
    ShaderPropertySheet first;
    first.SetBuffer(placement, red);
    Bind(first);
    Draw(true);
    ShaderPropertySheet second;
    second.SetBuffer(placement, green);
    Device().SetShaderPropertiesCopied(second);
    Draw(true);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<Pixel> expected(kSide * kSide, Pixel{0, 0, 0, 255});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (Covers(2, 4, x, y))
                expected[size_t(y * kSide + x)] = Pixel{0, 255, 0, 255};
            else if (Covers(0, 2, x, y))
                expected[size_t(y * kSide + x)] = Pixel{255, 0, 0, 255};
    EXPECT_EQ(expected, ReadBack());
}

namespace
{
// One triangle patch with its corners on the centres of pixels (0, 0), (3, 0) and (0, 3), cut in
// thirds along its edges around a centre point, each point drawn alone: red 27 u v w (full at
// the centre, nothing on the edges), green for every point. Untessellated, the three corners
// alone would be drawn.
const char* const kTessellatedPointsProgram =
    "#version 310 es\n"
    "#ifdef VERTEX\n"
    "uniform mat4 kestu_MatrixVP;\n"
    "uniform mat4 kestu_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * in_POSITION0); }\n"
    "#endif\n"
    "#ifdef HULL\n"
    "#extension GL_OES_tessellation_shader : require\n"
    "layout(vertices = 3) out;\n"
    "void main()\n"
    "{\n"
    "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
    "    gl_TessLevelOuter[0] = 3.0; gl_TessLevelOuter[1] = 3.0; gl_TessLevelOuter[2] = 3.0;\n"
    "    gl_TessLevelInner[0] = 1.0;\n"
    "}\n"
    "#endif\n"
    "#ifdef DOMAIN\n"
    "#extension GL_OES_tessellation_shader : require\n"
    "layout(triangles, equal_spacing, ccw, point_mode) in;\n"
    "out highp vec4 tint;\n"
    "void main()\n"
    "{\n"
    "    vec3 t = gl_TessCoord;\n"
    "    gl_Position = t.x * gl_in[0].gl_Position + t.y * gl_in[1].gl_Position + t.z * gl_in[2].gl_Position;\n"
    "    tint = vec4(27.0 * t.x * t.y * t.z, 1.0, 0.0, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "in highp vec4 tint;\n"
    "out vec4 result;\n"
    "void main() { result = tint; }\n"
    "#endif\n";

// Tessellation stages need the OpenGL ES 3.1 level and its extension.
class GLESTessellatedDraws : public GLESDraws
{
protected:
    GLESTessellatedDraws() { m_ShellRenderingAPI = 4; }
};
} // namespace

TEST_F(GLESTessellatedDraws, ATrianglePatchIsDrawnAsThePointsItsLevelsCutItInto)
{
    ASSERT_NE(0u, GetGraphicsCaps().shaderCaps & (1u << 17)) << "tessellation";
    ASSERT_NE(nullptr, MakeProgram(kTessellatedPointsProgram));
    const float vertices[3][5] = {{0.5f, 0.5f, 0, 0, 0}, {3.5f, 0.5f, 0, 1, 0}, {0.5f, 3.5f, 0, 0, 1}};
    m_Vertices = MakeBuffer(GfxBufferDesc::kGfxBufferTargetVertex, vertices, sizeof(vertices), 20);
    VertexChannelsInfo channels = {};
    channels.channels[0] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
    m_Declaration = Device().GetVertexDeclaration(&channels);
    SetTransforms(Matrix4x4f::identity);
    Bind(ShaderPropertySheet());
    Draw(false);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // Corners, two points in each edge's thirds and the centre (1.5, 1.5): the pixels with
    // x + y up to 3.
    std::vector<Pixel> expected(kSide * kSide, Pixel{0, 0, 0, 255});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x + y <= 3; ++x)
            expected[size_t(y * kSide + x)] = Pixel{uint8_t(x == 1 && y == 1 ? 255 : 0), 255, 0, 255};
    EXPECT_EQ(expected, ReadBack());
}
