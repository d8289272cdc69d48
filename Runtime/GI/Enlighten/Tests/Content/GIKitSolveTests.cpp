// The builder's GI systems solved by the kit on the engine's worker threads: the two systems of
// Content/gi_scene.json loaded from the files the builder wrote, added to the engine's kit update
// manager, their output written through texture updaters into a CPU atlas.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/Tests/PlayerTestData.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIUpdateCommands.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/KestuGPUTexture.h"
#include "Runtime/GI/Enlighten/KestuGPUTextureUpdater.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/Tests/GIDataTestSupport.h"
#include "Runtime/GI/Enlighten/Tests/GIThreadTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include <kits/enlighten/materials.h>

namespace
{
// The kit solves into RGB9E5 irradiance here, whatever format an earlier player run picked.
class GIKitSolve : public filetest::FreshFileSystemTest
{
protected:
    void SetUp() override
    {
        filetest::FreshFileSystemTest::SetUp();
        SetGIOutputTextureFormat(0, kTexFormatRGB9E5Float);
    }
    gitest::GIOutputFormatsScope m_Formats;
};

Hash128 HexGuid(const char* hex)
{
    Hash128 guid;
    for (int i = 0; i < 16; ++i)
        guid.hashData.u8[i] = uint8_t(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    return guid;
}

constexpr int32_t kAtlasSize = 16;
struct Placed
{
    const char* guid;
    int32_t x, y;
};
const Placed kSystems[] = {{"0123456789abcdef0123456789abcdef", 0, 0}, {"0a0b0c0d0e0f00112233445566778899", 8, 0}};
} // namespace

TEST_F(GIKitSolve, BuiltSystemsSolveOnWorkers)
{
    TemporaryFolder data;
    ContentBuildSettings settings = playertest::PlayerTestContent(data.Path());
    settings.descriptionFiles = {KESTU_GI_SCENE_DESCRIPTION};
    settings.archiveCompression = -1;
    ASSERT_TRUE(BuildPlayerContent(settings));
    const std::string folder = data / "Assets/Levels/GI/Cave";
    RadiosityData systems[2];
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(LoadRadiosityData(folder.c_str(), HexGuid(kSystems[i].guid), systems[i])) << kSystems[i].guid;
        ASSERT_TRUE(systems[i].CreateRuntimeBuffers());
        // Albedo 1 everywhere.
        int32_t width = 0, height = 0;
        systems[i].GetTextureSize(width, height);
        std::memset(systems[i].albedoTextureData, 255, size_t(width) * height * 4);
        const Enlighten::InputTextureSamplerParameters texels = {systems[i].albedoTextureData, width, height, width * 4};
        ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(systems[i].dynamicMaterialWorkspace, systems[i].materialData, texels,
            Enlighten::kInitialiseWholeSystem, systems[i].albedoBuffer));
    }

    const int baseline = gitest::CountThreadsNamed("EnlightenWorker");
    std::vector<uint8_t> atlases[2];
    const int32_t workerCounts[2] = {1, 4};
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(testing::Message() << workerCounts[run] << " workers");
        gitest::KitAllocationsReturn returned;
        std::vector<uint8_t>& atlas = atlases[run];
        atlas.assign(kAtlasSize * kAtlasSize * 4, 0xCD);
        std::vector<uint8_t> directionality(kAtlasSize * kAtlasSize * 4, 0xCD);
        HLRTThreadGroup* group = KESTU_NEW(HLRTThreadGroup, MemLabelIdentifier::GI, workerCounts[run]);
        const Enlighten::UpdateManagerProperties properties = MakeKitUpdateManagerProperties(kTexFormatRGB9E5Float, 0, group);
        HLRTManager* kit = new (Geo::Allocate(sizeof(HLRTManager), alignof(HLRTManager), "HLRTManager (properties)")) HLRTManager(properties);

        const Geo::GeoGuid environment = ToGeoGuid(Hash128(0, 8));
        std::vector<float> flat;
        for (int i = 0; i < 6; ++i)
            flat.insert(flat.end(), {0.5f, 0.5f, 0.5f, 1.0f});
        ASSERT_TRUE(kit->UpdateEnvironment(environment, 1, flat.data()));

        Enlighten::SolutionSpace* spaces[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            RadiosityData& system = systems[i];
            const TextureFormat formats[2] = {GetGIOutputTextureFormat(0), GetGIOutputTextureFormat(1)};
            uint8_t* bases[2] = {atlas.data(), directionality.data()};
            Enlighten::IGpuTexture* textures[4] = {};
            for (int output = 0; output < 2; ++output)
            {
                KestuGPUTextureUpdater* updater = KestuGPUTextureUpdater::Create(KestuGPUTextureUpdater::FormatCodeForOutput(output, formats[0]),
                    GetRowBytesFromWidthAndFormat(kAtlasSize, formats[output]),
                    KestuGPUTextureUpdater::TexelAddress(bases[output], kAtlasSize, formats[output], kSystems[i].x, kSystems[i].y));
                textures[output] = KestuGPUTexture::CreateGPUTexture(updater);
            }
            spaces[i] = Enlighten::BaseUpdateManager::AllocateSystemSolutionSpace(system.systemCore, textures, properties.m_IrradianceOutputFormat);
            ASSERT_NE(nullptr, spaces[i]);
            Enlighten::CpuSystem* kitSystem = kit->AllocateSystem(system.inputWorkspace, system.visibilityData, 0);
            ASSERT_NE(nullptr, kitSystem);
            ASSERT_TRUE(kitSystem->SetSolutionSpaces(&spaces[i], 1));
            ASSERT_TRUE(kit->AddSystem(kitSystem));
            const Geo::GeoGuid guid = ToGeoGuid(system.systemGuid);
            EnqueueSystemGuidParameter(kit, guid, &Enlighten::BaseSystem::SetEnvironmentGuid, environment);
            Enlighten::SystemAlbedoData albedo = {};
            albedo.m_AlbedoBuffer = system.albedoBuffer;
            albedo.m_EmissiveBuffer = system.emissiveBuffer;
            albedo.m_Valid = 1;
            EnqueueSystemAlbedoData(kit, guid, &Enlighten::BaseSystem::SetAlbedoData, albedo);
        }

        for (int solve = 1; solve <= 2; ++solve)
        {
            kit->Update();
            kit->Flush();
            for (Enlighten::SolutionSpace* space : spaces)
                EXPECT_EQ(solve == 2, kit->IsConverged(space)) << "solve " << solve;
        }
        EXPECT_EQ(baseline + workerCounts[run], gitest::CountThreadsNamed("EnlightenWorker"));

        // Every texel of each system's rectangle is the environment times albedo 1; nothing else
        // of the atlas is written.
        std::vector<bool> covered(kAtlasSize * kAtlasSize, false);
        for (int i = 0; i < 2; ++i)
        {
            int32_t width = 0, height = 0;
            systems[i].GetTextureSize(width, height);
            for (int32_t y = 0; y < height; ++y)
            {
                for (int32_t x = 0; x < width; ++x)
                {
                    const size_t texel = size_t(kSystems[i].y + y) * kAtlasSize + kSystems[i].x + x;
                    covered[texel] = true;
                    uint32_t packed;
                    std::memcpy(&packed, atlas.data() + texel * 4, 4);
                    float decoded[3];
                    gitest::DecodeSharedExponent(packed, decoded);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(0.5f, decoded[c], 1.0f / 512.0f) << "system " << i << " texel " << x << "," << y;
                }
            }
        }
        for (size_t texel = 0; texel < covered.size(); ++texel)
        {
            if (covered[texel])
                continue;
            uint32_t untouched;
            std::memcpy(&untouched, atlas.data() + texel * 4, 4);
            ASSERT_EQ(0xCDCDCDCDu, untouched) << texel;
        }
        EXPECT_EQ(std::vector<uint8_t>(directionality.size(), 0xCD), directionality) << "no directionality in the non-directional mode";

        for (const RadiosityData& system : systems)
            kit->RemoveSystem(ToGeoGuid(system.systemGuid), 0);
        kit->ReleaseSolutionSpaces(spaces, 2);
        kit->Flush();
        kit->ReleaseQueuedObjects();
        kit->DestroySelf();
        EXPECT_EQ(baseline, gitest::CountThreadsNamed("EnlightenWorker")) << "no worker outlives the manager";
    }
    EXPECT_EQ(atlases[0], atlases[1]) << "the same bytes on one worker and on four";
    for (RadiosityData& system : systems)
        system.Destroy();
}
