#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Camera/Lighting/SettingsServices.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/PreloadManager/WorldTeardown.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Testing/LogCollector.h"

using startuptest::BuildTypeTree;
using startuptest::ReadLayout;
using startuptest::ReadWithTypeTree;
using startuptest::WriteLayout;

namespace qualitysettingstest
{
class QualitySettingsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        m_Settings = ProduceObject<QualitySettings>();
        PlayerPrefs::DeleteKey(basic_string(QualitySettings::kQualityPreferenceKey));
    }
    void TearDown() override
    {
        PlayerPrefs::DeleteKey(basic_string(QualitySettings::kQualityPreferenceKey));
        if (GetManagerPtrFromContext(kQualitySettings) == m_Settings)
            SetManagerPtrInContext(kQualitySettings, nullptr);
        DestroySingleObject(m_Settings);
    }

    // Levels that differ in their index only.
    void SetLevels(int32_t count)
    {
        m_Settings->GetLevels().clear();
        for (int32_t i = 0; i < count; ++i)
            m_Settings->GetLevels().push_back(QualitySettings::GetDefaultLevel(i));
    }

    QualitySettings* m_Settings = nullptr;
};

// One stored level as laid out field by field.
void AppendStoredLevel(startuptest::Bytes& bytes, const char* name, int32_t antiAliasing, int32_t vSyncCount, float factor)
{
    bytes.String(name);
    bytes.Int(2).Int(2).Int(1).Int(0).Int(4);                  // pixel lights, shadows, resolution, projection, cascades
    bytes.Float(40.0f).Float(3.0f).Float(0.25f);              // distance, near-plane offset, 2-cascade split
    bytes.Float(0.1f).Float(0.2f).Float(0.3f);                // 4-cascade splits
    bytes.Int(1).Int(4).Int(1).Int(2).Int(antiAliasing);      // shadowmask, blend weights, texture quality, aniso, AA
    bytes.Byte(1).Byte(0).Byte(1).Byte(0).Align();            // soft particles, soft vegetation, reflection probes, billboards
    bytes.Int(vSyncCount).Float(1.25f).Int(3);                // vsync, LOD bias, maximum LOD level
    bytes.Byte(1).Byte(0).Align();                            // streaming active, all cameras
    bytes.Float(256.0f).Int(64).Int(3).Int(512).Int(128).Int(4).Int(32); // budget .. upload buffer size
    bytes.Byte(0).Align();                                    // persistent upload buffer
    bytes.Float(factor).Align();
}

TEST_F(QualitySettingsTest, HandLaidBytesReadAndWriteBack)
{
    startuptest::Bytes stored;
    stored.Int(1).Int(2);
    AppendStoredLevel(stored, "Low", 0, 0, 1.0f);
    AppendStoredLevel(stored, "Phone", 4, 2, 0.75f);
    stored.Align().Int(2);
    const std::vector<uint8_t> bytes = stored.data;

    ASSERT_TRUE(ReadLayout(bytes, *m_Settings));
    EXPECT_EQ(1, m_Settings->GetCurrentIndex());
    EXPECT_EQ(2, m_Settings->GetStrippedMaximumLODLevel());
    ASSERT_EQ(2u, m_Settings->GetLevels().size());
    const QualitySetting& level = m_Settings->GetCurrent();
    EXPECT_EQ("Phone", std::string(level.name.c_str()));
    EXPECT_EQ(2, level.shadows);
    EXPECT_EQ(4, level.shadowCascades);
    EXPECT_EQ(40.0f, level.shadowDistance);
    EXPECT_EQ(0.3f, level.shadowCascade4Split.z);
    EXPECT_EQ(4, level.blendWeights);
    EXPECT_EQ(4, level.antiAliasing);
    EXPECT_TRUE(level.softParticles);
    EXPECT_FALSE(level.softVegetation);
    EXPECT_TRUE(level.realtimeReflectionProbes);
    EXPECT_EQ(2, level.vSyncCount);
    EXPECT_EQ(1.25f, level.lodBias);
    EXPECT_EQ(3, level.maximumLODLevel);
    EXPECT_TRUE(level.streamingMipmapsActive);
    EXPECT_FALSE(level.streamingMipmapsAddAllCameras);
    EXPECT_EQ(256.0f, level.streamingMipmapsMemoryBudget);
    EXPECT_EQ(64, level.streamingMipmapsRenderersPerFrame);
    EXPECT_EQ(128, level.particleRaycastBudget);
    EXPECT_EQ(32, level.asyncUploadBufferSize);
    EXPECT_FALSE(level.asyncUploadPersistentBuffer);
    EXPECT_EQ(0.75f, level.resolutionScalingFixedDPIFactor);
    EXPECT_EQ(bytes, WriteLayout(*m_Settings));

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*m_Settings, tree);
    QualitySettings* again = ProduceObject<QualitySettings>();
    ReadWithTypeTree(tree, bytes, *again);
    EXPECT_EQ(bytes, WriteLayout(*again));
    DestroySingleObject(again);
}

