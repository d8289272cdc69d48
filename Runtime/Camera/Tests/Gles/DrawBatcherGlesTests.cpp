// The draw batcher on the real OpenGL ES 3 device (Mesa, surfaceless EGL): a material of the
// builder's "Unlit/Color" program applied through the batcher, two compatible nodes joined into
// one run, each drawn at its own world matrix; the pixels read back against the squares the
// matrices put on the target (unorm8 = round(255 x value)). Mesh render nodes joined into one
// dynamic batch (one device draw, vertices moved by geometry jobs) are checked against their
// triangles' edge functions at pixel centres.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/BatchedMeshDrawing.h"
#include "Runtime/Camera/PerDrawBuiltins.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/Camera/Tests/Gles/BatcherGlesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/GeometryTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"

namespace batchergles
{
constexpr int kSide = 32;
using passapplytest::Pixel;
using passapplytest::ReadShaderText;
using passapplytest::Unorm;

// Twice the signed area of (a, b, p): positive on the left of a -> b.
double Edge(const double* a, const double* b, double px, double py)
{
    return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
}

// The square every node draws, in its own space: [-0.25, 0.25] in x and y, two triangles.
struct Square
{
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
};
Square s_Square;
int s_Runs = 0;

void DrawSquare(const RenderNode&, int32_t)
{
    GfxDevice& device = *GetGfxDevice();
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;
    VertexStreamSource stream{s_Square.vertices, 12};
    device.DrawBuffers(s_Square.indices, 2, &stream, 1, &range, 1, s_Square.declaration);
}

// The run draws its nodes one by one, each at its own world matrix.
void DrawSquares(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t, bool)
{
    ++s_Runs;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[items[i].nodeIndex];
        GetGfxDevice()->SetWorldMatrixAndType(node.rendererData.worldMatrix, node.rendererData.transformType);
        DrawSquare(node, items[i].materialIndex);
    }
}

class DrawBatcherGles : public batchertest::BatcherGlesTest
{
protected:
    DrawBatcherGles() : BatcherGlesTest(kSide) {}
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        GetTypeRegistry().CallInitializeClassCallbacks();
    }
    // The classes stay set up, as the engine keeps them from start to exit: the binary's other
    // suites set them up once.
    void SetUp() override
    {
        BatcherGlesTest::SetUp();
        if (!HasDevice())
            return;
        const float positions[4][3] = {{-0.25f, -0.25f, 0}, {-0.25f, 0.25f, 0}, {0.25f, 0.25f, 0}, {0.25f, -0.25f, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        s_Square.vertices = MakeBuffer(GfxBufferDesc::kGfxBufferTargetVertex, positions, sizeof(positions), 12);
        s_Square.indices = MakeBuffer(GfxBufferDesc::kGfxBufferTargetIndex, indices, sizeof(indices), 2);
        VertexChannelsInfo channels = {};
        channels.channels[0] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
        s_Square.declaration = Device().GetVertexDeclaration(&channels);
        s_Runs = 0;
    }
    void TearDown() override
    {
        s_Square = Square();
        BatcherGlesTest::TearDown();
    }

    // The builder's "Unlit/Color" program as a material's, its colour set; null when it is not
    // there.
    SharedMaterialData* MakeMaterial(const float (&color)[4])
    {
        const std::string glsl = ReadShaderText("Unlit-Color.glsl");
        EXPECT_FALSE(glsl.empty());
        m_Shader = batchertest::BuildShader(batchertest::OnePassShader(glsl, 0x1));
        if (batchertest::FirstPass(m_Shader) == nullptr)
            return nullptr;
        m_Material = Material::CreateMaterial(m_Shader, 0);
        if (m_Material == nullptr)
            return nullptr;
        m_Material->SetColor(FastPropertyName("_Color"), ColorRGBAf(color[0], color[1], color[2], color[3]));
        return m_Material->AcquireSharedMaterialData();
    }
    // Two nodes half a target apart: their squares cover x in [-0.75, -0.25] and [0.25, 0.75].
    static void MakeNodes(RenderNodeQueue& queue)
    {
        queue.GetNodes().resize_initialized(2, RenderNode());
        const float offsets[2] = {-0.5f, 0.5f};
        for (int i = 0; i < 2; ++i)
        {
            RenderNode& node = queue.GetNodes()[size_t(i)];
            batchertest::MakeLoggingNode(node, i + 1);
            node.drawCallback = &DrawSquare;
            node.runCallback = &DrawSquares;
            node.rendererData.worldMatrix.SetTranslate(Vector3f(offsets[i], 0, 0));
        }
    }
    // Pixel i covers NDC ((i + 0.5) / 16 - 1): the left square takes pixels 4-11 in x, the right
    // one 20-27, both 12-19 in y; the rest keeps the clear colour.
    void ExpectTwoSquares(const Pixel& drawn)
    {
        const Pixel clear{0, 0, 255, 255};
        const std::vector<Pixel> pixels = ReadBack();
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                const double ndcX = (x + 0.5) / (kSide / 2.0) - 1.0;
                const double ndcY = (y + 0.5) / (kSide / 2.0) - 1.0;
                const bool inside = std::fabs(ndcY) < 0.25 && (std::fabs(ndcX + 0.5) < 0.25 || std::fabs(ndcX - 0.5) < 0.25);
                wrong += pixels[size_t(y * kSide + x)] != (inside ? drawn : clear);
            }
        EXPECT_EQ(0, wrong);
        EXPECT_EQ(drawn, pixels[size_t(12 * kSide + 4)]);
        EXPECT_EQ(drawn, pixels[size_t(19 * kSide + 27)]);
        EXPECT_EQ(clear, pixels[size_t(16 * kSide + 16)]);
    }

};
} // namespace batchergles

