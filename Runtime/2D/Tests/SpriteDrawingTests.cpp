// Sprite renderers as render nodes and their draws on the recorder device: what the builders put
// in a node and when they make none, the sorting bounds around the pivot, the bytes the dynamic
// draw writes, the properties both draws set, how a run of sprite nodes is grouped into dynamic
// batches; the sorting-group system and the renderer bounds the 2D colliders size from.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Runtime/2D/RendererBounds.h"
#include "Runtime/Renderer/SortingGroup.h"
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopSystems.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace spritedrawtest
{
using spritetest::NodeQueue;
using spritetest::SpriteRendererTest;

// A dynamic vertex buffer that keeps what was written, or refuses every chunk.
class CapturingVBO : public DynamicVBO
{
public:
    bool GetChunkWithIndexStride(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType, DynamicVBOChunk& chunk) override
    {
        if (refuse)
        {
            chunk = DynamicVBOChunk();
            return false;
        }
        stride = vertexStride;
        vertices.assign(size_t(vertexStride) * maxVertices, 0xCD);
        indices.assign(size_t(indexStride) * maxIndices, 0xCD);
        chunk.vertices = vertices.data();
        chunk.indices = maxIndices != 0 ? indices.data() : nullptr;
        return true;
    }
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override
    {
        committedVertices = vertexCount;
        committedIndices = indexCount;
    }
    void DrawChunk(VertexDeclaration*) override { ++draws; }

    bool refuse = false;
    uint32_t stride = 0;
    uint32_t committedVertices = 0;
    uint32_t committedIndices = 0;
    int draws = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
};

// The recorder with the capturing buffer, keeping "_RendererColor" and "_Flip" of every sheet.
class CapturingDevice : public GfxDeviceRecorder
{
public:
    CapturingDevice()
    {
        vbo = KESTU_NEW(CapturingVBO, m_MemoryLabel);
        m_DynamicVBO.store(vbo);
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        const int color = sheet.FindVectorProperty(FastPropertyName("_RendererColor"));
        const int flip = sheet.FindVectorProperty(FastPropertyName("_Flip"));
        if (color >= 0 && flip >= 0)
        {
            colors.push_back(sheet.GetVector(color));
            flips.push_back(sheet.GetVector(flip));
        }
        GfxDeviceRecorder::SetShaderPropertiesCopied(sheet);
    }
    CapturingVBO* vbo = nullptr;
    std::vector<Vector4f> colors;
    std::vector<Vector4f> flips;
};

class SpriteDrawingTest : public SpriteRendererTest
{
protected:
    void SetUp() override
    {
        SpriteRendererTest::SetUp();
        SetGfxDevice(&m_Capture);
        // Player settings of the test's own, for the colour space.
        m_PreviousSettings = GetManagerPtrFromContext(kPlayerSettings);
        m_Settings = ProduceObject<PlayerSettings>();
        m_Settings->Reset();
        m_Settings->m_ActiveColorSpace = kGammaColorSpace;
        SetManagerPtrInContext(kPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kPlayerSettings, m_PreviousSettings);
        DestroySingleObject(m_Settings);
        SpriteRendererTest::TearDown();
    }
    // A 2 x 1 unit sprite (64 x 32 px at 32) on a renderer with the colour.
    SpriteRenderer& MakeQuadRenderer(const ColorRGBAf& color = ColorRGBAf(1, 1, 1, 1))
    {
        SpriteRenderer& renderer = MakeRenderer();
        renderer.SetSprite(&MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f)));
        renderer.SetColor(color);
        return renderer;
    }

    CapturingDevice m_Capture;
    PlayerSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
};

class SpriteNodeBuild : public SpriteDrawingTest
{
};
class SpriteDraw : public SpriteDrawingTest
{
};

Vector3f Float3At(const std::vector<uint8_t>& bytes, size_t offset)
{
    Vector3f v;
    std::memcpy(&v, bytes.data() + offset, 12);
    return v;
}

// ---- node building ----

