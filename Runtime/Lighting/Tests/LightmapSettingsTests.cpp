#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"

using settingstest::ExpectFields;
using settingstest::FindField;
using startuptest::BuildTypeTree;
using startuptest::LogCapture;
using startuptest::ReadLayout;
using startuptest::ReadWithTypeTree;
using startuptest::WriteLayout;

namespace lightmapsettingstest
{
class LightmapSettingsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        InitBuiltinTextures();
    }
    void SetUp() override { m_Settings = ProduceObject<LightmapSettings>(); }
    void TearDown() override
    {
        DestroySingleObject(m_Settings);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    Texture2D* NewTexture()
    {
        Texture2D* texture = CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject);
        m_Objects.push_back(texture);
        return texture;
    }

    LightmapSettings* m_Settings = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(LightmapSettingsTest, ConstructionGivesTheDefaultSharedRecord)
{
    const LightmapSettingsSharedData& data = m_Settings->GetOrCreateGISettings();
    EXPECT_EQ(1, data.refCount.load());
    EXPECT_EQ(1, data.m_LightmapsMode);
    const GISettings& gi = data.giSettings;
    EXPECT_EQ(8, gi.m_UpdateBudgetMilliseconds);
    EXPECT_EQ(1.0f, gi.m_KitParameter);
    EXPECT_EQ(1.0f, gi.m_BounceScale);
    EXPECT_EQ(1.0f, gi.m_AlbedoBoost);
    EXPECT_EQ(0u, gi.m_EnvironmentLightingMode);
    EXPECT_EQ(1.0f, gi.m_IndirectOutputScale);
    EXPECT_TRUE(gi.m_EnableBakedLightmaps);
    EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
    EXPECT_TRUE(m_Settings->GetUseShadowmask());
}

TEST_F(LightmapSettingsTest, MissingTexturesBecomeTheBlackTexture)
{
    Texture2D* a = NewTexture();
    Texture2D* b = NewTexture();
    Texture2D* c = NewTexture();
    Texture2D* s = NewTexture();
    dynamic_array<LightmapData> lightmaps(MemLabelIdentifier::DynamicArray);
    lightmaps.push_back(LightmapData{PPtr<Texture2D>(a), PPtr<Texture2D>(), PPtr<Texture2D>(s)});
    lightmaps.push_back(LightmapData{PPtr<Texture2D>(b), PPtr<Texture2D>(c), PPtr<Texture2D>()});
    m_Settings->SetLightmaps(lightmaps);
    const LightmapSettingsSharedData& data = m_Settings->GetOrCreateGISettings();
    const TextureID black = GetBlackTextureID();
    ASSERT_NE(0u, black);
    ASSERT_EQ(2, data.lightmapTextureCount);
    EXPECT_EQ(a->GetTextureID(), data.lightmapTextures[0].lightmap);
    EXPECT_EQ(black, data.lightmapTextures[0].directional);
    EXPECT_EQ(s->GetTextureID(), data.lightmapTextures[0].shadowMask);
    EXPECT_EQ(b->GetTextureID(), data.lightmapTextures[1].lightmap);
    EXPECT_EQ(c->GetTextureID(), data.lightmapTextures[1].directional);
    EXPECT_EQ(black, data.lightmapTextures[1].shadowMask);
    EXPECT_TRUE(data.hasShadowMask);

    m_Settings->SetLightmaps(dynamic_array<LightmapData>(MemLabelIdentifier::DynamicArray));
    EXPECT_EQ(0, m_Settings->GetOrCreateGISettings().lightmapTextureCount);
    EXPECT_EQ(nullptr, m_Settings->GetOrCreateGISettings().lightmapTextures);
    EXPECT_FALSE(m_Settings->GetOrCreateGISettings().hasShadowMask);
    const Vector4f decode = m_Settings->GetLightmapDecodeValues();
    const Vector4f none = ComputeLightmapDecodeValues(0, 0);
    EXPECT_EQ(none.x, decode.x);
    EXPECT_EQ(none.y, decode.y);
}

