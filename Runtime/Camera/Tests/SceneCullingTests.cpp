// Scene culling: the node tests (NodeCulling) and the culling of whole node lists in jobs, the
// renderer-type lists and callbacks, the will-render list and the culling memory (SceneCulling).
#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include <random>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Renderer/Tests/RendererSceneTestSupport.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using namespace cullingtest;

namespace
{
class NodeCulling : public cameratest::CameraTest
{
};

// The parameters of a camera that sees every layer of the default scene, without planes.
SceneCullingParameters OpenParameters()
{
    SceneCullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    parameters.sceneMask = SceneCullingParameters::kDefaultSceneCullingMask;
    return parameters;
}

// Which of the boxes pass the planes, through the packed test culling uses.
std::vector<int32_t> PassingPlanes(const std::vector<AABB>& boxes, const std::vector<Plane>& planes)
{
    math::float4 packed[SceneCullingParameters::kMaxCullingPlanes];
    const int prepared = PrepareOptimizedPlanes(planes.data(), int(planes.size()), packed);
    std::vector<int32_t> indices(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        indices[i] = int32_t(i);
    indices.resize(size_t(CullNodesByPlanes(boxes.data(), packed, prepared, indices.data(), int32_t(indices.size()))));
    return indices;
}
} // namespace

TEST_F(NodeCulling, ABoxTouchingAPlaneStaysAndABoxBehindAnyOnePlaneGoes)
{
    // x >= 0: the box from -2 to 0 touches (-1 + 1 = 0, not below 0); moved by 0.001 it is out.
    const std::vector<Plane> halfSpace = {Plane(Vector3f(1, 0, 0), 0.0f)};
    EXPECT_EQ((std::vector<int32_t>{0, 2}),
        PassingPlanes({AABB(Vector3f(-1, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(-1.001f, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(5, 0, 0), Vector3f())},
            halfSpace));

    // The cube from -10 to 10 as six planes: each box lies behind exactly one of them (or none).
    const std::vector<Plane> cube = {Plane(Vector3f(1, 0, 0), 10), Plane(Vector3f(-1, 0, 0), 10), Plane(Vector3f(0, 1, 0), 10),
        Plane(Vector3f(0, -1, 0), 10), Plane(Vector3f(0, 0, 1), 10), Plane(Vector3f(0, 0, -1), 10)};
    std::vector<AABB> boxes = {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            Vector3f centre;
            centre[axis] = 12.0f * side;
            boxes.push_back(AABB(centre, Vector3f(1, 1, 1)));
        }
    boxes.push_back(AABB(Vector3f(0, 0, 10.5f), Vector3f(1, 1, 1)));
    EXPECT_EQ((std::vector<int32_t>{0, 7}), PassingPlanes(boxes, cube));
}

// Camera at the origin looking along +z with the far clip at 100: the far plane is n (0, 0, -1),
// d 100, and a planar layer distance moves it.
TEST_F(NodeCulling, PlanarLayerDistancesMoveTheFarPlane)
{
    Camera& camera = MakeCamera();
    camera.SetFar(100.0f);
    camera.m_LayerCullDistances[4] = 20.0f;
    SceneCullingParameters parameters;
    camera.CalculateCullingParameters(parameters);
    ASSERT_EQ(kLayerCullPlanar, parameters.layerCullMode);
    cameratest::ExpectVectorNear(Vector3f(0, 0, -1), parameters.cullingPlanes[5].normal, 1e-6f);
    EXPECT_NEAR(100.0f, parameters.cullingPlanes[5].distance, 1e-4f);
    EXPECT_NEAR(20.0f, parameters.layerCullDistances[4], 1e-4f);
    EXPECT_NEAR(100.0f, parameters.layerCullDistances[5], 1e-4f) << "distance 0 keeps the far plane";

    struct Case
    {
        int32_t layer;
        float z;
        bool kept;
    };
    const Case cases[] = {{4, 25.0f, false}, {4, 20.5f, true}, {4, 21.001f, false}, {5, 25.0f, true}, {5, 100.5f, true}, {5, 101.5f, false}};
    for (const Case& c : cases)
    {
        SceneNode node;
        node.layer = c.layer;
        EXPECT_EQ(c.kept, IsNodeInLayerDistance(node, AABB(Vector3f(0, 0, c.z), Vector3f(1, 1, 1)), parameters)) << c.layer << " at " << c.z;
    }
}

TEST_F(NodeCulling, SphericalLayerDistancesKeepWhatLiesWithin)
{
    SceneCullingParameters parameters = OpenParameters();
    parameters.layerCullMode = kLayerCullSpherical;
    parameters.position = Vector3f(1, 2, 3);
    parameters.layerCullDistances[2] = 10.0f;
    parameters.layerCullDistances[3] = 0.0f;
    struct Case
    {
        int32_t layer;
        float distance;
        bool kept;
    };
    const Case cases[] = {{2, 10.0f, true}, {2, 10.01f, false}, {3, 1e6f, true}, {34, 10.01f, false}};
    for (const Case& c : cases)
    {
        SceneNode node;
        node.layer = c.layer;
        const Vector3f centre = parameters.position + Vector3f(0, c.distance, 0);
        EXPECT_EQ(c.kept, IsNodeInLayerDistance(node, AABB(centre, Vector3f(5, 5, 5)), parameters)) << c.layer << " at " << c.distance;
        EXPECT_EQ(!c.kept, IsOutsideLayerSphere(centre, c.layer, parameters));
    }
}

TEST_F(NodeCulling, MasksShadowsOnlyRemovalAndLevelsOfDetailDecide)
{
    IntermediateRenderer renderer;
    const uint8_t activeMasks[] = {0, 0, 0b001, 0b011};
    const LODDataArray lodData = {activeMasks, nullptr, 4};
    struct Case
    {
        const char* name;
        void (*change)(SceneNode& node, SceneCullingParameters& parameters);
        bool visible;
    };
    const Case cases[] = {
        {"plain", [](SceneNode&, SceneCullingParameters&) {}, true},
        {"layer outside the culling mask", [](SceneNode& n, SceneCullingParameters& p) { n.layer = 7; p.cullingMask = ~(1u << 7); }, false},
        {"layer taken modulo 32", [](SceneNode& n, SceneCullingParameters& p) { n.layer = 39; p.cullingMask = ~(1u << 7); }, false},
        {"shadows only", [](SceneNode& n, SceneCullingParameters&) { n.SetCastShadows(3); }, false},
        {"shadows off", [](SceneNode& n, SceneCullingParameters&) { n.SetCastShadows(0); }, true},
        {"removal pending", [](SceneNode& n, SceneCullingParameters&) { n.flags |= SceneNode::kRemovalPendingBit; }, false},
        {"no renderer", [](SceneNode& n, SceneCullingParameters&) { n.renderer = nullptr; }, false},
        {"another scene", [](SceneNode& n, SceneCullingParameters&) { n.sceneMask = 1ull << 62; }, false},
        {"no LOD group ignores the masks", [](SceneNode& n, SceneCullingParameters&) { n.lodMask = 0b100; }, true},
        {"LOD mask missing the active one", [](SceneNode& n, SceneCullingParameters&) { n.flags |= 2; n.lodMask = 0b010; }, false},
        {"LOD mask meeting the active one", [](SceneNode& n, SceneCullingParameters&) { n.flags |= 3; n.lodMask = 0b010; }, true},
        {"LOD group without camera data", [](SceneNode& n, SceneCullingParameters&) { n.flags |= 9; n.lodMask = 0b010; }, false},
        {"LOD set without camera data", [](SceneNode& n, SceneCullingParameters&) { n.flags |= 3; n.lodMask = 0b010; n.lodSetIndex = 1; }, false},
    };
    for (const Case& c : cases)
    {
        SceneNode node;
        node.renderer = &renderer;
        node.layer = 3;
        SceneCullingParameters parameters = OpenParameters();
        parameters.lodMasks = &lodData;
        parameters.lodDataCount = 1;
        c.change(node, parameters);
        int32_t out = -1;
        EXPECT_EQ(c.visible ? 1 : 0, CullNodesByMasks(&node, 0, 1, parameters, &out)) << c.name;
    }
}

TEST_F(NodeCulling, SplitAndMergeKeepAscendingIndices)
{
    SceneNode nodes[6];
    nodes[1].dynamicOccludee = 0;
    nodes[4].dynamicOccludee = 0;
    int32_t indices[6] = {0, 1, 3, 4, 5};
    int32_t notOccludees[6];
    int32_t notOccludeeCount = 0;
    const int32_t left = SplitNodesByOcclusionFlag(nodes, indices, 5, notOccludees, notOccludeeCount);
    ASSERT_EQ(3, left);
    EXPECT_EQ((std::vector<int32_t>{0, 3, 5}), std::vector<int32_t>(indices, indices + 3));
    EXPECT_EQ((std::vector<int32_t>{1, 4}), std::vector<int32_t>(notOccludees, notOccludees + notOccludeeCount));
    EXPECT_EQ(5, MergeSortedIndices(indices, left, notOccludees, notOccludeeCount));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 4, 5}), std::vector<int32_t>(indices, indices + 5));
}

