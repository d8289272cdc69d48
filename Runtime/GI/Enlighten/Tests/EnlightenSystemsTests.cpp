// The GI runtime manager's systems and probe sets against the kit's threaded update manager on the
// real OpenGL ES 3 device: reconciling with a scene mapping, the shared atlas sets and their
// textures, the solve written into the atlas and uploaded, re-creation, and the probe set's
// room in the light probes' coefficients.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <kits/enlighten/data.h>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GI/Enlighten/EnlightenModule.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GI/Enlighten/GIUpdateCommands.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/Tests/GIDataTestSupport.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class EnlightenSystems : public glestest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        glestest::GLESDeviceTest::SetUp();
        SetGIOutputTextureFormat(0, kTexFormatRGB9E5Float);
        m_Lightmaps = ProduceObject<LightmapSettings>();
        SetManagerPtrInContext(kLightmapSettings, m_Lightmaps);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kLightmapSettings, nullptr);
        DestroySingleObject(m_Lightmaps);
        glestest::GLESDeviceTest::TearDown();
    }
    // The mapping becomes the current lightmap settings' one, which re-creation re-adds from.
    const EnlightenSceneMapping& UseMapping(const EnlightenSceneMapping& mapping)
    {
        m_Lightmaps->GetEnlightenSceneMapping() = mapping;
        return m_Lightmaps->GetEnlightenSceneMapping();
    }
    const LightmapSettingsSharedData& Published() const { return m_Lightmaps->GetSharedData(); }
    // Level 0 of the texture on the GPU, through a framebuffer, as RGBA bytes; empty when it
    // cannot be attached.
    static std::vector<uint8_t> ReadBack(const Texture2D& texture, int32_t size)
    {
        const TextureRecordGLES* record = GetGLTextureRecord(texture.GetTextureID());
        if (record == nullptr)
            return {};
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        else
            pixels.clear();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    LightmapSettings* m_Lightmaps = nullptr;
};

constexpr int32_t kScene = 7;
const Hash128 kMaterial(0x3A7E, 0x1A1);

// A system's records as its data files give them: a grid of w x h input texels, an output
// rectangle of w x h, and an RGBX texture whose texel i holds (i, 2i, 3i, 255).
RadiosityData MakeSystemData(const Hash128& guid, int32_t width, int32_t height)
{
    RadiosityData data;
    data.systemGuid = guid;
    data.inputWorkspace = Enlighten::CreateRecord<Enlighten::InputWorkspace>();
    data.inputWorkspace->header.systemGuid = ToGeoGuid(guid);
    const Enlighten::InputWorkspaceTexels grid = {width, height};
    Enlighten::SetRecordBlock(*data.inputWorkspace, 0, 1, Enlighten::kCurrentTarget, &grid, sizeof(grid));
    data.systemCore = Enlighten::CreateRecord<Enlighten::RadSystemCore>();
    data.systemCore->header.systemGuid = ToGeoGuid(guid);
    data.systemCore->header.outputWidth = width;
    data.systemCore->header.outputHeight = height;
    // One material over every texel.
    data.materialData = Enlighten::CreateRecord<Enlighten::ClusterAlbedoWorkspaceMaterialData>();
    data.materialData->header.systemGuid = ToGeoGuid(guid);
    const uint32_t materialCount = 1;
    const Enlighten::MaterialTexelRange range = {ToGeoGuid(kMaterial), 0, width * height};
    std::vector<uint8_t> materials(4 + sizeof(range));
    std::memcpy(materials.data(), &materialCount, 4);
    std::memcpy(materials.data() + 4, &range, sizeof(range));
    std::vector<int32_t> clusters(size_t(width * height) + 1);
    clusters[0] = width * height;
    for (int32_t t = 0; t < width * height; ++t)
        clusters[size_t(t) + 1] = t;
    Enlighten::SetRecordBlock(*data.materialData, 0, 1, Enlighten::kCurrentTarget, materials.data(), int32_t(materials.size()));
    Enlighten::SetRecordBlock(*data.materialData, 1, 2, Enlighten::kCurrentTarget, clusters.data(), int32_t(clusters.size() * 4));
    data.rgbTexture = Geo::GeoRGBXTexture::MakeEmpty();
    data.rgbTexture->Resize(width, height);
    for (int32_t i = 0; i < width * height; ++i)
    {
        uint8_t* texel = data.rgbTexture->Texels() + i * 4;
        texel[0] = uint8_t(i + 1);
        texel[1] = uint8_t(2 * i + 1);
        texel[2] = uint8_t(3 * i + 1);
        texel[3] = 255;
    }
    return data;
}