TEST_F(QualitySettingsTest, NewObjectTransfersAnEmptyList)
{
    startuptest::Bytes expected;
    expected.Int(0).Int(0).Int(0);
    EXPECT_EQ(expected.data, WriteLayout(*m_Settings));
}

TEST_F(QualitySettingsTest, TypeTreeNamesTheStoredTypes)
{
    m_Settings->Reset();
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*m_Settings, tree);
    EXPECT_EQ(5, tree.Root().GetNode().m_Version);
    const TypeTreeIterator current = tree.Root().Children();
    EXPECT_STREQ("m_CurrentQuality", current.Name());
    const TypeTreeIterator levels = current.Next();
    EXPECT_STREQ("m_QualitySettings", levels.Name());
    EXPECT_NE(0u, levels.GetNode().m_MetaFlag & kTypeTreeMetaAlign);
    EXPECT_STREQ("m_StrippedMaximumLODLevel", levels.Next().Name());
    EXPECT_TRUE(levels.Next().Next().IsNull());

    const TypeTreeIterator level = levels.Children().Children().Next();
    EXPECT_STREQ("QualitySetting", level.Type());
    EXPECT_EQ(2, level.GetNode().m_Version);
    settingstest::ExpectFields(level.Children(), {
        {"name", "string", true},
        {"pixelLightCount", "int", false},
        {"shadows", "int", false},
        {"shadowResolution", "int", false},
        {"shadowProjection", "int", false},
        {"shadowCascades", "int", false},
        {"shadowDistance", "float", false},
        {"shadowNearPlaneOffset", "float", false},
        {"shadowCascade2Split", "float", false},
        {"shadowCascade4Split", "Vector3f", false},
        {"shadowmaskMode", "int", false},
        {"blendWeights", "int", false},
        {"textureQuality", "int", false},
        {"anisotropicTextures", "int", false},
        {"antiAliasing", "int", false},
        {"softParticles", "bool", false},
        {"softVegetation", "bool", false},
        {"realtimeReflectionProbes", "bool", false},
        {"billboardsFaceCameraPosition", "bool", true},
        {"vSyncCount", "int", false},
        {"lodBias", "float", false},
        {"maximumLODLevel", "int", false},
        {"streamingMipmapsActive", "bool", false},
        {"streamingMipmapsAddAllCameras", "bool", true},
        {"streamingMipmapsMemoryBudget", "float", false},
        {"streamingMipmapsRenderersPerFrame", "int", false},
        {"streamingMipmapsMaxLevelReduction", "int", false},
        {"streamingMipmapsMaxFileIORequests", "int", false},
        {"particleRaycastBudget", "int", false},
        {"asyncUploadTimeSlice", "int", false},
        {"asyncUploadBufferSize", "int", false},
        {"asyncUploadPersistentBuffer", "bool", true},
        {"resolutionScalingFixedDPIFactor", "float", true},
    });
    EXPECT_NE(0u, settingstest::FindField(level, "shadowCascade4Split").GetNode().m_MetaFlag & 0x200000u);
    EXPECT_NE(0u, settingstest::FindField(level, "softVegetation").GetNode().m_MetaFlag & MetaHiddenField);
}

