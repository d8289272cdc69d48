// The renderer update registry (RendererUpdateRegistry): renderers join and leave their type's
// transform change system as they enter and leave the renderer scene; a type without a system
// touches no transform; the registry's end unregisters every system it registered.
// The update passes (RendererUpdateManager): two recording types, the order of their callbacks,
// explicit marks, single updates and the frame number.
#include "Runtime/Renderer/Tests/RendererTestSupport.h"
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

using renderertest::TestMeshRenderer;

namespace
{
int RegisteredSystemCount()
{
    return __builtin_popcountll(GetTransformChangeDispatch().GetRegisteredSystems());
}

// Runs the registration while the dispatch has no free change system, then frees them again.
template<class Registration>
void RegisterWithTheDispatchFull(Registration&& registration)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<int32_t> fillers;
    for (int32_t handle = dispatch.RegisterSystem("Filler", 1); handle != -1; handle = dispatch.RegisterSystem("Filler", 1))
        fillers.push_back(handle);
    registration();
    for (int32_t handle : fillers)
        dispatch.UnregisterSystem(handle);
}

class RendererUpdateRegistry : public testing::Test
{
protected:
    void SetUp() override
    {
        renderertest::SetUpRendererTestModules();
        // A registry of its own: types registered here leave with it.
        RendererUpdateManager::Destroy();
        RendererUpdateManager::Create();
        m_SystemsBefore = RegisteredSystemCount();
    }

    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        RendererUpdateManager::Destroy();
        EXPECT_EQ(m_SystemsBefore, RegisteredSystemCount()) << "every system the registry registered is gone";
        RendererUpdateManager::Create();
    }

    static RendererUpdateManager& Registry() { return *GetRendererUpdateManagerPtr(); }

    TestMeshRenderer& MakeRenderer()
    {
        const char* const components[] = {"Transform", "TestMeshRenderer", nullptr};
        m_GameObject = CreateGameObjectWithComponents("Renderer", components);
        return *m_GameObject->QueryComponent<TestMeshRenderer>();
    }

    static TransformAccess AccessOf(const Renderer& renderer) { return renderer.GetGameObject().QueryTransform()->GetTransformAccess(); }

    // The transforms the system reports changed, cleared.
    static std::vector<Transform*> TakeChanged(int32_t system)
    {
        dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
        GetTransformChangeDispatch().GetAndClearChangedTransforms(system, changed);
        std::vector<Transform*> transforms;
        for (const TransformAccess& access : changed)
            transforms.push_back(access.hierarchy->transforms[access.index]);
        return transforms;
    }

    GameObject* m_GameObject = nullptr;
    int m_SystemsBefore = 0;
};
} // namespace

TEST_F(RendererUpdateRegistry, ARendererOfAnUnregisteredTypeChangesNoTransformBits)
{
    TestMeshRenderer& renderer = MakeRenderer();
    renderer.SetEnabled(false);
    const TransformAccess access = AccessOf(renderer);
    const uint64_t interested = access.hierarchy->systemInterested[access.index];
    const uint64_t changed = access.hierarchy->systemChanged[access.index];
    renderer.SetEnabled(true);
    ASSERT_TRUE(renderer.IsInScene());
    EXPECT_EQ(interested, access.hierarchy->systemInterested[access.index]);
    EXPECT_EQ(changed, access.hierarchy->systemChanged[access.index]);
    EXPECT_FALSE(Registry().GetEntry(kRendererMesh).registered);
    EXPECT_EQ(RendererUpdateManager::kNoSystem, Registry().GetEntry(kRendererMesh).changeSystem);
}

