// The renderer scene with renderer components: registration that follows enabled and active,
// changes deferred while a culling pass runs, removal by swapping with the last node, and the
// became-visible and became-invisible notifications (RendererScene).
#include <gtest/gtest.h>
#include "Runtime/Renderer/Tests/RendererSceneTestSupport.h"
#include "Runtime/Misc/ParticleSystemInterface.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using namespace scenetest;

namespace
{
class RendererSceneNodes : public RendererSceneTest
{
};
} // namespace

TEST_F(RendererSceneNodes, ANewNodeCarriesTheRenderersSceneLayerAndFlags)
{
    TestRenderer& renderer = MakeRenderer();
    renderer.GetGameObject().SetLayer(9);
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    ExpectRegisteredOnce(renderer);
    const SceneNode& node = Scene().GetNodes()[size_t(renderer.GetSceneHandle())];
    EXPECT_EQ(GetRuntimeSceneManager().GetActiveScene()->GetCullingMask(), node.sceneMask);
    EXPECT_EQ(SceneNode::kDefaultSceneMask, node.sceneMask);
    EXPECT_EQ(9, node.layer);
    EXPECT_EQ(-1, node.staticIndex);
    // Cast-shadows mode 1 of the renderer's flags in bits 30-31; no handler of
    // "OnWillRenderObject"; no LOD group.
    EXPECT_EQ(0x40000000u, node.flags);
    EXPECT_EQ(1, node.dynamicOccludee);
    EXPECT_EQ(0, VisibilityOf(renderer));
}

TEST_F(RendererSceneNodes, OnlyEnabledRenderersOfActiveObjectsHaveANode)
{
    TestRenderer& renderer = MakeRenderer();
    ExpectRegisteredOnce(renderer);
    renderer.SetEnabled(false);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_EQ(0u, Scene().GetNodeCount());
    renderer.GetGameObject().SetSelfActive(false);
    renderer.SetEnabled(true);
    EXPECT_EQ(-1, renderer.GetSceneHandle()) << "the game object is inactive";
    renderer.GetGameObject().SetSelfActive(true);
    ExpectRegisteredOnce(renderer);
    DestroyObjectHighLevel(&renderer.GetGameObject());
    EXPECT_EQ(0u, Scene().GetNodeCount());
}

TEST_F(RendererSceneNodes, AddingDuringCullingIsQueuedUntilThePendingChangesApply)
{
    Scene().SetCullingInProgress(true);
    TestRenderer& renderer = MakeRenderer();
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_EQ(0u, Scene().GetNodeCount());
    EXPECT_EQ(1, Scene().GetPendingAddCount());
    Scene().ApplyPendingChanges();
    EXPECT_EQ(0u, Scene().GetNodeCount()) << "nothing is applied while the pass runs";
    Scene().SetCullingInProgress(false);
    Scene().ApplyPendingChanges();
    ExpectRegisteredOnce(renderer);
    EXPECT_EQ(0, Scene().GetPendingAddCount());
}

TEST_F(RendererSceneNodes, RemovedAndAddedAgainInOnePassEndsRegisteredOnce)
{
    TestRenderer& other = MakeRenderer("Other");
    TestRenderer& renderer = MakeRenderer();
    const int32_t handle = renderer.GetSceneHandle();
    Scene().SetCullingInProgress(true);
    renderer.SetEnabled(false);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    ASSERT_EQ(2u, Scene().GetNodeCount()) << "the node stays while the pass runs";
    EXPECT_NE(0u, Scene().GetNodes()[size_t(handle)].flags & SceneNode::kRemovalPendingBit);
    renderer.SetEnabled(true);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    Scene().SetCullingInProgress(false);
    Scene().ApplyPendingChanges();
    ASSERT_EQ(2u, Scene().GetNodeCount());
    ExpectRegisteredOnce(renderer);
    ExpectRegisteredOnce(other);
    EXPECT_EQ(0u, Scene().GetNodes()[size_t(renderer.GetSceneHandle())].flags & SceneNode::kRemovalPendingBit);

    // Enabled, disabled and enabled again in one pass: one node again.
    Scene().SetCullingInProgress(true);
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    Scene().SetCullingInProgress(false);
    Scene().ApplyPendingChanges();
    EXPECT_EQ(2u, Scene().GetNodeCount());
    ExpectRegisteredOnce(renderer);

    // Disabled for good during the pass: no node, no queued add.
    Scene().SetCullingInProgress(true);
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    renderer.SetEnabled(false);
    Scene().SetCullingInProgress(false);
    Scene().ApplyPendingChanges();
    EXPECT_EQ(1u, Scene().GetNodeCount());
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    ExpectRegisteredOnce(other);
}

