// A scene's GI data as the content builder writes it ("gi" of Content/gi_scene.json), read by
// the player: its data folder mounted as the player mounts it (loose files, and packed into the
// data archive), the scene loaded, its mapping read from its lightmap settings, every system's and
// probe set's files loaded and committed under the scene's request.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GI/Enlighten/EnlightenModule.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIDataRegistry.h"
#include "Runtime/GI/Enlighten/Tests/GIDataTestSupport.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
Hash128 GuidOf(const char* hex)
{
    Hash128 guid;
    for (int i = 0; i < 16; ++i)
        guid.hashData.u8[i] = uint8_t(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    return guid;
}
} // namespace

TEST_F(GIDataFiles, BuiltSceneDataLoadsFromThePlayerDataFolder)
{
    for (int32_t packing : {-1, 2})
    {
        SCOPED_TRACE(packing < 0 ? "loose files" : "the data archive");
        TemporaryFolder data;
        ContentBuildSettings settings = playertest::PlayerTestContent(data.Path());
        settings.descriptionFiles = {KESTU_GI_SCENE_DESCRIPTION};
        settings.archiveCompression = packing;
        ASSERT_TRUE(BuildPlayerContent(settings));
        EXPECT_EQ(packing < 0, filetest::PathExists(data / "Assets/Levels/GI/Cave/01/0123456789abcdef0123456789abcdef.vis"));

        gitest::KitAllocationsReturn returned;
        playertest::PlayerShutdownScope shutdown;
        GfxDeviceRecorderScope recorder;
        LogCollector log(LogCollector::kQuietConsole);
        ASSERT_TRUE(PlayerInitEngineNoGraphics(data.Path().c_str(), data.Path().c_str()));
        playertest::UseBuiltinResourcesOf(data.Path());
        ASSERT_NE(nullptr, InitializeGfxDevice());
        ASSERT_TRUE(PlayerInitEngineGraphics());
        ASSERT_EQ(nullptr, LoadFirstScene(false));
        Scene* scene = GetRuntimeSceneManager().GetActiveScene();
        ASSERT_NE(nullptr, scene);
        EXPECT_STREQ("Assets/Levels/Cave.scene", scene->GetPath().c_str());
        LightmapSettings* lightmaps = GetLightmapSettingsOrNull();
        ASSERT_NE(nullptr, lightmaps);
        EXPECT_FALSE(lightmaps->GetSharedData().giSettings.m_EnableRealtimeLightmaps);

        const EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
        ASSERT_EQ(2u, mapping.m_Systems.size());
        ASSERT_EQ(1u, mapping.m_Probesets.size());
        ASSERT_EQ(1u, mapping.m_SystemAtlases.size());
        EXPECT_EQ(16, mapping.m_SystemAtlases[0].atlasSize);
        EXPECT_EQ(0, mapping.m_SystemAtlases[0].firstSystemId);
        EXPECT_EQ(8, mapping.m_Systems[1].atlasOffsetX);

        const basic_string folder = GetSceneGIDataFolder(scene->GetPath().c_str());
        GIDataRegistry registry;
        const uint32_t request = uint32_t(scene->GetHandle());
        for (const EnlightenSystemInformation& system : mapping.m_Systems)
        {
            RadiosityData loaded;
            ASSERT_TRUE(LoadRadiosityData(folder.c_str(), system.radiositySystemHash, loaded));
            registry.AddPendingSystem(request, loaded);
        }
        for (const Hash128& probeSet : mapping.m_Probesets)
        {
            ProbeSetData loaded;
            ASSERT_TRUE(LoadProbeSetData(folder.c_str(), probeSet, loaded));
            registry.AddPendingProbeSet(request, loaded);
        }
        registry.CommitPending(request);

        struct Expected
        {
            const char* guid;
            int32_t width, height;
        };
        ASSERT_EQ(2u, registry.GetLiveSystems().size());
        for (const Expected& e : {Expected{"0123456789abcdef0123456789abcdef", 8, 4}, Expected{"0a0b0c0d0e0f00112233445566778899", 4, 4}})
        {
            RadiosityData* system = registry.FindSystem(GuidOf(e.guid));
            ASSERT_NE(nullptr, system) << e.guid;
            EXPECT_EQ(0, std::memcmp(&system->systemCore->header.systemGuid, GuidOf(e.guid).hashData.u8, 16)) << "the core's own GUID";
            int32_t width = 0, height = 0;
            system->GetTextureSize(width, height);
            EXPECT_EQ(e.width, width) << e.guid;
            EXPECT_EQ(e.height, height) << e.guid;
            EXPECT_EQ(2 * e.width, system->chartMap->width);
            ASSERT_NE(nullptr, system->GetAlbedoBuffer()) << "the run-time buffers fit the data";
            EXPECT_EQ(e.width * e.height, Enlighten::GetBufferTexelCount(system->albedoBuffer));
        }
        ASSERT_EQ(1u, registry.GetLiveProbeSets().size());
        ProbeSetData* probes = registry.FindProbeSet(GuidOf("ffeeddccbbaa99887766554433221100"));
        ASSERT_NE(nullptr, probes);
        EXPECT_EQ(3u, probes->probeSet->header.probeCount);
        ASSERT_EQ(3u, probes->positions->positions.size());
        EXPECT_EQ(2.0f, probes->positions->positions[2].z);
        registry.Clear();
        for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
            EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
    }
}