using batchergles::DrawBatcherGles;

TEST_F(DrawBatcherGles, TwoCompatibleNodesDrawInOneRunThroughTheMaterialsPass)
{
    if (!HasDevice())
        return;
    const float color[4] = {0.25f, 0.6f, 0.75f, 1.0f};
    SharedMaterialData* material = MakeMaterial(color);
    ASSERT_NE(nullptr, material);
    RenderNodeQueue queue(MemLabelIdentifier::Renderer);
    MakeNodes(queue);
    {
        DrawBatcher batcher(queue, true, true, false);
        batcher.ApplyShaderPass(*GetGlobalShaderPassContext(), *material, m_Shader, batchertest::FirstPass(m_Shader), 0, kNodeDynamicBatching, false, false);
        ASSERT_EQ(0x1u, batcher.GetPassResult());
        batcher.Add({0, 0});
        batcher.Add({1, 0});
        EXPECT_EQ(2u, batcher.GetPendingCount());
        batcher.End();
    }
    material->Release();
    queue.Clear(false);
    EXPECT_EQ(1, batchergles::s_Runs);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    // 63.75 -> 64, 153, 191.25 -> 191.
    const batchergles::Pixel drawn{batchergles::Unorm(color[0]), batchergles::Unorm(color[1]), batchergles::Unorm(color[2]), batchergles::Unorm(color[3])};
    EXPECT_EQ((batchergles::Pixel{64, 153, 191, 255}), drawn);
    ExpectTwoSquares(drawn);
}

TEST_F(DrawBatcherGles, NodesSplitByABuiltInChangeAreDrawnAloneAtTheirOwnMatrices)
{
    if (!HasDevice())
        return;
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    SharedMaterialData* material = MakeMaterial(color);
    ASSERT_NE(nullptr, material);
    RenderNodeQueue queue(MemLabelIdentifier::Renderer);
    MakeNodes(queue);
    // Lightmapped with scale-offsets of their own: the second one's values end the batch of the
    // first, which is then drawn alone.
    for (int i = 0; i < 2; ++i)
    {
        queue.GetNodes()[size_t(i)].rendererData.lightmapIndex = 0;
        queue.GetNodes()[size_t(i)].rendererData.lightmapST = Vector4f(1.0f + float(i), 1, 0, 0);
    }
    {
        DrawBatcher batcher(queue, true, true, false);
        LightmapSTCache lightmapST;
        lightmapST.Init(batcher);
        batcher.ApplyShaderPass(*GetGlobalShaderPassContext(), *material, m_Shader, batchertest::FirstPass(m_Shader), 0, kNodeDynamicBatching, false, false);
        for (int32_t i = 0; i < 2; ++i)
        {
            lightmapST.SetForNode(queue.GetNodes()[size_t(i)]);
            batcher.Add({i, 0});
        }
        batcher.End();
    }
    material->Release();
    queue.Clear(false);
    EXPECT_EQ(0, batchergles::s_Runs);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    // 127.5 rounds to 128.
    ExpectTwoSquares(batchergles::Pixel{255, 128, 0, 255});
}

