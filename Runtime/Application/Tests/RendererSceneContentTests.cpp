// Sprite renderers of a scene the content builder wrote, loaded by the player through the
// persistent manager, in the renderer scene (RendererSceneContent): their nodes, changes made
// while a culling pass runs, the scene's unload, and the player loop's end-of-frame clear of the
// per-frame renderers.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Three sprite renderers, the second on an inactive game object.
constexpr const char* kSpriteScene = R"({
    "scenes": [{"name": "Sprites", "objects": [
        {"name": "Near", "layer": 3, "components": [{"class": "SpriteRenderer"}]},
        {"name": "Hidden", "active": false, "components": [{"class": "SpriteRenderer"}]},
        {"name": "Far", "layer": 8, "components": [{"class": "SpriteRenderer"}]}
    ]}]
})";

class RendererSceneContent : public filetest::FreshFileSystemTest
{
protected:
    void SetUp() override
    {
        filetest::FreshFileSystemTest::SetUp();
        const std::string description = m_Temp / "sprites.json";
        filetest::WriteWholeFile(description, kSpriteScene);
        ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path());
        settings.descriptionFiles = {description};
        ASSERT_TRUE(BuildPlayerContent(settings));
    }

    // The player started on the content with its first scene loaded (the caller keeps the
    // shutdown and device scopes); the scene's renderers by game-object name.
    void StartPlayer()
    {
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
        playertest::UseBuiltinResourcesOf(m_Temp.Path());
        ASSERT_NE(nullptr, InitializeGfxDevice());
        ASSERT_TRUE(PlayerInitEngineGraphics());
        EXPECT_EQ(nullptr, LoadFirstScene(false));
        m_Scene = GetRuntimeSceneManager().GetActiveScene();
        ASSERT_NE(nullptr, m_Scene);
        ASSERT_EQ(3u, m_Scene->GetRoots().size());
        for (const Transform* root : m_Scene->GetRoots())
        {
            SpriteRenderer* renderer = root->GetGameObject().QueryComponent<SpriteRenderer>();
            ASSERT_NE(nullptr, renderer);
            const std::string name = root->GetGameObject().GetName();
            (name == "Near" ? m_Near : name == "Hidden" ? m_Hidden : m_Far) = renderer;
        }
        ASSERT_TRUE(m_Near != nullptr && m_Hidden != nullptr && m_Far != nullptr);
    }

    // Every renderer's handle names a node that holds it, and every node holds one renderer.
    static void ExpectConsistent(std::initializer_list<const SpriteRenderer*> inScene, std::initializer_list<const SpriteRenderer*> outside)
    {
        const RendererScene& scene = GetRendererScene();
        ASSERT_EQ(inScene.size(), scene.GetNodeCount());
        for (const SpriteRenderer* renderer : inScene)
        {
            ASSERT_GE(renderer->GetSceneHandle(), 0) << renderer->GetGameObject().GetName();
            ASSERT_LT(size_t(renderer->GetSceneHandle()), scene.GetNodeCount());
            EXPECT_EQ(static_cast<const BaseRenderer*>(renderer), scene.GetNodes()[size_t(renderer->GetSceneHandle())].renderer);
        }
        for (const SpriteRenderer* renderer : outside)
            EXPECT_EQ(-1, renderer->GetSceneHandle()) << renderer->GetGameObject().GetName();
    }

    Scene* m_Scene = nullptr;
    SpriteRenderer* m_Near = nullptr;
    SpriteRenderer* m_Hidden = nullptr;
    SpriteRenderer* m_Far = nullptr;
};

// A per-frame renderer that counts its destructions.
class FrameCountingRenderer : public IntermediateRenderer
{
public:
    ~FrameCountingRenderer() override { ++s_Destroyed; }
    static int s_Destroyed;
};
int FrameCountingRenderer::s_Destroyed = 0;

// The scripting tables' own lookups report what this binary's managed side lacks (it starts no
// managed runtime); nothing else may fail.
void ExpectNoFailureButScriptingLookups(const LogCollector& log)
{
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}

size_t s_ListSizeBeforeClear = 0;
PlayerLoopCallback s_PreviousUpdateSlot = nullptr;
PlayerLoopCallback s_PreviousUpdateAllRenderersSlot = nullptr;
} // namespace

