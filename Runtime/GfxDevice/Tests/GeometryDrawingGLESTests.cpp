// The geometry the immediate mode, the dynamic VBO, the geometry jobs and both forms of dynamic
// batching produce, drawn by OpenGL ES 3 on Mesa (surfaceless EGL) into a 64 x 64 framebuffer and
// read back. The test device keeps its buffers as GL buffers and draws DrawBuffers with one
// position-and-colour program; positions are given in clip space, so the expected pixels are
// the rectangles the maths says (pixel centres at +0.5).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/Tests/GeometryTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"

namespace
{
constexpr int kSize = 64;

struct Rgba
{
    uint8_t r, g, b, a;
};

// A buffer of the test device: a GL buffer and the CPU copy that writes go through.
class GLTestBuffer : public GfxBuffer
{
public:
    explicit GLTestBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc), shadow(size_t(desc.size))
    {
        glGenBuffers(1, &name);
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(desc.size), nullptr, GL_DYNAMIC_DRAW);
    }
    ~GLTestBuffer() override { glDeleteBuffers(1, &name); }
    void Upload()
    {
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(shadow.size()), shadow.data());
    }
    GLuint name = 0;
    std::vector<uint8_t> shadow;
};

GLuint CompileStage(GLenum stage, const char* text)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(GL_TRUE, compiled);
    return shader;
}

// A device that draws for real: the recorder's answers, with GL buffers and a GL draw.
class GLGeometryDevice : public GfxDeviceRecorder
{
public:
    GLGeometryDevice() : GfxDeviceRecorder(kGfxRendererOpenGLES3x)
    {
        const GLuint vertex = CompileStage(GL_VERTEX_SHADER,
                                           "#version 300 es\n"
                                           "layout(location = 0) in vec3 position;\n"
                                           "layout(location = 3) in vec4 color;\n"
                                           "out vec4 tint;\n"
                                           "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); tint = color; }\n");
        const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER,
                                             "#version 300 es\n"
                                             "precision mediump float;\n"
                                             "in vec4 tint;\n"
                                             "out vec4 result;\n"
                                             "void main() { result = tint; }\n");
        m_Program = glCreateProgram();
        glAttachShader(m_Program, vertex);
        glAttachShader(m_Program, fragment);
        glLinkProgram(m_Program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        glGenVertexArrays(1, &m_VertexArray);
    }
    ~GLGeometryDevice() override
    {
        EndOfFrameGfxDeviceCleanup(*this);
        ReleaseSharedGeometryBuffers(*this);
        ReleaseSharedResources();
        glDeleteVertexArrays(1, &m_VertexArray);
        glDeleteProgram(m_Program);
    }

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override { return new GLTestBuffer(desc); }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t) override
    {
        GLTestBuffer* gl = static_cast<GLTestBuffer*>(buffer);
        if (gl == nullptr || data == nullptr)
            return;
        std::memcpy(gl->shadow.data(), data, gl->shadow.size());
        gl->Upload();
    }
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        GLTestBuffer* gl = static_cast<GLTestBuffer*>(buffer);
        if (gl == nullptr || offset > gl->shadow.size() || size > gl->shadow.size() - offset)
            return nullptr;
        return gl->shadow.data() + offset;
    }
    // Whatever was written reaches the GL buffer; GL orders it after the draws issued before.
    void EndBufferWrite(GfxBuffer* buffer, uint64_t) override
    {
        if (buffer != nullptr)
            static_cast<GLTestBuffer*>(buffer)->Upload();
    }
    void DeleteBuffer(GfxBuffer* buffer) override { delete static_cast<GLTestBuffer*>(buffer); }
    bool IsShaderActive(ShaderType) override { return true; }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo* channels) override
    {
        for (const std::unique_ptr<VertexDeclarationGLES>& declaration : m_Declarations)
            if (declaration->channels == *channels)
                return declaration.get();
        m_Declarations.push_back(std::make_unique<VertexDeclarationGLES>(*channels));
        return m_Declarations.back().get();
    }
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration) override
    {
        static const GLenum kModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLES, GL_LINES, GL_LINE_STRIP, GL_POINTS};
        const VertexChannelsInfo& layout = static_cast<VertexDeclarationGLES*>(declaration)->channels;
        glUseProgram(m_Program);
        glBindVertexArray(m_VertexArray);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer != nullptr ? static_cast<GLTestBuffer*>(indexBuffer)->name : 0);
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLTestBuffer*>(streams[0].buffer)->name);
        for (int32_t r = 0; r < rangeCount; ++r)
        {
            const DrawBuffersRange& range = ranges[r];
            const uint32_t base = indexBuffer != nullptr ? range.baseVertex : 0;
            glVertexAttrib4f(3, color[0], color[1], color[2], color[3]);
            for (GLuint channel : {0u, 3u})
            {
                const VertexChannelInfo& info = layout.channels[channel];
                if (info.dimension == 0 || info.stream != 0)
                {
                    glDisableVertexAttribArray(channel);
                    continue;
                }
                glEnableVertexAttribArray(channel);
                glVertexAttribPointer(channel, info.dimension & 0xF, GL_FLOAT, GL_FALSE, GLsizei(streams[0].stride),
                                      reinterpret_cast<const void*>(uintptr_t(info.offset) + uintptr_t(base) * streams[0].stride));
            }
            if (indexBuffer != nullptr)
                glDrawElements(kModes[range.topology], GLsizei(range.indexCount), indexStride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(range.firstIndexByte)));
            else
                glDrawArrays(kModes[range.topology], GLint(range.firstVertex), GLsizei(range.vertexCount));
            ++glDraws;
        }
        glBindVertexArray(0);
    }

    // The colour of draws whose vertices carry none.
    float color[4] = {1, 1, 1, 1};
    int glDraws = 0;

