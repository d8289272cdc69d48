// The mesh renderer's run callback over the recorder device (real memory): which nodes of a run
// become one multi-range static-batch draw, one dynamic batch or single draws, read from the
// device's recorded draws; the batch's vertices are the meshes' positions moved by their world
// matrices. Under a pass drawn instanced the batcher hands the whole run to the instanced batches.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Camera/BatchedMeshDrawing.h"
#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/Tests/GeometryTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCollector.h"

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
    // A mesh like MakeMesh's whose positions are stored as half floats, which the batch's vertex
    // writer cannot read.
    Mesh& MakeHalfPositionMesh(uint32_t vertexCount)
    {
        Mesh& mesh = MakeMesh(vertexCount, Triangles(vertexCount), kPrimitiveTriangles);
        VertexChannelFormats formats = GetVertexChannelFormats(mesh.GetVertexData());
        formats.Set(kShaderChannelVertex, kVertexFormatFloat16, 3);
        mesh.ResizeVertices(vertexCount, mesh.GetVertexData().GetChannelMask(), &formats);
        return mesh;
    }
    void ClearRun()
    {
        m_Nodes.clear();
        m_Data.clear();
        m_Items.clear();
    }
    // A node of the mesh moved by x in x; staticBatch marks it as part of a static batch.
    void AddNode(Mesh& mesh, float x, int32_t slot = 0, int32_t meshKey = 1, bool staticBatch = false, int32_t transformType = 0,
        Mesh* additionalStreams = nullptr)
    {
        // A renderer uploads pending changes before it takes its snapshot.
        for (Mesh* uploaded : {&mesh, additionalStreams})
            if (uploaded != nullptr && (uploaded->GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged)) != 0)
                uploaded->CreateMesh();
        m_Data.push_back(std::make_unique<MeshRenderingData>(&mesh, additionalStreams));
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

