#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/SettingsServices.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Shaders/ShaderCompilerPlatform.h"

using startuptest::BuildTypeTree;
using startuptest::ReadLayout;
using startuptest::ReadWithTypeTree;
using startuptest::WriteLayout;

namespace graphicssettingstest
{
class GraphicsSettingsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override { m_Settings = ProduceObject<GraphicsSettings>(); }
    void TearDown() override { DestroySingleObject(m_Settings); }

    GraphicsSettings* m_Settings = nullptr;
};

struct StoredDefines
{
    int32_t platform;
    uint32_t words[3];
};

// The stored form as laid out field by field; references are null (file 0, path 0).
struct StoredGraphicsSettings
{
    int32_t modes[8] = {1, 1, 1, 1, 1, 1, 1, 1}; // serialized order: deferred, reflections, screen-space shadows, legacy, depth-normals, motion vectors, halo, flare
    int32_t alwaysIncluded = 0;
    int32_t preloaded = 0;
    int32_t sortMode = 0;
    float axis[3] = {0.0f, 0.0f, 1.0f};
    int32_t tierInts[3][3] = {};
    uint8_t tierBools[3][4] = {};
    std::vector<StoredDefines> defines;
    uint8_t flags[3] = {};

    std::vector<uint8_t> Bytes() const
    {
        startuptest::Bytes bytes;
        for (int32_t mode : modes)
            bytes.Int(mode).Int(0).Int64(0);
        bytes.Int(alwaysIncluded);
        for (int32_t i = 0; i < alwaysIncluded; ++i)
            bytes.Int(0).Int64(0);
        bytes.Align().Int(preloaded);
        for (int32_t i = 0; i < preloaded; ++i)
            bytes.Int(0).Int64(0);
        bytes.Align();
        bytes.Int(0).Int64(0); // sprite material
        bytes.Int(0).Int64(0); // render pipeline
        bytes.Int(sortMode).Float(axis[0]).Float(axis[1]).Float(axis[2]);
        for (int tier = 0; tier < 3; ++tier)
        {
            bytes.Int(tierInts[tier][0]).Int(tierInts[tier][1]).Int(tierInts[tier][2]);
            for (uint8_t flag : tierBools[tier])
                bytes.Byte(flag);
            bytes.Align();
        }
        bytes.Int(int32_t(defines.size()));
        for (const StoredDefines& entry : defines)
        {
            bytes.Int(entry.platform);
            for (uint32_t word : entry.words)
                bytes.Int(1).UInt(word).Align();
            bytes.Align();
        }
        bytes.Align();
        for (uint8_t flag : flags)
            bytes.Byte(flag);
        return bytes.data;
    }
};

// The data of an older version: the fields up to the light flags, with the stored version.
struct VersionedGraphicsSettings
{
    int32_t version = 12;
    bool linearIntensity = true;
    bool colorTemperature = true;

    static const char* GetTypeString() { return "GraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
    }
};

TEST_F(GraphicsSettingsTest, NewObjectWritesTheDefaultBytes)
{
    EXPECT_EQ(StoredGraphicsSettings().Bytes(), WriteLayout(*m_Settings));
    EXPECT_EQ(MemLabelIdentifier::Renderer, m_Settings->m_AlwaysIncludedShaders.get_label());
    EXPECT_EQ(MemLabelIdentifier::Renderer, m_Settings->m_PreloadedShaders.get_label());
    EXPECT_EQ(MemLabelIdentifier::DynamicArray, m_Settings->m_ShaderDefinesPerShaderCompiler.get_label());
}

