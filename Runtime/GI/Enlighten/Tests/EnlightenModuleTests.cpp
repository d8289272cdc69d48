// The GI module's start and end, its graphics start, and the per-frame update's early stops and
// environment data.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include <kits/enlighten/geo.h>
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/EnlightenModule.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

namespace
{
const ModuleDeclaration& EnlightenDeclaration()
{
    const ModuleDeclaration* declaration = FindModuleDeclaration("Enlighten");
    EXPECT_NE(nullptr, declaration);
    return *declaration;
}

// InvalidateEnvironment's mark: only a per-frame update that reached the environment clears it.
bool EnvironmentHashIsAllOnes(const EnlightenRuntimeManager& manager)
{
    return manager.m_EnvironmentHash == Hash128(~uint64_t(0), ~uint64_t(0));
}
} // namespace

TEST(EnlightenModule, LoadMakesTheManagerTheGIModuleAndUnloadUndoesIt)
{
    const ModuleDeclaration& declaration = EnlightenDeclaration();
    ASSERT_NE(nullptr, declaration.load);
    ASSERT_EQ(nullptr, GetGIModule()) << "this binary does not load the modules";
    ASSERT_EQ(1u, declaration.playerLoop.size());
    EXPECT_STREQ("PostLateUpdate/EnlightenRuntimeUpdate", declaration.playerLoop.begin()->system);
    EXPECT_EQ(&EnlightenRuntimeUpdate, declaration.playerLoop.begin()->callback);

    Geo::IGeoMemoryAllocator* before = Geo::GetMemoryAllocator();
    declaration.load();
    ASSERT_NE(nullptr, GetGIModuleManager());
    EXPECT_EQ(static_cast<IEnlighten*>(GetGIModuleManager()), GetGIModule());
    EXPECT_NE(before, Geo::GetMemoryAllocator());
    // A second start keeps the one manager.
    EnlightenRuntimeManager* manager = GetGIModuleManager();
    declaration.load();
    EXPECT_EQ(manager, GetGIModuleManager());
    // With no kit update manager the frame does nothing.
    EnlightenRuntimeUpdate();

    declaration.unload();
    EXPECT_EQ(nullptr, GetGIModule());
    EXPECT_EQ(nullptr, GetGIModuleManager());
    EXPECT_EQ(before, Geo::GetMemoryAllocator());
    EXPECT_EQ(0, Geo::GetLiveAllocationCount());
    EnlightenRuntimeUpdate();
    declaration.unload();
}

TEST(EnlightenModule, GraphicsReadyPicksTheIrradianceFormatFromTheCaps)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t saved = caps.formatUsages[kFormatRGB9E5_UFloat];
    struct Case
    {
        uint32_t usages;
        TextureFormat expected;
    };
    for (const Case& c : {Case{1u, kTexFormatRGB9E5Float}, Case{0u, kTexFormatRGBA32}, Case{~1u, kTexFormatRGBA32}, Case{1u, kTexFormatRGB9E5Float}})
    {
        caps.formatUsages[kFormatRGB9E5_UFloat] = c.usages;
        OnGraphicsReady();
        EXPECT_EQ(c.expected, GetGIOutputTextureFormat(0)) << c.usages;
        EXPECT_EQ(c.expected == kTexFormatRGB9E5Float, IsIrradianceFormatRGB9e5());
        EXPECT_EQ(kTexFormatRGBA32, GetGIOutputTextureFormat(1));
    }
    caps.formatUsages[kFormatRGB9E5_UFloat] = saved;
    SetGIOutputTextureFormat(0, kTexFormatRGB9E5Float);
}

