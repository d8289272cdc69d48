// Mesh filters and mesh renderers on game objects: the filter keeps its game object's renderer on
// its mesh (loading, a renderer added later, the filter destroyed, the former field name), the
// renderer's bounds follow the mesh (a static batch's submeshes, a deleted mesh) and a renderer
// without a mesh makes no render node.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"

using namespace transfertest;

namespace
{
// Counts the "OnMeshFilterChanged" messages of its game object.
class FilterChangeProbe : public Kestu::Component
{
    REGISTER_CLASS(FilterChangeProbe, Kestu::Component);

public:
    FilterChangeProbe(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
    int32_t heard = 0;
};

// Records the mesh messages it hears as a user of a mesh.
class MeshMessageProbe : public Kestu::Component
{
    REGISTER_CLASS(MeshMessageProbe, Kestu::Component);

public:
    MeshMessageProbe(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
    std::vector<std::string> heard;
    // The parameter of "OnDidModifyMeshDelete".
    const TypeRecord* deletedType = nullptr;
    const void* deletedMesh = nullptr;
};
} // namespace
IMPLEMENT_REGISTER_CLASS(FilterChangeProbe, 991301)
IMPLEMENT_REGISTER_CLASS(MeshMessageProbe, 991302)

namespace
{
void HearFilterChange(Object* receiver, int32_t, MessageData*)
{
    ++static_cast<FilterChangeProbe*>(receiver)->heard;
}

void HearMeshModified(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshMessageProbe*>(receiver)->heard.push_back("OnDidModifyMesh");
}

void HearMeshBounds(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshMessageProbe*>(receiver)->heard.push_back("OnDidModifyMeshBounds");
}

void HearMeshDeleted(Object* receiver, int32_t, MessageData* data)
{
    MeshMessageProbe& probe = *static_cast<MeshMessageProbe*>(receiver);
    probe.heard.push_back("OnDidModifyMeshDelete");
    probe.deletedType = data != nullptr ? data->type : nullptr;
    probe.deletedMesh = data != nullptr ? data->pointerValue : nullptr;
}

void RegisterMeshComponentHandlers(MessageHandler& handler)
{
    MeshFilter::InitializeClass();
    MeshRenderer::InitializeClass();
    handler.RegisterMessageCallback(TypeOf<FilterChangeProbe>(), kOnMeshFilterChanged, &HearFilterChange, nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshMessageProbe>(), kOnDidModifyMesh, &HearMeshModified, nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshMessageProbe>(), kOnDidModifyMeshBounds, &HearMeshBounds, nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshMessageProbe>(), kOnDidModifyMeshDelete, &HearMeshDeleted, nullptr);
}

const TestModules kMeshComponentModules = {.modules = {"Camera", "Transform", "Mesh", "Misc"},
    .classes = {DeclareClass<FilterChangeProbe>("FilterChangeProbe"), DeclareClass<MeshMessageProbe>("MeshMessageProbe")},
    .gameObjects = true,
    .messageHandlers = &RegisterMeshComponentHandlers,
    .activeScene = true};

// The stored filter of older files: the mesh under its former name.
struct FormerMeshFilter
{
    PPtr<GameObject> gameObject;
    PPtr<Mesh> lodMesh;
    static const char* GetTypeString() { return "MeshFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(lodMesh, "m_LodMesh");
    }
};

class MeshFilterRenderer : public testing::Test
{
protected:
    void SetUp() override { SetUpTestModules(kMeshComponentModules); }

    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        for (Object* object : m_Objects)
            if (object != nullptr)
                DestroySingleObject(object);
    }

    GameObject& Make(std::initializer_list<const char*> components)
    {
        std::vector<const char*> names(components);
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObjectWithComponents("Shown", names.data());
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }

