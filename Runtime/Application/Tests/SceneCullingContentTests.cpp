// A scene the content builder wrote (a camera and a grid of 2,000 sprite renderers), loaded by
// the player and culled by its camera through the player's job system (SceneCullingContent).
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// 50 x 40 sprites one unit apart from (-25, -20) on; a camera at
// (3, -4, -30) turned 20 degrees about y, seeing part of the grid.
constexpr const char* kGridScene = R"({
    "scenes": [{"name": "Grid", "objects": [
        {"name": "Eye", "position": [3, -4, -30], "rotation": [0, 20, 0], "components": [{"class": "Camera"}]},
        {"grid": {"count": [50, 40], "spacing": [1, 1], "template":
            {"name": "Sprite", "position": [-25, -20, 0], "components": [{"class": "SpriteRenderer"}]}}}
    ]}]
})";

class SceneCullingContent : public filetest::FreshFileSystemTest
{
protected:
    void SetUp() override
    {
        filetest::FreshFileSystemTest::SetUp();
        const std::string description = m_Temp / "grid.json";
        filetest::WriteWholeFile(description, kGridScene);
        ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path());
        settings.descriptionFiles = {description};
        ASSERT_TRUE(BuildPlayerContent(settings));
    }

    // The player on the built content with graphics on the recorder and its first scene loaded.
    void StartPlayer()
    {
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
        playertest::UseBuiltinResourcesOf(m_Temp.Path());
        ASSERT_NE(nullptr, InitializeGfxDevice());
        ASSERT_TRUE(PlayerInitEngineGraphics());
        EXPECT_EQ(nullptr, LoadFirstScene(false));
        ASSERT_TRUE(IsJobQueueCreated());
    }
};
} // namespace

TEST_F(SceneCullingContent, TheCameraSeesWhatTheBoxTestSeesAndOnlyThoseBecomeVisible)
{
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    ASSERT_GT(GetJobQueueWorkerCount(), 0u);

    Scene* scene = GetRuntimeSceneManager().GetActiveScene();
    ASSERT_NE(nullptr, scene);
    Camera* camera = nullptr;
    std::vector<SpriteRenderer*> sprites;
    for (const Transform* root : scene->GetRoots())
    {
        GameObject& gameObject = root->GetGameObject();
        if (Camera* found = gameObject.QueryComponent<Camera>())
            camera = found;
        if (SpriteRenderer* sprite = gameObject.QueryComponent<SpriteRenderer>())
            sprites.push_back(sprite);
    }
    ASSERT_NE(nullptr, camera);
    ASSERT_EQ(2000u, sprites.size());

    // No sprite has a picture to size its bounds by: each gets a unit square at its position, as
    // a sprite of one unit would. None has been seen yet.
    RendererScene& renderers = GetRendererScene();
    ASSERT_EQ(2000u, renderers.GetNodeCount());
    for (SpriteRenderer* sprite : sprites)
    {
        const Vector3f position = sprite->GetGameObject().QueryTransform()->GetPosition();
        renderers.GetBoundsForWriting(sprite->GetSceneHandle()) = AABB(position, Vector3f(0.5f, 0.5f, 0.0f));
        sprite->GetRendererData().flags &= ~BaseRendererData::kVisibleBit;
    }

    Plane planes[6];
    ComputeFrustumPlanes(camera->GetWorldToClipMatrix(), planes);
    size_t expectedCount = 0;
    std::vector<bool> expected(sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i)
    {
        expected[i] = cullingtest::BoxSeenByPlanes(renderers.GetBounds()[size_t(sprites[i]->GetSceneHandle())], planes, 6);
        expectedCount += expected[i] ? 1 : 0;
    }
    ASSERT_GT(expectedCount, 100u);
    ASSERT_LT(expectedCount, 1900u);

    CullResults results;
    cullingtest::CullWithCamera(*camera, results);
    const IndexList& visible = results.visibleLists[kDynamicSceneNodes];
    EXPECT_EQ(int32_t(expectedCount), visible.size);
    for (int32_t i = 1; i < visible.size; ++i)
        ASSERT_LT(visible.indices[i - 1], visible.indices[i]);
    for (size_t i = 0; i < sprites.size(); ++i)
        EXPECT_EQ(expected[i], sprites[i]->IsVisible()) << sprites[i]->GetGameObject().GetName();
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}