// ---- whole lists in jobs ----

namespace
{
// Node lists of the test's own, culled without the renderer scene.
struct NodeSet
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneNodeList List() const { return SceneNodeList{bounds.data(), nodes.data(), nodes.size()}; }
};

// What the custom callback saw of each range: its capacity (the range's size).
struct RangeRecorder
{
    std::mutex lock;
    std::vector<int32_t> capacities;
    static void Record(const SceneNode*, const AABB*, IndexList& kept, void* userData)
    {
        RangeRecorder& self = *static_cast<RangeRecorder*>(userData);
        std::lock_guard<std::mutex> guard(self.lock);
        self.capacities.push_back(kept.capacity);
    }
};

// A perspective camera at (0, 0, -50) looking at the origin, 60 degrees, far 120.
void CameraPlanes(Plane planes[6])
{
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, -50), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    ComputeFrustumPlanes(cameratest::FromGlm(glm::perspective(glm::radians(60.0f), 1.5f, 0.3f, 120.0f) * view), planes);
}
} // namespace

class SceneCulling : public scenetest::RendererSceneTest
{
protected:
    void SetUp() override
    {
        scenetest::RendererSceneTest::SetUp();
        SetScreenSize(1000, 500);
    }
    void TearDown() override
    {
        for (size_t i = 0; i < m_Cameras.size(); ++i)
            if (InstanceIDMapFind(m_CameraIDs[i]) == m_Cameras[i])
                DestroyObjectHighLevel(m_Cameras[i]);
        m_Cameras.clear();
        m_CameraIDs.clear();
        SetScreenSize(0, 0);
        scenetest::RendererSceneTest::TearDown();
    }