TEST_F(GraphicsSettingsTest, HandLaidBytesReadAndWriteBack)
{
    StoredGraphicsSettings stored;
    stored.modes[2] = 0; // screen-space shadows off
    stored.modes[5] = 7; // motion vectors
    stored.alwaysIncluded = 2;
    stored.preloaded = 1;
    stored.sortMode = 3;
    stored.axis[0] = 0.5f;
    stored.axis[2] = -1.0f;
    stored.tierInts[1][0] = 3;
    stored.tierInts[2][2] = 75;
    stored.tierBools[0][1] = 1;
    stored.tierBools[2][3] = 1;
    stored.defines = {{5, {0x1u, 0x2u, 0x3u}}, {9, {0xF0000000u, 0u, 0x80u}}};
    stored.flags[0] = 1;
    stored.flags[2] = 1;
    const std::vector<uint8_t> bytes = stored.Bytes();

    ASSERT_TRUE(ReadLayout(bytes, *m_Settings));
    GraphicsSettings& settings = *m_Settings;
    EXPECT_EQ(0, settings.m_ScreenSpaceShadows.m_Mode);
    EXPECT_EQ(7, settings.m_MotionVectors.m_Mode);
    EXPECT_EQ(1, settings.m_DepthNormals.m_Mode);
    EXPECT_EQ(2u, settings.m_AlwaysIncludedShaders.size());
    EXPECT_EQ(1u, settings.m_PreloadedShaders.size());
    EXPECT_EQ(3, settings.m_TransparencySortMode);
    EXPECT_EQ(0.5f, settings.m_TransparencySortAxis.x);
    EXPECT_EQ(-1.0f, settings.m_TransparencySortAxis.z);
    EXPECT_EQ(3, settings.GetTierSettings(1).renderingPath);
    EXPECT_EQ(75, settings.GetTierSettings(2).realtimeGICPUUsage);
    EXPECT_TRUE(settings.GetTierSettings(0).prefer32BitShadowMaps);
    EXPECT_TRUE(settings.GetTierSettings(2).useHDR);
    EXPECT_FALSE(settings.GetTierSettings(2).enableLPPV);
    ASSERT_EQ(2u, settings.m_ShaderDefinesPerShaderCompiler.size());
    EXPECT_EQ(9, settings.m_ShaderDefinesPerShaderCompiler[1].shaderPlatform);
    EXPECT_EQ(0xF0000000u, settings.m_ShaderDefinesPerShaderCompiler[1].defines_Tier1);
    EXPECT_EQ(0x80u, settings.m_ShaderDefinesPerShaderCompiler[1].defines_Tier3);
    EXPECT_TRUE(settings.m_LightsUseLinearIntensity);
    EXPECT_FALSE(settings.m_LightsUseColorTemperature);
    EXPECT_TRUE(settings.m_LogWhenShaderIsCompiled);
    EXPECT_EQ(bytes, WriteLayout(settings));

    // The tolerant reader over the running type tree reads the same.
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(settings, tree);
    GraphicsSettings* again = ProduceObject<GraphicsSettings>();
    ReadWithTypeTree(tree, bytes, *again);
    EXPECT_EQ(bytes, WriteLayout(*again));
    DestroySingleObject(again);
}

