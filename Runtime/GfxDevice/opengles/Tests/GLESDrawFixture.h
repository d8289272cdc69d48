// The fixture of the device's draw checks on Mesa: a 4 x 4 RGBA8 target, GLSL programs through
// the engine's factory, quads, textures and compute buffers the test makes (deleted with it), and
// the target's pixels read back.
#pragma once
#include <gtest/gtest.h>
#include <array>
#include <vector>
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace glestest
{
inline constexpr const char* kQuadProgram =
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

class GLESDraws : public GLESTargetTest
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
    // A quad (low, low)-(high, high), by default (1, 1)-(3, 3), with uv 0..1: positions and uvs
    // interleaved, 20 bytes a vertex.
    void MakeQuad(float low = 1, float high = 3)
    {
        const float vertices[4][5] = {{low, low, 0, 0, 0}, {high, low, 0, 1, 0}, {high, high, 0, 1, 1}, {low, high, 0, 0, 1}};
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
    // The 2 x 2 texture of the quad check, sampled nearest; deleted with the test.
    TextureID MakeTexture(const uint8_t texels[16]) { return MakeTexture(texels, 2); }
    // A side x side texture of 4-byte texels, sampled nearest; deleted with the test.
    TextureID MakeTexture(const uint8_t* texels, int32_t side, GraphicsFormat format = kFormatRGBA8_UNorm)
    {
        const TextureID texture = Device().CreateTextureID();
        Device().UploadTexture2D(texture, kTexDim2D, texels, side * side * 4, side, side, format, 1, 0, 0);
        GfxTextureParams sampling;
        sampling.filter = 0;
        Device().SetTextureParams(texture, sampling);
        m_Textures.push_back(texture);
        return texture;
    }
    // A compute buffer of the device holding the indirect arguments; deleted with the test.
    ComputeBufferID MakeArgumentBuffer(const uint32_t* arguments, uint32_t count) { return MakeComputeBuffer(arguments, count, 0x100)->GetComputeBufferID(); }
    // A compute buffer of the device of count 32-bit words holding the data; deleted with the test.
    GfxBuffer* MakeComputeBuffer(const uint32_t* data, uint32_t count, uint32_t target)
    {
        GfxBufferDesc desc;
        desc.size = count * 4u;
        desc.target = target;
        desc.computeBufferID = Device().AllocateComputeBufferID();
        GfxBuffer* buffer = Device().CreateBuffer(desc);
        Device().UpdateBuffer(buffer, data, 0);
        m_Buffers.push_back(buffer);
        m_ComputeIDs.push_back(desc.computeBufferID);
        return buffer;
    }
    void TearDown() override
    {
        if (HasDevice())
            for (TextureID texture : m_Textures)
                Device().DeleteTexture(texture);
        GLESTargetTest::TearDown();
        for (ComputeBufferID id : m_ComputeIDs)
            FreeComputeBufferID(id);
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kSide * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    GpuProgram* m_Program = nullptr;
    std::vector<TextureID> m_Textures;
    std::vector<ComputeBufferID> m_ComputeIDs;
    GfxBuffer* m_Vertices = nullptr;
    GfxBuffer* m_Indices = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};
}
