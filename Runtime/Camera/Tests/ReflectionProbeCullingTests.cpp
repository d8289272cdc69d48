// Reflection-probe culling over probe records the tests give the manager, and the per-object
// probe lists built from its output.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"

namespace
{
class ReflectionProbeCulling : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        cameratest::CameraTest::SetUp();
        m_HadManager = GetReflectionProbes() != nullptr;
        if (!m_HadManager)
            InitializeReflectionProbes();
        GetReflectionProbes()->RebuildProbeData();
    }
    void TearDown() override
    {
        GetReflectionProbes()->RebuildProbeData();
        if (!m_HadManager)
            CleanupReflectionProbes();
        cameratest::CameraTest::TearDown();
    }

    // A probe at the position, its box given around it in probe space (here: world axes).
    void AddProbe(const Vector3f& position, const Vector3f& extents, uint64_t scene = SceneCullingParameters::kDefaultSceneCullingMask,
        const Matrix4x4f* rotation = nullptr)
    {
        ReflectionProbeData data;
        data.localToWorld = rotation != nullptr ? *rotation : Matrix4x4f::identity;
        data.localToWorld.Get(0, 3) = position.x;
        data.localToWorld.Get(1, 3) = position.y;
        data.localToWorld.Get(2, 3) = position.z;
        data.sceneHandle = int64_t(scene);
        ProbeBox box;
        box.center = position;
        box.extents = extents;
        GetReflectionProbes()->AppendProbeRecord(box, data);
    }

    // The planes x >= 0 and x <= 10.
    void Cull(CullResults& results)
    {
        const Plane planes[2] = {Plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f), Plane(Vector3f(-1.0f, 0.0f, 0.0f), 10.0f)};
        SetCullingPlanes(results.GetSceneCullingParameters(), LODParameters(), ~0u, SceneCullingParameters::kDefaultSceneCullingMask, planes, 2);
        CullReflectionProbes(results);
        WaitForCullingJobs(results);
    }

    bool m_HadManager = false;
};

std::vector<int> VisibleFlags(const CullResults& results)
{
    std::vector<int> flags;
    for (const VisibleReflectionProbeRecord& record : results.visibleReflectionProbes)
        flags.push_back(int(record.probeIndex) * 10 + record.visible);
    return flags;
}
} // namespace

TEST_F(ReflectionProbeCulling, EveryCandidateIsListedWithItsVisibleFlag)
{
    AddProbe(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    AddProbe(Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));   // outside
    AddProbe(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 1u); // another scene
    AddProbe(Vector3f(11.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));   // touching the plane
    CullResults results;
    Cull(results);
    EXPECT_EQ((std::vector<int>{1, 10, 31}), VisibleFlags(results));
}

TEST_F(ReflectionProbeCulling, ThePlanesAreTurnedIntoTheProbesSpace)
{
    // Turned a quarter about z: its long probe-space x extent lies along world y.
    Matrix4x4f turn;
    turn.SetAxesAndPosition(Vector3f(), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    AddProbe(Vector3f(-3.0f, 0.0f, 0.0f), Vector3f(4.0f, 1.0f, 1.0f), SceneCullingParameters::kDefaultSceneCullingMask, &turn);
    AddProbe(Vector3f(-3.0f, 0.0f, 0.0f), Vector3f(1.0f, 4.0f, 1.0f), SceneCullingParameters::kDefaultSceneCullingMask, &turn);
    CullResults results;
    Cull(results);
    EXPECT_EQ((std::vector<int>{0, 11}), VisibleFlags(results));
}

TEST_F(ReflectionProbeCulling, ANodeNamingAVisibleProbeGetsOnlyItElseEveryOverlappingOne)
{
    AddProbe(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    AddProbe(Vector3f(4.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    AddProbe(Vector3f(-8.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f)); // invisible
    CullResults results;
    Cull(results);
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    auto addNode = [&](int16_t probe, uint32_t usage) {
        RenderNode& node = queue.GetNodes().push_back();
        node = RenderNode{};
        node.reflectionProbeIndex = probe;
        node.reflectionProbeSampleBounds = AABB(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.flags = usage << BaseRendererData::kReflectionProbeUsageShift;
    };
    addNode(1, 1);                  // names the visible probe 1
    addNode(2, 1);                  // names the invisible one: falls back
    addNode(RenderNode::kNoProbe, 0); // uses no probes
    PerObjectLists lists;
    SchedulePerObjectProbes(queue, results.visibleReflectionProbes, lists);
    SyncCullingFence(lists.probeFence);
    const std::vector<uint32_t> offsets(lists.probeOffsets.begin(), lists.probeOffsets.end());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3, 3}), offsets);
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1}), std::vector<int32_t>(lists.probeEntries.begin(), lists.probeEntries.end()));
}