TEST_F(QualitySettingsTest, ResetGivesTheSixDefaultLevels)
{
    m_Settings->Reset();
    ASSERT_EQ(6u, m_Settings->GetLevels().size());
    EXPECT_EQ(5, m_Settings->GetCurrentIndex());
    const struct
    {
        const char* name;
        int32_t pixelLights, shadows, resolution, cascades;
        float distance;
        int32_t shadowmask, blendWeights, textureQuality, aniso, antiAliasing, vSync;
        bool softParticles, highEnd;
        float lodBias;
        int32_t raycastBudget;
    } columns[] = {
        {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
        {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
        {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, 0.7f, 64},
        {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
        {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
        {"Ultra", 4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
    };
    for (size_t i = 0; i < 6; ++i)
    {
        const auto& column = columns[i];
        const QualitySetting& level = m_Settings->GetLevels()[i];
        SCOPED_TRACE(column.name);
        EXPECT_EQ(column.name, std::string(level.name.c_str()));
        EXPECT_EQ(column.pixelLights, level.pixelLightCount);
        EXPECT_EQ(column.shadows, level.shadows);
        EXPECT_EQ(column.resolution, level.shadowResolution);
        EXPECT_EQ(1, level.shadowProjection);
        EXPECT_EQ(column.cascades, level.shadowCascades);
        EXPECT_EQ(column.distance, level.shadowDistance);
        EXPECT_EQ(3.0f, level.shadowNearPlaneOffset);
        EXPECT_EQ(0.33333334f, level.shadowCascade2Split);
        EXPECT_EQ(0.06666667f, level.shadowCascade4Split.x);
        EXPECT_EQ(0.2f, level.shadowCascade4Split.y);
        EXPECT_EQ(0.46666667f, level.shadowCascade4Split.z);
        EXPECT_EQ(column.shadowmask, level.shadowmaskMode);
        EXPECT_EQ(column.blendWeights, level.blendWeights);
        EXPECT_EQ(column.textureQuality, level.textureQuality);
        EXPECT_EQ(column.aniso, level.anisotropicTextures);
        EXPECT_EQ(column.antiAliasing, level.antiAliasing);
        EXPECT_EQ(column.vSync, level.vSyncCount);
        EXPECT_EQ(column.softParticles, level.softParticles);
        EXPECT_EQ(column.highEnd, level.softVegetation);
        EXPECT_EQ(column.highEnd, level.realtimeReflectionProbes);
        EXPECT_EQ(column.highEnd, level.billboardsFaceCameraPosition);
        EXPECT_EQ(column.lodBias, level.lodBias);
        EXPECT_EQ(0, level.maximumLODLevel);
        EXPECT_EQ(column.raycastBudget, level.particleRaycastBudget);
        EXPECT_FALSE(level.streamingMipmapsActive);
        EXPECT_TRUE(level.streamingMipmapsAddAllCameras);
        EXPECT_EQ(512.0f, level.streamingMipmapsMemoryBudget);
        EXPECT_EQ(512, level.streamingMipmapsRenderersPerFrame);
        EXPECT_EQ(2, level.streamingMipmapsMaxLevelReduction);
        EXPECT_EQ(1024, level.streamingMipmapsMaxFileIORequests);
        EXPECT_EQ(2, level.asyncUploadTimeSlice);
        EXPECT_EQ(16, level.asyncUploadBufferSize);
        EXPECT_TRUE(level.asyncUploadPersistentBuffer);
        EXPECT_EQ(1.0f, level.resolutionScalingFixedDPIFactor);
    }
}

TEST_F(QualitySettingsTest, CheckConsistencyClampsStoredValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        int32_t antiAliasing, cascades, blendWeights;
        float lodBias, distance;
        int32_t shadows, vSync, maxLOD, reduction, renderersPerFrame;
        // Expected.
        int32_t wantAntiAliasing, wantCascades, wantBlendWeights;
        float wantLodBias, wantDistance;
        int32_t wantShadows, wantVSync, wantMaxLOD, wantReduction, wantRenderersPerFrame;
    } cases[] = {
        {3, 3, 3, 0.0f, -1.0f, 5, 9, 9, 0, 0, /**/ 2, 2, 2, 0.01f, 0.0f, 2, 4, 7, 1, 1},
        {6, 0, 0, nan, 10.0f, -1, -1, -1, 9, 5, /**/ 4, 1, 1, 0.01f, 10.0f, 0, 0, 0, 7, 5},
        {16, 9, 9, 0.011f, 0.0f, 1, 2, 2, 2, 1, /**/ 8, 4, 4, 0.011f, 0.0f, 1, 2, 2, 2, 1},
        {1, 2, 4, 0.01f, 5.0f, 2, 4, 7, 7, 600, /**/ 0, 2, 4, 0.01f, 5.0f, 2, 4, 7, 7, 600},
        {7, 4, 1, 2.0f, 5.0f, 0, 0, 0, 1, 1, /**/ 4, 4, 1, 2.0f, 5.0f, 0, 0, 0, 1, 1},
        {8, 1, 2, 2.0f, 5.0f, 0, 0, 0, 1, 1, /**/ 8, 1, 2, 2.0f, 5.0f, 0, 0, 0, 1, 1},
    };
    SetLevels(0);
    for (const auto& row : cases)
    {
        QualitySetting level;
        level.antiAliasing = row.antiAliasing;
        level.shadowCascades = row.cascades;
        level.blendWeights = row.blendWeights;
        level.lodBias = row.lodBias;
        level.shadowDistance = row.distance;
        level.shadows = row.shadows;
        level.vSyncCount = row.vSync;
        level.maximumLODLevel = row.maxLOD;
        level.streamingMipmapsMaxLevelReduction = row.reduction;
        level.streamingMipmapsRenderersPerFrame = row.renderersPerFrame;
        m_Settings->GetLevels().push_back(level);
    }
    m_Settings->CheckConsistency();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const auto& row = cases[i];
        const QualitySetting& level = m_Settings->GetLevels()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(row.wantAntiAliasing, level.antiAliasing);
        EXPECT_EQ(row.wantCascades, level.shadowCascades);
        EXPECT_EQ(row.wantBlendWeights, level.blendWeights);
        EXPECT_EQ(row.wantLodBias, level.lodBias);
        EXPECT_EQ(row.wantDistance, level.shadowDistance);
        EXPECT_EQ(row.wantShadows, level.shadows);
        EXPECT_EQ(row.wantVSync, level.vSyncCount);
        EXPECT_EQ(row.wantMaxLOD, level.maximumLODLevel);
        EXPECT_EQ(row.wantReduction, level.streamingMipmapsMaxLevelReduction);
        EXPECT_EQ(row.wantRenderersPerFrame, level.streamingMipmapsRenderersPerFrame);
    }
}

TEST_F(QualitySettingsTest, CheckConsistencyOnAnEmptyListAddsHigh)
{
    SetLevels(0);
    startuptest::Bytes stored;
    stored.Int(4).Int(0).Int(0);
    ASSERT_TRUE(ReadLayout(stored.data, *m_Settings));
    m_Settings->CheckConsistency();
    ASSERT_EQ(1u, m_Settings->GetLevels().size());
    EXPECT_EQ(0, m_Settings->GetCurrentIndex());
    EXPECT_EQ("High", std::string(m_Settings->GetCurrent().name.c_str()));
    EXPECT_EQ(40.0f, m_Settings->GetShadowDistance());
}

TEST_F(QualitySettingsTest, PostLoadTakesTheLevelFromThePreference)
{
    const basic_string key(QualitySettings::kQualityPreferenceKey);
    const struct
    {
        bool stored;
        int32_t preference;
        int32_t want;
    } cases[] = {
        {false, 0, 1}, // no preference: the stored index
        {true, 2, 2},
        {true, 99, 3},
        {true, -4, 0},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.preference);
        SetLevels(4);
        // The stored index is 1.
        std::vector<uint8_t> bytes = WriteLayout(*m_Settings);
        bytes[0] = 1;
        ASSERT_TRUE(ReadLayout(bytes, *m_Settings));
        if (row.stored)
            PlayerPrefs::SetInt(key, row.preference);
        else
            PlayerPrefs::DeleteKey(key);
        m_Settings->PostLoad(kPostLoadModeLoadedFromFile);
        EXPECT_EQ(row.want, m_Settings->GetCurrentIndex());
        // The preference is only read.
        EXPECT_EQ(row.stored, PlayerPrefs::HasKey(key));
    }
}

TEST_F(QualitySettingsTest, PostLoadChecksTheLoadedLevels)
{
    startuptest::Bytes stored;
    stored.Int(7).Int(1);
    AppendStoredLevel(stored, "Odd", 3, 9, 1.0f);
    stored.Align().Int(0);
    ASSERT_TRUE(ReadLayout(stored.data, *m_Settings));
    m_Settings->PostLoad(kPostLoadModeLoadedFromFile);
    EXPECT_EQ(0, m_Settings->GetCurrentIndex());
    EXPECT_EQ(2, m_Settings->GetCurrent().antiAliasing);
    EXPECT_EQ(4, m_Settings->GetCurrent().vSyncCount);
}

std::vector<std::string> s_Applied;
const QualitySettings::LODGroupManagerHooks kRecordingLODGroupManager = {
    [](float bias) { s_Applied.push_back("lod bias " + std::to_string(bias)); },
    [](int32_t level) { s_Applied.push_back("lod maximum " + std::to_string(level)); },
};
int32_t s_RenderersPerFrame = 512;
const QualitySettings::TextureStreamingHooks kRecordingStreaming = {
    [](bool active) { s_Applied.push_back(std::string("streaming active ") + (active ? "1" : "0")); },
    [](float megabytes) { s_Applied.push_back("streaming budget " + std::to_string(megabytes)); },
    []() { return s_RenderersPerFrame; },
    [](int32_t count) {
        s_Applied.push_back("streaming renderers " + std::to_string(count));
        s_RenderersPerFrame = count;
    },
};

// One level: aniso 1, texture quality 2, LOD bias 1.5 and maximum 1, streaming on with 256 MB and
// 64 renderers; the build keeps LOD levels from 3 on.
void SetUpAppliedLevel(QualitySettings& settings)
{
    startuptest::Bytes stored;
    stored.Int(0).Int(0).Align().Int(3); // current 0, no levels, stripped maximum LOD level 3
    ASSERT_TRUE(ReadLayout(stored.data, settings));
    settings.GetLevels().push_back(QualitySettings::GetDefaultLevel(0));
    QualitySetting& level = settings.GetCurrent();
    level.anisotropicTextures = 1;
    level.textureQuality = 2;
    level.lodBias = 1.5f;
    level.maximumLODLevel = 1;
    level.streamingMipmapsActive = true;
    level.streamingMipmapsMemoryBudget = 256.0f;
    level.streamingMipmapsRenderersPerFrame = 64;
}

TEST_F(QualitySettingsTest, ApplySettingsDrivesTheServicesInOrder)
{
    SetUpAppliedLevel(*m_Settings);
    ASSERT_EQ(3, m_Settings->GetStrippedMaximumLODLevel());
    QualitySettings::SetLevelAppliedCallback([](const QualitySetting& level) {
        s_Applied.push_back("textures aniso " + std::to_string(level.anisotropicTextures) + " limit " + std::to_string(level.textureQuality));
    });
    QualitySettings::SetLODGroupManagerHooks(&kRecordingLODGroupManager);
    QualitySettings::SetTextureStreamingHooks(&kRecordingStreaming);
    s_Applied.clear();
    s_RenderersPerFrame = 512;

    m_Settings->ApplySettings();
    const std::vector<std::string> first = {"textures aniso 1 limit 2", "lod bias 1.500000", "lod maximum 3", "streaming active 1",
        "streaming budget 256.000000", "streaming renderers 64"};
    EXPECT_EQ(first, s_Applied) << "the stripped maximum raises the level's while the world plays";

    // An equal renderers-per-frame value is not set again; the LOD maximum keeps the larger one.
    s_Applied.clear();
    m_Settings->GetCurrent().maximumLODLevel = 5;
    m_Settings->ApplySettings();
    const std::vector<std::string> second = {"textures aniso 1 limit 2", "lod bias 1.500000", "lod maximum 5", "streaming active 1", "streaming budget 256.000000"};
    EXPECT_EQ(second, s_Applied);

    // The maintenance after a scene load applies the current level again.
    SetManagerPtrInContext(kQualitySettings, m_Settings);
    s_Applied.clear();
    AfterSceneLoadMaintenance();
    EXPECT_EQ(second, s_Applied);

    QualitySettings::SetLevelAppliedCallback(nullptr);
    QualitySettings::SetLODGroupManagerHooks(nullptr);
    QualitySettings::SetTextureStreamingHooks(nullptr);
}

TEST_F(QualitySettingsTest, ApplySettingsReachesTheTextureStreamingManager)
{
    SetUpAppliedLevel(*m_Settings);
    InstallSettingsServices();
    m_Settings->ApplySettings();
    TextureStreamingManager& streaming = GetTextureStreamingManager();
    EXPECT_TRUE(streaming.IsActive());
    EXPECT_EQ(256ull * 1024 * 1024, streaming.GetMemoryBudget());
    EXPECT_EQ(64, streaming.GetRenderersPerFrame());
    // Stored budgets out of range: nothing below 0, no overflow.
    streaming.SetMemoryBudget(-1.0f);
    EXPECT_EQ(0u, streaming.GetMemoryBudget());
    streaming.SetMemoryBudget(NAN);
    EXPECT_EQ(0u, streaming.GetMemoryBudget());
    streaming.SetMemoryBudget(1e30f);
    EXPECT_EQ(UINT64_MAX, streaming.GetMemoryBudget());
    // Inactive streaming keeps its renderers per frame.
    streaming.SetActive(false);
    streaming.SetRenderersPerFrame(8);
    EXPECT_EQ(64, streaming.GetRenderersPerFrame());
    RemoveSettingsServices();
}

TEST_F(QualitySettingsTest, VSyncChangesRefreshTheScreenOnlyWhenTheyDiffer)
{
    SetLevels(3);
    m_Settings->CheckConsistency();
    ScreenManager& screen = GetScreenManager();

    // Equal: nothing stored, the pending request stays.
    screen.SetRequestedResolution(100, -1, -1, -1);
    m_Settings->SetVSyncCount(m_Settings->GetCurrent().vSyncCount);
    EXPECT_TRUE(screen.ApplyRequestedResolution());

    // Different: checked (7 becomes 4), and the request is applied.
    screen.SetRequestedResolution(100, -1, -1, -1);
    m_Settings->SetVSyncCount(7);
    EXPECT_EQ(4, m_Settings->GetCurrent().vSyncCount);
    EXPECT_FALSE(screen.ApplyRequestedResolution());

    m_Settings->SetShadowDistance(-5.0f);
    EXPECT_EQ(0.0f, m_Settings->GetShadowDistance());
    m_Settings->SetShadowDistance(12.5f);
    EXPECT_EQ(12.5f, m_Settings->GetCurrent().shadowDistance);
}

TEST_F(QualitySettingsTest, AccessorsFallBackToTheHighLevelWithoutAManager)
{
    ASSERT_EQ(nullptr, GetManagerPtrFromContext(kQualitySettings));
    EXPECT_EQ(nullptr, GetQualitySettingsPtr());
    const QualitySetting& fallback = GetQualitySettings().GetCurrent();
    EXPECT_EQ("High", std::string(fallback.name.c_str()));
    EXPECT_EQ(0, fallback.antiAliasing);
    EXPECT_EQ(1.0f, fallback.resolutionScalingFixedDPIFactor);
    EXPECT_NE(m_Settings, &GetQualitySettings());

    m_Settings->Reset();
    SetManagerPtrInContext(kQualitySettings, m_Settings);
    EXPECT_EQ(m_Settings, GetQualitySettingsPtr());
    EXPECT_EQ(m_Settings, &GetQualitySettings());
    EXPECT_EQ(2, GetQualitySettings().GetCurrent().antiAliasing);
}

// Older stored forms, described by their own transfers.
struct VersionOneLevel
{
    basic_string name;
    bool syncToVBL = false;
    int32_t antiAliasing = 0;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(antiAliasing, "antiAliasing");
        transfer.Transfer(syncToVBL, "syncToVBL");
    }
};

struct OlderQualitySettings
{
    int32_t version = 4;
    int32_t editorQuality = 1;
    int32_t mobileQuality = 4;
    dynamic_array<VersionOneLevel> levels{MemLabelIdentifier::TempAlloc};
    VersionOneLevel named[6];

    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kOldNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        transfer.SetVersion(version);
        transfer.Transfer(levels, "m_QualitySettings");
        transfer.Align();
        if (version <= 3)
        {
            for (int i = 0; i < 6; ++i)
                transfer.Transfer(named[i], kOldNames[i]);
        }
        transfer.Transfer(mobileQuality, "m_DefaultMobileQuality");
        transfer.Transfer(editorQuality, "m_EditorQuality");
    }
};