    // A registered mesh of two submeshes: x 0 to 1 and x 2 to 4.
    Mesh& MakeMesh()
    {
        Mesh* mesh = Mesh::CreateRuntimeMesh();
        m_Objects.push_back(mesh);
        const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {4, 0, 0}, {4, 2, 0}};
        const uint32_t first[] = {0, 1, 2};
        const uint32_t second[] = {3, 4, 5};
        EXPECT_TRUE(mesh->SetVertices(vertices, 6));
        mesh->SetSubMeshCount(2, false);
        EXPECT_TRUE(mesh->SetIndices(first, 3, 0, kPrimitiveTriangles, 0, 0));
        EXPECT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles, 0, 0));
        mesh->RecalculateBounds();
        return *mesh;
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

void ExpectBounds(const AABB& box, const Vector3f& center, const Vector3f& extent)
{
    EXPECT_FLOAT_EQ(center.x, box.m_Center.x);
    EXPECT_FLOAT_EQ(center.y, box.m_Center.y);
    EXPECT_FLOAT_EQ(center.z, box.m_Center.z);
    EXPECT_FLOAT_EQ(extent.x, box.m_Extent.x);
    EXPECT_FLOAT_EQ(extent.y, box.m_Extent.y);
    EXPECT_FLOAT_EQ(extent.z, box.m_Extent.z);
}
} // namespace

TEST_F(MeshFilterRenderer, LoadingPutsTheFiltersMeshIntoTheRenderer)
{
    Mesh& mesh = MakeMesh();
    GameObject& shown = Make({"Transform", "MeshRenderer", "MeshFilter", "FilterChangeProbe"});
    MeshFilter& filter = *shown.QueryComponent<MeshFilter>();
    MeshRenderer& renderer = *shown.QueryComponent<MeshRenderer>();
    ASSERT_EQ(0, renderer.GetSharedMesh());
    const int32_t heard = shown.QueryComponent<FilterChangeProbe>()->heard;
    // What loading leaves: the reference read, then the post-load step.
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(filter, tree);
    ByteLayout layout;
    layout.Reference(shown.GetInstanceID()).Reference(mesh.GetInstanceID());
    ReadTolerant(tree, layout.Bytes(), filter);
    filter.PostLoad(0);
    EXPECT_EQ(mesh.GetInstanceID(), renderer.GetSharedMesh());
    EXPECT_EQ(&mesh, renderer.GetCachedMesh());
    ExpectBounds(renderer.GetRendererData().localAABB, Vector3f(2, 1, 0), Vector3f(2, 1, 0));
    EXPECT_EQ(heard + 1, shown.QueryComponent<FilterChangeProbe>()->heard);
}

TEST_F(MeshFilterRenderer, TheFormerFieldNameLoadsTheMesh)
{
    Mesh& mesh = MakeMesh();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    FormerMeshFilter former;
    BuildTree(former, tree);
    ByteLayout layout;
    layout.Reference(0).Reference(mesh.GetInstanceID());
    MeshFilter* filter = ProduceObject<MeshFilter>();
    m_Objects.push_back(filter);
    ReadTolerant(tree, layout.Bytes(), *filter);
    EXPECT_EQ(mesh.GetInstanceID(), filter->GetSharedMesh());
}

TEST_F(MeshFilterRenderer, ARendererAddedLaterTakesTheFiltersMesh)
{
    Mesh& mesh = MakeMesh();
    GameObject& shown = Make({"Transform", "MeshFilter"});
    shown.QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(shown, TypeOf<MeshRenderer>()));
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(mesh.GetInstanceID(), renderer->GetSharedMesh());
    EXPECT_EQ(&mesh, renderer->GetCachedMesh());
}

TEST_F(MeshFilterRenderer, AnEqualMeshIsLeftButTheChangeIsStillAnnounced)
{
    Mesh& mesh = MakeMesh();
    GameObject& shown = Make({"Transform", "MeshFilter", "MeshRenderer", "FilterChangeProbe"});
    MeshFilter& filter = *shown.QueryComponent<MeshFilter>();
    MeshRenderer& renderer = *shown.QueryComponent<MeshRenderer>();
    filter.SetSharedMesh(mesh.GetInstanceID());
    FilterChangeProbe& probe = *shown.QueryComponent<FilterChangeProbe>();
    const int32_t heard = probe.heard;
    // A renderer pointed elsewhere behind the filter's back keeps that mesh only until the
    // filter assigns again: an equal one is not set again.
    renderer.GetRendererData().localAABB = AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1));
    filter.AssignMeshToRenderer();
    EXPECT_EQ(heard + 1, probe.heard);
    ExpectBounds(renderer.GetRendererData().localAABB, Vector3f(9, 9, 9), Vector3f(1, 1, 1));
}