// Removing a node other than the last moves the last node, its bounds and its visibility byte
// into the hole and tells its renderer; removing the last only shrinks.
TEST_F(RendererSceneNodes, RemovalFillsTheHoleWithTheLastNode)
{
    TestRenderer& a = MakeRenderer("A");
    TestRenderer& b = MakeRenderer("B");
    TestRenderer& c = MakeRenderer("C");
    ASSERT_EQ(2, c.GetSceneHandle());
    const AABB cBounds(Vector3f(5, 6, 7), Vector3f(1, 2, 3));
    Scene().GetBoundsForWriting(2) = cBounds;
    SeenByCamera({&c});
    ASSERT_EQ(5, VisibilityOf(c));

    b.SetEnabled(false);
    ASSERT_EQ(2u, Scene().GetNodeCount());
    EXPECT_EQ(0, a.GetSceneHandle());
    EXPECT_EQ(1, c.GetSceneHandle());
    EXPECT_EQ(static_cast<BaseRenderer*>(&c), Scene().GetNodes()[1].renderer);
    EXPECT_EQ(cBounds.m_Center, Scene().GetBounds()[1].m_Center);
    EXPECT_EQ(cBounds.m_Extent, Scene().GetBounds()[1].m_Extent);
    EXPECT_EQ(5, Scene().GetVisibility()[1]);

    c.SetEnabled(false);
    ASSERT_EQ(1u, Scene().GetNodeCount());
    EXPECT_EQ(0, a.GetSceneHandle());
    EXPECT_EQ(static_cast<BaseRenderer*>(&a), Scene().GetNodes()[0].renderer);
}

// Handles 1, 4 and 2 queued in that order go from the top down (4, 2, 1): a swap never moves a
// node that is still to be removed. Applied from the bottom up, handle 4 would be gone by its turn.
TEST_F(RendererSceneNodes, PendingRemovalsApplyFromTheHighestHandleDown)
{
    std::vector<TestRenderer*> renderers;
    for (const char* name : {"R0", "R1", "R2", "R3", "R4", "R5"})
        renderers.push_back(&MakeRenderer(name));
    LogCollector log(LogCollector::kQuietConsole);
    Scene().SetCullingInProgress(true);
    for (int removed : {1, 4, 2})
        renderers[size_t(removed)]->SetEnabled(false);
    EXPECT_EQ(3, Scene().GetPendingRemovalCount());
    Scene().SetCullingInProgress(false);
    Scene().ApplyPendingChanges();

    EXPECT_TRUE(log.Messages().empty());
    ASSERT_EQ(3u, Scene().GetNodeCount());
    // 4 <- 5, then 2 <- 5 (now at 4), then 1 <- 3.
    const int32_t expected[] = {0, -1, -1, 1, -1, 2};
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        EXPECT_EQ(expected[i], renderers[i]->GetSceneHandle()) << "R" << i;
        if (expected[i] >= 0)
            ExpectRegisteredOnce(*renderers[i]);
    }
}

