// The mesh renderer's run callback over the recorder device (real memory): which nodes of a run
// become one multi-range static-batch draw, one dynamic batch or single draws, read from the
// device's recorded draws; the batch's vertices are the meshes' positions moved by their world
// matrices.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Camera/BatchedMeshDrawing.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/Tests/GeometryTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Math/TransformType.h"

namespace
{
constexpr uint32_t kPositionNormalUv = 0x13;

class BatchedMeshRecorder : public GfxDeviceRecorder
{
public:
    ~BatchedMeshRecorder() override
    {
        EndOfFrameGfxDeviceCleanup(*this);
        ReleaseSharedGeometryBuffers(*this);
    }
};

class BatchedMeshDrawing : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        m_Nodes.clear();
        m_Data.clear();
        m_Meshes.clear();
        SetGfxDevice(nullptr);
    }

    // A mesh of vertexCount vertices at x = vertex / 1000 (with normals and one texture
    // coordinate when asked) and one submesh of the indices spanning every vertex.
    Mesh& MakeMesh(uint32_t vertexCount, const std::vector<uint32_t>& indices, int32_t topology, bool normalsAndUv = true)
    {
        m_Meshes.push_back(std::make_unique<Mesh>());
        Mesh& mesh = *m_Meshes.back();
        std::vector<Vector3f> positions(vertexCount), normals(vertexCount, Vector3f(0, 0, 1));
        std::vector<float> uvs(size_t(vertexCount) * 2, 0.5f);
        for (uint32_t v = 0; v < vertexCount; ++v)
            positions[v] = Vector3f(float(v) / 1000.0f, 0, 0);
        EXPECT_TRUE(mesh.SetVertices(positions.data(), vertexCount));
        if (normalsAndUv)
        {
            EXPECT_TRUE(mesh.SetNormals(normals.data(), vertexCount));
            EXPECT_TRUE(mesh.SetUv(0, uvs.data(), 2, vertexCount));
        }
        EXPECT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, Mesh::kIndicesWholeMesh, 0));
        return mesh;
    }
    static std::vector<uint32_t> Triangles(uint32_t vertexCount)
    {
        std::vector<uint32_t> indices;
        for (uint32_t v = 0; v + 2 < vertexCount; v += 3)
            indices.insert(indices.end(), {v, v + 1, v + 2});
        return indices;
    }
    // A node of the mesh moved by x in x; staticBatch marks it as part of a static batch.
    void AddNode(Mesh& mesh, float x, int32_t slot = 0, int32_t meshKey = 1, bool staticBatch = false, int32_t transformType = 0)
    {
        m_Data.push_back(std::make_unique<MeshRenderingData>(&mesh));
        RenderNode node = RenderNode();
        node.rendererData.Init(kRendererMesh);
        node.rendererData.worldMatrix.SetTranslate(Vector3f(x, 0, 0));
        node.rendererData.transformType = transformType;
        node.rendererData.staticBatchSubMeshCount = staticBatch ? 1 : 0;
        node.rendererData.staticBatchFirstSubMesh = uint16_t(staticBatch ? slot : 0);
        node.rendererKindValue = meshKey;
        node.rendererKindData = m_Data.back().get();
        m_Nodes.push_back(node);
        m_Items.push_back({int32_t(m_Items.size()), slot});
    }
    void Draw(uint32_t channels = kPositionNormalUv, bool dynamicBatching = true)
    {
        m_Device.draws.clear();
        DrawMeshNodesBatched(m_Nodes.data(), m_Items.data(), int32_t(m_Items.size()), channels, dynamicBatching);
    }
    std::vector<uint32_t> VertexCountsOfDraws() const
    {
        std::vector<uint32_t> counts;
        for (const GfxDeviceRecorder::RecordedDraw& draw : m_Device.draws)
            counts.push_back(draw.ranges.empty() ? 0 : draw.ranges[0].vertexCount);
        return counts;
    }

    geometrytest::JobQueueScope m_Jobs;
    BatchedMeshRecorder m_Device;
    std::vector<std::unique_ptr<Mesh>> m_Meshes;
    std::vector<std::unique_ptr<MeshRenderingData>> m_Data;
    std::vector<RenderNode> m_Nodes;
    std::vector<RenderNodeRunItem> m_Items;
};
} // namespace