TEST_F(SpriteNodeBuild, ABuiltNodeDrawsDynamicallyWithTheRunCallbackAndTheRendererFillTakesRunFlagsOne)
{
    SpriteRenderer& renderer = MakeQuadRenderer();
    Sprite& sprite = *renderer.GetSprite();
    SpriteMeshData* mesh = sprite.GetRenderData().GetSharedMeshData();
    const int32_t meshCount = mesh->GetRefCount();
    struct Case
    {
        SpriteNodeBuildKind build;
        uint32_t runFlags;
    } const cases[] = {{kSpriteNodeBuildMainThread, kSpriteRunFlagsBuilt}, {kSpriteNodeBuildRendererFill, kSpriteRunFlagsRendererFill}};
    for (const Case& c : cases)
    {
        NodeQueue nodes;
        ASSERT_EQ(0, AddSpriteRenderNode(renderer, nodes.queue, nodes.state, c.build));
        const RenderNode& node = nodes.queue.GetNodes()[0];
        EXPECT_EQ(&SpriteDrawDynamic, node.drawCallback);
        EXPECT_EQ(&SpriteDrawRun, node.runCallback);
        EXPECT_EQ(c.runFlags, node.runFlags);
        EXPECT_EQ(&SpriteNodeCleanup, node.cleanupCallback);
        EXPECT_EQ(int32_t(sprite.GetSpriteID()), node.rendererKindValue);
        EXPECT_EQ(renderer.GetInstanceID(), node.instanceID);
        const SpriteMeshBuffers* buffers = sprite.GetRenderData().GetBuffers();
        ASSERT_NE(nullptr, buffers);
        const int32_t bufferCount = buffers->GetRefCount();
        EXPECT_EQ(meshCount + 1, mesh->GetRefCount());
        // The pass ends without drawing: releasing the queue still gives both references back.
        nodes.queue.Clear(false);
        EXPECT_EQ(meshCount, mesh->GetRefCount());
        EXPECT_EQ(bufferCount - 1, buffers->GetRefCount());
    }
}

TEST_F(SpriteNodeBuild, MeshesThatCannotBeDrawnMakeNoNode)
{
    struct Case
    {
        const char* what;
        int subMeshes;
        bool zeroVertices;
        bool warns;
    } const cases[] = {
        {"two sub-meshes", 2, false, true},
        {"no sub-mesh", 0, false, true},
        {"indices without vertices", 1, true, false},
    };
    for (const Case& c : cases)
    {
        SpriteRenderer& renderer = MakeQuadRenderer();
        SpriteRenderData& data = renderer.GetSprite()->GetRenderData();
        ASSERT_TRUE(renderer.PrepareRenderData(false));
        SpriteMeshData* mesh = data.AcquireWritableSharedMeshData();
        const SharedMeshDataBase::SubMesh range = mesh->subMeshes[0];
        mesh->subMeshes.clear();
        for (int i = 0; i < c.subMeshes; ++i)
            mesh->subMeshes.push_back(range);
        if (c.zeroVertices)
        {
            ResizeSpriteVertexData(*mesh, 0);
            mesh->indexData.resize_initialized(12, 0);
        }
        mesh->Release();
        LogCollector log;
        for (SpriteNodeBuildKind build : {kSpriteNodeBuildMainThread, kSpriteNodeBuildRendererFill})
        {
            NodeQueue nodes;
            EXPECT_EQ(-1, AddSpriteRenderNode(renderer, nodes.queue, nodes.state, build)) << c.what;
        }
        // Once for the builder's node; the renderer's own fill stays silent.
        const std::vector<std::string> expected = c.warns ? std::vector<std::string>{kIncompleteSpriteMeshWarning} : std::vector<std::string>{};
        EXPECT_EQ(expected, log.Messages()) << c.what;
    }
}

TEST_F(SpriteNodeBuild, TheJobBuildLeavesUnpreparedRenderDataToTheMainThreadWhichPreparesIt)
{
    SpriteRenderer& renderer = MakeQuadRenderer();
    Sprite& sprite = *renderer.GetSprite();
    ASSERT_FALSE(sprite.IsRenderDataReady());
    NodeQueue nodes;
    EXPECT_EQ(-2, AddSpriteRenderNode(renderer, nodes.queue, nodes.state, kSpriteNodeBuildJob)) << "not ready";
    EXPECT_FALSE(sprite.IsRenderDataReady()) << "a job never uploads";
    EXPECT_EQ(nullptr, nodes.queue.GetNodes()[0].rendererKindData);

    // The culling's main-thread pass over the deferred entry.
    SceneNode entry;
    entry.renderer = &renderer;
    entry.lodMask = 3;
    SpriteBuildNodesMainThread(nodes.queue, entry, nodes.state, nullptr);
    EXPECT_TRUE(sprite.IsRenderDataReady());
    EXPECT_EQ(1u, nodes.state.nextIndex);
    EXPECT_EQ(3, nodes.queue.GetNodes()[0].lodMask);
    EXPECT_EQ(&SpriteDrawDynamic, nodes.queue.GetNodes()[0].drawCallback);

    // Now ready, a job builds it too; an entry pending removal is skipped.
    NodeQueue again;
    EXPECT_EQ(0, AddSpriteRenderNode(renderer, again.queue, again.state, kSpriteNodeBuildJob));
    NodeQueue removed;
    entry.flags = SceneNode::kRemovalPendingBit;
    SpriteBuildNodesMainThread(removed.queue, entry, removed.state, nullptr);
    EXPECT_EQ(0u, removed.state.nextIndex);
    EXPECT_EQ(nullptr, removed.queue.GetNodes()[0].rendererKindData);
}