TEST_F(GraphicsSettingsTest, TypeTreeNamesTheStoredTypes)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*m_Settings, tree);
    EXPECT_EQ(12, tree.Root().GetNode().m_Version);
    settingstest::ExpectFields(tree.Root().Children(), {
        {"m_Deferred", "BuiltinShaderSettings", false},
        {"m_DeferredReflections", "BuiltinShaderSettings", false},
        {"m_ScreenSpaceShadows", "BuiltinShaderSettings", false},
        {"m_LegacyDeferred", "BuiltinShaderSettings", false},
        {"m_DepthNormals", "BuiltinShaderSettings", false},
        {"m_MotionVectors", "BuiltinShaderSettings", false},
        {"m_LightHalo", "BuiltinShaderSettings", false},
        {"m_LensFlare", "BuiltinShaderSettings", false},
        {"m_AlwaysIncludedShaders", "vector", true},
        {"m_PreloadedShaders", "vector", true},
        {"m_SpritesDefaultMaterial", "PPtr<Material>", false},
        {"m_CustomRenderPipeline", "PPtr<MonoBehaviour>", false},
        {"m_TransparencySortMode", "int", false},
        {"m_TransparencySortAxis", "Vector3f", false},
        {"m_TierSettings_Tier1", "TierGraphicsSettings", false},
        {"m_TierSettings_Tier2", "TierGraphicsSettings", false},
        {"m_TierSettings_Tier3", "TierGraphicsSettings", false},
        {"m_ShaderDefinesPerShaderCompiler", "vector", true},
        {"m_LightsUseLinearIntensity", "bool", false},
        {"m_LightsUseColorTemperature", "bool", false},
        {"m_LogWhenShaderIsCompiled", "bool", false},
    });

    auto find = [&](const char* name) { return settingstest::FindField(tree.Root(), name); };
    // Mode before shader; the shader reference is a file and a path identifier.
    const TypeTreeIterator deferred = find("m_Deferred");
    EXPECT_STREQ("m_Mode", deferred.Children().Name());
    EXPECT_STREQ("PPtr<Shader>", deferred.Children().Next().Type());
    EXPECT_STREQ("SInt64", deferred.Children().Next().Children().Next().Type());
    EXPECT_STREQ("PPtr<Shader>", find("m_AlwaysIncludedShaders").Children().Children().Next().Type());
    EXPECT_STREQ("PPtr<ShaderVariantCollection>", find("m_PreloadedShaders").Children().Children().Next().Type());
    EXPECT_EQ(0x200000u, find("m_TransparencySortAxis").GetNode().m_MetaFlag & 0x200000u);

    const TypeTreeIterator tier = find("m_TierSettings_Tier2").Children();
    EXPECT_STREQ("realtimeGICPUUsage", tier.Next().Next().Name());
    EXPECT_STREQ("useHDR", tier.Last().Name());
    EXPECT_NE(0u, tier.Last().GetNode().m_MetaFlag & kTypeTreeMetaAlign);

    // Each define set is a "fixed_bitset": an "Array" of "unsigned int", aligned after.
    const TypeTreeIterator defines = find("m_ShaderDefinesPerShaderCompiler").Children().Children().Next();
    EXPECT_STREQ("PlatformShaderDefines", defines.Type());
    const TypeTreeIterator tier1 = defines.Children().Next();
    EXPECT_STREQ("defines_Tier1", tier1.Name());
    EXPECT_STREQ("fixed_bitset", tier1.Type());
    EXPECT_NE(0u, tier1.GetNode().m_MetaFlag & kTypeTreeMetaAlign);
    EXPECT_STREQ("Array", tier1.Children().Name());
    EXPECT_STREQ("unsigned int", tier1.Children().Children().Next().Type());
}

TEST_F(GraphicsSettingsTest, BuiltinShaderSettingsByType)
{
    GraphicsSettings& settings = *m_Settings;
    const struct
    {
        int32_t type;
        const BuiltinShaderSettings* expected;
    } cases[] = {
        {0, &settings.m_Deferred},
        {1, &settings.m_DeferredReflections},
        {2, &settings.m_LegacyDeferred},
        {3, &settings.m_ScreenSpaceShadows},
        {4, &settings.m_DepthNormals},
        {5, &settings.m_MotionVectors},
        {6, &settings.m_LightHalo},
        {7, &settings.m_LensFlare},
        {8, &settings.m_Deferred},
        {-1, &settings.m_Deferred},
        {-100, &settings.m_Deferred},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.expected, &settings.GetBuiltinShaderSettings(row.type)) << row.type;
}

TEST_F(GraphicsSettingsTest, SmartResetKeepsReferencesAndDefines)
{
    GraphicsSettings& settings = *m_Settings;
    settings.m_Deferred.m_Mode = 0;
    settings.m_Deferred.m_Shader.SetInstanceID(42);
    settings.m_AlwaysIncludedShaders.push_back(PPtr<Shader>(44));
    settings.m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(46));
    settings.m_SpritesDefaultMaterial.SetInstanceID(48);
    settings.m_CustomRenderPipeline.SetInstanceID(50);
    settings.m_TierSettings[1].useHDR = true;
    settings.m_ShaderDefinesPerShaderCompiler.push_back(PlatformShaderDefines());
    settings.m_TransparencySortMode = 2;
    settings.m_TransparencySortAxis = Vector3f(1.0f, 0.0f, 0.0f);
    settings.m_LightsUseLinearIntensity = true;
    settings.SmartReset();

    EXPECT_EQ(1, settings.m_Deferred.m_Mode);
    EXPECT_EQ(42, settings.m_Deferred.m_Shader.GetInstanceID());
    EXPECT_EQ(1u, settings.m_AlwaysIncludedShaders.size());
    EXPECT_TRUE(settings.m_PreloadedShaders.empty());
    EXPECT_EQ(48, settings.GetSpritesDefaultMaterial(false));
    EXPECT_EQ(0, settings.GetSpritesDefaultMaterial(true));
    EXPECT_EQ(50, settings.GetRenderPipelineAsset());
    EXPECT_FALSE(settings.m_TierSettings[1].useHDR);
    EXPECT_EQ(1u, settings.m_ShaderDefinesPerShaderCompiler.size());
    EXPECT_EQ(0, settings.m_TransparencySortMode);
    EXPECT_EQ(1.0f, settings.m_TransparencySortAxis.z);
    EXPECT_FALSE(settings.m_LightsUseLinearIntensity);
}

