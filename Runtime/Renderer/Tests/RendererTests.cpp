// The renderer base: its sort key (worked out by hand), its flags word and defaults, its scene
// membership with the scene's reports and the parent hierarchy bookkeeping, its materials and
// property blocks with the render node they give.
#include "Runtime/Renderer/Tests/RendererTestSupport.h"
#include <algorithm>
#include <tuple>
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

using namespace renderertest;

namespace
{
class RendererSortKey : public RendererTest
{
};
class RendererFlags : public RendererTest
{
};
class RendererSceneMembership : public RendererTest
{
};
class RendererMaterials : public RendererTest
{
};

ShaderPropertySheet* NewSheet()
{
    return KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
}

// The renderer's transform changed for the system, cleared.
bool TakeChanged(const Renderer& renderer, int32_t system)
{
    dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
    GetTransformChangeDispatch().GetAndClearChangedTransforms(system, changed);
    const Transform* transform = renderer.GetGameObject().QueryTransform();
    for (const TransformAccess& access : changed)
        if (access.hierarchy->transforms[access.index] == transform)
            return true;
    return false;
}

constexpr uint32_t kActors = 0x1111;
constexpr uint32_t kBack = 0x2222;
constexpr uint32_t kFront = 0x3333;
} // namespace

// ((layer XOR 0x8000) << 16) | ((order + 0x8000) & 0xFFFF), compared unsigned.
TEST_F(RendererSortKey, TheKeyPacksLayerThenOrderSoThatUnsignedOrderSortsByBoth)
{
    struct Case
    {
        int16_t layer;
        int16_t order;
        uint32_t key;
    };
    const Case cases[] = {
        {0, 0, 0x80008000u},
        {-1, 5, 0x7FFF8005u},
        {1, -32768, 0x80010000u},
        {32767, 32767, 0xFFFFFFFFu},
        {-32768, -32768, 0x00000000u},
        {0, -1, 0x80007FFFu},
        {-1, 32767, 0x7FFFFFFFu},
    };
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
    EXPECT_EQ(0x80008000u, renderer.GetRendererData().sortKey) << "a new renderer";
    std::vector<std::tuple<uint32_t, int16_t, int16_t>> keyed;
    for (const Case& c : cases)
    {
        renderer.SetStoredSorting(c.layer, c.order);
        renderer.UpdateSortKey();
        EXPECT_EQ(c.key, renderer.GetRendererData().sortKey) << c.layer << " " << c.order;
        keyed.emplace_back(renderer.GetRendererData().sortKey, c.layer, c.order);
    }
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 1; i < keyed.size(); ++i)
    {
        const auto& a = keyed[i - 1];
        const auto& b = keyed[i];
        EXPECT_TRUE(std::get<1>(a) < std::get<1>(b) || (std::get<1>(a) == std::get<1>(b) && std::get<2>(a) < std::get<2>(b)));
    }
}