struct PlacedSystem
{
    Hash128 guid;
    int32_t x, y, width, height;
};

EnlightenSceneMapping MakeMapping(const std::vector<PlacedSystem>& systems, int32_t atlasSize)
{
    EnlightenSceneMapping mapping;
    for (const PlacedSystem& placed : systems)
    {
        EnlightenSystemInformation system;
        system.atlasIndex = 0;
        system.atlasOffsetX = placed.x;
        system.atlasOffsetY = placed.y;
        system.inputSystemHash = placed.guid;
        system.radiositySystemHash = placed.guid;
        mapping.m_Systems.push_back(system);
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = atlasSize;
    atlas.atlasHash = Hash128(0xA71A5, 1);
    mapping.m_SystemAtlases.push_back(atlas);
    return mapping;
}

void AddPending(EnlightenRuntimeManager& manager, const std::vector<PlacedSystem>& systems)
{
    for (const PlacedSystem& placed : systems)
        manager.GetRegistry().AddPendingSystem(uint32_t(kScene), MakeSystemData(placed.guid, placed.width, placed.height));
}

std::string Joined(const LogCollector& log)
{
    std::string joined;
    for (const std::string& message : log.Messages())
        joined += message + "\n";
    return joined;
}

const PlacedSystem kLeft = {gitest::Guid(0x10, 0x20), 0, 0, 8, 4};
const PlacedSystem kRight = {gitest::Guid(0x30, 0x40), 8, 2, 4, 4};
} // namespace