TEST_F(LightmapSettingsTest, SnapshotsKeepTheirValuesAcrossChanges)
{
    m_Settings->GetWritableGISettings().m_BounceScale = 3.0f;
    const LightmapSettingsSharedData* before = m_Settings->AcquireGISettings();
    EXPECT_EQ(2, before->refCount.load());
    m_Settings->Reset();
    EXPECT_EQ(3.0f, before->giSettings.m_BounceScale);
    EXPECT_EQ(1.0f, m_Settings->GetOrCreateGISettings().giSettings.m_BounceScale);
    EXPECT_NE(before, &m_Settings->GetOrCreateGISettings());
    EXPECT_EQ(1, before->refCount.load()) << "the settings let go of the old record";

    const LightmapSettingsSharedData* second = m_Settings->AcquireGISettings();
    m_Settings->GetWritableGISettings().m_BounceScale = 5.0f;
    EXPECT_EQ(1.0f, second->giSettings.m_BounceScale);
    EXPECT_EQ(5.0f, m_Settings->GetOrCreateGISettings().giSettings.m_BounceScale);
    // The last holders free the old records (a leak check sees them go).
    before->Release();
    second->Release();
}

TEST_F(LightmapSettingsTest, ACopiedRecordOwnsItsTriples)
{
    const LightmapTextureTriple realtime[2] = {{1, 2, 3}, {4, 5, 6}};
    m_Settings->SetRealtimeLightmapTextures(realtime, 2);
    const LightmapSettingsSharedData* held = m_Settings->AcquireGISettings();
    m_Settings->SetRealtimeLightmapTextures(nullptr, 0);
    ASSERT_EQ(2, held->realtimeTextureCount);
    EXPECT_EQ(6u, held->realtimeTextures[1].shadowMask);
    EXPECT_EQ(0, m_Settings->GetOrCreateGISettings().realtimeTextureCount);
    held->Release();
}

TEST_F(LightmapSettingsTest, RealtimeDecodeValuesFollowTheColourSpace)
{
    for (int32_t colorSpace : {kGammaColorSpace, kLinearColorSpace})
    {
        settingstest::ColorSpaceScope scope(colorSpace);
        const Vector4f values = m_Settings->GetRealtimeLightmapDecodeValues();
        EXPECT_EQ(1.0f, values.x) << "RGB9e5 output";
        EXPECT_FLOAT_EQ(colorSpace == kGammaColorSpace ? 0.4545454f : 1.0f, values.y);
        EXPECT_EQ(0.0f, values.z);
    }
}

TEST_F(LightmapSettingsTest, RealtimeGIWithoutAPipelineToAskIsOff)
{
    // This binary starts no managed runtime: the query cannot be asked.
    GISettings settings;
    EXPECT_FALSE(IsRealtimeGIEnabled(settings));
}

// Stored data of an older version: what the upgrades look at.
struct OldLightmapSettings
{
    int32_t version = 11;
    int32_t lightmapsMode = 2;
    bool withShadowMaskMode = false;
    int32_t shadowMaskMode = 0;
    bool withUseShadowMask = false;
    bool useShadowMask = false;
    bool realtime = true;
    bool baked = false;

    struct OldGI
    {
        bool realtime, baked;
        static const char* GetTypeString() { return "GISettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(baked, "m_EnableBakedLightmaps");
            transfer.Transfer(realtime, "m_EnableRealtimeLightmaps");
        }
    };

    static const char* GetTypeString() { return "LightmapSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(lightmapsMode, "m_LightmapsMode");
        OldGI gi{realtime, baked};
        transfer.Transfer(gi, "m_GISettings");
        if (withShadowMaskMode)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        if (withUseShadowMask)
            transfer.Transfer(useShadowMask, "m_UseShadowMask");
    }
};

TEST_F(LightmapSettingsTest, OlderVersionsUpgrade)
{
    const struct
    {
        const char* name;
        OldLightmapSettings stored;
        int32_t mode;
        bool baked, realtime, shadowmask;
    } cases[] = {
        {"v3: directional", {3, 0}, 1, false, true, false},
        {"v1: baked only", {1, 0}, 1, true, false, false},
        {"v8: mode 2 to 1", {8, 2}, 1, false, true, false},
        {"v9: shadow mask mode 0", {9, 1, true, 0}, 1, false, true, false},
        {"v9: no shadow mask mode", {9, 1}, 1, false, true, false},
        {"v9: shadow mask mode 2", {9, 1, true, 2}, 1, false, true, true},
        {"v10: the former flag", {10, 0, false, 0, true, true}, 0, false, true, true},
        {"v11: as stored", {11, 0}, 0, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightmapSettings* settings = ProduceObject<LightmapSettings>();
        OldLightmapSettings stored = c.stored;
        TypeTree tree(MemLabelIdentifier::TempAlloc);
        BuildTypeTree(stored, tree);
        ReadWithTypeTree(tree, WriteLayout(stored), *settings);
        const GISettings& gi = settings->GetOrCreateGISettings().giSettings;
        EXPECT_EQ(c.mode, settings->GetLightmapsMode());
        EXPECT_EQ(c.baked, gi.m_EnableBakedLightmaps);
        EXPECT_EQ(c.realtime, gi.m_EnableRealtimeLightmaps);
        EXPECT_EQ(c.shadowmask, settings->GetUseShadowmask());
        DestroySingleObject(settings);
    }
}

struct OldLightmapData
{
    PPtr<Texture2D> indirect;
    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(indirect, "m_IndirectLightmap");
    }
};