// The culling's node build on job workers over renderers of one sprite and one material: each
// node holds a reference to the mesh, the buffers and the material's data, and the queue's clear
// gives every one back.
TEST_F(SpriteNodeBuild, JobBuiltNodesHoldAReferenceEachAndTheClearGivesThemBack)
{
    Sprite& sprite = MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f));
    Material* material = Material::CreateMaterial(nullptr, 61);
    ASSERT_NE(nullptr, material);
    SharedMaterialData* materialData = material->AcquireSharedMaterialData();
    constexpr int32_t kRenderers = 700;
    std::vector<SceneNode> entries(kRenderers);
    std::vector<AABB> bounds(kRenderers);
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < kRenderers; ++i)
    {
        SpriteRenderer& renderer = MakeRenderer();
        renderer.SetSprite(&sprite);
        renderer.SetMaterial(material->GetInstanceID(), 0);
        entries[size_t(i)].renderer = &renderer;
        indices.push_back(i);
    }
    ASSERT_TRUE(sprite.PrepareRenderData(true));
    SpriteMeshData* mesh = sprite.GetRenderData().GetSharedMeshData();
    SpriteMeshBuffers* buffers = sprite.GetRenderData().GetBuffers();
    ASSERT_NE(nullptr, buffers);
    const int32_t meshBefore = mesh->GetRefCount(), buffersBefore = buffers->GetRefCount(), materialBefore = materialData->GetRefCount();
    SceneNodeList lists[kSceneNodeListCount] = {};
    IndexList visible[kSceneNodeListCount];
    lists[kDynamicSceneNodes] = SceneNodeList{bounds.data(), entries.data(), entries.size()};
    visible[kDynamicSceneNodes] = IndexList{indices.data(), kRenderers, kRenderers};
    {
        const bool hadJobs = IsJobQueueCreated();
        if (!hadJobs)
            CreateJobQueue("Job", "Worker", 4);
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        FinishRenderNodes(PrepareRenderNodes(queue, visible, lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
        ASSERT_EQ(uint32_t(kRenderers), queue.GetNodeCount());
        EXPECT_EQ(meshBefore + kRenderers, mesh->GetRefCount());
        EXPECT_EQ(buffersBefore + kRenderers, buffers->GetRefCount());
        EXPECT_EQ(materialBefore + kRenderers, materialData->GetRefCount());
        queue.Clear(true);
        EXPECT_EQ(meshBefore, mesh->GetRefCount());
        EXPECT_EQ(buffersBefore, buffers->GetRefCount());
        EXPECT_EQ(materialBefore, materialData->GetRefCount());
        if (!hadJobs)
            DestroyJobQueue();
    }
    materialData->Release();
    DestroySingleObject(material);
}

TEST_F(SpriteNodeBuild, SortPointPivotCentresTheSortingBoundsOnThePivot)
{
    // Simple: 100 x 100 px at 100 with its pivot at the lower-left corner.
    SpriteRenderer& simple = MakeRenderer();
    simple.SetSprite(&MakeSprite(100, 100, 100, Vector2f(0, 0)));
    simple.SetSpriteSortPoint(1);
    NodeQueue nodes;
    ASSERT_EQ(0, AddSpriteRenderNode(simple, nodes.queue, nodes.state, kSpriteNodeBuildMainThread));
    const AABB& world = nodes.queue.GetNodes()[0].rendererData.worldAABB;
    EXPECT_EQ(Vector3f(0, 0, 0), Vector3f(world.m_Center.x, world.m_Center.y, 0)) << "the lower-left corner, not (0.5, 0.5)";

    // Sliced from the renderer's box: c (0, 0), e (1, 0.5), pivot (0.25, 0.5) mirrored in x.
    SpriteRenderer& sliced = MakeRenderer("Sliced");
    sliced.SetSprite(&MakeSprite(64, 32, 32, Vector2f(0.25f, 0.5f)));
    sliced.SetDrawMode(kSpriteDrawModeSliced);
    sliced.SetFlipX(true);
    sliced.SetSpriteSortPoint(1);
    sliced.RefreshSprite(true);
    sliced.GetRendererData().localAABB = AABB(Vector3f(0, 0, 0.25f), Vector3f(1, 0.5f, 0.1f));
    NodeQueue slicedNodes;
    ASSERT_EQ(0, AddSpriteRenderNode(sliced, slicedNodes.queue, slicedNodes.state, kSpriteNodeBuildMainThread));
    const BaseRendererData& data = slicedNodes.queue.GetNodes()[0].rendererData;
    EXPECT_EQ(Vector3f(0.5f, 0, 0.25f), data.localAABB.m_Center);
    EXPECT_EQ(Vector3f(0.75f, 0.25f, 0.1f), data.localAABB.m_Extent);
    EXPECT_EQ(data.localAABB.m_Center, data.worldAABB.m_Center) << "the identity world matrix";
}

// ---- draws ----

TEST_F(SpriteDraw, TheDynamicDrawBakesColourAndFlipsIntoTheVertices)
{
    // 0.5 x 255 + 0.5 = 128.0; 0.2 x 255 + 0.5 = 51.5 -> 51. Linear (IEC 61966-2-1):
    // 0.5 -> 0.214041 -> 55, 0.2 -> 0.033105 -> 8.
    struct Case
    {
        int32_t colorSpace;
        bool flipX;
        uint8_t rgba[4];
    } const cases[] = {
        {kGammaColorSpace, false, {255, 128, 51, 255}},
        {kLinearColorSpace, false, {255, 55, 8, 255}},
        {kGammaColorSpace, true, {255, 128, 51, 255}},
    };
    for (const Case& c : cases)
    {
        m_Settings->m_ActiveColorSpace = c.colorSpace;
        SpriteRenderer& renderer = MakeQuadRenderer(ColorRGBAf(1.0f, 0.5f, 0.2f, 1.0f));
        renderer.SetFlipX(c.flipX);
        NodeQueue nodes;
        ASSERT_EQ(0, AddSpriteRenderNode(renderer, nodes.queue, nodes.state, kSpriteNodeBuildMainThread));
        const int drawsBefore = m_Capture.vbo->draws;
        m_Capture.colors.clear();
        m_Capture.flips.clear();
        SpriteDrawDynamic(nodes.queue.GetNodes()[0], 0);
        ASSERT_EQ(drawsBefore + 1, m_Capture.vbo->draws);
        const CapturingVBO& vbo = *m_Capture.vbo;
        ASSERT_EQ(24u, vbo.stride) << "position, colour, texture coordinate";
        ASSERT_EQ(4u, vbo.committedVertices);
        ASSERT_EQ(6u, vbo.committedIndices);
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        EXPECT_EQ(0, std::memcmp(quad, vbo.indices.data(), sizeof(quad)));
        // The quad's corners: (-1, -0.5), (1, -0.5), (-1, 0.5), (1, 0.5).
        const float sign = c.flipX ? -1.0f : 1.0f;
        const Vector3f corners[4] = {Vector3f(-sign, -0.5f, 0), Vector3f(sign, -0.5f, 0), Vector3f(-sign, 0.5f, 0), Vector3f(sign, 0.5f, 0)};
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ(corners[v], Float3At(vbo.vertices, size_t(v) * 24)) << "vertex " << v;
            EXPECT_EQ(0, std::memcmp(c.rgba, vbo.vertices.data() + v * 24 + 12, 4)) << "vertex " << v << " colour space " << c.colorSpace;
        }
        ASSERT_EQ(1u, m_Capture.colors.size());
        EXPECT_EQ(Vector4f(1, 1, 1, 1), m_Capture.colors[0]);
        EXPECT_EQ(Vector4f(1, 1, 0, 0), m_Capture.flips[0]);
    }
}