TEST(EnlightenRuntimeUpdate, StopsAtOnceWithoutRealtimeGIOrAKitUpdateManager)
{
    {
        EnlightenRuntimeManager manager;
        manager.InvalidateEnvironment();
        manager.Update();
        EXPECT_TRUE(EnvironmentHashIsAllOnes(manager));
    }
    {
        // No lightmap settings here: real-time GI is off, whatever the kit holds.
        EnlightenRuntimeManager manager;
        CreateKitUpdateManager(manager);
        ASSERT_NE(nullptr, manager.m_UpdateManager);
        manager.InvalidateEnvironment();
        manager.SetSynchronousMode(true);
        manager.Update();
        EXPECT_TRUE(EnvironmentHashIsAllOnes(manager));
    }
    EXPECT_EQ(0, Geo::GetLiveAllocationCount());
}

TEST(EnlightenRuntimeUpdate, EnvironmentDataMustHoldSixFacesAtTheResolution)
{
    EnlightenRuntimeManager manager;
    ASSERT_EQ(8, manager.GetEnvironmentResolution());
    std::vector<float> texels(1536, 0.25f);
    manager.InvalidateEnvironment();
    EXPECT_FALSE(manager.SetEnvironmentData(texels.data(), 1535));
    EXPECT_FALSE(manager.SetEnvironmentData(nullptr, 1536));
    EXPECT_TRUE(EnvironmentHashIsAllOnes(manager)) << "a refused array changes nothing";
    EXPECT_EQ(nullptr, manager.m_EnvironmentBuffer);

    EXPECT_TRUE(manager.SetEnvironmentData(texels.data(), texels.size()));
    ASSERT_NE(nullptr, manager.m_EnvironmentBuffer);
    EXPECT_EQ(6144, manager.m_EnvironmentBufferSize);
    EXPECT_EQ(0.25f, manager.m_EnvironmentBuffer[1535]);
    float* buffer = manager.m_EnvironmentBuffer;
    texels[7] = 2.0f;
    EXPECT_TRUE(manager.SetEnvironmentData(texels.data(), texels.size()));
    EXPECT_EQ(buffer, manager.m_EnvironmentBuffer) << "the buffer is reused";
    EXPECT_EQ(2.0f, manager.m_EnvironmentBuffer[7]);

    manager.InvalidateEnvironment();
    EXPECT_TRUE(manager.SetEnvironmentData(nullptr, 0));
    EXPECT_EQ(Hash128(), manager.m_EnvironmentHash);
}

TEST(EnlightenRuntimeUpdate, SuspensionAndConvergenceWithNoSystems)
{
    EnlightenRuntimeManager manager;
    EXPECT_TRUE(manager.IsConverged());
    EXPECT_FALSE(manager.IsSuspended());
    manager.SuspendUpdates();
    EXPECT_TRUE(manager.IsSuspended());
    manager.ClearSuspended();
    EXPECT_FALSE(manager.IsSuspended());
}

TEST(EnlightenModule, TheInputLightFalloffTableHoldsTheAttenuationAtTheKitsDistances)
{
    // 1 / (1 + 25 d^2) at the kit's 13 distances (all below the fade), 0 and 1 at the ends.
    const float expected[16] = {0.0f, 0.0f, 0.0793201f, 0.1228070f, 0.1691843f, 0.21875f, 0.2718447f, 0.3288590f, 0.3902439f, 0.4565217f,
        0.5283019f, 0.6062992f, 0.6913580f, 0.7844828f, 0.8868778f, 1.0f};
    EnlightenRuntimeManager manager;
    KestuInputLightFalloffTable* table = manager.GetInputLightFalloffTable();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(table, manager.GetInputLightFalloffTable());
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], table->GetData()[i], 2e-6f) << i;
}

TEST(EnlightenModule, TheGIDataFolderSitsBesideTheScene)
{
    struct Case
    {
        const char* scene;
        const char* folder;
    };
    for (const Case& c : {Case{"Levels/Cave.scene", "Levels/GI/Cave"}, Case{"Cave.scene", "GI/Cave"}, Case{"A/B/Deep.level.scene", "A/B/GI/Deep.level"}})
        EXPECT_EQ(basic_string(c.folder), GetSceneGIDataFolder(c.scene)) << c.scene;
}