TEST_F(RendererUpdateRegistry, AJoiningRendererIsReportedOnceAndALeavingOneNoMore)
{
    Registry().RegisterDispatchUpdate(kRendererMesh, 0, nullptr, nullptr, nullptr, nullptr);
    const RendererUpdateManager::TypeEntry& entry = Registry().GetEntry(kRendererMesh);
    ASSERT_TRUE(entry.registered);
    ASSERT_NE(RendererUpdateManager::kNoSystem, entry.changeSystem);
    EXPECT_EQ(m_SystemsBefore + 1, RegisteredSystemCount());
    EXPECT_STREQ("MeshRenderer", GetTransformChangeDispatch().GetSystemName(entry.changeSystem));
    EXPECT_EQ(uint64_t(1) << entry.changeSystem, entry.systemMask);
    EXPECT_NE(0u, Registry().GetExplicitChangeSystems() & entry.systemMask);

    TestMeshRenderer& renderer = MakeRenderer();
    Transform* transform = renderer.GetGameObject().QueryTransform();
    renderer.SetEnabled(false);
    TakeChanged(entry.changeSystem);
    renderer.SetEnabled(true);
    EXPECT_EQ(std::vector<Transform*>{transform}, TakeChanged(entry.changeSystem)) << "joining marks it although it did not move";
    EXPECT_TRUE(TakeChanged(entry.changeSystem).empty());
    transform->SetPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(std::vector<Transform*>{transform}, TakeChanged(entry.changeSystem));

    renderer.SetEnabled(false);
    transform->SetPosition(Vector3f(2, 0, 0));
    EXPECT_TRUE(TakeChanged(entry.changeSystem).empty()) << "it left the scene";
}

TEST_F(RendererUpdateRegistry, PreparationsRunInTypeOrderWithTheFrameNumber)
{
    static std::vector<int> s_Calls;
    s_Calls.clear();
    Registry().SetPreparationCallback(kRendererTrail, [](RendererScene& scene, uint32_t frame) {
        EXPECT_EQ(&GetRendererScene(), &scene);
        s_Calls.push_back(5 * 100 + int(frame));
    });
    Registry().SetPreparationCallback(kRendererMesh, [](RendererScene&, uint32_t frame) { s_Calls.push_back(1 * 100 + int(frame)); });
    UpdateAllRenderers();
    EXPECT_EQ((std::vector<int>{100, 500}), s_Calls);
    EXPECT_FALSE(Registry().GetEntry(kRendererTrail).registered) << "a preparation registers nothing";
}

TEST_F(RendererUpdateRegistry, TheTypeNamesAreTheChangeSystemNames)
{
    const char* const expected[] = {"Unknown", "MeshRenderer", "SkinnedMeshRenderer", "SpriteRenderer", "TilemapRenderer", "TrailRenderer",
        "LineRenderer", "ParticleSystemRenderer", "BillboardRenderer", "VFXRenderer", "SpriteMask", "SpriteShapeRenderer", "IntermediateRenderer",
        "QuadTreeBatchedNodeRenderer"};
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        EXPECT_STREQ(expected[type], RendererUpdateManager::GetTypeName(RendererType(type)));
    EXPECT_STREQ("Unknown", RendererUpdateManager::GetTypeName(RendererType(40)));
}

// With every change system taken the type gets none (the dispatch reports it): its renderers
// are never marked.
TEST_F(RendererUpdateRegistry, ATypeWithoutASystemIsNeverMarked)
{
    {
        LogCollector log(LogCollector::kQuietConsole);
        RegisterWithTheDispatchFull([&] { Registry().RegisterDispatchUpdate(kRendererMesh, 0, nullptr, nullptr, nullptr, nullptr); });
        EXPECT_EQ(2, log.Count("Only up to 64 systems are supported in TransformChangeDispatch"));
    }
    EXPECT_EQ(RendererUpdateManager::kNoSystem, Registry().GetEntry(kRendererMesh).changeSystem);

    TestMeshRenderer& renderer = MakeRenderer();
    renderer.SetEnabled(false);
    const TransformAccess access = AccessOf(renderer);
    const uint64_t changed = access.hierarchy->systemChanged[access.index];
    renderer.SetEnabled(true);
    EXPECT_EQ(changed, access.hierarchy->systemChanged[access.index]);
}

// The suite is named after the class: its fixture lives in a namespace of its own, where the name
// stands for the fixture and ::RendererUpdateManager for the class.
namespace updatetest
{
// Two recording renderer types: every callback appends a line; updates may come from jobs.
struct RecordingJob
{
    RendererUpdateJobHeader header;
    int type;
};

struct UpdateRecord
{
    std::mutex mutex;
    std::vector<std::string> calls;
    RecordingJob jobs[kRendererTypeCount];
    RecordingJob singleJobs[kRendererTypeCount];

    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(line));
    }
};
UpdateRecord s_Record;