TEST_F(SpriteDraw, AChunkThatCannotBeHadDrawsNothing)
{
    SpriteRenderer& renderer = MakeQuadRenderer();
    NodeQueue nodes;
    ASSERT_EQ(0, AddSpriteRenderNode(renderer, nodes.queue, nodes.state, kSpriteNodeBuildMainThread));
    m_Capture.vbo->refuse = true;
    SpriteDrawDynamic(nodes.queue.GetNodes()[0], 0);
    EXPECT_EQ(0, m_Capture.vbo->draws);
    EXPECT_TRUE(m_Capture.colors.empty()) << "no properties for a draw that does not happen";
}

TEST_F(SpriteDraw, TheStaticDrawLeavesTheVerticesAndPassesColourAndFlipsAsProperties)
{
    SpriteRenderer& renderer = MakeQuadRenderer(ColorRGBAf(1.0f, 0.5f, 0.2f, 1.0f));
    renderer.SetFlipX(true);
    NodeQueue nodes;
    ASSERT_EQ(0, AddSpriteRenderNode(renderer, nodes.queue, nodes.state, kSpriteNodeBuildMainThread));
    const RenderNode& node = nodes.queue.GetNodes()[0];
    SpriteNodeData& data = *static_cast<SpriteNodeData*>(node.rendererKindData);
    ASSERT_NE(nullptr, data.buffers);
    ASSERT_NE(nullptr, data.buffers->vertexFormat);
    GfxBuffer* deformed = data.buffers->vertexBuffers[0];
    data.deformedBuffer = deformed;
    m_Capture.draws.clear();
    SpriteDrawStatic(node, 0);
    EXPECT_EQ(0, m_Capture.vbo->draws) << "nothing through the dynamic buffer";
    ASSERT_EQ(1u, m_Capture.draws.size());
    const GfxDeviceRecorder::RecordedDraw& draw = m_Capture.draws[0];
    EXPECT_EQ(data.buffers->indexBuffer, draw.indexBuffer);
    ASSERT_GE(draw.streams.size(), 1u);
    EXPECT_EQ(deformed, draw.streams[0].buffer);
    ASSERT_EQ(1u, draw.ranges.size());
    EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
    EXPECT_EQ(6u, draw.ranges[0].indexCount);
    EXPECT_EQ(4u, draw.ranges[0].vertexCount);
    ASSERT_EQ(1u, m_Capture.colors.size());
    EXPECT_EQ(Vector4f(1, 128 / 255.0f, 51 / 255.0f, 1), m_Capture.colors[0]);
    EXPECT_EQ(Vector4f(-1, 1, 0, 0), m_Capture.flips[0]);
}