// The player's own scene loading with the GI module started: the scene's data files are read as
// it loads, and its systems reach the kit and their atlas; unloading the module takes them out.
TEST_F(GIDataFiles, ASceneLoadedByThePlayerHandsItsSystemsToTheKit)
{
    TemporaryFolder data;
    ContentBuildSettings settings = playertest::PlayerTestContent(data.Path());
    settings.descriptionFiles = {KESTU_GI_SCENE_DESCRIPTION};
    ASSERT_TRUE(BuildPlayerContent(settings));

    gitest::KitAllocationsReturn returned;
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data.Path().c_str(), data.Path().c_str()));
    playertest::UseBuiltinResourcesOf(data.Path());
    ASSERT_NE(nullptr, InitializeGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    InitializeGIModule();
    EnlightenRuntimeManager* manager = GetGIModuleManager();
    ASSERT_NE(nullptr, manager);
    ASSERT_EQ(nullptr, LoadFirstScene(false));

    EXPECT_FALSE(manager->IsSuspended()) << "the load read the scene's GI data";
    ASSERT_NE(nullptr, manager->m_UpdateManager);
    manager->m_UpdateManager->Flush();
    EXPECT_EQ(2, manager->m_UpdateManager->GetSystemCount());
    EXPECT_EQ(2u, manager->GetRegistry().GetLiveSystems().size());
    EXPECT_TRUE(manager->IsSystemInKit(GuidOf("0a0b0c0d0e0f00112233445566778899")));
    ASSERT_EQ(1u, manager->m_Atlases.size());
    EXPECT_EQ(2u, manager->m_AlbedoRenderQueue.size());
    EXPECT_EQ(1u, manager->GetRegistry().GetLiveProbeSets().size()) << "loaded, though no light probes take it";
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
    CleanupGIModule();
}

// A built scene lit by real-time GI: its one system solved against the scene's flat ambient (0.5
// in gamma space, 0.2140411 linear) with albedo 1, written into its rectangle of the atlas and
// published as the real-time lightmap; unloading the scene takes it out of the kit again.
// The frame's first step asks the managed render pipeline, which this binary has not got, so
// the test runs the steps after it; no renderer is drawn into the system here, so the albedo is
// the kit's own (1) rather than a rendered one.
class GIEndToEnd : public filetest::FreshFileSystemTest
{
protected:
    gitest::GIOutputFormatsScope m_Formats;
};

