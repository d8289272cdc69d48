// The scene hooks of additive lighting: the loaded scene's renderers shifted past the active
// settings' lightmaps, an unloaded scene's block removed with the later indices moved back, the
// mode-mismatch warning, single loads that never shift, and the registry of each scene's managers.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/Lighting/LightmapSceneHooks.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Misc/GIInterface.h"
#include "Runtime/Misc/LoadedObjectList.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using startuptest::BuildTypeTree;
using startuptest::ReadWithTypeTree;
using startuptest::WriteLayout;

namespace
{
struct StoredLightmapsMode
{
    int32_t lightmapsMode = 0;
    static const char* GetTypeString() { return "LightmapSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(11);
        transfer.Transfer(lightmapsMode, "m_LightmapsMode");
    }
};

class LightmapSceneHooks : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        InitBuiltinTextures();
        if (LightmapSceneRegistry::Get() == nullptr)
            LightmapSceneRegistry::Initialize();
    }
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(kLightmapSettings);
        m_Current = NewSettings(0, 0);
        SetManagerPtrInContext(kLightmapSettings, m_Current);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kLightmapSettings, m_Previous);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        LightmapSceneRegistry::Get()->Clear();
    }

    LightmapSettings* NewSettings(size_t lightmaps, int32_t mode, int32_t sceneHandle = 1)
    {
        LightmapSettings* settings = ProduceObject<LightmapSettings>();
        m_Objects.push_back(settings);
        StoredLightmapsMode stored{mode};
        TypeTree tree(MemLabelIdentifier::TempAlloc);
        BuildTypeTree(stored, tree);
        ReadWithTypeTree(tree, WriteLayout(stored), *settings);
        dynamic_array<LightmapData> data(MemLabelIdentifier::DynamicArray);
        data.resize_initialized(lightmaps);
        settings->AppendLightmaps(sceneHandle, data);
        return settings;
    }
    MeshRenderer* NewRenderer(uint16_t lightmapIndex, uint16_t realtimeIndex = 0xFFFF)
    {
        MeshRenderer* renderer = ProduceObject<MeshRenderer>();
        m_Objects.push_back(renderer);
        renderer->GetRendererData().lightmapIndex = lightmapIndex;
        renderer->GetRendererData().dynamicLightmapIndex = realtimeIndex;
        return renderer;
    }
    void Destroy(Object* object)
    {
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object));
        DestroySingleObject(object);
    }
    static std::vector<int32_t> Indices(std::initializer_list<MeshRenderer*> renderers)
    {
        std::vector<int32_t> indices;
        for (MeshRenderer* renderer : renderers)
            indices.push_back(renderer->GetRendererData().lightmapIndex);
        return indices;
    }

    LightmapSettings* m_Current = nullptr;
    Object* m_Previous = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(LightmapSceneHooks, AdditiveLoadShiftsTheLoadedScenesRenderers)
{
    dynamic_array<LightmapData> five(MemLabelIdentifier::DynamicArray);
    five.resize_initialized(5);
    m_Current->SetLightmaps(five);
    m_Current->ResetSceneRanges(1);
    MeshRenderer* kept = NewRenderer(2);
    LightmapSettings* loadedSettings = NewSettings(3, 0, 0);
    RenderSettings* loadedRender = ProduceObject<RenderSettings>();
    m_Objects.push_back(loadedRender);
    MeshRenderer* a = NewRenderer(0, 1);
    MeshRenderer* b = NewRenderer(2);
    MeshRenderer* c = NewRenderer(0xFFFF);
    LoadedObjectList loaded(MemLabelIdentifier::TempAlloc);
    for (Object* object : std::initializer_list<Object*>{a, loadedRender, b, loadedSettings, c})
        loaded.push_back(object);
    startuptest::LogCapture log;
    OnSceneLoaded(2, &loaded, kSceneLoadAdditive);

    EXPECT_EQ((std::vector<int32_t>{5, 7, 0xFFFF}), Indices({a, b, c}));
    EXPECT_EQ(1, a->GetRendererData().dynamicLightmapIndex) << "the active mapping has no atlases";
    EXPECT_EQ(2, kept->GetRendererData().lightmapIndex);
    EXPECT_EQ(8u, m_Current->GetLightmaps().size());
    ASSERT_EQ(2u, m_Current->GetLightmapSceneRanges().size());
    EXPECT_EQ(5, m_Current->GetLightmapSceneRanges()[1].firstIndex);
    EXPECT_EQ(3, m_Current->GetLightmapSceneRanges()[1].count);
    EXPECT_TRUE(log.Errors().empty());

    LightmapSceneRegistry& registry = *LightmapSceneRegistry::Get();
    EXPECT_EQ(loadedSettings, registry.FindLightmapSettings(2));
    EXPECT_EQ(loadedRender, registry.FindRenderSettings(2));
    OnSceneUnloaded(2);
    EXPECT_EQ(nullptr, registry.FindLightmapSettings(2));
    EXPECT_EQ(nullptr, registry.FindRenderSettings(2));
    EXPECT_EQ(5u, m_Current->GetLightmaps().size());
}