TEST_F(GraphicsSettingsTest, LightFlagsOfVersion10AndOlderAreCleared)
{
    for (int32_t version : {12, 11, 10, 9})
    {
        SCOPED_TRACE(version);
        VersionedGraphicsSettings stored;
        stored.version = version;
        TypeTree tree(MemLabelIdentifier::TempAlloc);
        BuildTypeTree(stored, tree);
        GraphicsSettings* settings = ProduceObject<GraphicsSettings>();
        ReadWithTypeTree(tree, WriteLayout(stored), *settings);
        EXPECT_EQ(version > 10, settings->m_LightsUseLinearIntensity);
        EXPECT_EQ(version > 10, settings->m_LightsUseColorTemperature);
        // Fields the data does not hold keep their values.
        EXPECT_EQ(1, settings->m_Deferred.m_Mode);
        EXPECT_EQ(1.0f, settings->m_TransparencySortAxis.z);
        DestroySingleObject(settings);
    }
}

TEST_F(GraphicsSettingsTest, TierSettingsSelectTheDefinesOfTheDevicePlatform)
{
    GraphicsSettings& settings = *m_Settings;
    settings.m_ShaderDefinesPerShaderCompiler.push_back({5, 0x11u, 0x12u, 0x13u}); // OpenGL ES 2
    settings.m_ShaderDefinesPerShaderCompiler.push_back({9, 0x21u, 0x22u, 0x23u}); // OpenGL ES 3
    settings.m_ShaderDefinesPerShaderCompiler.push_back({9, 0x31u, 0x32u, 0x33u}); // a second entry: ignored
    GfxDevice* previous = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
    GfxDevice* previousReal = IsRealGfxDeviceCreated() ? GetRealGfxDevice() : nullptr;

    // The real device decides, not the main-thread one in front of it.
    GfxDeviceRecorder metal(kGfxRendererMetal);
    GfxDeviceRecorder gles3(kGfxRendererOpenGLES3x);
    SetGfxDevice(&gles3);
    SetRealGfxDevice(&metal);
    settings.SelectPlatformShaderDefines();
    EXPECT_EQ(0, settings.GetCurrentPlatformShaderDefines().shaderPlatform);
    EXPECT_EQ(0u, settings.GetCurrentPlatformShaderDefines().defines_Tier1);

    SetRealGfxDevice(&gles3);
    settings.SelectPlatformShaderDefines();
    EXPECT_EQ(9, settings.GetCurrentPlatformShaderDefines().shaderPlatform);
    EXPECT_EQ(0x22u, settings.GetCurrentPlatformShaderDefines().defines_Tier2);

    // No entry for the platform: the defines stay.
    SetRealGfxDevice(&metal);
    settings.SelectPlatformShaderDefines();
    EXPECT_EQ(0x23u, settings.GetCurrentPlatformShaderDefines().defines_Tier3);
    SetGfxDevice(previous);
    SetRealGfxDevice(previousReal);
}