QualitySettings* ReadOlder(OlderQualitySettings& older)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(older, tree);
    QualitySettings* settings = ProduceObject<QualitySettings>();
    ReadWithTypeTree(tree, WriteLayout(older), *settings);
    return settings;
}

TEST_F(QualitySettingsTest, VersionFourTakesTheMobileIndexAndTheNewNames)
{
    OlderQualitySettings older;
    for (const char* name : {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"})
    {
        older.levels.push_back(VersionOneLevel());
        older.levels.back().name.assign(name);
    }
    older.levels[2].syncToVBL = true;
    older.levels[3].antiAliasing = 4;
    QualitySettings* settings = ReadOlder(older);
    ASSERT_EQ(6u, settings->GetLevels().size());
    EXPECT_EQ(4, settings->GetCurrentIndex());
    const char* const names[] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(names[i], std::string(settings->GetLevels()[i].name.c_str()));
    // Version 1 levels: syncToVBL becomes the vsync count; absent fields keep the "Very Low" base.
    EXPECT_EQ(1, settings->GetLevels()[2].vSyncCount);
    EXPECT_EQ(0, settings->GetLevels()[1].vSyncCount);
    EXPECT_EQ(4, settings->GetLevels()[3].antiAliasing);
    EXPECT_EQ(15.0f, settings->GetLevels()[3].shadowDistance);
    EXPECT_EQ(4, settings->GetLevels()[5].particleRaycastBudget);
    DestroySingleObject(settings);

    // Another count of levels keeps its names.
    older.levels.resize_initialized(2);
    settings = ReadOlder(older);
    EXPECT_EQ("Fast", std::string(settings->GetLevels()[1].name.c_str()));
    DestroySingleObject(settings);
}

TEST_F(QualitySettingsTest, VersionThreeReadsTheSixNamedLevels)
{
    for (int32_t version : {3, 2})
    {
        SCOPED_TRACE(version);
        OlderQualitySettings older;
        older.version = version;
        older.mobileQuality = 2;
        older.named[4].antiAliasing = 8;
        older.named[1].syncToVBL = true;
        QualitySettings* settings = ReadOlder(older);
        ASSERT_EQ(6u, settings->GetLevels().size());
        EXPECT_EQ(2, settings->GetCurrentIndex());
        // Started from the default levels: the stored fields replace theirs, the rest stays.
        EXPECT_EQ(8, settings->GetLevels()[4].antiAliasing);
        EXPECT_EQ(1, settings->GetLevels()[1].vSyncCount);
        EXPECT_EQ(150.0f, settings->GetLevels()[5].shadowDistance);
        EXPECT_EQ(std::string(""), std::string(settings->GetLevels()[0].name.c_str()));
        EXPECT_EQ(version <= 2 ? 0 : 1, settings->GetLevels()[3].shadowProjection);
        DestroySingleObject(settings);
    }
}

// A level giving uploads no time would hold every load waiting for its uploads forever: the
// uploads take the least slice, with one warning; a positive slice is passed as stored.
TEST_F(QualitySettingsTest, AnUploadTimeSliceBelowOneMillisecondUploadsForOne)
{
    SetLevels(1);
    SetManagerPtrInContext(kQualitySettings, m_Settings);
    const struct
    {
        int32_t stored;
        int32_t used;
        int warnings;
    } kCases[] = {{0, 1, 1}, {-5, 1, 1}, {3, 3, 0}};
    for (const auto& c : kCases)
    {
        ClearLogMessageOnceSet();
        m_Settings->GetCurrent().asyncUploadTimeSlice = c.stored;
        LogCollector log(LogCollector::kQuietConsole);
        int32_t slice = -1;
        AsyncUploadBufferSettings settings;
        ASSERT_TRUE(GetAsyncUploadSettings(slice, settings));
        ASSERT_TRUE(GetAsyncUploadSettings(slice, settings));
        EXPECT_EQ(c.used, slice) << c.stored;
        EXPECT_EQ(c.warnings, log.Count("gives asynchronous uploads a time slice of")) << c.stored;
        EXPECT_EQ(c.stored, m_Settings->GetCurrent().asyncUploadTimeSlice);
    }
    ClearLogMessageOnceSet();
}
}