TEST_F(BatchedMeshDrawing, StaticBatchSubMeshesThatFollowEachOtherShareOneRange)
{
    // One combined mesh of four triangle submeshes, three indices each, in index order.
    Mesh& combined = MakeMesh(12, {0, 1, 2}, kPrimitiveTriangles);
    combined.SetSubMeshCount(4, false);
    for (uint32_t s = 0; s < 4; ++s)
    {
        const uint32_t indices[3] = {3 * s, 3 * s + 1, 3 * s + 2};
        ASSERT_TRUE(combined.SetIndices(indices, 3, s, kPrimitiveTriangles, 0, 0));
    }
    for (uint32_t s = 0; s < 4; ++s)
        ASSERT_EQ(6u * s, combined.GetSubMesh(s).firstByte);
    struct Case
    {
        std::vector<int32_t> slots;
        std::vector<uint32_t> rangeIndexCounts;
    };
    const Case cases[] = {{{0, 1, 2}, {9}}, {{0, 2, 3}, {3, 6}}};
    for (const Case& c : cases)
    {
        m_Nodes.clear();
        m_Data.clear();
        m_Items.clear();
        for (int32_t slot : c.slots)
            AddNode(combined, 0.0f, slot, 7, true);
        Draw();
        ASSERT_EQ(1u, m_Device.draws.size()) << "one multi-range draw";
        std::vector<uint32_t> counts;
        for (const DrawBuffersRange& range : m_Device.draws[0].ranges)
            counts.push_back(range.indexCount);
        EXPECT_EQ(c.rangeIndexCounts, counts);
    }
    // The joined range covers the vertices of both submeshes.
    EXPECT_EQ(6u, m_Device.draws[0].ranges[1].firstVertex);
    EXPECT_EQ(6u, m_Device.draws[0].ranges[1].vertexCount);
}

TEST_F(BatchedMeshDrawing, FiveSmallMeshesOfThreeChannelsFormOneDynamicBatch)
{
    for (int i = 0; i < 5; ++i)
        AddNode(MakeMesh(24, Triangles(24), kPrimitiveTriangles), float(i));
    Draw();
    ASSERT_EQ(1u, m_Device.draws.size());
    const GfxDeviceRecorder::RecordedDraw& draw = m_Device.draws[0];
    EXPECT_EQ(120u, draw.ranges[0].vertexCount);
    EXPECT_EQ(120u, draw.ranges[0].indexCount);
    // Position, normal and texture coordinate: 32 bytes; mesh i's first vertex at x = i.
    ASSERT_EQ(32u, draw.streams[0].stride);
    for (uint32_t i = 0; i < 5; ++i)
    {
        const uint64_t at = uint64_t(draw.ranges[0].baseVertex + i * 24 + 1) * 32;
        EXPECT_EQ((std::vector<float>{float(i) + 0.001f, 0, 0, 0, 0, 1, 0.5f, 0.5f}), geometrytest::Read<float>(draw.streams[0].buffer, at, 8)) << i;
    }
}

TEST_F(BatchedMeshDrawing, MeshesAboveTheVertexLimitsAreDrawnSingly)
{
    struct Case
    {
        uint32_t vertices;
        uint32_t channels;
        size_t draws;
    };
    // 300 x 3 channels = 900 still batches; 300 x 4 = 1200 and 301 vertices do not.
    const Case cases[] = {{300, kPositionNormalUv, 1}, {301, kPositionNormalUv, 2}, {300, kPositionNormalUv | 0x20, 2}};
    for (const Case& c : cases)
    {
        m_Nodes.clear();
        m_Data.clear();
        m_Items.clear();
        AddNode(MakeMesh(c.vertices, Triangles(c.vertices), kPrimitiveTriangles), 0.0f);
        AddNode(MakeMesh(c.vertices, Triangles(c.vertices), kPrimitiveTriangles), 1.0f);
        Draw(c.channels);
        EXPECT_EQ(c.draws, m_Device.draws.size()) << c.vertices << " vertices, channels " << c.channels;
    }
}

TEST_F(BatchedMeshDrawing, AMirroredNodeBreaksTheRunAndIsDrawnSingly)
{
    Mesh& mesh = MakeMesh(6, Triangles(6), kPrimitiveTriangles);
    AddNode(mesh, 0.0f);
    AddNode(mesh, 1.0f);
    AddNode(MakeMesh(9, Triangles(9), kPrimitiveTriangles), 2.0f, 0, 1, false, kOddNegativeScaleTransform);
    AddNode(mesh, 3.0f);
    AddNode(mesh, 4.0f);
    Draw();
    EXPECT_EQ((std::vector<uint32_t>{12, 9, 12}), VertexCountsOfDraws());
}

TEST_F(BatchedMeshDrawing, LineStripsAndSwitchedOffBatchingDrawEveryNodeSingly)
{
    Mesh& strip = MakeMesh(4, {0, 1, 2, 3}, kPrimitiveLineStrip);
    Mesh& triangles = MakeMesh(6, Triangles(6), kPrimitiveTriangles);
    AddNode(strip, 0.0f);
    AddNode(strip, 1.0f);
    Draw();
    EXPECT_EQ((std::vector<uint32_t>{4, 4}), VertexCountsOfDraws());
    m_Nodes.clear();
    m_Data.clear();
    m_Items.clear();
    AddNode(triangles, 0.0f);
    AddNode(triangles, 1.0f);
    Draw(kPositionNormalUv, false);
    EXPECT_EQ((std::vector<uint32_t>{6, 6}), VertexCountsOfDraws());
}

TEST_F(BatchedMeshDrawing, RequestedChannelsAreWidenedOverColourAndTextureCoordinates)
{
    EXPECT_EQ(0x13u, WidenBatchChannels(0x13));
    EXPECT_EQ(0x7Bu, WidenBatchChannels(0x4B)) << "colour to texture coordinate 2";
    EXPECT_EQ(0x3u, WidenBatchChannels(0x3));
}