// A removal applied at once while removals of an earlier pass still wait may move a node that is
// waiting: the queued handle follows it.
TEST_F(RendererSceneNodes, AQueuedRemovalFollowsItsNodeWhenAnotherRemovalMovesIt)
{
    TestRenderer& a = MakeRenderer("A");
    TestRenderer& b = MakeRenderer("B");
    TestRenderer& c = MakeRenderer("C");
    Scene().SetCullingInProgress(true);
    c.SetEnabled(false);
    Scene().SetCullingInProgress(false);
    // C's node (the last) moves into A's place.
    a.SetEnabled(false);
    Scene().ApplyPendingChanges();
    ASSERT_EQ(1u, Scene().GetNodeCount());
    ExpectRegisteredOnce(b);
    EXPECT_EQ(-1, a.GetSceneHandle());
    EXPECT_EQ(-1, c.GetSceneHandle());
}

TEST_F(RendererSceneNodes, ABadHandleIsRefusedAndChangesNothing)
{
    TestRenderer& renderer = MakeRenderer();
    for (int32_t handle : {1, -1, 1000})
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(nullptr, Scene().RemoveRenderer(handle)) << handle;
        EXPECT_EQ(std::vector<std::string>{"Invalid SceneHandle"}, log.MessagesOf({LogTypeError})) << handle;
        EXPECT_EQ(1u, Scene().GetNodeCount());
        ExpectRegisteredOnce(renderer);
    }
}

TEST_F(RendererSceneNodes, APlaceholderHasNoRendererAndZeroBounds)
{
    TestRenderer& renderer = MakeRenderer();
    const int32_t placeholder = Scene().AddNode(nullptr, 0);
    EXPECT_EQ(1, placeholder);
    EXPECT_EQ(nullptr, Scene().GetNodes()[1].renderer);
    EXPECT_EQ(Vector3f::Zero, Scene().GetBounds()[1].m_Extent);
    EXPECT_EQ(nullptr, Scene().RemoveRenderer(placeholder));
    EXPECT_EQ(1u, Scene().GetNodeCount());
    ExpectRegisteredOnce(renderer);
    // Without occlusion data there are no static nodes; placeholders go with the static nodes.
    Scene().AddNode(nullptr, 0);
    EXPECT_EQ(0u, Scene().GetStaticNodeCount());
    Scene().RebuildStaticNodes();
    EXPECT_EQ(1u, Scene().GetNodeCount());
    ExpectRegisteredOnce(renderer);
}

namespace
{
class RendererSceneVisibility : public RendererSceneTest
{
};
} // namespace

// Frame N seen by two cameras, frame N + 1 by none: one became-visible during N, one
// became-invisible at the start of N + 2; the byte goes 1 (seen, not yet told), 5 (told),
// 2 (seen last frame) and 0.
TEST_F(RendererSceneVisibility, NotificationsComeOncePerChangeOfVisibility)
{
    TestRenderer& renderer = MakeRenderer();
    std::vector<int> bytesWhenTold;
    renderer.onVisible = [&](TestRenderer& self) { bytesWhenTold.push_back(VisibilityOf(self)); };

    Scene().NotifyInvisible(); // start of frame N
    SeenByCamera({&renderer});
    SeenByCamera({&renderer});
    EXPECT_EQ(1, renderer.visibleCalls);
    EXPECT_EQ(std::vector<int>{1}, bytesWhenTold);
    EXPECT_EQ(5, VisibilityOf(renderer));
    EXPECT_TRUE(renderer.IsVisible());

    Scene().NotifyInvisible(); // start of frame N + 1, not seen in it
    EXPECT_EQ(2, VisibilityOf(renderer));
    EXPECT_EQ(0, renderer.invisibleCalls);

    Scene().NotifyInvisible(); // start of frame N + 2
    EXPECT_EQ(1, renderer.invisibleCalls);
    EXPECT_EQ(0, VisibilityOf(renderer));
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_EQ(1, renderer.visibleCalls);

    Scene().NotifyInvisible();
    EXPECT_EQ(1, renderer.invisibleCalls);

    // Seen in every frame: told once.
    for (int frame = 0; frame < 3; ++frame)
    {
        SeenByCamera({&renderer});
        Scene().NotifyInvisible();
    }
    EXPECT_EQ(2, renderer.visibleCalls);
    EXPECT_EQ(1, renderer.invisibleCalls);
}