TEST_F(LightmapSceneHooks, AdditiveLoadMovesRealtimeIndicesPastTheActiveAtlases)
{
    EnlightenSceneMapping& mapping = m_Current->GetEnlightenSceneMapping();
    mapping.m_Renderers.resize_initialized(1);
    mapping.m_Systems.resize_initialized(1);
    mapping.m_Systems[0].rendererSize = 1;
    mapping.m_SystemAtlases.resize_initialized(2);
    mapping.ResetSceneRanges(1);
    LightmapSettings* loadedSettings = NewSettings(0, 1, 0);
    EnlightenSceneMapping& loadedMapping = loadedSettings->GetEnlightenSceneMapping();
    loadedMapping.m_Renderers.resize_initialized(1);
    loadedMapping.m_Systems.resize_initialized(1);
    loadedMapping.m_Systems[0].rendererSize = 1;
    loadedMapping.m_SystemAtlases.resize_initialized(1);
    MeshRenderer* renderer = NewRenderer(0xFFFF, 0);
    LoadedObjectList loaded(MemLabelIdentifier::TempAlloc);
    loaded.push_back(loadedSettings);
    loaded.push_back(renderer);
    OnSceneLoaded(2, &loaded, kSceneLoadAdditive);
    EXPECT_EQ(2, renderer->GetRendererData().dynamicLightmapIndex);
    EXPECT_EQ(0xFFFF, renderer->GetRendererData().lightmapIndex);
    EXPECT_EQ(3u, mapping.m_SystemAtlases.size());
    ASSERT_EQ(2u, mapping.m_SceneRanges.size());
    EXPECT_EQ(2, mapping.m_SceneRanges[1].sceneHandle);
}

TEST_F(LightmapSceneHooks, UnloadingTheMiddleSceneMovesTheLaterScenesRenderers)
{
    dynamic_array<LightmapData> lightmaps(MemLabelIdentifier::DynamicArray);
    lightmaps.resize_initialized(3);
    m_Current->AppendLightmaps(1, dynamic_array<LightmapData>(5, MemLabelIdentifier::DynamicArray));
    m_Current->AppendLightmaps(2, lightmaps);
    m_Current->AppendLightmaps(3, dynamic_array<LightmapData>(2, MemLabelIdentifier::DynamicArray));
    MeshRenderer* first[] = {NewRenderer(0), NewRenderer(4)};
    MeshRenderer* second[] = {NewRenderer(5), NewRenderer(7)};
    MeshRenderer* third[] = {NewRenderer(8), NewRenderer(9), NewRenderer(0xFFFE)};
    for (MeshRenderer* renderer : second)
        Destroy(renderer);
    OnSceneUnloaded(2);
    EXPECT_EQ((std::vector<int32_t>{5, 6, 0xFFFE}), Indices({third[0], third[1], third[2]}));
    EXPECT_EQ((std::vector<int32_t>{0, 4}), Indices({first[0], first[1]}));
    EXPECT_EQ(7u, m_Current->GetLightmaps().size());

    // The last range leaves every index as it is.
    OnSceneUnloaded(3);
    EXPECT_EQ((std::vector<int32_t>{5, 6, 0xFFFE}), Indices({third[0], third[1], third[2]}));
    EXPECT_EQ((std::vector<int32_t>{0, 4}), Indices({first[0], first[1]}));
    EXPECT_EQ(5u, m_Current->GetLightmaps().size());
}

TEST_F(LightmapSceneHooks, ADirectionalSceneOntoANonDirectionalOneWarnsAndStillAppends)
{
    m_Current->AppendLightmaps(1, dynamic_array<LightmapData>(2, MemLabelIdentifier::DynamicArray));
    LightmapSettings* directional = NewSettings(3, 1, 0);
    MeshRenderer* renderer = NewRenderer(1);
    LoadedObjectList loaded(MemLabelIdentifier::TempAlloc);
    loaded.push_back(renderer);
    loaded.push_back(directional);
    startuptest::LogCapture log;
    OnSceneLoaded(2, &loaded, kSceneLoadAdditive);
    EXPECT_EQ((std::vector<std::string>{"The loaded level has a different lightmaps mode than the current one. Current: Non-Directional. "
                                        "Loaded: Directional. Will use: Non-Directional."}),
        log.Errors());
    EXPECT_EQ(5u, m_Current->GetLightmaps().size());
    EXPECT_EQ(0, m_Current->GetLightmapsMode());
    EXPECT_EQ(3, renderer->GetRendererData().lightmapIndex);
}