// A quads range draws as triangles from its triangulated copy; the other topologies draw their
// own range.
TEST_F(SpriteDraw, AQuadsRangeDrawsItsTriangulatedCopyAsTriangles)
{
    SpriteRenderer& renderer = MakeQuadRenderer(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    NodeQueue nodes;
    ASSERT_EQ(0, AddSpriteRenderNode(renderer, nodes.queue, nodes.state, kSpriteNodeBuildMainThread));
    const RenderNode& node = nodes.queue.GetNodes()[0];
    SpriteNodeData& data = *static_cast<SpriteNodeData*>(node.rendererKindData);
    ASSERT_NE(nullptr, data.buffers);
    data.deformedBuffer = data.buffers->vertexBuffers[0];
    SharedMeshDataBase::SubMesh& range = data.mesh->subMeshes[0];
    const SharedMeshDataBase::SubMesh saved = range;
    const struct
    {
        int32_t topology;
        GfxPrimitiveType drawn;
        uint32_t firstByte, indexCount;
    } cases[] = {{kPrimitiveQuads, kPrimitiveTriangles, 8, 6}, {kPrimitiveTriangleStrip, kPrimitiveTriangleStrip, 0, 4}};
    for (const auto& c : cases)
    {
        range.topology = c.topology;
        range.indexCount = 4;
        range.triangulatedFirstByte = 8;
        range.triangulatedIndexCount = 6;
        m_Capture.draws.clear();
        SpriteDrawStatic(node, 0);
        ASSERT_EQ(1u, m_Capture.draws.size());
        ASSERT_EQ(1u, m_Capture.draws[0].ranges.size());
        EXPECT_EQ(c.drawn, m_Capture.draws[0].ranges[0].topology) << c.topology;
        EXPECT_EQ(c.firstByte, m_Capture.draws[0].ranges[0].firstIndexByte) << c.topology;
        EXPECT_EQ(c.indexCount, m_Capture.draws[0].ranges[0].indexCount) << c.topology;
    }
    range = saved;
}

TEST(SpriteDrawChannels, TheBatchMaskFillsTheGapsBetweenColourAndTextureCoordinates)
{
    struct Case
    {
        uint32_t mask;
        uint32_t widened;
    } const cases[] = {
        {0x49, 0x79},  // {0, 3, 6} -> {0, 3, 4, 5, 6}
        {0x19, 0x19},  // {0, 3, 4}
        {0x03, 0x03},  // nothing from 3 up
        {0x811, 0xFF1}, // {0, 4, 11} -> {0, 4 ... 11}
        {0x3001, 0x3001}, // blend channels stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.widened, WidenSpriteBatchChannels(c.mask)) << std::hex << c.mask;
}

// Nodes over meshes of the test, drawn as one run.
class SpriteDrawRunTest : public SpriteDrawingTest
{
protected:
    void TearDown() override
    {
        for (SpriteMeshData* mesh : m_Meshes)
            mesh->Release();
        SpriteDrawingTest::TearDown();
    }
    void AddNode(uint32_t vertexCount, uint32_t indexCount, int32_t maskInteraction = 0)
    {
        SpriteMeshData* mesh = KESTU_NEW(SpriteMeshData, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites);
        m_Meshes.push_back(mesh);
        ResizeSpriteVertexData(*mesh, vertexCount);
        mesh->indexData.resize_initialized(size_t(indexCount) * 2, 0);
        SharedMeshDataBase::SubMesh range;
        range.indexCount = indexCount;
        range.vertexCount = vertexCount;
        mesh->subMeshes.push_back(range);
        m_Data.push_back(SpriteNodeData{nullptr, mesh, ColorRGBAf(1, 1, 1, 1), 0, 0, maskInteraction, nullptr});
    }
    // One letter per draw: "b<n>" a dynamic batch of n meshes, "s" a node drawn alone.
    std::string DrawRun(uint32_t shaderChannelMask, bool batching = true)
    {
        std::vector<RenderNode> nodes(m_Data.size());
        std::vector<RenderNodeRunItem> items;
        for (size_t i = 0; i < m_Data.size(); ++i)
        {
            nodes[i].rendererKindData = &m_Data[i];
            nodes[i].rendererData.worldMatrix = i < m_Worlds.size() ? m_Worlds[i] : Matrix4x4f::identity;
            nodes[i].customProperties = nullptr;
            nodes[i].customPropertiesFlags = 0;
            nodes[i].drawCallback = &DrawAloneMarker;
            items.push_back(RenderNodeRunItem{int32_t(i), 0});
        }
        m_Capture.ClearLines();
        SpriteDrawRun(nodes.data(), items.data(), int32_t(items.size()), shaderChannelMask, batching);
        std::string text;
        int meshes = 0;
        for (const std::string& name : m_Capture.GetCallNames())
        {
            if (name == "BeginDynamicBatching")
                meshes = 0;
            else if (name == "DynamicBatchMesh")
                ++meshes;
            else if (name == "EndDynamicBatching")
                text += "b" + std::to_string(meshes) + " ";
            else if (name == "DrawAlone")
                text += "s ";
        }
        return text;
    }
    static void DrawAloneMarker(const RenderNode&, int32_t)
    {
        static_cast<GfxDeviceRecorder*>(GetGfxDevice())->AddLine("DrawAlone()");
    }

    std::vector<SpriteMeshData*> m_Meshes;
    std::vector<SpriteNodeData> m_Data;
    // The nodes' world matrices (identity past the end).
    std::vector<Matrix4x4f> m_Worlds;
};

constexpr uint32_t kPositionColorUV0 = 0x19;   // C = 3
constexpr uint32_t kPositionColorUV1 = 0x29;   // widened to 3, 4, 5: C = 4

TEST_F(SpriteDrawRunTest, GroupsFollowTheBatchLimits)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint32_t>> nodes; // vertices, indices, mask interaction
        uint32_t mask;
        const char* draws;
    } const cases[] = {
        {"300 x 3 = 900 batches", {{300, 6}}, kPositionColorUV0, "b1 "},
        {"301 vertices alone", {{301, 6}}, kPositionColorUV0, "s "},
        {"226 x 4 = 904 alone", {{226, 6}}, kPositionColorUV1, "s "},
        {"225 x 4 = 900 batches", {{225, 6}, {4, 6}}, kPositionColorUV1, "b2 "},
        {"31999 indices start, 32000 do not", {{300, 31999}, {300, 32000}}, kPositionColorUV0, "b1 s "},
        {"32000 combined indices fit", {{300, 31999}, {4, 1}, {4, 3}}, kPositionColorUV0, "b2 b1 "},
        {"a change of mask interaction", {{4, 6, 0}, {4, 6, 0}, {4, 6, 1}}, kPositionColorUV0, "b2 b1 "},
        {"no indices alone", {{4, 0}}, kPositionColorUV0, "s "},
    };
    for (const Case& c : cases)
    {
        m_Data.clear();
        for (const std::vector<uint32_t>& n : c.nodes)
            AddNode(n[0], n[1], n.size() > 2 ? int32_t(n[2]) : 0);
        EXPECT_EQ(c.draws, DrawRun(c.mask)) << c.what;
    }
}