    // At (0, 0, -10) looking along +z.
    Camera& MakeSceneCamera()
    {
        const char* const components[] = {"Transform", "Camera", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents("Camera", components);
        m_Cameras.push_back(gameObject);
        m_CameraIDs.push_back(gameObject->GetInstanceID());
        gameObject->QueryTransform()->SetPosition(Vector3f(0, 0, -10));
        return *gameObject->QueryComponent<Camera>();
    }

    // A test renderer whose node has the bounds.
    scenetest::TestRenderer& MakeRendererAt(const Vector3f& centre, const char* name = "Renderer")
    {
        scenetest::TestRenderer& renderer = MakeRenderer(name);
        Scene().GetBoundsForWriting(renderer.GetSceneHandle()) = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        return renderer;
    }

private:
    std::vector<GameObject*> m_Cameras;
    std::vector<int32_t> m_CameraIDs;
};

TEST_F(SceneCulling, AnEmptyListSchedulesNoJobAndStaysEmpty)
{
    WorkerScope workers(2);
    IntermediateRenderer renderer;
    NodeSet set;
    set.nodes.resize(3);
    set.bounds.resize(3, AABB(Vector3f(), Vector3f(1, 1, 1)));
    for (SceneNode& node : set.nodes)
        node.renderer = &renderer;
    RangeRecorder ranges;
    SceneCullingParameters parameters = OpenParameters();
    parameters.customCullingCallback = &RangeRecorder::Record;
    parameters.customCullingUserData = &ranges;
    IndexList visible[kSceneNodeListCount];
    AllocateIndexListsForNodeLists(parameters.sceneNodeLists, visible);

    JobGroupHandle fence;
    ScheduleRendererCulling(fence, parameters, visible);
    EXPECT_FALSE(fence.IsValid()) << "six empty lists: no job";
    EXPECT_EQ(0u, CountNonEmptyIndexLists(visible));

    parameters.sceneNodeLists[kSceneIntermediateNodes] = set.List();
    AllocateIndexListsForNodeLists(parameters.sceneNodeLists, visible);
    ScheduleRendererCulling(fence, parameters, visible);
    SyncJobGroupHandle(fence);
    EXPECT_EQ((std::vector<int32_t>{3}), ranges.capacities) << "one job, for the one list with nodes";
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), VisibleOf(visible[kSceneIntermediateNodes]));
    EXPECT_EQ(1u, CountNonEmptyIndexLists(visible));
    for (IndexList& list : visible)
        FreeIndexList(list);
}