TEST_F(LightmapSceneHooks, SingleLoadsNeverShift)
{
    m_Current->AppendLightmaps(1, dynamic_array<LightmapData>(5, MemLabelIdentifier::DynamicArray));
    m_Current->AppendLightmaps(2, dynamic_array<LightmapData>(1, MemLabelIdentifier::DynamicArray));
    LightmapSettings* other = NewSettings(3, 0, 0);
    for (int32_t mode : {int32_t(kSceneLoadSingle), int32_t(kSceneLoadFirstScene)})
    {
        MeshRenderer* renderer = NewRenderer(2);
        LoadedObjectList loaded(MemLabelIdentifier::TempAlloc);
        loaded.push_back(renderer);
        loaded.push_back(other);
        OnSceneLoaded(7, &loaded, mode);
        EXPECT_EQ(2, renderer->GetRendererData().lightmapIndex) << mode;
        EXPECT_EQ(6u, m_Current->GetLightmaps().size());
        ASSERT_EQ(1u, m_Current->GetLightmapSceneRanges().size()) << "the active settings become the scene's own";
        EXPECT_EQ(7, m_Current->GetLightmapSceneRanges()[0].sceneHandle);
        EXPECT_EQ(6, m_Current->GetLightmapSceneRanges()[0].count);
        EXPECT_EQ(other, LightmapSceneRegistry::Get()->FindLightmapSettings(7));
    }
}

TEST_F(LightmapSceneHooks, TheActiveSceneSettingsNeverAppendToThemselves)
{
    m_Current->AppendLightmaps(1, dynamic_array<LightmapData>(4, MemLabelIdentifier::DynamicArray));
    MeshRenderer* renderer = NewRenderer(1);
    LoadedObjectList loaded(MemLabelIdentifier::TempAlloc);
    loaded.push_back(m_Current);
    loaded.push_back(renderer);
    OnSceneLoaded(2, &loaded, kSceneLoadAdditive);
    EXPECT_EQ(4u, m_Current->GetLightmaps().size());
    EXPECT_EQ(1, renderer->GetRendererData().lightmapIndex);
    OnSceneLoaded(3, nullptr, kSceneLoadAdditive);
    EXPECT_EQ(4u, m_Current->GetLightmaps().size());
}

TEST_F(LightmapSceneHooks, TheCleanUpListEmptiesTheRegistry)
{
    LightmapSceneRegistry& registry = *LightmapSceneRegistry::Get();
    registry.Register(4, m_Current, nullptr);
    EXPECT_EQ(m_Current, registry.FindLightmapSettings(4));
    GlobalCallbacks::Get().runtimeStateCleanup.Invoke();
    EXPECT_EQ(nullptr, registry.FindLightmapSettings(4));
    EXPECT_EQ(0u, registry.GetSceneCount());
}
} // namespace

namespace
{
// Records the GI module calls of the scene hooks.
class RecordingGI final : public IEnlighten
{
public:
    bool UpdateEmissiveColor(Renderer*, const ColorRGBAf&) override { return false; }
    bool QueueRendererAlbedoUpdate(int32_t) override { return false; }
    void GetGIDataFolder(int32_t scene, int32_t, basic_string& folder) const override { folder = scene == 7 ? "Levels/GI/Lit" : ""; }
    void OnSceneLoaded(int32_t scene) override { calls.push_back("loaded " + std::to_string(scene)); }
    void UpdateFromSceneMapping(int32_t scene, const char*, const EnlightenSceneMapping& mapping) override
    {
        calls.push_back("mapping " + std::to_string(scene) + " " + std::to_string(mapping.m_Systems.size()));
    }
    int32_t LoadGIData(int32_t scene, const char* folder, const EnlightenSceneMapping& mapping) override
    {
        calls.push_back("load " + std::to_string(scene) + " '" + folder + "' " + std::to_string(mapping.m_Systems.size()));
        return 1;
    }
    void QueueAllAlbedoUpdates() override {}
    void InvalidateEnvironment() override {}
    void SuspendUpdates() override {}
    void NoOperation() override {}
    bool IsConverged() const override { return true; }
    bool GetSynchronousMode() const override { return false; }
    void SetSynchronousMode(bool) override {}
    int32_t GetEnvironmentResolution() const override { return 8; }
    bool SetEnvironmentData(const float*, size_t) override { return false; }
    size_t GetPendingAlbedoUpdateCount() const override { return 0; }
    void UpdateVisibleLights(const ActiveLight*, size_t) override {}

    std::vector<std::string> calls;
};
} // namespace

// A loaded scene's GI data is read from its folder with its own mapping before the GI reconciles
// with the active mapping; a scene without a folder or lightmap settings still lets the GI go on.
TEST_F(LightmapSceneHooks, ALoadedSceneHandsTheGIItsDataFolderFirst)
{
    RecordingGI gi;
    SetGIModule(&gi);
    LightmapSettings* scene = NewSettings(3, 0, 0);
    scene->GetEnlightenSceneMapping().m_Systems.resize_initialized(2, EnlightenSystemInformation());
    LoadedObjectList loaded(MemLabelIdentifier::TempAlloc);
    loaded.push_back(scene);
    OnSceneLoaded(7, &loaded, kSceneLoadSingle);
    OnSceneLoaded(8, nullptr, kSceneLoadAdditive);
    SetGIModule(nullptr);
    EXPECT_EQ((std::vector<std::string>{"load 7 'Levels/GI/Lit' 2", "loaded 7", "load 8 '' 0", "loaded 8"}), gi.calls);
}