TEST_F(EnlightenSystems, TwoSystemsOfOneAtlasShareItsSetUntilBothLeave)
{
    if (!HasDevice())
        GTEST_SKIP() << "no OpenGL ES 3 device";
    gitest::KitAllocationsReturn returned;
    LogCollector log(LogCollector::kQuietConsole);
    EnlightenRuntimeManager manager;
    AddPending(manager, {kLeft, kRight});
    const EnlightenSceneMapping& mapping = UseMapping(MakeMapping({kLeft, kRight}, 16));
    manager.UpdateFromSceneMapping(kScene, "", mapping);
    ASSERT_NE(nullptr, manager.m_UpdateManager) << "a mapping with systems starts the kit";
    manager.m_UpdateManager->Flush();
    EXPECT_EQ(2, manager.m_UpdateManager->GetSystemCount());
    ASSERT_EQ(2u, manager.m_Systems.size());
    ASSERT_EQ(1u, manager.m_Atlases.size());
    AtlasTextureSet* set = manager.m_Atlases.begin()->second;
    EXPECT_EQ(4, set->userCount.load()) << "one use per output of each system";
    EXPECT_EQ(2u, manager.m_AlbedoRenderQueue.size()) << "added systems wait for their albedo";
    for (const auto& entry : manager.m_Systems)
        EXPECT_EQ(set, entry.second->m_Atlas);
    ASSERT_EQ(1, Published().realtimeTextureCount) << "one triple per atlas";
    for (int32_t t = 0; t < 3; ++t)
    {
        ASSERT_NE(nullptr, set->GetTexture(t));
        EXPECT_EQ(set->GetTexture(t)->GetTextureID(), (&Published().realtimeTextures[0].lightmap)[t]) << t;
    }
    EXPECT_TRUE(manager.IsSystemInKit(kLeft.guid));
    EXPECT_FALSE(manager.IsSystemInKit(gitest::Guid(0x99, 0)));

    // The same mapping again changes nothing.
    const AtlasedSystem* before = manager.m_Systems.begin()->second;
    manager.UpdateFromSceneMapping(kScene, "", mapping);
    EXPECT_EQ(before, manager.m_Systems.begin()->second);
    EXPECT_EQ(4, set->userCount.load());
    EXPECT_EQ(0, log.Count("Error")) << Joined(log);

    // Directionality: texture 2 holds each system's RGB texture at its offset, zero elsewhere.
    Texture2D* systemTexture = set->GetTexture(2);
    ASSERT_NE(nullptr, systemTexture);
    ASSERT_EQ(kTexFormatRGBA32, systemTexture->GetTextureFormat());
    const uint8_t* pixels = systemTexture->GetImageData()->GetImageData(0, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            uint8_t expected[4] = {0, 0, 0, 0};
            for (const PlacedSystem& placed : {kLeft, kRight})
                if (x >= placed.x && x < placed.x + placed.width && y >= placed.y && y < placed.y + placed.height)
                {
                    const int32_t i = (y - placed.y) * placed.width + (x - placed.x);
                    const uint8_t texel[4] = {uint8_t(i + 1), uint8_t(2 * i + 1), uint8_t(3 * i + 1), 255};
                    std::memcpy(expected, texel, 4);
                }
            ASSERT_EQ(0, std::memcmp(expected, pixels + (y * 16 + x) * 4, 4)) << x << "," << y;
        }

    const int32_t textureIDs[3] = {set->textures[0], set->textures[1], set->textures[2]};
    manager.UpdateFromSceneMapping(kScene, "", UseMapping(EnlightenSceneMapping()));
    EXPECT_TRUE(manager.m_Systems.empty());
    EXPECT_EQ(nullptr, manager.GetRegistry().FindSystem(kLeft.guid)) << "the data of a system that left goes";
    manager.m_UpdateManager->Flush();
    EXPECT_EQ(0, manager.m_UpdateManager->GetSystemCount());
    manager.m_UpdateManager->ReleaseQueuedObjects();
    EXPECT_EQ(0, set->userCount.load());
    manager.UploadOutputTextures();
    EXPECT_TRUE(manager.m_Atlases.empty());
    for (int32_t id : textureIDs)
        EXPECT_EQ(nullptr, InstanceIDMapFind(id)) << "the atlas textures are destroyed with the set";
}

