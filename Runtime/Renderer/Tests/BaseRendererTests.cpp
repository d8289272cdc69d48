// The base renderer data and its sorting-group operations (BaseRendererData), per-frame
// renderers (IntermediateRenderer) with the list that owns them, and the render node they fill.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Renderer/Tests/RendererSceneTestSupport.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"

using namespace scenetest;

namespace
{
constexpr float kBoundsNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kBoundsInfinity = std::numeric_limits<float>::infinity();

Matrix4x4f RendererScaleMatrix(const Vector3f& scale)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.SetScale(scale);
    return m;
}

// A per-frame renderer, initialised as a caller would.
IntermediateRenderer* MakeIntermediate(const Vector3f& position, int32_t layer = 3, uint32_t castShadows = 1)
{
    IntermediateRenderer* renderer = new CountingRenderer();
    Matrix4x4f m = Matrix4x4f::identity;
    m.SetTranslate(position);
    renderer->Initialize(m, AABB(Vector3f(), Vector3f(1, 1, 1)), 77, layer, castShadows, true);
    return renderer;
}
} // namespace

TEST(BaseRendererData, InitSetsTheDefaultsAndKeepsTheUpperFlagBits)
{
    BaseRendererData data;
    data.flags = 0xFFFFFFFFu;
    data.sortKey = 1;
    data.sortingGroupWord = 2;
    data.staticBatchSubMeshCount = 3;
    data.lightmapIndex = 4;
    data.renderingLayerMask = 5;
    data.rendererPriority = 6;
    data.lightmapST = Vector4f(9, 9, 9, 9);
    data.Init(kRendererSprite);
    // Bits 19-31 kept; 0-18 the defaults (cast shadows 1, receive, motion vectors 1, dynamic
    // occludee) with type 3.
    EXPECT_EQ(0xFFF80000u | 0x40543u, data.flags);
    EXPECT_EQ(kRendererSprite, data.GetRendererType());
    EXPECT_EQ(0x80008000u, data.sortKey);
    EXPECT_EQ(0xFFFFF000u, data.sortingGroupWord);
    EXPECT_EQ(0, data.staticBatchFirstSubMesh);
    EXPECT_EQ(0, data.staticBatchSubMeshCount);
    EXPECT_EQ(0xFFFF, data.lightmapIndex);
    EXPECT_EQ(0xFFFF, data.dynamicLightmapIndex);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), data.lightmapST);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), data.dynamicLightmapST);
    EXPECT_EQ(1u, data.renderingLayerMask);
    EXPECT_EQ(0, data.rendererPriority);

    BaseRendererData fresh;
    fresh.Init(kRendererIntermediate);
    EXPECT_EQ(0x4054Cu, fresh.flags);
}

TEST(BaseRendererData, SortingGroupOperationsShareOneWord)
{
    IntermediateRenderer renderer;
    BaseRenderer& base = renderer;
    base.SetSortingGroupOrder(0x1ABC, 5);
    EXPECT_EQ(0xFFFFFABCu, base.GetRendererData().sortingGroupWord) << "the low 12 bits of the order";
    base.SetSortingGroupID(0x12345, 0);
    EXPECT_EQ((0x12345u << 12) | 0xABC, base.GetRendererData().sortingGroupWord);
    EXPECT_EQ(0x12345u, base.GetSortingGroupID(7));
    EXPECT_EQ(0xABCu, base.GetSortingGroupOrder(7));
    // The detach value of the sorting-group system.
    base.SetSortingGroupID(0xFFFFF, 0);
    EXPECT_EQ(0xFFFFFABCu, base.GetRendererData().sortingGroupWord);
    EXPECT_EQ(1, base.GetLayeringPartCount());
    EXPECT_EQ(0, base.GetStaticBatchMeshID());

    EXPECT_EQ(0xFFFFFABC80008000ull, base.GetLayeringData());
    base.SetLayeringData(0x0000100000007FFFull);
    EXPECT_EQ(0x7FFFu, base.GetRendererData().sortKey);
    EXPECT_EQ(0x1000u, base.GetRendererData().sortingGroupWord);
}

