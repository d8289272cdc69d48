// Scenes the content builder wrote with their own render and lightmap settings, loaded by the
// player: the active scene's settings reach the device's fog vectors and the global fog keywords;
// a scene loaded additively brings its lightmaps to the active settings and takes them away again.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Camera/Lighting/LightmapSceneHooks.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// Scene A with exponential fog and flat ambient light, scene B without fog.
constexpr const char* kLightingScenes = R"({
    "scenes": [
        {"name": "A", "settings": {"RenderSettings": {"m_Fog": true, "m_FogMode": 2, "m_FogDensity": 0.01, "m_AmbientMode": 3,
            "m_AmbientSkyColor": {"r": 0.5, "g": 0.5, "b": 0.5, "a": 1}}}, "objects": [{"name": "Lamp"}]},
        {"name": "B", "settings": {"RenderSettings": {"m_Fog": false}}, "objects": [{"name": "Dark"}]}
    ]
})";

// Scene A with five lightmaps and a renderer on lightmap 3; scene B with three, its renderers on
// lightmaps 0 and 2 of its own.
constexpr const char* kLightmappedScenes = R"({
    "assets": [
        {"name": "Light", "class": "Texture2D", "texture": {"width": 2, "height": 2, "colors": [[128, 128, 128, 255]]}}
    ],
    "scenes": [
        {"name": "A", "settings": {"LightmapSettings": {"m_Lightmaps": [
            {"m_Lightmap": {"asset": "Light"}}, {"m_Lightmap": {"asset": "Light"}}, {"m_Lightmap": {"asset": "Light"}},
            {"m_Lightmap": {"asset": "Light"}}, {"m_Lightmap": {"asset": "Light"}}]}},
         "objects": [{"name": "A3", "components": [{"class": "MeshRenderer", "fields": {"m_LightmapIndex": 3}}]}]},
        {"name": "B", "settings": {"LightmapSettings": {"m_Lightmaps": [
            {"m_Lightmap": {"asset": "Light"}}, {"m_Lightmap": {"asset": "Light"}}, {"m_Lightmap": {"asset": "Light"}}]}},
         "objects": [{"name": "B0", "components": [{"class": "MeshRenderer", "fields": {"m_LightmapIndex": 0}}]},
                     {"name": "B2", "components": [{"class": "MeshRenderer", "fields": {"m_LightmapIndex": 2}}]}]}
    ]
})";

// The baked lightmap index of the loaded renderer on the named game object; -1 when none.
int32_t LightmapIndexOf(const char* gameObjectName)
{
    dynamic_array<Object*> renderers(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<MeshRenderer>(), renderers, false);
    for (Object* object : renderers)
    {
        MeshRenderer* renderer = static_cast<MeshRenderer*>(object);
        if (renderer->GetGameObjectPtr() != nullptr && std::string(renderer->GetGameObjectPtr()->GetName()) == gameObjectName)
            return renderer->GetRendererData().lightmapIndex;
    }
    return -1;
}

Vector4f FogParams()
{
    int32_t index = -1;
    EXPECT_TRUE(BuiltinPropertyNameIndex::FindVector("kestu_FogParams", &index));
    return GetGfxDevice()->GetBuiltinParamValues().vectors[index];
}

Vector4f FogStartEndDensity()
{
    int32_t start = -1, end = -1, density = -1;
    BuiltinPropertyNameIndex::FindVector("kestu_FogStart", &start);
    BuiltinPropertyNameIndex::FindVector("kestu_FogEnd", &end);
    BuiltinPropertyNameIndex::FindVector("kestu_FogDensity", &density);
    const BuiltinShaderParamValues& values = GetGfxDevice()->GetBuiltinParamValues();
    return Vector4f(values.vectors[start].x, values.vectors[end].x, values.vectors[density].x, 0.0f);
}

bool ExponentialFogKeyword()
{
    return GetGlobalShaderPassContext()->keywords.IsEnabled(18);
}

class SceneLighting : public filetest::FreshFileSystemTest
{
};