// --- probe anchors ---

namespace
{
class ReflectionProbeAnchors : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        cameratest::CameraTest::SetUp();
        m_HadManager = GetReflectionProbes() != nullptr;
        if (!m_HadManager)
            InitializeReflectionProbes();
    }
    void TearDown() override
    {
        if (!m_HadManager)
            CleanupReflectionProbes();
        cameratest::CameraTest::TearDown();
    }
    bool m_HadManager = false;
};
} // namespace

TEST_F(ReflectionProbeAnchors, AnAnchorAddedTwiceStaysUntilItsSecondRemovalAndFollowsItsTransform)
{
    ReflectionProbeAnchorManager& anchors = *GetReflectionProbeAnchorManager();
    Camera& holder = MakeCamera("Anchor", Vector3f(1.0f, 2.0f, 3.0f));
    Transform& transform = *holder.GetGameObject().QueryTransform();
    const int32_t id = transform.GetInstanceID();
    anchors.AddAnchor(id);
    anchors.AddAnchor(id);
    anchors.AddAnchor(0);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), anchors.GetAnchorPosition(transform));
    transform.SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    anchors.UpdateDirtyAnchors();
    EXPECT_EQ(Vector3f(4.0f, 5.0f, 6.0f), anchors.GetAnchorPosition(transform));
    const ProbeSampleBounds sample = anchors.GetProbeSampleBounds(&transform, AABB(Vector3f(), Vector3f(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(Vector3f(4.0f, 5.0f, 6.0f), sample.bounds.m_Center);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), sample.bounds.m_Extent);
    EXPECT_EQ(-1, sample.probeIndex);
    anchors.RemoveAnchor(id);
    EXPECT_TRUE(anchors.HasAnchor(transform));
    anchors.RemoveAnchor(id);
    EXPECT_FALSE(anchors.HasAnchor(transform));
    // Its interest went with it: a move no longer reaches the manager.
    transform.SetPosition(Vector3f(7.0f, 8.0f, 9.0f));
    anchors.UpdateDirtyAnchors();
    EXPECT_EQ(Vector3f(), anchors.GetAnchorPosition(transform));
}

TEST_F(ReflectionProbeAnchors, AnAnchorThatDoesNotResolveStaysDirtyWithItsLastPosition)
{
    ReflectionProbeAnchorManager& anchors = *GetReflectionProbeAnchorManager();
    Camera& holder = MakeCamera("Anchor", Vector3f(1.0f, 0.0f, 0.0f));
    const int32_t id = holder.GetGameObject().QueryTransform()->GetInstanceID();
    anchors.AddAnchor(id);
    // A hierarchy change makes it dirty; its object then goes.
    const TransformAccess access = holder.GetGameObject().QueryTransform()->GetTransformAccessNoFence();
    ReflectionProbeAnchorManager::OnHierarchyChanged(&access, 1);
    EXPECT_TRUE(anchors.IsDirty(id));
    DestroyObjectHighLevel(&holder.GetGameObject());
    anchors.UpdateDirtyAnchors();
    EXPECT_TRUE(anchors.IsDirty(id));
    ASSERT_NE(nullptr, anchors.FindRecord(id));
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), anchors.FindRecord(id)->position);
    anchors.RemoveAnchor(id);
    EXPECT_FALSE(anchors.IsDirty(id));
    EXPECT_EQ(nullptr, anchors.FindRecord(id));
    // An ID that never resolved starts dirty.
    anchors.AddAnchor(987654);
    EXPECT_TRUE(anchors.IsDirty(987654));
    anchors.RemoveAnchor(987654);
}