// 10,000 random nodes against the brute-force loop, whatever the number of workers: ranges of
// ceil(10000 / jobs) with jobs = min(2 workers + 2, 40, 16), 1 without workers.
TEST_F(SceneCulling, RandomNodesGiveTheBruteForceSetAscendingWithAnyWorkerCount)
{
    IntermediateRenderer renderer;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
    std::uniform_real_distribution<float> extent(0.0f, 4.0f);
    std::uniform_int_distribution<int32_t> layer(0, 31);
    std::uniform_int_distribution<int32_t> shadows(0, 3);
    NodeSet set;
    set.nodes.resize(10000);
    set.bounds.resize(10000);
    for (size_t i = 0; i < set.nodes.size(); ++i)
    {
        set.nodes[i].renderer = &renderer;
        set.nodes[i].layer = layer(random);
        set.nodes[i].SetCastShadows(uint32_t(shadows(random)));
        set.bounds[i] = AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(extent(random), extent(random), extent(random)));
    }
    SceneCullingParameters parameters = OpenParameters();
    parameters.cullingMask = 0xFFFF7FFFu;
    CameraPlanes(parameters.cullingPlanes);
    parameters.cullingPlaneCount = 6;
    parameters.sceneNodeLists[kDynamicSceneNodes] = set.List();

    std::vector<int32_t> expected;
    for (int32_t i = 0; i < int32_t(set.nodes.size()); ++i)
    {
        const SceneNode& node = set.nodes[size_t(i)];
        if (node.layer != 15 && node.GetCastShadows() != 3 && BoxSeenByPlanes(set.bounds[size_t(i)], parameters.cullingPlanes, 6))
            expected.push_back(i);
    }
    ASSERT_GT(expected.size(), 500u);
    ASSERT_LT(expected.size(), 5000u);

    struct Case
    {
        int32_t workers;
        int32_t ranges;
        int32_t rangeSize;
    };
    for (const Case& c : {Case{0, 1, 10000}, Case{1, 4, 2500}, Case{3, 8, 1250}, Case{8, 16, 625}})
    {
        WorkerScope workers(c.workers);
        RangeRecorder ranges;
        parameters.customCullingCallback = &RangeRecorder::Record;
        parameters.customCullingUserData = &ranges;
        IndexList visible[kSceneNodeListCount];
        AllocateIndexListsForNodeLists(parameters.sceneNodeLists, visible);
        JobGroupHandle fence;
        ScheduleRendererCulling(fence, parameters, visible);
        if (fence.IsValid())
            SyncJobGroupHandle(fence);
        EXPECT_EQ(expected, VisibleOf(visible[kDynamicSceneNodes])) << c.workers << " workers";
        EXPECT_EQ(std::vector<int32_t>(size_t(c.ranges), c.rangeSize), ranges.capacities) << c.workers << " workers";
        for (IndexList& list : visible)
            FreeIndexList(list);
    }
}