// A handler that destroys its own renderer, or enables another one, reshapes nothing during the
// pass: every listed renderer is told exactly once and the changes apply afterwards.
TEST_F(RendererSceneVisibility, ChangesMadeByHandlersWaitForThePass)
{
    TestRenderer& a = MakeRenderer("A");
    TestRenderer& b = MakeRenderer("B");
    TestRenderer& c = MakeRenderer("C");
    TestRenderer& late = MakeRenderer("Late");
    late.SetEnabled(false);
    a.onVisible = [&](TestRenderer& self) {
        late.SetEnabled(true);
        DestroyObjectHighLevel(&self.GetGameObject());
    };
    SeenByCamera({&a, &b, &c});
    EXPECT_EQ(1, b.visibleCalls);
    EXPECT_EQ(1, c.visibleCalls);
    ASSERT_EQ(3u, Scene().GetNodeCount()) << "A's node waits for the pass to end";
    EXPECT_EQ(-1, late.GetSceneHandle());

    Scene().NotifyInvisible();
    ASSERT_EQ(3u, Scene().GetNodeCount());
    ExpectRegisteredOnce(b);
    ExpectRegisteredOnce(c);
    ExpectRegisteredOnce(late);
    // The add, queued before the removal, came first: the new last node took A's place.
    EXPECT_EQ(0, late.GetSceneHandle());
    EXPECT_EQ(2, c.GetSceneHandle());
    EXPECT_EQ(0, VisibilityOf(late));
    EXPECT_EQ(2, VisibilityOf(c));
    EXPECT_EQ(0, late.visibleCalls);
}

TEST_F(RendererSceneVisibility, VisibleListsOutsideTheNodesAreIgnored)
{
    TestRenderer& renderer = MakeRenderer();
    const int32_t outside[] = {-1, 1, 7};
    Scene().NotifyVisibility(outside, 3, outside, 3);
    EXPECT_EQ(0, renderer.visibleCalls);
    const int32_t whole[] = {0};
    Scene().NotifyVisibility(whole, 1, nullptr, 0);
    EXPECT_EQ(1, renderer.visibleCalls);
}

// Culling reaches the notification through the engine's after-culling hook list, with the
// camera's six visible lists (static nodes, dynamic nodes, ...).
TEST_F(RendererSceneVisibility, TheAfterCullingHookDeliversTheCamerasVisibleLists)
{
    TestRenderer& seen = MakeRenderer("Seen");
    TestRenderer& unseen = MakeRenderer("Unseen");
    int32_t dynamicIndices[] = {seen.GetSceneHandle()};
    IndexList lists[6];
    lists[1] = IndexList{dynamicIndices, 1, 1};
    GlobalCallbacks::Get().duringSceneCulling.Invoke(lists, nullptr);
    EXPECT_EQ(1, seen.visibleCalls);
    EXPECT_EQ(0, unseen.visibleCalls);
}

namespace
{
class CountingParticles : public IParticleSystem
{
public:
    void CompleteAllUpdates() override { ++completed; }
    int completed = 0;
};
} // namespace

// Without a particle module the renderer update skips particles; with one, each update first
// finishes the particle jobs.
TEST_F(RendererSceneNodes, TheRendererUpdateFinishesParticleUpdatesWhenTheModuleIsLoaded)
{
    ASSERT_EQ(nullptr, GetIParticleSystem());
    UpdateAllRenderers();
    CountingParticles particles;
    SetIParticleSystem(&particles);
    UpdateAllRenderers();
    UpdateAllRenderers();
    SetIParticleSystem(nullptr);
    UpdateAllRenderers();
    EXPECT_EQ(2, particles.completed);
}