TEST_F(RendererSortKey, AnUnchangedOrderIsNotRecomputedAndAWideOneIsTruncated)
{
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
    renderer.SetSortingOrder(7);
    renderer.SetLayeringData(0xFFFFF000'12345678ull);
    renderer.SetSortingOrder(7);
    EXPECT_EQ(0x12345678u, renderer.GetRendererData().sortKey) << "the same order leaves the key alone";
    // What a script's 40000 becomes.
    renderer.SetSortingOrder(int16_t(40000));
    EXPECT_EQ(-25536, renderer.GetSortingOrder());
    EXPECT_EQ(0x80001C40u, renderer.GetRendererData().sortKey) << "(-25536 + 0x8000) & 0xFFFF";
}

TEST_F(RendererSortKey, LayerIDsAreCheckedAndTheLayerValueFollowsTheList)
{
    const SortingLayerList layers{{"Back", "Default", "Actors"}, {kBack, 0, kActors}};
    InstallSortingLayers(&layers);
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
    renderer.SetSortingLayerID(int32_t(kActors));
    EXPECT_EQ(1, renderer.GetSortingLayer());
    EXPECT_EQ(0x80018000u, renderer.GetRendererData().sortKey);
    renderer.SetSortingLayerID(int32_t(kBack));
    EXPECT_EQ(-1, renderer.GetSortingLayer());
    EXPECT_EQ(int32_t(kBack), renderer.GetSortingLayerID());

    {
        LogCollector log(LogCollector::kQuietConsole);
        renderer.SetSortingLayerID(12345);
        EXPECT_EQ(1, log.Count(Renderer::kInvalidLayerIDMessage));
        EXPECT_EQ(std::vector<int32_t>{renderer.GetInstanceID()}, log.InstanceIDs());
    }
    EXPECT_EQ(-1, renderer.GetSortingLayer()) << "refused: nothing changes";
    EXPECT_EQ(0x7FFF8000u, renderer.GetRendererData().sortKey);
    EXPECT_EQ(0, renderer.GetStoredSortingLayerID()) << "the stored ID is the file's, never set here";

    renderer.SetSortingLayerID(0);
    EXPECT_EQ(0, renderer.GetSortingLayer());

    // The stored value is what sorts; the ID is what the current list has at that position.
    renderer.SetStoredSorting(1, 0);
    const SortingLayerList changed{{"Default", "Front", "Actors"}, {0, kFront, kActors}};
    InstallSortingLayers(&changed);
    EXPECT_EQ(int32_t(kFront), renderer.GetSortingLayerID());
    renderer.SetStoredSorting(5, 0);
    EXPECT_EQ(0, renderer.GetSortingLayerID()) << "a value outside the list";
}

TEST_F(RendererFlags, NewRenderersCarryTheirTypesDefaults)
{
    const TestMeshRenderer& mesh = MakeRenderer<TestMeshRenderer>();
    const BaseRendererData& data = mesh.GetRendererData();
    EXPECT_EQ(0x0004A541u, data.flags) << "type 1, shadows cast 1 and received, motion vectors 1, probes 1, occludee";
    EXPECT_FALSE(mesh.IsVisible()) << "unseen until culling reports it";
    EXPECT_EQ(1u, data.renderingLayerMask);
    EXPECT_EQ(0, data.rendererPriority);
    EXPECT_EQ(0xFFFF, data.lightmapIndex);
    EXPECT_EQ(0xFFFF, data.dynamicLightmapIndex);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), data.lightmapST);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), data.dynamicLightmapST);
    EXPECT_EQ(0xFFFFF000u, data.sortingGroupWord);
    EXPECT_EQ(0x80008000u, data.sortKey);
    EXPECT_EQ(0, data.staticBatchSubMeshCount);
    EXPECT_EQ(1, mesh.GetMaterialCount()) << "added through the component rules: reset gives one slot";
    EXPECT_TRUE(mesh.GetEnabled());
    EXPECT_TRUE(mesh.GetVisibleInScene());

    const SpriteRenderer& sprite = MakeRenderer<SpriteRenderer>("Sprite");
    EXPECT_EQ(0x0004A403u, sprite.GetRendererData().flags) << "type 3 without the shadow bits";
}

// Only an enabled renderer, visible in scene, of an active game object has a node.
TEST_F(RendererSceneMembership, OnlyEnabledVisibleRenderersOfActiveObjectsAreInTheScene)
{
    for (int bits = 0; bits < 8; ++bits)
    {
        const bool enabled = (bits & 1) != 0;
        const bool visibleInScene = (bits & 2) != 0;
        const bool active = (bits & 4) != 0;
        TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
        renderer.SetEnabled(enabled);
        renderer.SetVisibleInScene(visibleInScene);
        renderer.GetGameObject().SetSelfActive(active);
        EXPECT_EQ(enabled && visibleInScene && active, renderer.IsInScene()) << enabled << visibleInScene << active;
        renderer.SetEnabled(true);
        renderer.SetVisibleInScene(true);
        renderer.GetGameObject().SetSelfActive(true);
        EXPECT_TRUE(renderer.IsInScene()) << "each switched back on: in the scene";
    }
}