TEST_F(SceneCulling, ACustomCallbackMayDropIndicesOfItsRange)
{
    IntermediateRenderer renderer;
    NodeSet set;
    set.nodes.resize(600);
    set.bounds.resize(600, AABB(Vector3f(), Vector3f(1, 1, 1)));
    for (SceneNode& node : set.nodes)
        node.renderer = &renderer;
    SceneCullingParameters parameters = OpenParameters();
    parameters.sceneNodeLists[kDynamicSceneNodes] = set.List();
    // Keeps the even indices of each range.
    parameters.customCullingCallback = [](const SceneNode*, const AABB*, IndexList& kept, void*) {
        int32_t count = 0;
        for (int32_t i = 0; i < kept.size; ++i)
            if (kept.indices[i] % 2 == 0)
                kept.indices[count++] = kept.indices[i];
        kept.size = count;
    };
    WorkerScope workers(3);
    IndexList visible[kSceneNodeListCount];
    AllocateIndexListsForNodeLists(parameters.sceneNodeLists, visible);
    JobGroupHandle fence;
    ScheduleRendererCulling(fence, parameters, visible);
    SyncJobGroupHandle(fence);
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 600; i += 2)
        expected.push_back(i);
    EXPECT_EQ(expected, VisibleOf(visible[kDynamicSceneNodes]));
    for (IndexList& list : visible)
        FreeIndexList(list);
}

// ---- through the renderer scene ----

namespace
{
std::vector<BaseRenderer*> s_TypeCallbackRenderers;
int s_SelfRemovingCalls = 0;
int s_StayingCalls = 0;

void RecordSprites(BaseRenderer* const* renderers, size_t count, const RendererCameraData& data)
{
    EXPECT_EQ(0, data.shadowPass);
    s_TypeCallbackRenderers.insert(s_TypeCallbackRenderers.end(), renderers, renderers + count);
}

void RemovesItself(BaseRenderer* const*, size_t, const RendererCameraData&)
{
    ++s_SelfRemovingCalls;
    GlobalCallbacks::Get().rendererTypeCallbacks[kRendererSprite].Unregister(&RemovesItself);
}

void Stays(BaseRenderer* const*, size_t, const RendererCameraData&)
{
    ++s_StayingCalls;
}

IntermediateRenderer* MakeIntermediateAt(const Vector3f& centre)
{
    IntermediateRenderer* renderer = new IntermediateRenderer();
    renderer->Initialize(Matrix4x4f::identity, AABB(centre, Vector3f(0.5f, 0.5f, 0.5f)), 0, 0, 1, true);
    return renderer;
}
} // namespace

TEST_F(SceneCulling, WithoutCallbacksOrHandlersThePerTypeListsStayEmpty)
{
    Camera& camera = MakeSceneCamera();
    MakeRendererAt(Vector3f(0, 0, 0));
    MakeRendererAt(Vector3f(1, 0, 0));
    CullResults results;
    CullWithCamera(camera, results);
    EXPECT_EQ(2, results.visibleLists[kDynamicSceneNodes].size);
    EXPECT_TRUE(results.culled);
    EXPECT_TRUE(results.willRenderRenderers.empty());
    for (const dynamic_array<BaseRenderer*>& list : results.rendererTypeLists)
        EXPECT_TRUE(list.empty());
}