TEST_F(SpriteDrawRunTest, ARunStopsBeforeItWouldPass65535Vertices)
{
    // 218 x 300 = 65400; one more would be 65700.
    for (int i = 0; i < 219; ++i)
        AddNode(300, 3);
    EXPECT_EQ("b218 b1 ", DrawRun(kPositionColorUV0));
    EXPECT_EQ(2u, m_Capture.CountCalls("BeginDynamicBatching"));
    EXPECT_EQ(2u, m_Capture.CountCalls("EndDynamicBatching"));
    // Without batching for the pass every node is drawn alone.
    m_Data.resize(3);
    EXPECT_EQ("s s s ", DrawRun(kPositionColorUV0, false));
}

TEST_F(SpriteDrawRunTest, ABatchWritesEachMeshPlacedWithItsFlipsAndColour)
{
    AddNode(4, 6);
    AddNode(4, 6);
    SetSpriteQuadMesh(*m_Meshes[0], 0, 0, 1, 1);
    SetSpriteQuadMesh(*m_Meshes[1], 0, 0, 1, 1);
    m_Data[1].flipX = 1;
    m_Data[1].color = ColorRGBAf(0, 1, 0, 1);
    EXPECT_EQ("b2 ", DrawRun(kPositionColorUV0));
    const CapturingVBO& vbo = *m_Capture.vbo;
    ASSERT_EQ(24u, vbo.stride);
    ASSERT_EQ(8u, vbo.committedVertices);
    ASSERT_EQ(12u, vbo.committedIndices);
    // The second quad's corner (1, 0) mirrored to (-1, 0), its indices behind the first's four.
    EXPECT_EQ(Vector3f(1, 0, 0), Float3At(vbo.vertices, 1 * 24));
    EXPECT_EQ(Vector3f(-1, 0, 0), Float3At(vbo.vertices, 5 * 24));
    const uint8_t white[4] = {255, 255, 255, 255}, green[4] = {0, 255, 0, 255};
    EXPECT_EQ(0, std::memcmp(white, vbo.vertices.data() + 12, 4));
    EXPECT_EQ(0, std::memcmp(green, vbo.vertices.data() + 4 * 24 + 12, 4));
    uint16_t second[6];
    std::memcpy(second, vbo.indices.data() + 12, sizeof(second));
    const uint16_t rebased[6] = {4, 5, 6, 6, 5, 7};
    EXPECT_EQ(0, std::memcmp(rebased, second, sizeof(second)));
    ASSERT_FALSE(m_Capture.colors.empty());
    EXPECT_EQ(Vector4f(1, 1, 1, 1), m_Capture.colors[0]);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), m_Capture.flips[0]);
}