TEST(IntermediateRenderer, InitializeClassifiesLayerScaleAndBounds)
{
    struct Case
    {
        const char* name;
        int32_t layer;
        Vector3f scale;
        int32_t expectedLayer;
        int32_t expectedTransformType;
    };
    const Case cases[] = {
        {"identity", 31, Vector3f(1, 1, 1), 31, 0},
        {"uniform scale 2", 32, Vector3f(2, 2, 2), 0, 1},
        {"non-uniform scale", -1, Vector3f(1, 2, 1), 0, 2},
        {"within the tolerance of 1", 5, Vector3f(1.000001f, 1, 1), 5, 0},
        {"a zero axis", 5, Vector3f(1, 0, 1), 5, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntermediateRenderer renderer;
        renderer.Initialize(RendererScaleMatrix(c.scale), AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 41, c.layer, 2, false);
        EXPECT_EQ(c.expectedLayer, renderer.GetLayer());
        EXPECT_EQ(c.expectedTransformType, renderer.GetRendererData().transformType);
        EXPECT_EQ(Vector3f(c.scale.x, 0, 0), renderer.GetWorldAABB().m_Center);
        EXPECT_EQ(c.scale, renderer.GetWorldAABB().m_Extent);
    }

    IntermediateRenderer renderer;
    EXPECT_EQ(kRendererIntermediate, renderer.GetRendererType());
    EXPECT_EQ(0, renderer.GetMaterialID(0));
    renderer.Initialize(Matrix4x4f::identity, AABB(), 41, 2, 2, false);
    EXPECT_EQ(1, renderer.GetMaterialCount());
    EXPECT_EQ(41, renderer.GetMaterialID(5));
    // Bits 6-12: cast shadows 2, not receiving, no motion vectors, visible; the rest kept.
    EXPECT_EQ(0x4108Cu, renderer.GetRendererData().flags);
}

TEST(IntermediateRenderer, NonFiniteLocalBoundsGiveZeroBounds)
{
    const AABB bad[] = {AABB(Vector3f(0, 0, 0), Vector3f(1, kBoundsNaN, 1)), AABB(Vector3f(kBoundsInfinity, 0, 0), Vector3f(1, 1, 1)),
        AABB(Vector3f(0, 0, -kBoundsInfinity), Vector3f(1, 1, 1))};
    for (const AABB& bounds : bad)
    {
        IntermediateRenderer renderer;
        Matrix4x4f m = Matrix4x4f::identity;
        m.SetTranslate(Vector3f(4, 5, 6));
        renderer.Initialize(m, bounds, 1, 0, 0, true);
        EXPECT_EQ(Vector3f::Zero, renderer.GetRendererData().localAABB.m_Center);
        EXPECT_EQ(Vector3f::Zero, renderer.GetRendererData().localAABB.m_Extent);
        EXPECT_EQ(Vector3f::Zero, renderer.GetWorldAABB().m_Center);
        EXPECT_EQ(Vector3f::Zero, renderer.GetWorldAABB().m_Extent);
    }
}

TEST(IntermediateRenderer, TheListOwnsItsRenderersAndRefusesThemWhileLocked)
{
    IntermediateRenderers list;
    CountingRenderer::s_Destroyed = 0;
    list.Add(MakeIntermediate(Vector3f(1, 2, 3), 7, 3), 0x5ull);
    list.Add(MakeIntermediate(Vector3f(4, 5, 6)), 0x8000000000000000ull);
    ASSERT_EQ(2u, list.GetCount());
    const SceneNode& node = list.GetNodes()[0];
    EXPECT_EQ(7, node.layer);
    EXPECT_EQ(0x5ull, node.sceneMask);
    EXPECT_EQ(3u, node.GetCastShadows());
    EXPECT_EQ(0xC0000000u, node.flags);
    EXPECT_EQ(Vector3f(1, 2, 3), list.GetBounds()[0].m_Center);

    {
        LogCollector log(LogCollector::kQuietConsole);
        list.Lock();
        list.Add(MakeIntermediate(Vector3f()), 1);
        list.Add(MakeIntermediate(Vector3f()), 1);
        list.Unlock();
        EXPECT_EQ((std::vector<std::string>{IntermediateRenderers::kAddAfterCullingMessage, IntermediateRenderers::kAddAfterCullingMessage}),
            log.MessagesOf({LogTypeError}));
        EXPECT_EQ(std::string("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, "
                              "called Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to in "
                              "OnPreCull, for example."),
            IntermediateRenderers::kAddAfterCullingMessage);
    }
    EXPECT_EQ(2, CountingRenderer::s_Destroyed) << "both refused renderers are gone";
    EXPECT_EQ(2u, list.GetCount());

    list.Truncate(1);
    EXPECT_EQ(3, CountingRenderer::s_Destroyed);
    EXPECT_EQ(1u, list.GetCount());
    list.Truncate(5);
    EXPECT_EQ(1u, list.GetCount());
    list.Truncate(0);
    EXPECT_EQ(4, CountingRenderer::s_Destroyed);
    EXPECT_EQ(0u, list.GetBounds().size());
}

// The scene's own list is locked by the culling counter and emptied by the frame's clear.
namespace
{
class RendererScenePerFrame : public RendererSceneTest
{
};
} // namespace

TEST_F(RendererScenePerFrame, TheScenesListFollowsTheCullingCounter)
{
    CountingRenderer::s_Destroyed = 0;
    IntermediateRenderers& list = Scene().GetIntermediateRenderers();
    Scene().SetCullingInProgress(true);
    EXPECT_EQ(1, list.GetLockCount());
    {
        LogCollector log(LogCollector::kQuietConsole);
        list.Add(MakeIntermediate(Vector3f()), 1);
        EXPECT_EQ(1, log.Count("Unable to add Renderer to the Scene after Culling."));
    }
    Scene().SetCullingInProgress(false);
    EXPECT_EQ(0, list.GetLockCount());
    list.Add(MakeIntermediate(Vector3f()), 1);
    list.Add(MakeIntermediate(Vector3f()), 1);
    EXPECT_EQ(2u, list.GetCount());
    Scene().ClearIntermediateRenderers();
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_EQ(3, CountingRenderer::s_Destroyed);
}

TEST(RenderNode, APerFrameRendererFillsItsNodeWithItsDataBlockAndOneMaterial)
{
    RenderNodeQueue queue(MemLabelIdentifier::TempAlloc);
    queue.GetNodes().resize_initialized(2, RenderNode());
    LinearPageBuffer buffer(&queue.GetBlockMemory());
    IntermediateRenderer renderer;
    renderer.Initialize(RendererScaleMatrix(Vector3f(2, 2, 2)), AABB(Vector3f(), Vector3f(1, 1, 1)), 41, 6, 1, true);
    renderer.GetRendererData().flags |= 0x3u << 13 | 0x7u << 15; // probe usages, cleared in the node
    ShaderPropertySheet* block = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    renderer.SetPropertyBlock(block);
    block->Release();
    ASSERT_EQ(1, block->GetRefCount());

    RenderNodeFillState state;
    state.lodFade = 0.25f;
    state.nextIndex = 1;
    state.buffer = &buffer;
    EXPECT_EQ(1, renderer.AddAsRenderNode(queue, state));
    const RenderNode& node = queue.GetNodes()[1];
    EXPECT_EQ(&renderer, node.renderer);
    EXPECT_EQ(6, node.layer);
    EXPECT_EQ(0.25f, node.lodFade);
    EXPECT_EQ(0, node.instanceID);
    EXPECT_EQ(1, node.rendererData.transformType);
    EXPECT_EQ(renderer.GetRendererData().sortKey, node.rendererData.sortKey);
    EXPECT_EQ(renderer.GetRendererData().flags & ~(0x1Fu << 13), node.rendererData.flags);
    EXPECT_EQ(Vector3f(2, 2, 2), node.rendererData.worldAABB.m_Extent);
    EXPECT_EQ(RenderNode::kNoProbe, node.probeVolumeIndex);
    EXPECT_EQ(RenderNode::kNoProbe, node.reflectionProbeIndex);
    ASSERT_EQ(1, node.materialCount);
    ASSERT_NE(nullptr, node.materials);
    EXPECT_EQ(-1, node.materials[0].customValue) << "no material exists: the default one";
    EXPECT_EQ(block, node.customProperties);
    EXPECT_EQ(0u, node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag);
    EXPECT_EQ(2, block->GetRefCount()) << "the node holds a reference";

    // Outside the queue's nodes, or without block memory: nothing is filled.
    state.nextIndex = 2;
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue, state));
    state.nextIndex = 0;
    state.buffer = nullptr;
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue, state));

    queue.Clear(true);
    EXPECT_EQ(1, block->GetRefCount());
    EXPECT_EQ(0u, queue.GetNodeCount());
}

TEST(RenderNode, SeveralBlocksMakeAPerMaterialArray)
{
    RenderNodeQueue queue(MemLabelIdentifier::TempAlloc);
    queue.GetNodes().resize_initialized(1, RenderNode());
    LinearPageBuffer buffer(&queue.GetBlockMemory());
    ShaderPropertySheet* a = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    ShaderPropertySheet* b = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    ShaderPropertySheet* const blocks[] = {a, nullptr, b};
    RenderNode& node = queue.GetNodes()[0];
    RenderNode::SetCustomPropertyBlocks(blocks, 3, buffer, node);
    node.materialCount = 3;
    EXPECT_EQ(RenderNode::kPerMaterialPropertiesFlag, node.customPropertiesFlags);
    const auto* entries = static_cast<const RenderNodePerMaterialProperties*>(node.customProperties);
    EXPECT_EQ(a, entries[0].block);
    EXPECT_EQ(nullptr, entries[1].block);
    EXPECT_EQ(b, entries[2].block);
    EXPECT_EQ(2, a->GetRefCount());
    EXPECT_EQ(2, b->GetRefCount());
    queue.Clear(false);
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(1, b->GetRefCount());
    a->Release();
    b->Release();
}
