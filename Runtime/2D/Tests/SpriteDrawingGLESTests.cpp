// Sprite nodes drawn on the real OpenGL ES 3 device (Mesa, surfaceless EGL): two textured quads,
// one mirrored in x and tinted, drawn as a run (one dynamic batch) and one by one through the
// dynamic vertex buffer, and a tiled mesh, read back against the texels and colours the test
// works out.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cstring>
#include <vector>
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/2D/SpriteSlicedMesh.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
const char* const kSpriteProgram = glestest::kTintedTextureProgram;

using Pixel = std::array<uint8_t, 4>;
constexpr int kSide = 8;
// Texels from the bottom row up: red, green / blue, white.
const Pixel kTexels[2][2] = {{Pixel{255, 0, 0, 255}, Pixel{0, 255, 0, 255}}, {Pixel{0, 0, 255, 255}, Pixel{255, 255, 255, 255}}};

class SpriteDrawGLES : public glestest::GLESTargetTest
{
protected:
    SpriteDrawGLES() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        InitializeSpriteDrawing();
        // A 4 x 4 unit quad from the origin over the whole texture.
        m_Mesh = KESTU_NEW(SpriteMeshData, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites);
        SetSpriteQuadMesh(*m_Mesh, 0, 0, 4, 4);
        const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        uint32_t stride = 0;
        uint8_t* uv = m_Mesh->vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, stride);
        for (int i = 0; i < 4; ++i)
            std::memcpy(uv + i * stride, uvs[i], 8);
    }
    void TearDown() override
    {
        if (m_Mesh != nullptr)
            m_Mesh->Release();
        if (HasDevice() && m_Texture != 0)
            Device().DeleteTexture(m_Texture);
        GLESTargetTest::TearDown();
    }
    void BindSpriteProgram()
    {
        GpuProgram* program = MakeProgram(kSpriteProgram);
        ASSERT_NE(nullptr, program);
        m_Texture = Device().CreateTextureID();
        Device().UploadTexture2D(m_Texture, kTexDim2D, kTexels[0][0].data(), sizeof(kTexels), 2, 2, kFormatRGBA8_UNorm, 1, 0, 0);
        GfxTextureParams sampling;
        sampling.filter = 0;
        Device().SetTextureParams(m_Texture, sampling);
        ShaderPropertySheet sheet;
        sheet.SetTextureWithID(FastPropertyName("_MainTex"), m_Texture, kTexDim2D);
        Matrix4x4f projection;
        projection.SetOrtho(0, float(kSide), 0, float(kSide), -1, 1);
        Device().SetProjectionMatrix(projection);
        Device().SetViewMatrix(Matrix4x4f::identity);
        BindProgram(program, sheet);
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kSide * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    SpriteMeshData* m_Mesh = nullptr;
    TextureID m_Texture = 0;
};

// The texel under the quad's (u, v), point sampled, times the tint rounded to bytes.
Pixel Sample(float u, float v, const Pixel& tint)
{
    const Pixel& texel = kTexels[v < 0.5f ? 0 : 1][u < 0.5f ? 0 : 1];
    Pixel out;
    for (int c = 0; c < 4; ++c)
        out[c] = uint8_t((texel[c] * tint[c] + 127) / 255);
    return out;
}
} // namespace