TEST_F(SceneLighting, BuiltScenesApplyTheirRenderSettings)
{
    const std::string description = m_Temp / "lighting.json";
    filetest::WriteWholeFile(description, kLightingScenes);
    ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path());
    settings.descriptionFiles = {description};
    ASSERT_TRUE(BuildPlayerContent(settings));

    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
    playertest::UseBuiltinResourcesOf(m_Temp.Path());
    ASSERT_NE(nullptr, InitializeGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_EQ(nullptr, LoadFirstScene(false));

    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* a = scenes.GetActiveScene();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a->GetLevelManager(kRenderSettings), GetManagerPtrFromContext(kRenderSettings));
    EXPECT_GT(a->GetLevelManagerID(1), 0) << "the file's own render settings";
    const Vector4f fog = FogParams();
    EXPECT_FLOAT_EQ(0.012011224f, fog.x);
    EXPECT_FLOAT_EQ(0.01442695f, fog.y);
    EXPECT_EQ(0.0f, fog.z);
    EXPECT_EQ(0.0f, fog.w);
    EXPECT_TRUE(ExponentialFogKeyword());
    EXPECT_FLOAT_EQ(0.2140411f, GetRenderSettings().GetAmbientProbeInUse().sh[0]);

    Scene* b = scenes.LoadScene("Assets/Scenes/B.scene", "level1", "sharedassets1.assets", 1, kSceneLoadAdditive);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(scenes.SetActiveScene(b));
    const Vector4f disabled = FogStartEndDensity();
    EXPECT_EQ(10000.0f, disabled.x);
    EXPECT_EQ(20000.0f, disabled.y);
    EXPECT_EQ(0.0f, disabled.z);
    EXPECT_FALSE(ExponentialFogKeyword());
    LightmapSettings* lightmaps = GetLightmapSettingsOrNull();
    ASSERT_NE(nullptr, lightmaps);
    EXPECT_EQ(b->GetLevelManager(kLightmapSettings), lightmaps);
    const LightmapSettingsSharedData* snapshot = lightmaps->AcquireGISettings();
    EXPECT_EQ(2, snapshot->refCount.load());
    EXPECT_EQ(8, snapshot->giSettings.m_UpdateBudgetMilliseconds);
    snapshot->Release();

    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}

TEST_F(SceneLighting, AdditiveLoadShiftsRendererLightmapIndices)
{
    const std::string description = m_Temp / "lightmaps.json";
    filetest::WriteWholeFile(description, kLightmappedScenes);
    ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path());
    settings.descriptionFiles = {description};
    ASSERT_TRUE(BuildPlayerContent(settings));

    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
    playertest::UseBuiltinResourcesOf(m_Temp.Path());
    ASSERT_NE(nullptr, InitializeGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_EQ(nullptr, LoadFirstScene(false));
    LightmapSettings* active = GetLightmapSettingsOrNull();
    ASSERT_NE(nullptr, active);
    ASSERT_EQ(5u, active->GetLightmaps().size());
    EXPECT_EQ(3, LightmapIndexOf("A3"));

    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* b = scenes.LoadScene("Assets/Scenes/B.scene", "level1", "sharedassets1.assets", 1, kSceneLoadAdditive);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(active, GetLightmapSettingsOrNull());
    EXPECT_EQ(8u, active->GetLightmaps().size());
    EXPECT_EQ(8, active->GetSharedData().lightmapTextureCount);
    EXPECT_EQ(5, LightmapIndexOf("B0"));
    EXPECT_EQ(7, LightmapIndexOf("B2"));
    EXPECT_EQ(3, LightmapIndexOf("A3"));
    EXPECT_EQ(b->GetLevelManager(kLightmapSettings), LightmapSceneRegistry::Get()->FindLightmapSettings(b->GetHandle()));

    // The accumulated lighting moves with the active scene, and back when B goes.
    ASSERT_TRUE(scenes.SetActiveScene(b));
    LightmapSettings* bSettings = GetLightmapSettingsOrNull();
    ASSERT_EQ(b->GetLevelManager(kLightmapSettings), bSettings);
    EXPECT_EQ(8u, bSettings->GetLightmaps().size());
    EXPECT_EQ(2u, bSettings->GetLightmapSceneRanges().size());

    // The scene record goes with the unload: keep its handle for the registry's answer.
    const int32_t bHandle = b->GetHandle();
    ASSERT_TRUE(scenes.UnloadScene(b, 0));
    EXPECT_EQ(active, GetLightmapSettingsOrNull());
    EXPECT_EQ(5u, active->GetLightmaps().size());
    EXPECT_EQ(1u, active->GetLightmapSceneRanges().size());
    EXPECT_EQ(3, LightmapIndexOf("A3"));
    EXPECT_EQ(-1, LightmapIndexOf("B0"));
    EXPECT_EQ(nullptr, LightmapSceneRegistry::Get()->FindLightmapSettings(bHandle));

    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}
} // namespace