struct OldGISettings
{
    bool withDynamicEnvironment;
    bool dynamicEnvironment;
    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        if (withDynamicEnvironment)
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
    }
};

TEST_F(LightmapSettingsTest, OlderRecordsUpgrade)
{
    Texture2D* texture = NewTexture();
    OldLightmapData oldData{PPtr<Texture2D>(texture)};
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(oldData, tree);
    LightmapData data;
    ReadWithTypeTree(tree, WriteLayout(oldData), data);
    EXPECT_EQ(texture->GetInstanceID(), data.m_DirLightmap.GetInstanceID());

    const struct
    {
        bool present, dynamic;
        uint32_t mode;
    } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
    for (const auto& c : cases)
    {
        OldGISettings stored{c.present, c.dynamic};
        BuildTypeTree(stored, tree);
        GISettings gi;
        gi.m_EnvironmentLightingMode = 7;
        ReadWithTypeTree(tree, WriteLayout(stored), gi);
        EXPECT_EQ(c.mode, gi.m_EnvironmentLightingMode) << c.present << c.dynamic;
    }
}

TEST_F(LightmapSettingsTest, BakedEnvironmentWithoutBakedLightmapsIsWrittenRealtime)
{
    const struct
    {
        uint32_t mode;
        bool baked;
        uint32_t written;
    } cases[] = {{1, false, 0}, {1, true, 1}, {0, false, 0}, {3, false, 3}};
    for (const auto& c : cases)
    {
        GISettings& gi = m_Settings->GetWritableGISettings();
        gi.m_EnvironmentLightingMode = c.mode;
        gi.m_EnableBakedLightmaps = c.baked;
        // A clone is a write and a read.
        LightmapSettings* clone = ProduceObject<LightmapSettings>();
        ASSERT_TRUE(ReadLayout(WriteLayout(*m_Settings), *clone));
        EXPECT_EQ(c.written, clone->GetOrCreateGISettings().giSettings.m_EnvironmentLightingMode);
        EXPECT_EQ(c.mode, m_Settings->GetOrCreateGISettings().giSettings.m_EnvironmentLightingMode);
        DestroySingleObject(clone);
    }
}

TEST_F(LightmapSettingsTest, TheStoredFormOrder)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*m_Settings, tree);
    ExpectFields(tree.Root().Children(), {
        {"m_EnlightenSceneMapping", "EnlightenSceneMapping", false}, {"m_LightProbes", "PPtr<LightProbes>", false},
        {"m_Lightmaps", "vector", true}, {"m_LightmapsMode", "int", true}, {"m_GISettings", "GISettings", false},
        {"m_UseShadowmask", "bool", false},
    });
    EXPECT_EQ(11, tree.Root().GetNode().m_Version);
    const TypeTreeIterator gi = FindField(tree.Root(), "m_GISettings");
    EXPECT_EQ(2, gi.GetNode().m_Version);
    ExpectFields(gi.Children(), {
        {"m_BounceScale", "float", false}, {"m_IndirectOutputScale", "float", false}, {"m_AlbedoBoost", "float", false},
        {"m_EnvironmentLightingMode", "unsigned int", false}, {"m_EnableBakedLightmaps", "bool", false},
        {"m_EnableRealtimeLightmaps", "bool", true},
    });
    const TypeTreeIterator mapping = FindField(tree.Root(), "m_EnlightenSceneMapping");
    ExpectFields(mapping.Children(), {
        {"m_Renderers", "vector", true}, {"m_Systems", "vector", true}, {"m_Probesets", "vector", true},
        {"m_SystemAtlases", "vector", true}, {"m_TerrainChunks", "vector", true},
    });
}