TEST_F(SpriteDrawGLES, TwoSpritesAsOneBatchAndOneByOneShowTheirTexelsMirroringAndTint)
{
    if (!HasDevice())
        return;
    BindSpriteProgram();
    // A at the origin, white; B mirrored in x and moved to (8, 4), so it spans x 4 to 8 with u
    // running backwards, tinted magenta.
    SpriteNodeData data[2] = {{nullptr, m_Mesh, ColorRGBAf(1, 1, 1, 1), 0, 0, 0, nullptr}, {nullptr, m_Mesh, ColorRGBAf(1, 0, 1, 1), 1, 0, 0, nullptr}};
    std::vector<RenderNode> nodes(2);
    for (int i = 0; i < 2; ++i)
    {
        nodes[i].rendererKindData = &data[i];
        nodes[i].customProperties = nullptr;
        nodes[i].customPropertiesFlags = 0;
        nodes[i].drawCallback = &SpriteDrawDynamic;
        nodes[i].rendererData.worldMatrix = Matrix4x4f::identity;
        nodes[i].rendererData.transformType = 0;
    }
    nodes[1].rendererData.worldMatrix.SetTranslate(Vector3f(8, 4, 0));
    const RenderNodeRunItem items[2] = {{0, 0}, {1, 0}};

    std::vector<Pixel> expected(kSide * kSide, Pixel{0, 0, 0, 255});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float px = x + 0.5f, py = y + 0.5f;
            if (px < 4 && py < 4)
                expected[size_t(y * kSide + x)] = Sample(px / 4, py / 4, Pixel{255, 255, 255, 255});
            else if (px > 4 && py > 4)
                expected[size_t(y * kSide + x)] = Sample((8 - px) / 4, (py - 4) / 4, Pixel{255, 0, 255, 255});
        }

    for (bool batching : {true, false})
    {
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearAll, black, 1.0f, 0);
        Device().GetFrameStats().counters = GfxDeviceStats::Counters();
        SpriteDrawRun(nodes.data(), items, 2, 0x19, batching);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
        EXPECT_EQ(expected, ReadBack()) << (batching ? "one batch" : "one by one");
        EXPECT_EQ(batching ? 1u : 0u, Device().GetFrameStats().counters.dynamicBatches);
        EXPECT_EQ(batching ? 2u : 0u, Device().GetFrameStats().counters.dynamicBatchedMeshes);
    }
}

TEST_F(SpriteDrawGLES, ATiledMeshRepeatsTheTexelsAndCutsTheLastTile)
{
    if (!HasDevice())
        return;
    BindSpriteProgram();
    // The 2 x 2 texture as a 2 x 2 unit sprite without borders, tiled over 7 x 8 units: whole
    // tiles from x 0 to 6, then half a tile (its left texel column only) from 6 to 7.
    SpriteMeshData* tiled = KESTU_NEW(SpriteMeshData, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites);
    SliceJobData job;
    job.mesh = tiled;
    job.drawMode = 2;
    job.spriteSize = Vector2f(2, 2);
    job.uvRect = Vector4f(0, 0, 1, 1);
    ComputeSliceCells(Vector4f(0, 0, 0, 0), Vector2f(0, 0), Vector2f(7, 8), job.spriteSize, job.cells, job.cellCount);
    int64_t indexCount = 0, vertexCount = 0;
    CountSliceGeometry(0.5f, 2, false, job.cells, job.cellCount, indexCount, vertexCount);
    ASSERT_EQ(4 * 4 * 4, vertexCount);
    ResizeSpriteVertexData(*tiled, uint32_t(vertexCount));
    tiled->indexData.resize_initialized(size_t(indexCount) * 2);
    GenerateSlicedMesh(job);
    tiled->subMeshes.clear();
    SharedMeshDataBase::SubMesh range;
    range.indexCount = uint32_t(indexCount);
    range.vertexCount = uint32_t(vertexCount);
    tiled->subMeshes.push_back(range);

    SpriteNodeData data = {nullptr, tiled, ColorRGBAf(1, 1, 1, 1), 0, 0, 0, nullptr};
    RenderNode node;
    node.rendererKindData = &data;
    node.customProperties = nullptr;
    node.customPropertiesFlags = 0;
    node.rendererData.worldMatrix = Matrix4x4f::identity;
    node.rendererData.transformType = 0;

    std::vector<Pixel> expected(kSide * kSide, Pixel{0, 0, 0, 255});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < 7; ++x)
            expected[size_t(y * kSide + x)] = kTexels[y % 2][x % 2];
    const float black[4] = {0, 0, 0, 1};
    Device().Clear(kGfxClearAll, black, 1.0f, 0);
    SpriteDrawDynamic(node, 0);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(expected, ReadBack());
    tiled->Release();
}