TEST_F(EnlightenSystems, SolvedOutputReachesTheAtlasAndItsUpload)
{
    if (!HasDevice())
        GTEST_SKIP() << "no OpenGL ES 3 device";
    struct Case
    {
        bool sampledRGB9E5;
        TextureFormat format;
    };
    // Without RGB9E5 sampling the irradiance is RGBM in RGBA8 (range 5), which a framebuffer can
    // read back from the GPU.
    for (const Case& c : {Case{true, kTexFormatRGB9E5Float}, Case{false, kTexFormatRGBA32}})
    {
        SCOPED_TRACE(c.sampledRGB9E5 ? "RGB9E5" : "RGBM");
        GraphicsCaps& caps = GetGraphicsCaps();
        const uint32_t savedUsages = caps.formatUsages[kFormatRGB9E5_UFloat];
        caps.formatUsages[kFormatRGB9E5_UFloat] = c.sampledRGB9E5 ? savedUsages | 1u : 0u;
        OnGraphicsReady();
        ASSERT_EQ(c.format, GetGIOutputTextureFormat(0));
        {
            gitest::KitAllocationsReturn returned;
            LogCollector log(LogCollector::kQuietConsole);
            EnlightenRuntimeManager manager;
            AddPending(manager, {kRight});
            manager.UpdateFromSceneMapping(kScene, "", UseMapping(MakeMapping({kRight}, 16)));
            ASSERT_EQ(1u, manager.m_Systems.size());
            EXPECT_FALSE(manager.IsConverged());
            // Every face texel (0.25, 0.5, 1): the kit's environment average; albedo 1 without
            // albedo data.
            std::vector<float> faces;
            for (int i = 0; i < 6 * 64; ++i)
                faces.insert(faces.end(), {0.25f, 0.5f, 1.0f, 1.0f});
            ASSERT_TRUE(manager.SetEnvironmentData(faces.data(), faces.size()));
            for (int solve = 0; solve < 2; ++solve)
            {
                manager.m_UpdateManager->Update();
                manager.m_UpdateManager->Flush();
            }
            AtlasTextureSet* set = manager.m_Atlases.begin()->second;
            EXPECT_EQ(1, set->dirty[0].load());
            EXPECT_EQ(1, set->filled[0].load());
            manager.UploadOutputTextures();
            EXPECT_EQ(0, set->dirty[0].load());
            EXPECT_TRUE(manager.IsConverged());

            Texture2D* irradiance = set->GetTexture(0);
            ASSERT_NE(nullptr, irradiance);
            ASSERT_EQ(c.format, irradiance->GetTextureFormat());
            const uint8_t* pixels = irradiance->GetImageData()->GetImageData(0, 0);
            const float expected[3] = {0.25f, 0.5f, 1.0f};
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x)
                {
                    const uint8_t* texel = pixels + (y * 16 + x) * 4;
                    float decoded[3];
                    if (c.format == kTexFormatRGB9E5Float)
                    {
                        uint32_t packed;
                        std::memcpy(&packed, texel, 4);
                        gitest::DecodeSharedExponent(packed, decoded);
                    }
                    else
                        for (int ch = 0; ch < 3; ++ch)
                            decoded[ch] = texel[ch] / 255.0f * (texel[3] / 255.0f) * 5.0f;
                    const bool inside = x >= kRight.x && x < kRight.x + 4 && y >= kRight.y && y < kRight.y + 4;
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_NEAR(inside ? expected[ch] : 0.0f, decoded[ch], 1.0f / 255.0f) << x << "," << y << " channel " << ch;
                }
            if (c.format == kTexFormatRGBA32)
            {
                const std::vector<uint8_t> gpu = ReadBack(*irradiance, 16);
                ASSERT_EQ(size_t(16 * 16 * 4), gpu.size());
                EXPECT_EQ(0, std::memcmp(gpu.data(), pixels, gpu.size())) << "the upload holds the CPU copy";
            }
            EXPECT_EQ(0, log.Count("Error")) << Joined(log);
        }
        caps.formatUsages[kFormatRGB9E5_UFloat] = savedUsages;
        OnGraphicsReady();
    }
}

TEST_F(EnlightenSystems, ReconciliationReportsWhatCannotBeAdded)
{
    if (!HasDevice())
        GTEST_SKIP() << "no OpenGL ES 3 device";
    gitest::KitAllocationsReturn returned;
    LogCollector log(LogCollector::kQuietConsole);
    EnlightenRuntimeManager manager;
    // No data for the atlas's first system; a second whose rectangle leaves the atlas.
    const PlacedSystem outside = {gitest::Guid(0x50, 0x60), 14, 0, 4, 4};
    AddPending(manager, {outside});
    const EnlightenSceneMapping& mapping = UseMapping(MakeMapping({kLeft, outside}, 16));
    for (int round = 1; round <= 2; ++round)
    {
        manager.UpdateFromSceneMapping(kScene, "", mapping);
        EXPECT_EQ(round, log.Count("Error adding Enlighten system data: " + std::string(Hash128ToString(kLeft.guid).c_str()) +
                                   ". RadiosityData is missing."))
            << "every reconciliation tries again";
        // Tried for the mapping, and again for the loaded data.
        EXPECT_EQ(2 * round, log.Count("Error adding Enlighten system " + std::string(Hash128ToString(outside.guid).c_str()) +
                                       ": Failed to get the system texture pointer."));
        const std::string hex = Hash128ToString(kLeft.guid).c_str();
        EXPECT_EQ(round, log.Count("GI output for inputsystem: " + hex + " (" + hex + ") is missing.")) << "once per publication";
        ASSERT_EQ(1, Published().realtimeTextureCount);
        EXPECT_EQ(GetBlackTextureID(), Published().realtimeTextures[0].lightmap);
    }
    EXPECT_TRUE(manager.m_Systems.empty());
    manager.m_UpdateManager->Flush();
    EXPECT_EQ(0, manager.m_UpdateManager->GetSystemCount()) << "a system the manager does not keep leaves the kit";
}

