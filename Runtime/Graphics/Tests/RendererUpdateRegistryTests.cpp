// The renderer update registry (RendererUpdateRegistry): renderers join and leave their type's
// transform change system as they enter and leave the renderer scene; a type without a system
// touches no transform; the registry's end unregisters every system it registered.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace registrytest
{
// A renderer of the mesh type, which nothing else in this binary registers.
class RegistryTestRenderer : public Renderer
{
    REGISTER_CLASS(RegistryTestRenderer, Renderer);

public:
    RegistryTestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(label, mode, kRendererMesh) {}
};

IMPLEMENT_REGISTER_CLASS(RegistryTestRenderer, 990981);
} // namespace registrytest

using registrytest::RegistryTestRenderer;

namespace
{
const TestModules kRegistryTestModules = {.modules = {"Camera", "Transform", "GI"},
    .classes = {DeclareClass<RegistryTestRenderer>("RegistryTestRenderer")},
    .gameObjects = true,
    .activeScene = true,
    .registerModules = true};

int RegisteredSystemCount()
{
    return __builtin_popcountll(GetTransformChangeDispatch().GetRegisteredSystems());
}

class RendererUpdateRegistry : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kRegistryTestModules);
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

    RegistryTestRenderer& MakeRenderer()
    {
        const char* const components[] = {"Transform", "RegistryTestRenderer", nullptr};
        m_GameObject = CreateGameObjectWithComponents("Renderer", components);
        return *m_GameObject->QueryComponent<RegistryTestRenderer>();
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
    RegistryTestRenderer& renderer = MakeRenderer();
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

    RegistryTestRenderer& renderer = MakeRenderer();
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

TEST_F(RendererUpdateRegistry, PreUpdateHooksRunInTypeOrderWithTheFrameNumber)
{
    static std::vector<int> s_Calls;
    s_Calls.clear();
    Registry().SetPreUpdateHook(kRendererTrail, [](RendererScene& scene, uint32_t frame) {
        EXPECT_EQ(&GetRendererScene(), &scene);
        s_Calls.push_back(5 * 100 + int(frame));
    });
    Registry().SetPreUpdateHook(kRendererMesh, [](RendererScene&, uint32_t frame) { s_Calls.push_back(1 * 100 + int(frame)); });
    UpdateAllRenderers();
    EXPECT_EQ((std::vector<int>{100, 500}), s_Calls);
    EXPECT_FALSE(Registry().GetEntry(kRendererTrail).registered) << "a hook registers nothing";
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
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<int32_t> fillers;
    {
        LogCollector log(LogCollector::kQuietConsole);
        for (int32_t handle = 0; handle != -1;)
        {
            handle = dispatch.RegisterSystem("Filler", 1);
            if (handle != -1)
                fillers.push_back(handle);
        }
        Registry().RegisterDispatchUpdate(kRendererMesh, 0, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(2, log.Count("Only up to 64 systems are supported in TransformChangeDispatch"));
    }
    EXPECT_EQ(RendererUpdateManager::kNoSystem, Registry().GetEntry(kRendererMesh).changeSystem);
    for (int32_t handle : fillers)
        dispatch.UnregisterSystem(handle);

    RegistryTestRenderer& renderer = MakeRenderer();
    renderer.SetEnabled(false);
    const TransformAccess access = AccessOf(renderer);
    const uint64_t changed = access.hierarchy->systemChanged[access.index];
    renderer.SetEnabled(true);
    EXPECT_EQ(changed, access.hierarchy->systemChanged[access.index]);
}