TEST_F(SceneCulling, ATypesCallbackGetsItsVisibleRenderersInNodeOrder)
{
    Camera& camera = MakeSceneCamera();
    scenetest::TestRenderer& first = MakeRendererAt(Vector3f(0, 0, 0), "First");
    MakeRendererAt(Vector3f(0, 0, -20), "Behind");
    scenetest::TestRenderer& third = MakeRendererAt(Vector3f(2, 1, 5), "Third");
    Scene().GetIntermediateRenderers().Add(MakeIntermediateAt(Vector3f()), SceneNode::kDefaultSceneMask);
    GlobalCallbacks::Get().rendererTypeCallbacks[kRendererSprite].Register(&RecordSprites);
    s_TypeCallbackRenderers.clear();

    CullResults results;
    CullWithCamera(camera, results);
    EXPECT_EQ(1, results.visibleLists[kSceneIntermediateNodes].size);
    const std::vector<BaseRenderer*> sprites = {&first, &third};
    EXPECT_EQ(sprites, std::vector<BaseRenderer*>(results.rendererTypeLists[kRendererSprite].begin(), results.rendererTypeLists[kRendererSprite].end()));
    EXPECT_TRUE(results.rendererTypeLists[kRendererIntermediate].empty()) << "no callback for per-frame renderers";

    RendererCameraData data;
    BuildRendererCameraData(data, camera, camera.GetWorldToCameraMatrix());
    EXPECT_EQ(camera.GetInstanceID(), data.cameraInstanceID);
    EXPECT_EQ(-10.0f, data.position.z);
    InvokeRendererTypeCallbacks(results.rendererTypeLists, data);
    EXPECT_EQ(sprites, s_TypeCallbackRenderers);
    GlobalCallbacks::Get().rendererTypeCallbacks[kRendererSprite].Unregister(&RecordSprites);
}

// A camera culls its own per-frame renderers (list 3) with the scene's; another camera does not
// see them.
TEST_F(SceneCulling, ACamerasOwnPerFrameRenderersAreCulledByThatCameraAlone)
{
    Camera& camera = MakeSceneCamera();
    Camera& other = MakeSceneCamera();
    PerCameraIntermediateRendererMap* registry = GetPerCameraIntermediateRenderers();
    ASSERT_NE(nullptr, registry);
    IntermediateRenderers& own = PerCameraIntermediateRenderers::GetOrCreate(*registry, camera.GetInstanceID());
    own.Add(MakeIntermediateAt(Vector3f(0, 0, 0)), SceneNode::kDefaultSceneMask);
    own.Add(MakeIntermediateAt(Vector3f(0, 0, -30)), SceneNode::kDefaultSceneMask);
    own.Add(MakeIntermediateAt(Vector3f(1, 1, 1)), SceneNode::kDefaultSceneMask);
    {
        CullResults results;
        CullWithCamera(camera, results);
        EXPECT_EQ((std::vector<int32_t>{0, 2}), VisibleOf(results.visibleLists[kCameraIntermediateNodes])) << "the one behind the camera culled";
    }
    CullResults results;
    CullWithCamera(other, results);
    EXPECT_EQ(0, results.visibleLists[kCameraIntermediateNodes].size);
    own.Truncate(0);
}

TEST_F(SceneCulling, ACallbackThatUnregistersItselfIsNotCalledAgain)
{
    CallbackArray<BaseRenderer* const*, size_t, const RendererCameraData&>& list = GlobalCallbacks::Get().rendererTypeCallbacks[kRendererSprite];
    list.Register(&RemovesItself);
    list.Register(&Stays);
    s_SelfRemovingCalls = 0;
    s_StayingCalls = 0;
    scenetest::TestRenderer& renderer = MakeRenderer();
    BaseRenderer* renderers[] = {&renderer};
    RendererCameraData data;
    InvokeRendererTypeCallbackList(kRendererSprite, renderers, 1, data);
    InvokeRendererTypeCallbackList(kRendererSprite, renderers, 1, data);
    EXPECT_EQ(1, s_SelfRemovingCalls);
    EXPECT_EQ(2, s_StayingCalls);
    EXPECT_EQ(1u, list.GetNumRegistered()) << "compacted";
    InvokeRendererTypeCallbackList(RendererType(14), renderers, 1, data);
    list.Unregister(&Stays);
}