TEST_F(RendererSceneMembership, ASeenRendererThatLeavesIsToldAndRaisesItsEvent)
{
    GameObject& gameObject = MakeGameObject("Seen", {"Transform", "TestMeshRenderer", "VisibilityRecorder"});
    TestMeshRenderer& renderer = *gameObject.QueryComponent<TestMeshRenderer>();
    std::vector<int32_t> events;
    const auto listener = [](void* userData, Object*, int32_t event) { static_cast<std::vector<int32_t>*>(userData)->push_back(event); };
    renderer.AddEvent(listener, &events);
    const int32_t handle = renderer.GetSceneHandle();
    Scene().NotifyVisibility(nullptr, 0, &handle, 1);
    ASSERT_TRUE(renderer.IsVisible());

    gameObject.SetSelfActive(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_EQ((std::vector<std::string>{"Seen visible", "Seen invisible"}), RecordedMessages());
    EXPECT_EQ((std::vector<int32_t>{Renderer::kBecameVisibleEvent, Renderer::kBecameInvisibleEvent}), events);

    // Unseen, it leaves quietly.
    gameObject.SetSelfActive(true);
    renderer.SetEnabled(false);
    EXPECT_EQ(2u, RecordedMessages().size());
    renderer.RemoveEvent(listener, &events);
}

// During culling the scene parks the renderer: nothing else registers it until the scene adds it.
TEST_F(RendererSceneMembership, ARendererAddedDuringCullingIsRegisteredOnlyWhenTheSceneAddsIt)
{
    OwnUpdateManagerScope updates;
    const int32_t system = updates.RegisterMeshType();
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
    renderer.SetEnabled(false);
    const size_t watched = Renderer::GetWatchedGameObjectCount();

    Scene().SetCullingInProgress(true);
    renderer.SetEnabled(true);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_FALSE(Watches(renderer, system)) << "no update registration";
    EXPECT_FALSE(WatchesParentChanges(renderer)) << "no hierarchy registration";
    EXPECT_EQ(watched, Renderer::GetWatchedGameObjectCount());

    Scene().SetCullingInProgress(false);
    Scene().ApplyPendingChanges();
    EXPECT_NE(-1, renderer.GetSceneHandle());
    EXPECT_TRUE(Watches(renderer, system));
    EXPECT_TRUE(WatchesParentChanges(renderer));
    EXPECT_EQ(watched + 1, Renderer::GetWatchedGameObjectCount());
}

TEST_F(RendererSceneMembership, TheParentInterestLastsWhileAnyRendererOfTheObjectIsInTheScene)
{
    ASSERT_NE(-1, Renderer::GetParentHierarchySystem());
    GameObject& gameObject = MakeGameObject("Two", {"Transform", "TestMeshRenderer", "SpriteRenderer"});
    TestMeshRenderer& first = *gameObject.QueryComponent<TestMeshRenderer>();
    SpriteRenderer& second = *gameObject.QueryComponent<SpriteRenderer>();
    first.SetEnabled(false);
    second.SetEnabled(false);
    EXPECT_FALSE(WatchesParentChanges(first));
    first.SetEnabled(true);
    EXPECT_TRUE(WatchesParentChanges(first));
    second.SetEnabled(true);
    first.SetEnabled(false);
    EXPECT_TRUE(WatchesParentChanges(first)) << "the second is still in the scene";
    second.SetEnabled(false);
    EXPECT_FALSE(WatchesParentChanges(first));
}

TEST_F(RendererSceneMembership, ReparentingLeavesTheSortingGroupAndALayerChangeReachesTheNode)
{
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>("Child");
    GameObject& parent = MakeGameObject("Parent", {"Transform"});
    renderer.SetSortingGroupID(0x123, 0);
    renderer.SetSortingGroupOrder(9, 0);
    renderer.GetGameObject().QueryTransform()->SetParent(parent.QueryTransform());
    EXPECT_EQ(0xFFFFFu, renderer.GetSortingGroupID(0));
    EXPECT_EQ(9u, renderer.GetSortingGroupOrder(0)) << "the manager's value is kept";

    renderer.GetGameObject().SetLayer(5);
    EXPECT_EQ(5, Scene().GetNodes()[size_t(renderer.GetSceneHandle())].layer);
}

TEST_F(RendererMaterials, TheCountTrimsStaticBatchingAndMarksTheRendererOnlyWhenItChanges)
{
    OwnUpdateManagerScope updates;
    const int32_t system = updates.RegisterMeshType();
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    TakeChanged(renderer, system);
    renderer.GetRendererData().staticBatchSubMeshCount = 5;
    renderer.SetMaterialCount(3);
    EXPECT_EQ(3, renderer.GetMaterialCount());
    EXPECT_EQ(3, renderer.GetRendererData().staticBatchSubMeshCount);
    EXPECT_TRUE(TakeChanged(renderer, system));
    renderer.SetMaterialCount(3);
    EXPECT_FALSE(TakeChanged(renderer, system)) << "the same count again does nothing";
    EXPECT_EQ(0, renderer.GetMaterialID(2)) << "new slots hold no material";
    renderer.SetMaterial(77, 2);
    renderer.SetMaterial(78, 3);
    EXPECT_EQ(77, renderer.GetMaterialID(2));
    EXPECT_EQ(0, renderer.GetMaterialID(3)) << "outside the slots";
}

TEST_F(RendererMaterials, PerMaterialBlocksFallBackToTheRendererWideOneInTheNode)
{
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
    renderer.SetMaterialCount(3);
    ShaderPropertySheet* a = NewSheet();
    ShaderPropertySheet* b = NewSheet();
    renderer.PerMaterialProperties().resize_initialized(3, nullptr);
    renderer.PerMaterialProperties()[0] = a;
    renderer.PerMaterialProperties()[2] = b;
    ShaderPropertySheet* wide = renderer.GetOrCreateCustomProperties();

    RenderNodeQueue queue(MemLabelIdentifier::TempAlloc);
    queue.GetNodes().resize_uninitialized(1);
    LinearPageBuffer buffer(&queue.GetBlockMemory());
    RenderNodeFillState state;
    state.lodFade = 0.5f;
    state.buffer = &buffer;
    ASSERT_EQ(0, renderer.AddAsRenderNode(queue, state));
    const RenderNode& node = queue.GetNodes()[0];
    EXPECT_EQ(renderer.GetInstanceID(), node.instanceID);
    EXPECT_EQ(0, node.lodMask);
    EXPECT_EQ(0.5f, node.lodFade);
    EXPECT_EQ(nullptr, node.drawCallback);
    EXPECT_EQ(3, node.materialCount);
    ASSERT_EQ(RenderNode::kPerMaterialPropertiesFlag, node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag);
    const auto* entries = static_cast<const RenderNodePerMaterialProperties*>(node.customProperties);
    EXPECT_EQ(a, entries[0].block);
    EXPECT_EQ(wide, entries[1].block);
    EXPECT_EQ(b, entries[2].block);
    EXPECT_EQ(2, wide->GetRefCount()) << "the node holds its own reference";
    queue.Clear(false);

    // Without per-material blocks the node gets the renderer-wide one alone.
    renderer.ReleasePropertyBlocks();
    renderer.PerMaterialProperties().clear();
    EXPECT_EQ(0u, renderer.GetPerMaterialPropertyCount());

    queue.GetNodes().resize_uninitialized(1);
    LinearPageBuffer second(&queue.GetBlockMemory());
    state.buffer = &second;
    ASSERT_EQ(0, renderer.AddAsRenderNode(queue, state));
    EXPECT_EQ(nullptr, queue.GetNodes()[0].customProperties);
    EXPECT_EQ(0u, queue.GetNodes()[0].customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag);
}

// After loading, the per-material list is either empty or exactly as long as the materials.
TEST_F(RendererMaterials, ASharedRendererWideBlockIsCopiedBeforeItIsWritten)
{
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
    const FastPropertyName name("_Cutoff");
    ShaderPropertySheet* first = renderer.GetOrCreateCustomProperties();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, first->GetRefCount());
    first->SetFloat(name, 0.25f);
    EXPECT_EQ(first, renderer.GetOrCreateCustomProperties()) << "held by the renderer alone";

    first->AddRef(); // as a render node holds it
    ShaderPropertySheet* copy = renderer.GetOrCreateCustomProperties();
    ASSERT_NE(first, copy);
    EXPECT_EQ(copy, renderer.GetCustomProperties());
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_EQ(1, first->GetRefCount()) << "the renderer let go of the shared one";
    ASSERT_GE(copy->FindFloatProperty(name), 0);
    EXPECT_EQ(0.25f, copy->GetFloat(copy->FindFloatProperty(name)));
    copy->SetFloat(name, 0.75f);
    EXPECT_EQ(0.25f, first->GetFloat(first->FindFloatProperty(name))) << "the holder's values stay";
    first->Release();
}