TEST_F(RendererSceneContent, LoadedSpriteRenderersFollowActivationAndEnabledState)
{
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    StartPlayer();
    RendererScene& scene = GetRendererScene();
    ExpectConsistent({m_Near, m_Far}, {m_Hidden});
    for (const SpriteRenderer* renderer : {m_Near, m_Far})
    {
        const SceneNode& node = scene.GetNodes()[size_t(renderer->GetSceneHandle())];
        EXPECT_EQ(m_Scene->GetCullingMask(), node.sceneMask);
        EXPECT_EQ(int32_t(renderer->GetGameObject().GetLayer()), node.layer);
        EXPECT_EQ(kRendererSprite, renderer->GetRendererType());
    }
    EXPECT_EQ(3, scene.GetNodes()[size_t(m_Near->GetSceneHandle())].layer);
    EXPECT_EQ(8, scene.GetNodes()[size_t(m_Far->GetSceneHandle())].layer);

    // During a pass: the hidden object shown, the near renderer disabled, the far object hidden.
    scene.SetCullingInProgress(true);
    m_Hidden->GetGameObject().SetSelfActive(true);
    m_Near->SetEnabled(false);
    m_Far->GetGameObject().SetSelfActive(false);
    EXPECT_EQ(2u, scene.GetNodeCount()) << "nothing moves while the pass runs";
    EXPECT_EQ(-1, m_Hidden->GetSceneHandle());
    scene.SetCullingInProgress(false);
    scene.ApplyPendingChanges();
    ExpectConsistent({m_Hidden}, {m_Near, m_Far});

    m_Near->SetEnabled(true);
    m_Far->GetGameObject().SetSelfActive(true);
    ExpectConsistent({m_Hidden, m_Near, m_Far}, {});

    // Unloading the scene takes every node with it.
    GetRuntimeSceneManager().CreateAndActivateEmptyScene();
    ASSERT_TRUE(GetRuntimeSceneManager().UnloadScene(m_Scene, 0));
    EXPECT_EQ(0u, scene.GetNodeCount());
    EXPECT_EQ(0, scene.GetPendingAddCount());
    EXPECT_EQ(0, scene.GetPendingRemovalCount());
    ExpectNoFailureButScriptingLookups(log);
}

// A per-frame renderer added during "Update" is still listed when the renderers are brought up to
// date and is destroyed by "PostLateUpdate/ClearImmediateRenderers" at the end of the frame.
TEST_F(RendererSceneContent, ThePlayerLoopClearsTheFramesPerFrameRenderers)
{
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    StartPlayer();
    FrameCountingRenderer::s_Destroyed = 0;
    s_ListSizeBeforeClear = 0;
    PlayerLoopCallback& update = g_PlayerLoopCallbacks[PlayerLoopSystem::Update_ScriptRunBehaviourUpdate];
    PlayerLoopCallback& updateAllRenderers = g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_UpdateAllRenderers];
    s_PreviousUpdateSlot = update;
    s_PreviousUpdateAllRenderersSlot = updateAllRenderers;
    update = [] {
        if (s_PreviousUpdateSlot != nullptr)
            s_PreviousUpdateSlot();
        FrameCountingRenderer* renderer = new FrameCountingRenderer();
        renderer->Initialize(Matrix4x4f::identity, AABB(Vector3f(), Vector3f(1, 1, 1)), 0, 0, 0, false);
        GetRendererScene().GetIntermediateRenderers().Add(renderer, SceneNode::kDefaultSceneMask);
    };
    updateAllRenderers = [] {
        if (s_PreviousUpdateAllRenderersSlot != nullptr)
            s_PreviousUpdateAllRenderersSlot();
        s_ListSizeBeforeClear = GetRendererScene().GetIntermediateRenderers().GetCount();
    };
    PlayerLoop();
    PlayerLoop();
    update = s_PreviousUpdateSlot;
    updateAllRenderers = s_PreviousUpdateAllRenderersSlot;

    EXPECT_EQ(1u, s_ListSizeBeforeClear);
    EXPECT_EQ(2, FrameCountingRenderer::s_Destroyed);
    EXPECT_EQ(0u, GetRendererScene().GetIntermediateRenderers().GetCount());
    ExpectNoFailureButScriptingLookups(log);
}