template<int Type>
RendererUpdateJobHeader* RecordBegin(RendererScene* scene, bool)
{
    s_Record.Add("begin " + std::to_string(Type) + (scene != nullptr ? "" : " without scene"));
    s_Record.jobs[Type].type = Type;
    return &s_Record.jobs[Type].header;
}

template<int Type>
RendererUpdateJobHeader* RecordBeginSingle(RendererScene* scene, Renderer& renderer, bool)
{
    s_Record.Add("single " + std::to_string(Type) + " " + renderer.GetGameObject().GetName() + (scene != nullptr ? "" : " without scene"));
    s_Record.singleJobs[Type].type = Type;
    return &s_Record.singleJobs[Type].header;
}

void RecordUpdate(RendererUpdateJobHeader* job, const uint32_t*, const TransformAccess* transforms, const uint64_t* changed, uint32_t count)
{
    const RecordingJob& recording = *reinterpret_cast<RecordingJob*>(job);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = transforms[i].hierarchy->transforms[transforms[i].index];
        const bool own = (changed[i] & job->ownSystemBit) != 0;
        s_Record.Add("update " + std::to_string(recording.type) + " " + transform->GetGameObject().GetName() + (own ? "" : " (other system)") +
            (job->scene != nullptr ? "" : " without scene"));
    }
}

void RecordEnd(RendererUpdateJobHeader* job, bool)
{
    s_Record.Add("end " + std::to_string(reinterpret_cast<RecordingJob*>(job)->type));
}

class RendererUpdateManager : public renderertest::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_Updates.reset(new renderertest::OwnUpdateManagerScope());
        s_Record.calls.clear();
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        m_Updates.reset();
    }

    ::RendererUpdateManager& Manager() { return m_Updates->Manager(); }
    void RegisterBoth()
    {
        Manager().RegisterDispatchUpdate(kRendererSprite, 0, &RecordUpdate, &RecordBegin<3>, &RecordBeginSingle<3>, &RecordEnd);
        Manager().RegisterDispatchUpdate(kRendererMesh, 0, &RecordUpdate, &RecordBegin<1>, &RecordBeginSingle<1>, &RecordEnd);
    }
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(s_Record.calls);
        return calls;
    }

private:
    std::unique_ptr<renderertest::OwnUpdateManagerScope> m_Updates;
};
TEST_F(RendererUpdateManager, AllBeginsComeBeforeAllUpdatesAndAllUpdatesBeforeAllEnds)
{
    RegisterBoth();
    MakeRenderer<renderertest::TestMeshRenderer>("Mesh");
    MakeRenderer<SpriteRenderer>("Sprite");
    // The scene asked each for its bounds as it made its node, before the renderer was in it.
    EXPECT_EQ((std::vector<std::string>{"single 1 Mesh without scene", "update 1 Mesh without scene", "end 1", "single 3 Sprite without scene",
                  "update 3 Sprite without scene", "end 3"}),
        TakeCalls());
    Manager().UpdateAll(Scene());
    EXPECT_EQ((std::vector<std::string>{"begin 1", "begin 3", "update 1 Mesh", "update 3 Sprite", "end 1", "end 3"}), TakeCalls())
        << "entering the scene marked both";
    const RecordingJob& job = s_Record.jobs[1];
    EXPECT_EQ(&Scene(), job.header.scene);
    EXPECT_EQ(Manager().GetFrameNumber(), job.header.frameNumber);
    EXPECT_EQ(uint64_t(1) << Manager().GetEntry(kRendererMesh).changeSystem, job.header.ownSystemBit);

    Manager().UpdateAll(Scene());
    EXPECT_EQ((std::vector<std::string>{"begin 1", "begin 3", "end 1", "end 3"}), TakeCalls()) << "nothing moved";
}