TEST_F(RendererMaterials, LoadingTrimsThePerMaterialBlocksToTheMaterials)
{
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
    renderer.SetMaterialCount(2);
    ShaderPropertySheet* kept = NewSheet();
    ShaderPropertySheet* dropped = NewSheet();
    dropped->AddRef();
    renderer.PerMaterialProperties().push_back(kept);
    renderer.PerMaterialProperties().push_back(nullptr);
    renderer.PerMaterialProperties().push_back(nullptr);
    renderer.PerMaterialProperties().push_back(dropped);
    renderer.PostLoad(0);
    EXPECT_EQ(2u, renderer.GetPerMaterialPropertyCount());
    EXPECT_EQ(1, dropped->GetRefCount()) << "the block past the materials was released";
    dropped->Release();
    renderer.SetMaterialCount(4);
    EXPECT_EQ(4u, renderer.GetPerMaterialPropertyCount());

    TestMeshRenderer& plain = MakeRenderer<TestMeshRenderer>("Plain");
    plain.SetMaterialCount(3);
    plain.PostLoad(0);
    EXPECT_EQ(0u, plain.GetPerMaterialPropertyCount()) << "an empty list stays empty";
}

// A statically batched renderer is placed by its batch root, or at the origin when the root does
// not resolve.
TEST_F(RendererMaterials, AnUnresolvableStaticBatchRootPlacesTheRendererAtTheIdentityTransform)
{
    TestMeshRenderer& renderer = MakeRenderer<TestMeshRenderer>();
    renderer.GetGameObject().QueryTransform()->SetPosition(Vector3f(3, 0, 0));
    EXPECT_EQ(renderer.GetGameObject().QueryTransform(), renderer.GetRenderTransform());
    renderer.GetRendererData().staticBatchSubMeshCount = 1;
    Transform* identity = Renderer::GetIdentityTransform();
    ASSERT_NE(nullptr, identity);
    EXPECT_STREQ(Renderer::kIdentityTransformName, identity->GetGameObject().GetName());
    EXPECT_EQ(Renderer::kIdentityTransformHideFlags, identity->GetGameObject().GetHideFlags());
    EXPECT_EQ(identity, renderer.GetRenderTransform());
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, renderer.GetRenderTransformMatrix(), 0.0f));
    renderer.ClearStaticBatchInfo();
    EXPECT_EQ(renderer.GetGameObject().QueryTransform(), renderer.GetRenderTransform());
}