TEST_F(SceneCulling, TheWillRenderListHoldsTheVisibleMarkedRenderersInListOrder)
{
    Camera& camera = MakeSceneCamera();
    scenetest::TestRenderer& a = MakeRendererAt(Vector3f(0, 0, 0), "A");
    scenetest::TestRenderer& hidden = MakeRendererAt(Vector3f(0, 0, -30), "Hidden");
    MakeRendererAt(Vector3f(1, 0, 0), "Unmarked");
    scenetest::TestRenderer& b = MakeRendererAt(Vector3f(-1, 0, 0), "B");
    for (const scenetest::TestRenderer* marked : {&a, &hidden, &b})
        Scene().GetNodeForWriting(marked->GetSceneHandle()).flags |= SceneNode::kWillRenderObjectBit;
    CullResults results;
    CullWithCamera(camera, results);
    EXPECT_EQ((std::vector<BaseRenderer*>{&a, &b}), std::vector<BaseRenderer*>(results.willRenderRenderers.begin(), results.willRenderRenderers.end()));
    EXPECT_EQ(1, a.visibleCalls);
    EXPECT_EQ(0, hidden.visibleCalls);
}

TEST_F(SceneCulling, DestroyingTheResultsFreesEveryCullingBlock)
{
    BaseAllocator* jobAllocator = GetMemoryManager().GetAllocator(MemLabelIdentifier::TempJobAlloc);
    ASSERT_NE(nullptr, jobAllocator);
    Camera& camera = MakeSceneCamera();
    for (int i = 0; i < 600; ++i)
        MakeRendererAt(Vector3f(float(i % 20) - 10.0f, float(i / 20) * 0.1f, 0.0f));
    GlobalCallbacks::Get().rendererTypeCallbacks[kRendererSprite].Register(&RecordSprites);
    WorkerScope workers(3);
    const size_t bytesBefore = jobAllocator->GetAllocatedMemorySize();
    {
        CullResults results;
        CullWithCamera(camera, results);
        EXPECT_EQ(600u, results.rendererTypeLists[kRendererSprite].size());
        // The visible lists and the per-type list at least.
        EXPECT_GE(jobAllocator->GetAllocatedMemorySize(), bytesBefore + 2 * 600 * sizeof(int32_t));
    }
    EXPECT_EQ(bytesBefore, jobAllocator->GetAllocatedMemorySize());
    GlobalCallbacks::Get().rendererTypeCallbacks[kRendererSprite].Unregister(&RecordSprites);
}

TEST_F(SceneCulling, MorePlanesThanTheParametersHoldAreRefused)
{
    LogCollector log(LogCollector::kQuietConsole);
    Plane planes[14];
    for (int i = 0; i < 14; ++i)
        planes[i] = Plane(Vector3f(1, 0, 0), float(i));
    SceneCullingParameters parameters;
    SetCullingPlanes(parameters, LODParameters(), 5, 7, planes, 14);
    EXPECT_EQ(SceneCullingParameters::kMaxCullingPlanes, parameters.cullingPlaneCount);
    EXPECT_EQ(11.0f, parameters.cullingPlanes[11].distance);
    EXPECT_EQ(5u, parameters.cullingMask);
    EXPECT_EQ(7u, parameters.sceneMask);
    EXPECT_EQ(std::vector<std::string>{"Culling takes at most 12 planes; 14 were given, the rest are ignored"}, log.Messages());
}