TEST_F(RendererUpdateManager, AMarkedRendererIsRecomputedWithoutMovingAndAMovedOneByItsOwnSystem)
{
    RegisterBoth();
    renderertest::TestMeshRenderer& renderer = MakeRenderer<renderertest::TestMeshRenderer>("Marked");
    ::RendererUpdateManager& manager = Manager();
    manager.UpdateRendererType(Scene(), kRendererMesh);
    TakeCalls();
    manager.OnRendererChanged(renderer);
    EXPECT_FALSE(manager.IsUpToDate(renderer));
    manager.UpdateRendererType(Scene(), kRendererMesh);
    EXPECT_EQ((std::vector<std::string>{"begin 1", "update 1 Marked", "end 1"}), TakeCalls());
    EXPECT_TRUE(manager.IsUpToDate(renderer));
    renderer.GetGameObject().QueryTransform()->SetPosition(Vector3f(1, 2, 3));
    manager.UpdateRendererType(Scene(), kRendererMesh);
    EXPECT_EQ((std::vector<std::string>{"begin 1", "update 1 Marked", "end 1"}), TakeCalls());
}

TEST_F(RendererUpdateManager, ASingleUpdateRunsOnlyWhenNeededAndWithoutASceneForAnAbsentRenderer)
{
    RegisterBoth();
    renderertest::TestMeshRenderer& renderer = MakeRenderer<renderertest::TestMeshRenderer>("Single");
    ::RendererUpdateManager& manager = Manager();
    manager.UpdateAll(Scene());
    TakeCalls();
    renderer.GetWorldAABB();
    EXPECT_TRUE(TakeCalls().empty()) << "up to date: nothing is called";

    renderer.GetGameObject().QueryTransform()->SetPosition(Vector3f(4, 0, 0));
    renderer.GetWorldAABB();
    EXPECT_EQ((std::vector<std::string>{"single 1 Single", "update 1 Single", "end 1"}), TakeCalls());
    EXPECT_TRUE(manager.IsUpToDate(renderer));
    manager.UpdateAll(Scene());
    EXPECT_EQ((std::vector<std::string>{"begin 1", "begin 3", "end 1", "end 3"}), TakeCalls()) << "the single update cleared its marks";

    renderer.SetEnabled(false);
    renderer.GetWorldAABB();
    EXPECT_EQ((std::vector<std::string>{"single 1 Single without scene", "update 1 Single without scene", "end 1"}), TakeCalls());
}

// An unregistered type is never called; one that got no change system is never called either,
// and says so once when it registers.
TEST_F(RendererUpdateManager, TypesWithoutASystemAreNeverCalled)
{
    ::RendererUpdateManager& manager = Manager();
    manager.RegisterDispatchUpdate(kRendererSprite, 0, &RecordUpdate, &RecordBegin<3>, &RecordBeginSingle<3>, &RecordEnd);
    {
        LogCollector log(LogCollector::kQuietConsole);
        RegisterWithTheDispatchFull(
            [&] { manager.RegisterDispatchUpdate(kRendererMesh, 0, &RecordUpdate, &RecordBegin<1>, &RecordBeginSingle<1>, &RecordEnd); });
        EXPECT_EQ(1, log.Count("Renderers of type MeshRenderer will keep stale bounds: the transform change dispatch has no free change system for them"));
    }
    renderertest::TestMeshRenderer& mesh = MakeRenderer<renderertest::TestMeshRenderer>("Mesh");
    manager.UpdateAll(Scene());
    manager.UpdateSingleRenderer(mesh, Scene());
    EXPECT_EQ((std::vector<std::string>{"begin 3", "end 3"}), TakeCalls());
    EXPECT_FALSE(manager.GetEntry(kRendererTrail).registered);
    manager.UpdateRendererType(Scene(), kRendererTrail);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(RendererUpdateManager, TheFrameNumberStaysWhileNoCameraWantsMotionVectors)
{
    RegisterBoth();
    MakeRenderer<SpriteRenderer>("Sprite");
    const uint32_t frame = Manager().GetFrameNumber();
    for (int i = 0; i < 3; ++i)
        UpdateAllRenderers();
    EXPECT_EQ(frame, Manager().GetFrameNumber());
    EXPECT_EQ(frame, s_Record.jobs[3].header.frameNumber);
    Manager().IncrementFrameNumber();
    UpdateAllRenderers();
    EXPECT_EQ(frame + 1, s_Record.jobs[3].header.frameNumber);
}
} // namespace updatetest