private:
    GLuint m_Program = 0;
    GLuint m_VertexArray = 0;
    std::vector<std::unique_ptr<VertexDeclarationGLES>> m_Declarations;
};

class GeometryDrawingGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        KESTU_REQUIRE_GLES_CONTEXT(m_Context);
        m_Ready = true;
        glGenRenderbuffers(1, &m_Color);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        glViewport(0, 0, kSize, kSize);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_Device = std::make_unique<GLGeometryDevice>();
    }
    void TearDown() override
    {
        m_Device.reset();
        if (m_Ready)
        {
            glDeleteFramebuffers(1, &m_Framebuffer);
            glDeleteRenderbuffers(1, &m_Color);
            EAGLContext::setCurrentContext(nullptr);
        }
    }

    std::vector<Rgba> ReadPixels() const
    {
        std::vector<Rgba> pixels(kSize * kSize);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The pixels the maths says: the clear colour, with each rectangle [x0, x1) x [y0, y1) (rows
    // from the bottom) in its colour.
    struct Rect
    {
        int x0, y0, x1, y1;
        Rgba color;
    };
    static void ExpectImage(const std::vector<Rgba>& pixels, const std::vector<Rect>& rects)
    {
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
            {
                Rgba expected = {0, 0, 255, 255};
                for (const Rect& rect : rects)
                    if (x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1)
                        expected = rect.color;
                const Rgba& got = pixels[size_t(y) * kSize + x];
                const bool near = std::abs(got.r - expected.r) <= 1 && std::abs(got.g - expected.g) <= 1 && std::abs(got.b - expected.b) <= 1 && std::abs(got.a - expected.a) <= 1;
                if (!near && wrong++ < 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a) << ", expected "
                                  << int(expected.r) << " " << int(expected.g) << " " << int(expected.b) << " " << int(expected.a);
            }
        }
        EXPECT_EQ(0, wrong) << "wrong pixels";
    }

    glestest::SurfacelessContext m_Context;
    bool m_Ready = false;
    GLuint m_Framebuffer = 0;
    GLuint m_Color = 0;
    std::unique_ptr<GLGeometryDevice> m_Device;
};

// A square of side 0.5 from the origin, as two triangles of float positions.
geometrytest::MeshPointer MakeSquare()
{
    SharedMeshData* mesh = KESTU_NEW(SharedMeshData, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
    const float positions[12] = {0, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->vertexData.assign(reinterpret_cast<const uint8_t*>(positions), reinterpret_cast<const uint8_t*>(positions) + sizeof(positions));
    mesh->indexData.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + sizeof(indices));
    SharedMeshData::SubMesh subMesh;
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
    GfxDevice& device = *m_Device;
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
    EXPECT_EQ(3, m_Device->glDraws);
    ExpectImage(ReadPixels(), {{8, 8, 24, 24, {255, 0, 0, 255}}, {0, 40, 64, 56, {0, 255, 0, 255}}});
}

TEST_F(GeometryDrawingGLES, BatchedMeshesLandWhereTheirWorldMatricesPutThem)
{
    geometrytest::JobQueueScope queue;
    GfxDevice& device = *m_Device;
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
    EXPECT_EQ(1, m_Device->glDraws);

    // A quad mesh through the device's own batching, in another colour.
    const uint16_t quad[4] = {0, 1, 2, 3};
    device.BeginDynamicBatching(1, 1, 12, declaration, 4, 4, kPrimitiveQuads);
    device.DynamicBatchMesh(Translation(0.5f, 0.5f), square->vertexData.data(), 0, 4, quad, 4, MakeDynamicBatchStreamInfo(0, 0, 0, 12), 0);
    m_Device->color[2] = 0;
    device.EndDynamicBatching(0);
    EXPECT_EQ(2, m_Device->glDraws);

    const Rgba white = {255, 255, 255, 255};
    ExpectImage(ReadPixels(), {{8, 8, 24, 24, white}, {40, 8, 56, 24, white}, {24, 40, 40, 56, white}, {48, 48, 64, 64, {255, 255, 0, 255}}});
}