// Each mesh lands where its world matrix puts it after its flips, with its own colour, in a run
// whose colours change and change back.
TEST_F(SpriteDrawRunTest, ABatchPlacesEachFlippedMeshByItsWorldMatrix)
{
    // Column-major: scale x by 2 then move by (10, 20); a quarter turn then move by (-5, 0).
    const Matrix4x4f scaledAndMoved(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1);
    const Matrix4x4f turnedAndMoved(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -5, 0, 0, 1);
    struct Case
    {
        Matrix4x4f world;
        uint8_t flipX, flipY;
        ColorRGBAf color;
        Vector3f corner; // the mesh's corner (1, 1) as drawn
        uint8_t bytes[4];
    } const cases[] = {
        {scaledAndMoved, 0, 0, ColorRGBAf(1, 1, 1, 1), Vector3f(12, 21, 0), {255, 255, 255, 255}},
        {scaledAndMoved, 1, 0, ColorRGBAf(0, 1, 0, 1), Vector3f(8, 21, 0), {0, 255, 0, 255}},
        // (1, 1) flipped to (1, -1), turned to (1, 1), moved.
        {turnedAndMoved, 0, 1, ColorRGBAf(1, 1, 1, 1), Vector3f(-4, 1, 0), {255, 255, 255, 255}},
        {turnedAndMoved, 1, 1, ColorRGBAf(1, 0, 0, 1), Vector3f(-4, -1, 0), {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        AddNode(4, 6);
        SetSpriteQuadMesh(*m_Meshes.back(), 0, 0, 1, 1);
        m_Data.back().flipX = c.flipX;
        m_Data.back().flipY = c.flipY;
        m_Data.back().color = c.color;
        m_Worlds.push_back(c.world);
    }
    EXPECT_EQ("b4 ", DrawRun(kPositionColorUV0));
    const CapturingVBO& vbo = *m_Capture.vbo;
    ASSERT_EQ(24u, vbo.stride);
    ASSERT_EQ(16u, vbo.committedVertices);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const size_t vertex = i * 4 + 3;
        EXPECT_EQ(cases[i].corner, Float3At(vbo.vertices, vertex * 24)) << i;
        EXPECT_EQ(0, std::memcmp(cases[i].bytes, vbo.vertices.data() + vertex * 24 + 12, 4)) << i;
    }
}

// ---- sorting groups ----

TEST_F(SpriteDrawingTest, SortingGroupsRunEmptyAndARenderersGroupStaysNone)
{
    EXPECT_EQ(&SortingGroupManager::Update, g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_SortingGroupsUpdate]);
    SortingGroupManager* manager = GetSortingGroupManagerPtr();
    ASSERT_NE(nullptr, manager);
    g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_SortingGroupsUpdate]();
    EXPECT_EQ(0u, manager->GetGroupCount());
    dynamic_array<SortingGroupSortRecord> records(MemLabelIdentifier::TempAlloc);
    records.push_back(SortingGroupSortRecord{Vector3f(1.0f, 2.0f, 3.0f), {4.0f, 5.0f}, 6u});
    manager->GetSortRecords(records);
    EXPECT_TRUE(records.empty());

    SpriteRenderer& renderer = MakeQuadRenderer();
    SpriteRenderer& parent = MakeRenderer("Parent");
    renderer.SetSortingGroupID(5, 0);
    renderer.GetGameObject().QueryTransform()->SetParent(parent.GetGameObject().QueryTransform());
    EXPECT_EQ(SortingGroupManager::kNoSortingGroup, renderer.GetSortingGroupID(0));
}

// ---- renderer bounds ----

TEST_F(SpriteDrawingTest, RendererLocalBoundsAreTheSpritesBoxInItsOwnSpace)
{
    SpriteRenderer& renderer = MakeQuadRenderer();
    Transform& transform = *renderer.GetGameObject().QueryTransform();
    transform.SetPosition(Vector3f(3, 4, 0));
    transform.SetLocalScale(Vector3f(2, 2, 1));
    AABB bounds;
    ASSERT_TRUE(GetGameObjectRendererLocalBounds(renderer.GetGameObject(), bounds));
    EXPECT_NEAR(0.0f, bounds.m_Center.x, 1e-6f);
    EXPECT_NEAR(0.0f, bounds.m_Center.y, 1e-6f);
    EXPECT_NEAR(1.0f, bounds.m_Extent.x, 1e-6f);
    EXPECT_NEAR(0.5f, bounds.m_Extent.y, 1e-6f);
    const AABB world = GetRendererWorldBoundsOrEmpty(&renderer);
    EXPECT_NEAR(3.0f, world.m_Center.x, 1e-6f);
    EXPECT_NEAR(2.0f, world.m_Extent.x, 1e-6f);

    SpriteRenderer& empty = MakeRenderer("Empty");
    bounds = AABB(Vector3f(7, 7, 7), Vector3f(7, 7, 7));
    EXPECT_FALSE(GetGameObjectRendererLocalBounds(empty.GetGameObject(), bounds)) << "zero extent";
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.m_Extent);
    EXPECT_FALSE(GetRendererLocalBounds(nullptr, bounds));
    EXPECT_EQ(Vector3f(0, 0, 0), GetRendererWorldBoundsOrEmpty(nullptr).m_Extent);
}
} // namespace spritedrawtest