TEST_F(EnlightenSystems, RecreatingTheKitMovesEverySystemIntoTheNewOne)
{
    if (!HasDevice())
        GTEST_SKIP() << "no OpenGL ES 3 device";
    gitest::KitAllocationsReturn returned;
    LogCollector log(LogCollector::kQuietConsole);
    EnlightenRuntimeManager manager;
    AddPending(manager, {kLeft, kRight});
    manager.UpdateFromSceneMapping(kScene, "", UseMapping(MakeMapping({kLeft, kRight}, 16)));
    const HLRTManager* old = manager.m_UpdateManager;
    ASSERT_NE(nullptr, old);
    CreateKitUpdateManager(manager);
    ASSERT_NE(nullptr, manager.m_UpdateManager);
    manager.m_UpdateManager->Flush();
    EXPECT_EQ(2, manager.m_UpdateManager->GetSystemCount());
    EXPECT_EQ(2u, manager.m_Systems.size());
    EXPECT_NE(nullptr, manager.GetRegistry().FindSystem(kLeft.guid)) << "the data stays loaded";
    EXPECT_TRUE(manager.IsSystemInKit(kRight.guid));
    EXPECT_EQ(4, manager.m_Atlases.begin()->second->userCount.load());
    EXPECT_EQ(0, log.Count("Error")) << Joined(log);
}

TEST_F(EnlightenSystems, AProbeSetMustFitTheLightProbesCoefficients)
{
    if (!HasDevice())
        GTEST_SKIP() << "no OpenGL ES 3 device";
    gitest::KitAllocationsReturn returned;
    LogCollector log(LogCollector::kQuietConsole);
    EnlightenRuntimeManager manager;
    CreateKitUpdateManager(manager);
    manager.m_ProbeCoefficients.resize_initialized(3, LightProbeCoefficients{});
    struct Case
    {
        int32_t first;
        uint32_t count;
        bool inMap;
        bool added;
        bool logged;
    };
    const Hash128 key = gitest::Guid(0x70, 0x80);
    for (const Case& c : {Case{0, 3, true, true, false}, Case{1, 2, true, true, false}, Case{1, 3, true, false, true}, Case{0, 3, false, false, false},
             Case{-1, 1, true, false, true}})
    {
        SCOPED_TRACE(testing::Message() << "first " << c.first << ", " << c.count << " probes");
        log.Clear();
        ProbeSetData data;
        data.probeSetGuid = key;
        data.probeSet = Enlighten::CreateRecord<Enlighten::RadProbeSetCore>();
        data.probeSet->header.probeSetGuid = ToGeoGuid(key);
        data.probeSet->header.probeCount = c.count;
        data.positions = ProbeSetPositions::Create();
        data.positions->positions.resize_initialized(c.count, Vector4f(0, 0, 0, 1));
        LightProbeIndexMap indexMap;
        if (c.inMap)
            indexMap[key] = c.first;
        EXPECT_EQ(c.added, manager.AddProbeSet(key, data, indexMap));
        EXPECT_EQ(c.logged ? 1 : 0, log.Count("Error adding Enlighten probe set: Failed to allocate probe set " +
                                                          std::string(Hash128ToString(key).c_str()) + "."));
        if (c.added)
        {
            SortedGuidSet none;
            manager.m_ProbeSetSet.Add(key, key);
            manager.SyncProbeSets(none, indexMap, false);
            manager.m_UpdateManager->Flush();
            manager.m_UpdateManager->ReleaseQueuedObjects();
        }
        data.Destroy();
    }
}