TEST_F(GraphicsSettingsTest, AccessorsAnswerTheManagerOfSlot6)
{
    Object* previous = GetManagerPtrFromContext(kGraphicsSettings);
    SetManagerPtrInContext(kGraphicsSettings, nullptr);
    EXPECT_EQ(nullptr, GetGraphicsSettingsPtr());
    SetManagerPtrInContext(kGraphicsSettings, m_Settings);
    EXPECT_EQ(m_Settings, GetGraphicsSettingsPtr());
    EXPECT_EQ(m_Settings, &GetGraphicsSettings());
    SetManagerPtrInContext(kGraphicsSettings, previous);
}

// A shader whose run-time form has sub-shaders of these pass counts, the given one active.
Shader* MakeShader(const char* name, std::initializer_list<int32_t> passCounts, int32_t active)
{
    Shader* shader = ProduceObject<Shader>();
    shader->SetName(name);
    ShaderLab::RuntimeShader* runtime = KESTU_NEW(ShaderLab::RuntimeShader, MemLabelIdentifier::Shader);
    for (int32_t passes : passCounts)
        runtime->AddSubShader(KESTU_NEW(ShaderLab::SubShader, MemLabelIdentifier::Shader, passes));
    runtime->SetActiveSubShaderIndex(active);
    shader->SetShaderLabShader(runtime);
    return shader;
}

TEST_F(GraphicsSettingsTest, BuiltinShaderMaterialFollowsTheSetting)
{
    BuiltinShaderSettings& deferred = m_Settings->m_Deferred;
    Material* material = nullptr;
    GraphicsSettings::CreateBuiltinShaderMaterial(deferred, material, 2);
    EXPECT_EQ(nullptr, material) << "no shader: nothing";

    Shader* first = MakeShader("Hidden/First", {1, 2}, 1);
    Shader* second = MakeShader("Hidden/Second", {3}, 0);
    deferred.m_Shader = first;
    GraphicsSettings::CreateBuiltinShaderMaterial(deferred, material, 2);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(0x3Du, material->GetHideFlags());
    EXPECT_EQ(first, material->GetShader());
    EXPECT_STREQ("Hidden/First", material->GetName());
    EXPECT_LT(material->GetInstanceID(), 0) << "made at run time";

    Material* const made = material;
    GraphicsSettings::CreateBuiltinShaderMaterial(deferred, material, 2);
    EXPECT_EQ(made, material);
    EXPECT_EQ(first, material->GetShader());
    deferred.m_Shader = second;
    GraphicsSettings::CreateBuiltinShaderMaterial(deferred, material, 2);
    EXPECT_EQ(made, material) << "the same material takes the new shader";
    EXPECT_EQ(second, material->GetShader());
    // The mode is not consulted.
    deferred.m_Mode = 0;
    deferred.m_Shader = first;
    GraphicsSettings::CreateBuiltinShaderMaterial(deferred, material, 2);
    EXPECT_EQ(first, material->GetShader());
    // Without a shader the cached material stays as it is.
    deferred.m_Shader = PPtr<Shader>();
    GraphicsSettings::CreateBuiltinShaderMaterial(deferred, material, 2);
    EXPECT_EQ(made, material);
    EXPECT_EQ(first, material->GetShader());
    DestroySingleObject(material);
    DestroySingleObject(first);
    DestroySingleObject(second);
}

TEST_F(GraphicsSettingsTest, BuiltinShaderWithTooFewPassesMakesNoMaterial)
{
    struct Row
    {
        std::initializer_list<int32_t> passCounts;
        int32_t active;
        const char* why;
    };
    const Row rows[] = {
        {{2, 1}, 1, "the active sub-shader has one pass"},
        {{2}, 3, "the active index lies outside the sub-shaders"},
        {{2}, -1, "no active sub-shader"},
        {{}, 0, "no sub-shaders"},
    };
    for (const Row& row : rows)
    {
        Shader* shader = MakeShader("Hidden/Few", row.passCounts, row.active);
        m_Settings->m_Deferred.m_Shader = shader;
        Material* material = nullptr;
        LogCollector log(LogCollector::kQuietConsole);
        GraphicsSettings::CreateBuiltinShaderMaterial(m_Settings->m_Deferred, material, 2);
        EXPECT_EQ(nullptr, material) << row.why;
        EXPECT_EQ(std::vector<std::string>{"This custom render path shader needs to have at least 2 passes."}, log.Messages()) << row.why;
        EXPECT_EQ(std::vector<int32_t>{shader->GetInstanceID()}, log.InstanceIDs());
        DestroySingleObject(shader);
    }
    // A shader without a run-time form, and a reference to an object that is no shader.
    Shader* bare = ProduceObject<Shader>();
    m_Settings->m_Deferred.m_Shader = bare;
    Material* material = nullptr;
    {
        LogCollector log(LogCollector::kQuietConsole);
        GraphicsSettings::CreateBuiltinShaderMaterial(m_Settings->m_Deferred, material, 1);
        EXPECT_EQ(1u, log.Messages().size());
    }
    m_Settings->m_Deferred.m_Shader.SetInstanceID(m_Settings->GetInstanceID());
    {
        LogCollector log(LogCollector::kQuietConsole);
        GraphicsSettings::CreateBuiltinShaderMaterial(m_Settings->m_Deferred, material, 1);
        EXPECT_TRUE(log.Messages().empty()) << "not a shader: skipped like a missing one";
    }
    EXPECT_EQ(nullptr, material);
    DestroySingleObject(bare);
}