namespace spritedrawtest
{
// The reset of a circle collider added next to a 2 x 1 unit sprite: the larger half-size as its
// radius, the box's centre as its offset.
TEST_F(SpriteDrawingTest, ACircleColliderAddedNextToASpriteTakesItsSize)
{
    SpriteRenderer& renderer = MakeQuadRenderer();
    Kestu::Component* added = AddComponent(renderer.GetGameObject(), TypeOf<CircleCollider2D>());
    ASSERT_NE(nullptr, added);
    const CircleCollider2D& circle = *static_cast<CircleCollider2D*>(added);
    EXPECT_FLOAT_EQ(1.0f, circle.m_Radius);
    EXPECT_EQ(Vector2f(0, 0), circle.m_Offset);
}

// A box collider added next to a sprite renderer: sized from the renderer's bounds for its draw
// mode (the sprite flipped, or the drawn size around the pivot) and holding its tiling property.
TEST_F(SpriteDrawingTest, ABoxColliderAddedNextToASpriteTakesItsBoundsAndTiling)
{
    struct Case
    {
        const char* what;
        int32_t drawMode;
        bool flipX;
        Vector2f size;
        Vector2f expectedSize, expectedOffset;
    } const cases[] = {
        // 64 x 32 pixels at 32 a unit, pivot (0.25, 0.75): x from -0.5 to 1.5, y from -0.75 to 0.25.
        {"simple", kSpriteDrawModeSimple, false, Vector2f(0, 0), Vector2f(2.0f, 1.0f), Vector2f(0.5f, -0.25f)},
        {"simple flipped", kSpriteDrawModeSimple, true, Vector2f(0, 0), Vector2f(2.0f, 1.0f), Vector2f(-0.5f, -0.25f)},
        // Drawn 3 x 2: x from -0.75 to 2.25, y from -1.5 to 0.5.
        {"tiled", kSpriteDrawModeTiled, false, Vector2f(3.0f, 2.0f), Vector2f(3.0f, 2.0f), Vector2f(0.75f, -0.5f)},
    };
    for (const Case& c : cases)
    {
        SpriteRenderer& renderer = MakeRenderer(c.what);
        Sprite& sprite = MakeSprite(64, 32, 32, Vector2f(0.25f, 0.75f));
        sprite.SetOffset(Vector2f(-16.0f, 8.0f)); // the rectangle's centre from the pivot, in pixels
        sprite.SetBorder(Vector4f(8, 4, 8, 4));
        renderer.SetSprite(&sprite);
        renderer.SetFlipX(c.flipX);
        renderer.SetDrawMode(c.drawMode);
        if (c.drawMode != kSpriteDrawModeSimple)
            renderer.SetSize(c.size);
        Kestu::Component* added = AddComponent(renderer.GetGameObject(), TypeOf<BoxCollider2D>());
        ASSERT_NE(nullptr, added) << c.what;
        const BoxCollider2D& box = *static_cast<BoxCollider2D*>(added);
        EXPECT_NEAR(c.expectedSize.x, box.m_Size.x, 1e-6f) << c.what;
        EXPECT_NEAR(c.expectedSize.y, box.m_Size.y, 1e-6f) << c.what;
        EXPECT_NEAR(c.expectedOffset.x, box.m_Offset.x, 1e-6f) << c.what;
        EXPECT_NEAR(c.expectedOffset.y, box.m_Offset.y, 1e-6f) << c.what;
        EXPECT_FALSE(box.m_AutoTiling) << c.what;
        EXPECT_EQ(c.drawMode, box.m_SpriteTilingProperty.drawMode) << c.what;
        EXPECT_EQ(Vector4f(0.25f, 0.125f, 0.25f, 0.125f), box.m_SpriteTilingProperty.border) << c.what;
        EXPECT_EQ(Vector2f(2.0f, 1.0f), box.m_SpriteTilingProperty.oldSize) << c.what;
        EXPECT_EQ(Vector2f(0.25f, 0.75f), box.m_SpriteTilingProperty.pivot) << c.what;
    }

    // Without a sprite the renderer has no bounds: the box keeps its reset size.
    SpriteRenderer& empty = MakeRenderer("Empty");
    const BoxCollider2D& unsized = *static_cast<BoxCollider2D*>(AddComponent(empty.GetGameObject(), TypeOf<BoxCollider2D>()));
    EXPECT_EQ(Vector2f(1, 1), unsized.m_Size);
    EXPECT_EQ(Vector2f(0, 0), unsized.m_Offset);
}
} // namespace spritedrawtest