// The batch reads the nodes' snapshots: a mesh edited after its node was made, and one destroyed
// since, still give the vertices the snapshots saw.
TEST_F(BatchedMeshDrawing, ADynamicBatchDrawsWhatTheSnapshotsSawThroughLaterEditsAndDestruction)
{
    for (int i = 0; i < 3; ++i)
        AddNode(MakeMesh(24, Triangles(24), kPrimitiveTriangles), float(i));
    const std::vector<Vector3f> moved(24, Vector3f(100, 100, 100));
    ASSERT_TRUE(m_Meshes[1]->SetVertices(moved.data(), 24));
    m_Meshes[1]->CreateMesh();
    m_Meshes[2].reset();
    Draw();
    ASSERT_EQ(1u, m_Device.draws.size());
    const GfxDeviceRecorder::RecordedDraw& draw = m_Device.draws[0];
    EXPECT_EQ(72u, draw.ranges[0].vertexCount);
    ASSERT_EQ(32u, draw.streams[0].stride);
    for (uint32_t i = 0; i < 3; ++i)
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

TEST_F(BatchedMeshDrawing, ANodeThatCannotJoinADynamicBatchIsDrawnSinglyBetweenTwoBatches)
{
    struct Case
    {
        const char* what;
        uint32_t middleVertices;
    };
    const Case cases[] = {{"a line strip", 4}, {"additional vertex streams", 6}, {"half-float positions", 6}};
    for (const Case& c : cases)
    {
        ClearRun();
        Mesh& triangles = MakeMesh(6, Triangles(6), kPrimitiveTriangles);
        AddNode(triangles, 0.0f);
        AddNode(triangles, 1.0f);
        const std::string what = c.what;
        if (what == "a line strip")
            AddNode(MakeMesh(4, {0, 1, 2, 3}, kPrimitiveLineStrip), 2.0f);
        else if (what == "additional vertex streams")
        {
            Mesh& streams = MakeMesh(6, Triangles(6), kPrimitiveTriangles, false);
            const std::vector<ColorRGBAf> colours(6, ColorRGBAf(1, 0, 0, 1));
            ASSERT_TRUE(streams.SetColors(colours.data(), 6));
            AddNode(MakeMesh(6, Triangles(6), kPrimitiveTriangles), 2.0f, 0, 1, false, 0, &streams);
        }
        else
            AddNode(MakeHalfPositionMesh(6), 2.0f);
        AddNode(triangles, 3.0f);
        AddNode(triangles, 4.0f);
        Draw();
        EXPECT_EQ((std::vector<uint32_t>{12, c.middleVertices, 12}), VertexCountsOfDraws()) << c.what;
    }
}

TEST_F(BatchedMeshDrawing, MeshesTheBatchCannotReadAreLeftOutOfItWithOneWarning)
{
    Mesh& triangles = MakeMesh(6, Triangles(6), kPrimitiveTriangles);
    Mesh& unreadable = MakeHalfPositionMesh(6);
    AddNode(triangles, 0.0f);
    AddNode(unreadable, 1.0f);
    AddNode(triangles, 2.0f);
    AddNode(unreadable, 3.0f);
    m_Device.draws.clear();
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    DrawDynamicBatchNodes(m_Device, m_Nodes.data(), m_Items.data(), int32_t(m_Items.size()), kPositionNormalUv, kPositionNormalUv,
        GetVertexChannelFormats(triangles.GetVertexData()), kPrimitiveTriangles);
    EXPECT_EQ((std::vector<uint32_t>{12}), VertexCountsOfDraws());
    EXPECT_EQ(1, log.Count("Dynamic batching: a mesh whose vertex layout the batch cannot read is left out of the batch"));
}

TEST_F(BatchedMeshDrawing, AStaticBatchDrawHoldsAtMost393216Indices)
{
    struct Case
    {
        std::vector<uint32_t> subMeshIndices;
        std::vector<std::vector<uint32_t>> drawRangeIndexCounts;
    };
    const Case cases[] = {
        {{131070, 131070, 131076}, {{393216}}},
        {{131070, 131070, 131079}, {{262140}, {131079}}},
    };
    for (const Case& c : cases)
    {
        ClearRun();
        Mesh& combined = MakeMesh(3, {0, 1, 2}, kPrimitiveTriangles);
        combined.SetSubMeshCount(uint32_t(c.subMeshIndices.size()), false);
        for (uint32_t s = 0; s < c.subMeshIndices.size(); ++s)
        {
            std::vector<uint32_t> indices(c.subMeshIndices[s]);
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = uint32_t(i % 3);
            ASSERT_TRUE(combined.SetIndices(indices.data(), uint32_t(indices.size()), s, kPrimitiveTriangles, 0, 0));
        }
        // The nodes snapshot the finished mesh, as the renderers of one frame do.
        for (uint32_t s = 0; s < c.subMeshIndices.size(); ++s)
            AddNode(combined, 0.0f, int32_t(s), 7, true);
        Draw();
        std::vector<std::vector<uint32_t>> counts;
        for (const GfxDeviceRecorder::RecordedDraw& draw : m_Device.draws)
        {
            counts.emplace_back();
            for (const DrawBuffersRange& range : draw.ranges)
                counts.back().push_back(range.indexCount);
        }
        EXPECT_EQ(c.drawRangeIndexCounts, counts) << c.subMeshIndices.back();
    }
}

TEST_F(BatchedMeshDrawing, UnderAnInstancedPassTheBatcherDrawsTheWholeRunInstanced)
{
    SetUpTestModules(batchertest::kBatcherTestModules);
    const InstancingCaps savedCaps = GetInstancingCaps();
    InstancingCaps caps;
    caps.flags = kInstancingSupported;
    caps.maxConstantBufferBytes = 65536;
    SetInstancingCaps(caps);
    // The instanced variant takes four object-to-world matrices from its instancing block.
    SerializedShader parsed = batchertest::OnePassShader(std::string(), 0x1, false, ShaderKeyword(kInstancingOnKeyword));
    SerializedPass& serializedPass = parsed.m_SubShaders[0].m_Passes[0];
    serializedPass.m_HasInstancingVariant = true;
    MatrixParameter matrix;
    matrix.m_Name.assign("kestu_ObjectToWorldArray");
    matrix.m_Index = 0;
    matrix.m_RowCount = 4;
    StructParameter instances;
    instances.m_Name.assign("kestu_Instances");
    instances.m_Index = 0;
    instances.m_ArraySize = 4;
    instances.m_StructSize = 64;
    instances.m_MatrixMembers.push_back(matrix);
    ConstantBuffer block;
    block.m_Name.assign("KestuInstancingDraw");
    block.m_Size = 64 * 4;
    block.m_StructParams.push_back(instances);
    serializedPass.m_Programs[1].m_SubPrograms[1].m_Parameters.m_ConstantBuffers.push_back(block);
    Shader* shader = batchertest::BuildShader(parsed);
    ShaderLab::Pass* pass = batchertest::FirstPass(shader);
    ASSERT_NE(nullptr, pass);

    Mesh& mesh = MakeMesh(24, Triangles(24), kPrimitiveTriangles);
    for (int i = 0; i < 3; ++i)
    {
        AddNode(mesh, float(i));
        m_Nodes.back().runCallback = &DrawMeshNodesBatched;
        m_Nodes.back().instancedPrepareCallback = &PrepareMeshInstancedGeometry;
        m_Nodes.back().runFlags = kNodeDynamicBatching | kNodeInstancing;
    }
    RenderNodeQueue queue{MemLabelIdentifier::Renderer};
    queue.GetNodes().resize_initialized(m_Nodes.size(), RenderNode());
    std::copy(m_Nodes.begin(), m_Nodes.end(), queue.GetNodes().begin());

    struct Case
    {
        bool materialInstancing;
        uint32_t instanceCount;
        uint32_t vertexCount;
    };
    // Without instancing the same run is one dynamic batch of the three meshes.
    const Case cases[] = {{true, 3, 24}, {false, 0, 72}};
    for (const Case& c : cases)
    {
        SharedMaterialData* material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
        material->shader = shader;
        material->enableInstancing = c.materialInstancing;
        ShaderPassContext context;
        m_Device.draws.clear();
        {
            DrawBatcher batcher(queue, true, true, false);
            batcher.ApplyShaderPass(context, *material, shader, pass, 0, kNodeDynamicBatching | kNodeInstancing, false, false);
            EXPECT_EQ(c.materialInstancing, batcher.IsPassInstanced());
            for (const RenderNodeRunItem& item : m_Items)
                batcher.Add(item);
            batcher.End();
        }
        queue.SyncFences();
        material->Release();
        ASSERT_EQ(1u, m_Device.draws.size()) << c.materialInstancing;
        EXPECT_EQ(c.instanceCount, m_Device.draws[0].ranges[0].instanceCount) << c.materialInstancing;
        EXPECT_EQ(c.vertexCount, m_Device.draws[0].ranges[0].vertexCount) << c.materialInstancing;
    }
    queue.Clear(false);
    DestroySingleObject(shader);
    SetInstancingCaps(savedCaps);
}