TEST_F(DrawBatcherGles, ThreeMeshRenderersDrawAsOneBatchAtTheirWorldMatrices)
{
    if (!HasDevice())
        return;
    geometrytest::JobQueueScope jobs;
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::unique_ptr<MeshRenderingData>> data;
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    SharedMaterialData* material = MakeMaterial(color);
    ASSERT_NE(nullptr, material);
    // One triangle per mesh in its own space, each node moved elsewhere.
    const double local[3][3][2] = {{{-0.2, -0.2}, {0.3, -0.2}, {-0.2, 0.25}},
                                   {{0.0, 0.0}, {0.4, 0.1}, {0.1, 0.35}},
                                   {{-0.3, 0.0}, {0.3, 0.0}, {0.0, 0.3}}};
    const double offsets[3][2] = {{-0.5, -0.5}, {0.1, -0.6}, {-0.1, 0.4}};
    RenderNodeQueue queue(MemLabelIdentifier::Renderer);
    queue.GetNodes().resize_initialized(3, RenderNode());
    for (int m = 0; m < 3; ++m)
    {
        meshes.push_back(std::make_unique<Mesh>());
        Mesh& mesh = *meshes.back();
        const Vector3f vertices[3] = {{float(local[m][0][0]), float(local[m][0][1]), 0}, {float(local[m][1][0]), float(local[m][1][1]), 0},
                                      {float(local[m][2][0]), float(local[m][2][1]), 0}};
        const uint32_t indices[3] = {0, 1, 2};
        ASSERT_TRUE(mesh.SetVertices(vertices, 3));
        ASSERT_TRUE(mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0));
        mesh.CreateMesh(); // a renderer uploads before it takes its snapshot
        data.push_back(std::make_unique<MeshRenderingData>(&mesh));
        RenderNode& node = queue.GetNodes()[size_t(m)];
        batchertest::MakeLoggingNode(node, m + 1);
        node.rendererData.Init(kRendererMesh);
        node.rendererData.worldMatrix.SetTranslate(Vector3f(float(offsets[m][0]), float(offsets[m][1]), 0));
        node.rendererKindData = data.back().get();
        node.runCallback = &DrawMeshNodesBatched;
        node.runFlags = kNodeDynamicBatching;
    }
    const uint32_t drawsBefore = Device().GetFrameStats().counters.drawCalls;
    {
        DrawBatcher batcher(queue, true, true, false);
        batcher.ApplyShaderPass(*GetGlobalShaderPassContext(), *material, m_Shader, batchertest::FirstPass(m_Shader), 0, kNodeDynamicBatching, false, false);
        ASSERT_EQ(0x1u, batcher.GetPassResult());
        for (int32_t m = 0; m < 3; ++m)
            batcher.Add({m, 0});
        batcher.End();
    }
    EXPECT_EQ(1u, Device().GetFrameStats().counters.drawCalls - drawsBefore) << "the three meshes in one draw";
    material->Release();
    for (RenderNode& node : queue.GetNodes())
        node.rendererKindData = nullptr;
    queue.Clear(false);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    const batchergles::Pixel drawn{passapplytest::Unorm(color[0]), passapplytest::Unorm(color[1]), passapplytest::Unorm(color[2]), passapplytest::Unorm(color[3])};
    const batchergles::Pixel clear{0, 0, 255, 255};
    const std::vector<batchergles::Pixel> pixels = ReadBack();
    int wrong = 0;
    int covered = 0;
    for (int y = 0; y < batchergles::kSide; ++y)
        for (int x = 0; x < batchergles::kSide; ++x)
        {
            const double px = (x + 0.5) / (batchergles::kSide / 2.0) - 1.0;
            const double py = (y + 0.5) / (batchergles::kSide / 2.0) - 1.0;
            bool inside = false;
            bool onEdge = false;
            for (int m = 0; m < 3; ++m)
            {
                double corner[3][2];
                for (int k = 0; k < 3; ++k)
                    for (int a = 0; a < 2; ++a)
                        corner[k][a] = local[m][k][a] + offsets[m][a];
                const double e0 = batchergles::Edge(corner[0], corner[1], px, py);
                const double e1 = batchergles::Edge(corner[1], corner[2], px, py);
                const double e2 = batchergles::Edge(corner[2], corner[0], px, py);
                inside = inside || (e0 > 0 && e1 > 0 && e2 > 0);
                onEdge = onEdge || (std::min({e0, e1, e2}) > -1e-9 && std::min({e0, e1, e2}) < 1e-9);
            }
            // A centre exactly on an edge is left to the rasteriser's tie rule.
            if (onEdge)
                continue;
            covered += inside;
            const batchergles::Pixel& got = pixels[size_t(y * batchergles::kSide + x)];
            wrong += got != (inside ? drawn : clear);
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(covered, 40);
    EndOfFrameGfxDeviceCleanup(Device());
}