TEST_F(EnlightenSystems, AlbedoQueuesAndTheirApplication)
{
    if (!HasDevice())
        GTEST_SKIP() << "no OpenGL ES 3 device";
    gitest::KitAllocationsReturn returned;
    LogCollector log(LogCollector::kQuietConsole);
    EnlightenRuntimeManager manager;
    AddPending(manager, {kLeft, kRight});
    manager.UpdateFromSceneMapping(kScene, "", UseMapping(MakeMapping({kLeft, kRight}, 16)));
    ASSERT_EQ(2u, manager.m_Systems.size());
    manager.m_AlbedoRenderQueue.clear();
    manager.QueueAllAlbedoUpdates();
    manager.QueueAllAlbedoUpdates();
    EXPECT_EQ(4u, manager.GetPendingAlbedoUpdateCount()) << "every system, twice";
    // Without the render buffers the Meta pass draws into, every re-render fails and drops its
    // entry: the queue drains and nothing waits to be applied.
    EXPECT_TRUE(manager.ProcessAlbedoRenderQueue(1000, m_Lightmaps->GetEnlightenSceneMapping()));
    EXPECT_EQ(0u, manager.GetPendingAlbedoUpdateCount());
    EXPECT_TRUE(manager.m_AlbedoApplyQueue.empty());
    EXPECT_FALSE(manager.QueueRendererAlbedoUpdate(12345)) << "a renderer outside the mapping";

    // Apply: an unknown system, then one whose buffers are gone.
    const Hash128 unknown = gitest::Guid(0x99, 0x01);
    EXPECT_FALSE(manager.ApplyAlbedo(unknown));
    EXPECT_EQ(1, log.Count("Failed to apply albedo. SystemCoreData 00000000000000000000000000000000 not found."));
    RadiosityData* right = manager.GetRegistry().FindSystem(kRight.guid);
    ASSERT_NE(nullptr, right);
    EXPECT_TRUE(manager.ApplyAlbedo(kRight.guid));
    Enlighten::AlbedoBuffer* albedo = right->albedoBuffer;
    right->albedoBuffer = nullptr;
    EXPECT_FALSE(manager.ApplyAlbedo(kRight.guid));
    char expected[256];
    std::snprintf(expected, sizeof(expected), "ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.", nullptr,
        static_cast<void*>(right->emissiveBuffer), static_cast<void*>(right->dynamicMaterialWorkspace), static_cast<void*>(right->materialData));
    EXPECT_EQ(1, log.Count(expected)) << Joined(log);
    right->albedoBuffer = albedo;

    // A failing entry stays at the front and is tried again; the queue empties once it applies.
    manager.m_AlbedoApplyQueue.clear();
    manager.m_AlbedoApplyQueue.push_back(unknown);
    log.Clear();
    manager.ProcessAlbedoApplyQueue(1);
    EXPECT_GE(log.Count("Failed to issue albedo update."), 1);
    EXPECT_EQ(log.Count("Failed to issue albedo update."), log.Count("Failed to apply albedo.")) << "one line per attempt";
    ASSERT_EQ(1u, manager.m_AlbedoApplyQueue.size());
    manager.m_AlbedoApplyQueue[0] = kRight.guid;
    manager.ProcessAlbedoApplyQueue(1000);
    EXPECT_TRUE(manager.m_AlbedoApplyQueue.empty());

    // Emission: gamma 0.5 reaches the kit as linear 0.2140411.
    EXPECT_FALSE(manager.UpdateEmissiveColor(nullptr, ColorRGBAf(0.5f, 0, 0, 1))) << "no renderer in the mapping";
    ASSERT_TRUE(manager.SetEmissiveColor(kMaterial, right, ColorRGBAf(0.5f, 0.0f, 1.0f, 1.0f)));
    const float* emission = Enlighten::GetBufferTexels(right->emissiveBuffer);
    ASSERT_NE(nullptr, emission);
    EXPECT_NEAR(0.2140411f, emission[0], 1e-6f);
    EXPECT_EQ(0.0f, emission[1]);
    EXPECT_EQ(1.0f, emission[2]);
}