TEST_F(MeshFilterRenderer, DestroyingTheFilterClearsTheRenderer)
{
    Mesh& mesh = MakeMesh();
    GameObject& shown = Make({"Transform", "MeshFilter", "MeshRenderer", "FilterChangeProbe"});
    shown.QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer& renderer = *shown.QueryComponent<MeshRenderer>();
    FilterChangeProbe& probe = *shown.QueryComponent<FilterChangeProbe>();
    const int32_t heard = probe.heard;
    DestroyObjectHighLevel(shown.QueryComponent<MeshFilter>());
    EXPECT_EQ(0, renderer.GetSharedMesh());
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    ExpectBounds(renderer.GetRendererData().localAABB, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    EXPECT_EQ(heard + 1, probe.heard);
}

// Destroying a mesh sends "OnDidModifyMeshDelete" with the mesh itself to every user linked to
// it (the renderer its filter gave it and a listening component), then unlinks them all.
TEST_F(MeshFilterRenderer, DestroyingTheMeshTellsItsUsersWhichMeshWentAndUnlinksThem)
{
    Mesh& mesh = MakeMesh();
    GameObject& shown = Make({"Transform", "MeshFilter", "MeshRenderer"});
    shown.QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer& renderer = *shown.QueryComponent<MeshRenderer>();
    ASSERT_EQ(&mesh, renderer.GetCachedMesh());
    GameObject& listener = Make({"MeshMessageProbe"});
    MeshMessageProbe& probe = *listener.QueryComponent<MeshMessageProbe>();
    MeshUserNode node(&probe);
    mesh.AddUser(node);

    const void* destroyed = &mesh;
    DestroySingleObject(&mesh);
    m_Objects[0] = nullptr;
    EXPECT_EQ(std::vector<std::string>{"OnDidModifyMeshDelete"}, probe.heard);
    EXPECT_EQ(TypeOf<Mesh>(), probe.deletedType);
    EXPECT_EQ(destroyed, probe.deletedMesh);
    EXPECT_FALSE(node.IsLinked());
    EXPECT_EQ(nullptr, renderer.GetCachedMesh()) << "the renderer heard it too";
    ExpectBounds(renderer.GetRendererData().localAABB, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

TEST_F(MeshFilterRenderer, WithoutAMeshTheBoundsAreEmptyAndThereIsNoNode)
{
    GameObject& shown = Make({"Transform", "MeshRenderer"});
    MeshRenderer& renderer = *shown.QueryComponent<MeshRenderer>();
    ExpectBounds(renderer.GetRendererData().localAABB, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    RenderNodeQueue queue(MemLabelIdentifier::TempAlloc);
    queue.GetNodes().resize_uninitialized(1);
    LinearPageBuffer buffer(&queue.GetBlockMemory());
    RenderNodeFillState state;
    state.buffer = &buffer;
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue, state));
    queue.GetNodes().clear();
}

TEST_F(MeshFilterRenderer, StaticBatchRangesTakeTheirSubmeshesBounds)
{
    Mesh& mesh = MakeMesh();
    GameObject& shown = Make({"Transform", "MeshRenderer"});
    MeshRenderer& renderer = *shown.QueryComponent<MeshRenderer>();
    const struct
    {
        uint16_t first, count;
        Vector3f center, extent;
    } cases[] = {
        {0, 1, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
        {1, 1, {3, 1, 0}, {1, 1, 0}},
        {0, 2, {2, 1, 0}, {2, 1, 0}},
        // A range past the mesh's submeshes is cut to them.
        {1, 5, {3, 1, 0}, {1, 1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.count);
        renderer.GetRendererData().staticBatchFirstSubMesh = c.first;
        renderer.GetRendererData().staticBatchSubMeshCount = c.count;
        renderer.SetSharedMesh(mesh.GetInstanceID());
        ExpectBounds(renderer.GetRendererData().localAABB, c.center, c.extent);
        EXPECT_EQ(mesh.GetInstanceID(), renderer.GetStaticBatchMeshID());
    }
}

TEST_F(MeshFilterRenderer, DeletingTheAdditionalStreamsMeshForgetsBothUntilTheNextUpdate)
{
    Mesh& mesh = MakeMesh();
    Mesh& streams = MakeMesh();
    GameObject& shown = Make({"Transform", "MeshRenderer"});
    MeshRenderer& renderer = *shown.QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(mesh.GetInstanceID());
    renderer.SetAdditionalVertexStreams(streams.GetInstanceID());
    ASSERT_EQ(&streams, renderer.GetCachedAdditionalVertexStreams());
    DestroySingleObject(&streams);
    m_Objects[1] = nullptr;
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    EXPECT_EQ(nullptr, renderer.GetCachedAdditionalVertexStreams());
    ExpectBounds(renderer.GetRendererData().localAABB, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    renderer.UpdateCachedMesh();
    EXPECT_EQ(&mesh, renderer.GetCachedMesh());
    EXPECT_EQ(nullptr, renderer.GetCachedAdditionalVertexStreams());
}

TEST_F(MeshFilterRenderer, EditsTellTheMeshsUsersWhatChangedInOrder)
{
    Mesh& mesh = MakeMesh();
    GameObject& holder = Make({"MeshMessageProbe"});
    MeshMessageProbe& probe = *holder.QueryComponent<MeshMessageProbe>();
    MeshUserNode node(&probe);
    mesh.AddUser(node);
    const Vector3f four[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {4, 0, 0}, {4, 2, 0}, {9, 9, 9}};
    const uint32_t triangle[] = {0, 1, 2};
    const uint32_t eight[] = {0, 1, 2, 0, 1, 2, 0, 1};
    using Messages = std::vector<std::string>;
    const Messages modified = {"OnDidModifyMesh"};
    const Messages bounds = {"OnDidModifyMeshBounds"};
    const Messages boundsThenModified = {"OnDidModifyMeshBounds", "OnDidModifyMesh"};
    const Messages modifiedThenBounds = {"OnDidModifyMesh", "OnDidModifyMeshBounds"};
    const struct
    {
        const char* what;
        void (*edit)(Mesh&, const Vector3f*, const uint32_t*, const uint32_t*);
        const Messages* expected;
    } cases[] = {
        {"same position count", [](Mesh& m, const Vector3f* v, const uint32_t*, const uint32_t*) { m.SetVertices(v, 6); }, &modified},
        {"new position count", [](Mesh& m, const Vector3f* v, const uint32_t*, const uint32_t*) { m.SetVertices(v, 7); }, &modifiedThenBounds},
        {"normals", [](Mesh& m, const Vector3f* v, const uint32_t*, const uint32_t*) { m.SetNormals(v, 7); }, &modified},
        {"uv set 8 is ignored", [](Mesh& m, const Vector3f*, const uint32_t*, const uint32_t*) { m.SetUv(8, nullptr, 2, 0); }, nullptr},
        {"indices", [](Mesh& m, const Vector3f*, const uint32_t* t, const uint32_t*) { m.SetIndices(t, 3, 0, kPrimitiveTriangles, 0, 0); }, &boundsThenModified},
        {"indices keeping bounds", [](Mesh& m, const Vector3f*, const uint32_t* t, const uint32_t*) { m.SetIndices(t, 3, 0, kPrimitiveTriangles, Mesh::kIndicesKeepBounds, 0); }, &modified},
        {"refused indices", [](Mesh& m, const Vector3f*, const uint32_t*, const uint32_t* e) { m.SetIndices(e, 8, 0, kPrimitiveTriangles, 0, 0); }, nullptr},
        {"more submeshes", [](Mesh& m, const Vector3f*, const uint32_t*, const uint32_t*) { m.SetSubMeshCount(3, false); }, nullptr},
        {"more submeshes with bounds", [](Mesh& m, const Vector3f*, const uint32_t*, const uint32_t*) { m.SetSubMeshCount(4, true); }, &bounds},
        {"bounds", [](Mesh& m, const Vector3f*, const uint32_t*, const uint32_t*) { m.RecalculateBounds(); }, &bounds},
        {"clear", [](Mesh& m, const Vector3f*, const uint32_t*, const uint32_t*) { m.Clear(true); }, &modified},
    };
    LogCollector log(LogCollector::kQuietConsole);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        probe.heard.clear();
        c.edit(mesh, four, triangle, eight);
        EXPECT_EQ(c.expected != nullptr ? *c.expected : Messages(), probe.heard);
    }
    node.Unlink();
}

TEST_F(MeshFilterRenderer, TheRenderersBoundsFollowItsMeshsEdits)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = *Make({"Transform", "MeshRenderer"}).QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(mesh.GetInstanceID());
    ExpectBounds(renderer.GetRendererData().localAABB, Vector3f(2, 1, 0), Vector3f(2, 1, 0));
    // Any change makes the renderer read the mesh's bounds again.
    mesh.SetLocalAABB(AABB(Vector3f(7, 7, 7), Vector3f(1, 1, 1)));
    mesh.SetNormals(nullptr, 0);
    ExpectBounds(renderer.GetRendererData().localAABB, Vector3f(7, 7, 7), Vector3f(1, 1, 1));
    // A new position count recalculates them.
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {4, 0, 0}, {4, 2, 0}, {10, -2, 0}};
    ASSERT_TRUE(mesh.SetVertices(vertices, 7));
    ExpectBounds(renderer.GetRendererData().localAABB, Vector3f(5, 0, 0), Vector3f(5, 2, 0));
}

TEST_F(MeshFilterRenderer, AMeshWithPendingChangesIsUploadedByTheMainThreadFillNotByAJob)
{
    GfxDeviceRecorderScope recorder;
    InitializeGfxDevice();
    Mesh& uploaded = MakeMesh();
    uploaded.CreateMesh();
    Mesh& changed = MakeMesh();
    ASSERT_EQ(0, uploaded.GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged));
    ASSERT_NE(0, changed.GetChangeFlags() & Mesh::kVerticesChanged);
    MeshRenderer& first = *Make({"Transform", "MeshRenderer"}).QueryComponent<MeshRenderer>();
    MeshRenderer& second = *Make({"Transform", "MeshRenderer"}).QueryComponent<MeshRenderer>();
    first.SetSharedMesh(uploaded.GetInstanceID());
    second.SetSharedMesh(changed.GetInstanceID());

    // Both visible in the dynamic list, filled with workers.
    std::vector<SceneNode> nodes(2);
    nodes[0].renderer = &first;
    nodes[1].renderer = &second;
    std::vector<AABB> bounds(2);
    int32_t indices[2] = {0, 1};
    SceneNodeList lists[kSceneNodeListCount] = {};
    IndexList visible[kSceneNodeListCount];
    lists[kDynamicSceneNodes] = SceneNodeList{bounds.data(), nodes.data(), nodes.size()};
    visible[kDynamicSceneNodes] = IndexList{indices, 2, 2};
    {
        cullingtest::WorkerScope workers(2);
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        FinishRenderNodes(PrepareRenderNodes(queue, visible, lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
        ASSERT_EQ(2u, queue.GetNodeCount());
        EXPECT_EQ(0, changed.GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged)) << "uploaded before its node";
        std::vector<int32_t> meshIDs;
        for (const RenderNode& node : queue.GetNodes())
        {
            meshIDs.push_back(node.rendererKindValue);
            ASSERT_NE(nullptr, node.rendererKindData);
            EXPECT_NE(nullptr, node.instancedPrepareCallback);
            EXPECT_EQ(3u, node.runFlags) << "batched and instanceable";
        }
        std::sort(meshIDs.begin(), meshIDs.end());
        std::vector<int32_t> expected = {int32_t(uploaded.GetMeshID()), int32_t(changed.GetMeshID())};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, meshIDs);
        queue.Clear(false);
    }
    for (GameObject* gameObject : m_GameObjects)
        DestroyObjectHighLevel(gameObject);
    m_GameObjects.clear();
    for (Object*& object : m_Objects)
    {
        DestroySingleObject(object);
        object = nullptr;
    }
    DestroyGfxDevice();
}

TEST_F(MeshFilterRenderer, NodesSampleTheProbeSetTheirBuildIsGivenAndTheInstalledVolumeIndex)
{
    GfxDeviceRecorderScope recorder;
    InitializeGfxDevice();
    Mesh& mesh = MakeMesh();
    mesh.CreateMesh();
    MeshRenderer& renderer = *Make({"Transform", "MeshRenderer"}).QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(mesh.GetInstanceID());
    renderer.GetRendererData().flags |= 1u << BaseRendererData::kLightProbeUsageShift;

    // One tetrahedron: corner 3 at the origin, the others 10 along the axes (matrix 0.1 I). The
    // renderer's bounds centre (2, 1, 0) has the weights 0.2, 0.1, 0, 0.7.
    renderer.GetRendererData().worldAABB = AABB(Vector3f(2, 1, 0), Vector3f(2, 1, 0));
    LightProbeData probes;
    const Vector3f corners[] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {0, 0, 0}};
    for (const Vector3f& corner : corners)
    {
        probes.positions.push_back(corner);
        probes.hullRays.push_back(corner);
        probes.bakedSH.push_back(SphericalHarmonicsL2());
    }
    probes.tetrahedra.push_back(Tetrahedron{{0, 1, 2, 3}, {-1, -1, -1, -1}, {0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0, 0, 0}});
    ASSERT_TRUE(probes.FindDamage().empty());

    std::vector<SceneNode> nodes(1);
    nodes[0].renderer = &renderer;
    std::vector<AABB> bounds(1);
    int32_t indices[1] = {0};
    SceneNodeList lists[kSceneNodeListCount] = {};
    IndexList visible[kSceneNodeListCount];
    lists[kDynamicSceneNodes] = SceneNodeList{bounds.data(), nodes.data(), nodes.size()};
    visible[kDynamicSceneNodes] = IndexList{indices, 1, 1};
    const LightProbeData* const givens[] = {nullptr, &probes};
    for (const LightProbeData* given : givens)
    {
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        FinishRenderNodes(PrepareRenderNodes(queue, visible, lists, nullptr, nullptr, 0, 0, 0, given), nullptr, 0);
        ASSERT_EQ(1u, queue.GetNodeCount());
        const LightProbeSample& sample = queue.GetNodes()[0].lightProbeSample;
        EXPECT_EQ(RenderNode::kNoProbe, queue.GetNodes()[0].probeVolumeIndex) << "volumes are off: the manager's answer";
        if (given == nullptr)
        {
            EXPECT_EQ(0, sample.valid);
            EXPECT_EQ(-1, sample.tetrahedronIndex);
        }
        else
        {
            EXPECT_EQ(1, sample.valid);
            EXPECT_EQ(0, sample.tetrahedronIndex);
            const float expected[4] = {0.2f, 0.1f, 0.0f, 0.7f};
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(expected[i], sample.weights[i], 1e-5f) << i;
            EXPECT_EQ(0, renderer.GetLastLightProbeTetrahedron()) << "the walk's end is cached";
        }
        queue.Clear(false);
    }

    // The manager installed its answer at start-up; another one answers for every renderer.
    const ProbeVolumeIndexFunction manager = SetProbeVolumeIndexFunction([](const BaseRenderer&) { return int16_t(3); });
    EXPECT_NE(nullptr, manager);
    EXPECT_EQ(3, GetProbeVolumeIndexForRenderer(renderer));
    SetProbeVolumeIndexFunction(nullptr);
    EXPECT_EQ(-1, GetProbeVolumeIndexForRenderer(renderer));
    SetProbeVolumeIndexFunction(manager);

    for (GameObject* gameObject : m_GameObjects)
        DestroyObjectHighLevel(gameObject);
    m_GameObjects.clear();
    for (Object*& object : m_Objects)
    {
        DestroySingleObject(object);
        object = nullptr;
    }
    DestroyGfxDevice();
}