TEST_F(LightmapSettingsTest, AReadIndexesTheRenderersAndRefusesBrokenMappings)
{
    // Hand-laid layout bytes: two renderers of one instance ID (file 0, path 5 both), one system
    // covering both, one atlas; no lightmaps.
    auto mapping = [](uint32_t rendererSize) {
        startuptest::Bytes bytes;
        bytes.Int(2);
        for (int i = 0; i < 2; ++i)
        {
            bytes.Int(0).Int64(5);                                   // renderer
            bytes.Float(1).Float(1).Float(0).Float(0);               // dynamicLightmapSTInSystem
            bytes.Int(0);                                            // systemId
            for (int b = 0; b < 16; ++b)
                bytes.Byte(uint8_t(i));                               // instanceHash
        }
        bytes.Align().Int(1).UInt(0).UInt(rendererSize).Int(0).Int(0).Int(0);
        for (int b = 0; b < 32; ++b)
            bytes.Byte(0);
        bytes.Align().Int(0).Align();                                // probe sets
        bytes.Int(1).Int(64);                                        // atlas
        for (int b = 0; b < 16; ++b)
            bytes.Byte(0);
        bytes.Int(0).Align().Int(0).Align();                         // terrain chunks
        bytes.Int(0).Int64(0);                                       // light probes
        bytes.Int(0).Align().Int(1).Align();                         // lightmaps, mode
        bytes.Float(1).Float(1).Float(1).UInt(0).Byte(1).Byte(1).Align().Byte(1);
        return bytes.data;
    };
    ASSERT_TRUE(ReadLayout(mapping(2), *m_Settings));
    const EnlightenSceneMapping& read = m_Settings->GetEnlightenSceneMapping();
    ASSERT_EQ(2u, read.m_Renderers.size());
    ASSERT_EQ(1u, read.GetRendererIndex().size());
    EXPECT_EQ(0, read.GetRendererIndex()[0].index) << "the first of equal IDs";

    LogCapture log;
    LightmapSettings* broken = ProduceObject<LightmapSettings>();
    ASSERT_TRUE(ReadLayout(mapping(3), *broken));
    EXPECT_EQ(1u, log.Errors().size());
    EXPECT_TRUE(broken->GetEnlightenSceneMapping().m_Renderers.empty());
    EXPECT_TRUE(broken->GetEnlightenSceneMapping().GetRendererIndex().empty());
    DestroySingleObject(broken);
}

// Jobs read acquired snapshots and release them while the main thread acquires new ones and
// rewrites the bounce scale: every read sees a value that was written whole.
TEST(LightmapSharedDataConcurrency, JobsReadSnapshotsWhileTheMainThreadWrites)
{
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    LightmapSettings* settings = ProduceObject<LightmapSettings>();
    constexpr int kThreads = 8;
    constexpr int kWrites = 1000;
    constexpr int kReadsPerThread = 100000;
    std::atomic<const LightmapSettingsSharedData*> handed[kThreads];
    for (auto& slot : handed)
        slot.store(settings->AcquireGISettings());
    std::atomic<bool> torn{false};
    std::vector<std::thread> jobs;
    for (int t = 0; t < kThreads; ++t)
        jobs.emplace_back([&, t] {
            for (int i = 0; i < kReadsPerThread; ++i)
            {
                // Take the handed snapshot (leaving null), read it, release it.
                const LightmapSettingsSharedData* data = handed[t].exchange(nullptr);
                if (data == nullptr)
                    continue;
                const float value = data->giSettings.m_BounceScale;
                if (value != float(int(value)) || value < 1.0f || value > float(kWrites + 1))
                    torn = true;
                data->Release();
            }
        });
    for (int w = 0; w < kWrites; ++w)
    {
        settings->GetWritableGISettings().m_BounceScale = float(w + 2);
        for (auto& slot : handed)
        {
            const LightmapSettingsSharedData* previous = slot.exchange(settings->AcquireGISettings());
            if (previous != nullptr)
                previous->Release();
        }
    }
    for (std::thread& job : jobs)
        job.join();
    for (auto& slot : handed)
        if (const LightmapSettingsSharedData* left = slot.exchange(nullptr))
            left->Release();
    EXPECT_FALSE(torn.load());
    EXPECT_EQ(1, settings->GetOrCreateGISettings().refCount.load());
    DestroySingleObject(settings);
}
} // namespace lightmapsettingstest