TEST_F(GIEndToEnd, BuiltSceneLightsItsAtlas)
{
    TemporaryFolder data;
    ContentBuildSettings settings = playertest::PlayerTestContent(data.Path());
    settings.descriptionFiles = {KESTU_GI_LIT_SCENE_DESCRIPTION};
    ASSERT_TRUE(BuildPlayerContent(settings));

    gitest::KitAllocationsReturn returned;
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data.Path().c_str(), data.Path().c_str()));
    playertest::UseBuiltinResourcesOf(data.Path());
    ASSERT_NE(nullptr, InitializeGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    InitializeGIModule();
    EnlightenRuntimeManager* manager = GetGIModuleManager();
    ASSERT_NE(nullptr, manager);
    ASSERT_EQ(nullptr, LoadFirstScene(false));
    Scene* scene = GetRuntimeSceneManager().GetActiveScene();
    ASSERT_NE(nullptr, scene);
    ASSERT_TRUE(GetGISettings().m_EnableRealtimeLightmaps);
    ASSERT_FALSE(manager->IsSuspended());
    ASSERT_NE(nullptr, manager->m_UpdateManager);
    manager->SetSynchronousMode(true);

    const Hash128 guid = GuidOf("00112233445566778899aabbccddeeff");
    ASSERT_TRUE(manager->IsSystemInKit(guid));
    ASSERT_EQ(1u, manager->m_Atlases.size());
    AtlasTextureSet* set = manager->m_Atlases.begin()->second;
    for (int frame = 0; frame < 4 && !manager->IsConverged(); ++frame)
    {
        manager->UpdateEnvironment();
        manager->m_UpdateManager->Update();
        manager->m_UpdateManager->Flush();
        manager->m_UpdateManager->ReleaseQueuedObjects();
        manager->UploadOutputTextures();
    }
    EXPECT_TRUE(manager->IsConverged());

    Texture2D* irradiance = set->GetTexture(0);
    ASSERT_NE(nullptr, irradiance);
    ASSERT_EQ(32, irradiance->GetDataWidth());
    const TextureFormat format = irradiance->GetTextureFormat();
    const uint8_t* pixels = irradiance->GetImageData()->GetImageData(0, 0);
    const float expected = 0.2140411f;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
        {
            const uint8_t* texel = pixels + (y * 32 + x) * 4;
            float decoded[3];
            if (format == kTexFormatRGB9E5Float)
            {
                uint32_t packed;
                std::memcpy(&packed, texel, 4);
                gitest::DecodeSharedExponent(packed, decoded);
            }
            else
                for (int ch = 0; ch < 3; ++ch)
                    decoded[ch] = texel[ch] / 255.0f * (texel[3] / 255.0f) * 5.0f;
            const bool inside = x >= 4 && x < 12 && y >= 8 && y < 16;
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_NEAR(inside ? expected : 0.0f, decoded[ch], 1.0f / 512.0f) << x << "," << y << " channel " << ch;
        }
    const LightmapSettingsSharedData& published = GetLightmapSettings().GetSharedData();
    ASSERT_EQ(1, published.realtimeTextureCount);
    EXPECT_EQ(irradiance->GetTextureID(), published.realtimeTextures[0].lightmap);

    // Another scene takes over, and this one unloads.
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    ASSERT_NE(nullptr, scenes.CreateAndActivateEmptyScene());
    ASSERT_TRUE(scenes.UnloadScene(scene, 0));
    manager->m_UpdateManager->Flush();
    EXPECT_EQ(0, manager->m_UpdateManager->GetSystemCount());
    EXPECT_FALSE(manager->IsSystemInKit(guid));
    EXPECT_EQ(nullptr, manager->GetRegistry().FindSystem(guid)) << "the registry drops the unloaded scene's data";
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
    CleanupGIModule();
}