namespace
{
class CullSceneLights : public SceneCullingContent
{
};
} // namespace

// The player registers no light class: culling with lights asked for finds none, and the shared
// render data gives every visible node an empty light and probe range.
TEST_F(CullSceneLights, WithoutLightsEveryNodeHasEmptyListsAndTheBlockIsMadeOnce)
{
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    Camera* camera = nullptr;
    RendererScene& renderers = GetRendererScene();
    // The built renderers show no sprite, and a renderer without one makes no node: they get a
    // one-unit quad that may be drawn without a texture.
    Sprite* quad = ProduceObject<Sprite>();
    quad->SetRect(Rectf(0, 0, 1, 1));
    quad->SetPixelsToUnits(1);
    quad->SetPivot(Vector2f(0.5f, 0.5f));
    quad->GetRenderData().settingsRaw |= kSpriteSettingDrawWithoutTexture;
    SpriteMeshData* mesh = quad->GetRenderData().AcquireWritableSharedMeshData();
    SetSpriteQuadMesh(*mesh, -0.5f, -0.5f, 0.5f, 0.5f);
    mesh->Release();
    for (const Transform* root : GetRuntimeSceneManager().GetActiveScene()->GetRoots())
    {
        if (Camera* found = root->GetGameObject().QueryComponent<Camera>())
            camera = found;
        if (SpriteRenderer* sprite = root->GetGameObject().QueryComponent<SpriteRenderer>())
        {
            sprite->SetSprite(quad);
            renderers.GetBoundsForWriting(sprite->GetSceneHandle()) = AABB(root->GetPosition(), Vector3f(0.5f, 0.5f, 0.0f));
        }
    }
    ASSERT_NE(nullptr, camera);
    ASSERT_NE(nullptr, GetLightmapSettingsOrNull());
    const LightmapSettingsSharedData& lightmapRecord = GetLightmapSettings().GetOrCreateGISettings();
    const int32_t lightmapReferences = lightmapRecord.refCount.load();
    {
        CullResults results;
        cullingtest::CullWithCamera(*camera, results, true);
        EXPECT_TRUE(results.activeLights.lights.empty());
        EXPECT_FALSE(results.activeLights.hasMainLight);
        SharedRenderData* data = GetOrCreateSharedRenderData(results);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(data, GetOrCreateSharedRenderData(results));
        EXPECT_EQ(1, data->refCount.load());
        const size_t nodes = data->queue.GetNodeCount();
        EXPECT_GT(nodes, 100u);
        ASSERT_EQ(nodes + 1, data->perObject.lightOffsets.size());
        ASSERT_EQ(nodes + 1, data->perObject.probeOffsets.size());
        for (size_t n = 0; n <= nodes; ++n)
        {
            ASSERT_EQ(0u, data->perObject.lightOffsets[n]);
            ASSERT_EQ(0u, data->perObject.probeOffsets[n]);
        }
        EXPECT_TRUE(data->perObject.lightEntries.empty());
        // The block holds the lightmap record while it lives, and the manager's arrays as they were.
        EXPECT_EQ(&lightmapRecord, data->lightmapSettings);
        EXPECT_EQ(lightmapReferences + 1, lightmapRecord.refCount.load());
        EXPECT_EQ(GetReflectionProbes()->GetProbeData().size(), data->reflectionProbeData.size());
        EXPECT_EQ(GetReflectionProbes()->GetProbeBoxes().size(), data->reflectionProbeBoxes.size());
    }
    EXPECT_EQ(lightmapReferences, lightmapRecord.refCount.load());
    DestroySingleObject(quad);
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}