// The light probes' probe set: handed to the kit at its first probe, solved against a flat sky
// into the coefficient array the probes sample as their dynamic SH; when the probes no longer
// hold the set, it leaves the kit and the array is rebuilt from zero and handed to them again.
TEST_F(EnlightenSystems, AProbeSetOfTheLightProbesSolvesIntoTheirRealtimeCoefficients)
{
    if (!HasDevice())
        GTEST_SKIP() << "no OpenGL ES 3 device";
    gitest::KitAllocationsReturn returned;
    LogCollector log(LogCollector::kQuietConsole);
    const Hash128 key = gitest::Guid(0x50, 0x60);
    // Four probes in one tetrahedron; the set holds the last three.
    auto makeMesh = [&](bool withSet) {
        LightProbeData* mesh = KESTU_NEW(LightProbeData, MemLabelIdentifier::Renderer);
        const Vector3f corners[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
        for (const Vector3f& corner : corners)
        {
            mesh->positions.push_back(corner);
            mesh->hullRays.push_back(corner);
        }
        mesh->tetrahedra.push_back(Tetrahedron{{0, 1, 2, 3}, {1, -1, -1, -1}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}});
        mesh->tetrahedra.push_back(Tetrahedron{{0, 1, 2, -1}, {0, 0, 0, 0}, {}});
        if (withSet)
            mesh->probeSets.push_back({key, 1, 3});
        return mesh;
    };
    LightProbes probes;
    ASSERT_TRUE(SetLightProbesData(probes, makeMesh(true)));

    EnlightenRuntimeManager manager;
    ProbeSetData data;
    data.probeSetGuid = key;
    data.probeSet = Enlighten::CreateRecord<Enlighten::RadProbeSetCore>();
    data.probeSet->header.probeSetGuid = ToGeoGuid(key);
    data.probeSet->header.probeCount = 3;
    data.positions = ProbeSetPositions::Create();
    data.positions->positions.resize_initialized(3, Vector4f(0, 0, 0, 1));
    manager.GetRegistry().AddPendingProbeSet(uint32_t(kScene), data);
    EnlightenSceneMapping withSet;
    withSet.m_Probesets.push_back(key);
    manager.UpdateFromSceneMapping(kScene, "", UseMapping(withSet), &probes);
    ASSERT_NE(nullptr, manager.m_UpdateManager);
    EXPECT_TRUE(manager.IsProbeSetInKit(key));
    ASSERT_EQ(4u, manager.m_ProbeCoefficients.size()) << "one record per light probe";
    EXPECT_EQ(reinterpret_cast<const SphericalHarmonicsL2*>(manager.m_ProbeCoefficients.data()), probes.GetData()->realtimeSH);

    const float sky[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<float> texels;
    for (int i = 0; i < 6 * 8 * 8; ++i)
        texels.insert(texels.end(), sky, sky + 4);
    ASSERT_TRUE(manager.SetEnvironmentData(texels.data(), texels.size()));
    int changed = 0;
    auto count = [](void* counter) { ++*static_cast<int*>(counter); };
    GetLightProbesChangedCallbacks().Register(nullptr, count, &changed);
    for (int solve = 0; solve < 2; ++solve)
    {
        manager.m_UpdateManager->Update();
        manager.m_UpdateManager->Flush();
    }
    manager.UploadOutputTextures();
    GetLightProbesChangedCallbacks().Unregister(count, &changed);
    EXPECT_EQ(1, changed) << "the new probe output is announced";

    LightProbeContext context;
    context.Init(nullptr, 1.0f, probes.GetData());
    for (int32_t probe = 0; probe < 4; ++probe)
    {
        SphericalHarmonicsL2 sh;
        context.GetProbeSH(probe, kLightProbeModeDynamic, sh);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(probe == 0 ? 0.0f : sky[channel], sh.GetCoefficient(channel, 0)) << "probe " << probe << " channel " << channel;
    }

    // New probes without the set: it leaves the kit, and the array is rebuilt from zero.
    ASSERT_TRUE(SetLightProbesData(probes, makeMesh(false)));
    manager.UpdateFromSceneMapping(kScene, "", UseMapping(withSet), &probes);
    EXPECT_FALSE(manager.IsProbeSetInKit(key));
    ASSERT_EQ(4u, manager.m_ProbeCoefficients.size());
    EXPECT_EQ(reinterpret_cast<const SphericalHarmonicsL2*>(manager.m_ProbeCoefficients.data()), probes.GetData()->realtimeSH);
    EXPECT_EQ(0.0f, probes.GetData()->realtimeSH[2].GetCoefficient(1, 0));
    probes.SetRealtimeCoefficients(nullptr, 0);
    EXPECT_EQ(0, log.Count("Error")) << Joined(log);
}