Material* s_PipelineMaterial = nullptr;
std::vector<int32_t> s_PipelineKinds;
Material* PipelineDefaultMaterial(int32_t kind)
{
    s_PipelineKinds.push_back(kind);
    return s_PipelineMaterial;
}

TEST_F(GraphicsSettingsTest, SpritesDefaultMaterialAsksThePipelineFirst)
{
    Material* own = Material::CreateMaterial(nullptr, 0);
    Material* pipeline = Material::CreateMaterial(nullptr, 0);
    m_Settings->m_SpritesDefaultMaterial = own;
    EXPECT_EQ(0, m_Settings->GetSpritesDefaultMaterial(true));
    EXPECT_EQ(own->GetInstanceID(), m_Settings->GetSpritesDefaultMaterial(false)) << "no pipeline bridge";

    GraphicsSettings::SetRenderPipelineDefaultMaterialFunction(&PipelineDefaultMaterial);
    s_PipelineKinds.clear();
    s_PipelineMaterial = nullptr;
    EXPECT_EQ(own->GetInstanceID(), m_Settings->GetSpritesDefaultMaterial(false)) << "the pipeline gives none";
    s_PipelineMaterial = pipeline;
    EXPECT_EQ(pipeline->GetInstanceID(), m_Settings->GetSpritesDefaultMaterial(false));
    EXPECT_EQ(0, m_Settings->GetSpritesDefaultMaterial(true));
    EXPECT_EQ(std::vector<int32_t>({7, 7}), s_PipelineKinds) << "the default 2D material's kind, not asked for the alternative";
    GraphicsSettings::SetRenderPipelineDefaultMaterialFunction(nullptr);
    DestroySingleObject(own);
    DestroySingleObject(pipeline);
}

TEST_F(GraphicsSettingsTest, PreloadedCollectionsAreWarmedUpAndUnloadableOnesSkipped)
{
    ShaderVariantCollection* first = ProduceObject<ShaderVariantCollection>();
    ShaderVariantCollection* third = ProduceObject<ShaderVariantCollection>();
    m_Settings->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(first));
    m_Settings->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(987654)); // loads nothing
    m_Settings->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(m_Settings->GetInstanceID())); // not a collection
    m_Settings->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(third));
    LogCollector log(LogCollector::kQuietConsole);
    m_Settings->WarmupPreloadedShaders();
    EXPECT_TRUE(first->IsWarmedUp());
    EXPECT_TRUE(third->IsWarmedUp());
    EXPECT_TRUE(log.Messages().empty());
    DestroySingleObject(first);
    DestroySingleObject(third);
}

TEST_F(GraphicsSettingsTest, ClassCallbacksMakeAndDestroyTheRenderManager)
{
    InstallSettingsServices();
    GetRenderManager().RenderOffscreenCameras();
    ASSERT_NE(0u, GetRenderManager().GetOffscreenRenderCount());
    GraphicsSettings::InitializeClass();
    EXPECT_EQ(0u, GetRenderManager().GetOffscreenRenderCount()) << "a new registry at the class registry's start";
    EXPECT_EQ(0, GetRenderManager().GetCameraCount());
    GetRenderManager().RenderOffscreenCameras();
    GraphicsSettings::CleanupClass();
    RemoveSettingsServices();
    EXPECT_EQ(0u, GetRenderManager().GetOffscreenRenderCount()) << "destroyed at its shutdown: the next use makes a new one";
}

int s_RefreshCalls = 0;
std::vector<bool> s_RefreshFlags;
void CountingRefresh(bool linear)
{
    ++s_RefreshCalls;
    s_RefreshFlags.push_back(linear);
    RefreshAllLightColors(linear);
}

TEST_F(GraphicsSettingsTest, ALoadedLinearFlagThatDiffersRecomputesEveryLightOnce)
{
    // Two lights sharing one record: colour 0.5, intensity 2.
    SharedLightData* shared = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    shared->m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    shared->m_Intensity = 2.0f;
    shared->m_FinalColor = ColorRGBAf(-1.0f, -1.0f, -1.0f, -1.0f);
    shared->AddRef();
    Light first(shared), second(shared);
    GetLightManager()->AddLight(first);
    GetLightManager()->AddLight(second);
    GraphicsSettings::SetRefreshAllLightColorsFunction(&CountingRefresh);
    s_RefreshCalls = 0;
    s_RefreshFlags.clear();

    // Equal data recomputes nothing.
    VersionedGraphicsSettings stored;
    stored.linearIntensity = false;
    stored.colorTemperature = false;
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(stored, tree);
    ReadWithTypeTree(tree, WriteLayout(stored), *m_Settings);
    EXPECT_EQ(0, s_RefreshCalls);
    EXPECT_EQ(shared, &first.GetLightData());

    stored.linearIntensity = true;
    ReadWithTypeTree(tree, WriteLayout(stored), *m_Settings);
    EXPECT_EQ(1, s_RefreshCalls);
    EXPECT_EQ(std::vector<bool>{true}, s_RefreshFlags);
    EXPECT_NE(&first.GetLightData(), &second.GetLightData()) << "each light ends with its own copy";
    EXPECT_EQ(1, first.GetLightData().GetRefCount());
    EXPECT_EQ(1, second.GetLightData().GetRefCount());
    // Linear intensity: decode(0.5) x 2; alpha times the intensity.
    const float expected = GammaToLinearSpace(0.5f) * 2.0f;
    for (const Light* light : {&first, &second})
    {
        EXPECT_EQ(expected, light->GetLightData().m_FinalColor.r);
        EXPECT_EQ(2.0f, light->GetLightData().m_FinalColor.a);
    }

    // Back to gamma intensity: decode(0.5 x 2) = 1.
    stored.linearIntensity = false;
    ReadWithTypeTree(tree, WriteLayout(stored), *m_Settings);
    EXPECT_EQ(2, s_RefreshCalls);
    EXPECT_EQ(1.0f, first.GetLightData().m_FinalColor.g);
    GraphicsSettings::SetRefreshAllLightColorsFunction(nullptr);
}

TEST_F(GraphicsSettingsTest, OcclusionCullingSettingsAreAbsent)
{
    Object* previous = GetManagerPtrFromContext(kOcclusionCullingSettings);
    EXPECT_EQ(nullptr, GetOcclusionCullingSettings());
    EXPECT_EQ(nullptr, GetOcclusionCullingSettingsPtr());
    SetManagerPtrInContext(kOcclusionCullingSettings, m_Settings);
    EXPECT_EQ(nullptr, GetOcclusionCullingSettingsPtr()) << "another manager in the slot is not one";
    SetManagerPtrInContext(kOcclusionCullingSettings, previous);
}

TEST(ShaderCompilerPlatform, RendererTable)
{
    const int32_t cases[][2] = {{8, 5}, {11, 9}, {16, 14}, {17, 15}, {2, 4}, {18, 4}, {23, 20}, {0, 21}, {4, 21}, {24, 21}, {-1, 21}};
    for (const auto& row : cases)
        EXPECT_EQ(row[1], GetShaderCompilerPlatform(row[0])) << row[0];
}
}
