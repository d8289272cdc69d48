// The GI scene mapping's lookups, the scene range bookkeeping of the mapping and of the lightmap
// settings, and the copy on an active-scene change.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"

namespace
{
struct StoredModeOfSettings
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

void SetLightmapsMode(LightmapSettings& settings, int32_t mode)
{
    StoredModeOfSettings stored{mode};
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(stored, tree);
    startuptest::ReadWithTypeTree(tree, startuptest::WriteLayout(stored), settings);
}

Hash128 HashOf(uint64_t value)
{
    Hash128 hash;
    hash.hashData.u64[0] = value;
    hash.hashData.u64[1] = ~value;
    return hash;
}

EnlightenRendererInformation RendererRecord(int32_t instanceID, int32_t systemId)
{
    EnlightenRendererInformation record;
    record.renderer.SetInstanceID(instanceID);
    record.systemId = systemId;
    record.dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    return record;
}

EnlightenSystemInformation SystemRecord(uint32_t rendererIndex, uint32_t rendererSize, int32_t atlasIndex, uint64_t hash)
{
    EnlightenSystemInformation record;
    record.rendererIndex = rendererIndex;
    record.rendererSize = rendererSize;
    record.atlasIndex = atlasIndex;
    record.inputSystemHash = HashOf(hash);
    record.radiositySystemHash = HashOf(hash + 1000);
    return record;
}

EnlightenSystemAtlasInformation AtlasRecord(int32_t firstSystemId)
{
    EnlightenSystemAtlasInformation record;
    record.atlasSize = 64;
    record.firstSystemId = firstSystemId;
    return record;
}

// Three renderers (IDs 30, 10, 20), two systems, one atlas.
EnlightenSceneMapping ThreeRenderers()
{
    EnlightenSceneMapping mapping;
    mapping.m_Renderers.push_back(RendererRecord(30, 0));
    mapping.m_Renderers.push_back(RendererRecord(10, 0));
    mapping.m_Renderers.push_back(RendererRecord(20, 1));
    mapping.m_Systems.push_back(SystemRecord(0, 2, 0, 7));
    mapping.m_Systems.push_back(SystemRecord(2, 1, 0, 8));
    mapping.m_SystemAtlases.push_back(AtlasRecord(0));
    mapping.RebuildRendererIndex();
    return mapping;
}

// A scene's block: `systems` systems with one renderer and one atlas each, `probes` probe sets;
// IDs and hashes start at `base`.
EnlightenSceneMapping SceneBlock(int32_t base, int32_t systems, int32_t probes)
{
    EnlightenSceneMapping mapping;
    for (int32_t i = 0; i < systems; ++i)
    {
        mapping.m_Renderers.push_back(RendererRecord(base + i, i));
        mapping.m_Systems.push_back(SystemRecord(uint32_t(i), 1, i, uint64_t(base + i)));
        mapping.m_SystemAtlases.push_back(AtlasRecord(i));
    }
    for (int32_t i = 0; i < probes; ++i)
        mapping.m_Probesets.push_back(HashOf(uint64_t(base * 100 + i)));
    mapping.RebuildRendererIndex();
    return mapping;
}

template<class T>
std::vector<uint8_t> BytesOf(const dynamic_array<T>& array)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(array.data());
    return std::vector<uint8_t>(bytes, bytes + array.size() * sizeof(T));
}

std::vector<int32_t> RendererIDs(const EnlightenSceneMapping& mapping)
{
    std::vector<int32_t> ids;
    for (const EnlightenRendererInformation& renderer : mapping.m_Renderers)
        ids.push_back(renderer.renderer.GetInstanceID());
    return ids;
}

TEST(SceneMapping, LookupsFindRenderersSystemsAndAtlases)
{
    const EnlightenSceneMapping mapping = ThreeRenderers();
    const EnlightenRendererInformation* renderer = mapping.GetRendererInformation(20);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(&mapping.m_Renderers[2], renderer);
    EXPECT_EQ(HashOf(8), mapping.GetRendererInputSystemHash(20));
    EXPECT_EQ(HashOf(7), mapping.GetRendererInputSystemHash(10));

    EXPECT_EQ(nullptr, mapping.GetRendererInformation(99));
    EXPECT_EQ(Hash128(), mapping.GetRendererInputSystemHash(99));
    EXPECT_EQ(1, mapping.FindSystemIndex(HashOf(8)));
    EXPECT_EQ(-1, mapping.FindSystemIndex(HashOf(9)));
    EXPECT_EQ(nullptr, mapping.FindSystem(HashOf(9)));
    EXPECT_EQ(nullptr, mapping.FindSystemAtlas(HashOf(9)));
    EXPECT_EQ(&mapping.m_SystemAtlases[0], mapping.FindSystemAtlas(HashOf(8)));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlas(nullptr));

    EXPECT_EQ(&mapping.m_Renderers[0], mapping.GetSystemFirstRenderer(0));
    EXPECT_EQ(&mapping.m_Renderers[2], mapping.GetSystemFirstRenderer(1));
    EXPECT_EQ(nullptr, mapping.GetSystemFirstRenderer(-1));
    EXPECT_EQ(nullptr, mapping.GetSystemFirstRenderer(2));
    EXPECT_EQ(2, mapping.GetSystemRendererCount(0));
    EXPECT_EQ(0, mapping.GetSystemRendererCount(5));
    EXPECT_EQ(0, mapping.GetSystemRendererCount(-1));

    dynamic_array<Hash128> hashes(MemLabelIdentifier::DynamicArray);
    hashes.push_back(HashOf(1));
    hashes.push_back(HashOf(2));
    hashes.push_back(HashOf(3));
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(2u, hashes.size());
    EXPECT_EQ(HashOf(1007), hashes[0]);
    EXPECT_EQ(HashOf(1008), hashes[1]);
}

TEST(SceneMapping, TwoRenderersWithOneIDFindTheFirst)
{
    EnlightenSceneMapping mapping = ThreeRenderers();
    mapping.m_Renderers.push_back(RendererRecord(10, 1));
    mapping.RebuildRendererIndex();
    EXPECT_EQ(3u, mapping.GetRendererIndex().size());
    EXPECT_EQ(&mapping.m_Renderers[1], mapping.GetRendererInformation(10));
    EXPECT_EQ(HashOf(7), mapping.GetRendererInputSystemHash(10));
}

TEST(SceneMapping, IndicesPastTheDataAnswerNotFound)
{
    EnlightenSceneMapping mapping = ThreeRenderers();
    mapping.m_Renderers[2].systemId = 5;
    mapping.m_Systems[1].rendererIndex = 40;
    mapping.m_Systems[1].atlasIndex = 3;
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 9;
    chunks.numChunksInX = 4;
    chunks.numChunksInY = 2;
    mapping.m_TerrainChunks.push_back(chunks);
    EXPECT_EQ(Hash128(), mapping.GetRendererInputSystemHash(20));
    EXPECT_EQ(nullptr, mapping.GetSystemFirstRenderer(1));
    EXPECT_EQ(nullptr, mapping.FindSystemAtlas(HashOf(8)));
    Vector4f st;
    EXPECT_FALSE(mapping.GetTerrainChunkLightmapST(30, HashOf(7), st));
    EXPECT_FALSE(mapping.FindTerrainChunksByRenderer(30, nullptr, nullptr, nullptr));
    EXPECT_FALSE(mapping.FindTerrainChunksByInputSystemHash(HashOf(7), nullptr, nullptr));
}

TEST(SceneMapping, TerrainChunkScaleAndOffset)
{
    // A 4 x 2 terrain: eight systems, the first one's first renderer the terrain (ID 500).
    EnlightenSceneMapping mapping;
    mapping.m_Renderers.push_back(RendererRecord(500, 0));
    mapping.m_SystemAtlases.push_back(AtlasRecord(0));
    for (uint64_t j = 0; j < 8; ++j)
        mapping.m_Systems.push_back(SystemRecord(0, j == 0 ? 1 : 0, 0, 50 + j));
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 4;
    chunks.numChunksInY = 2;
    mapping.m_TerrainChunks.push_back(chunks);
    mapping.RebuildRendererIndex();

    Vector4f st;
    ASSERT_TRUE(mapping.GetTerrainChunkLightmapST(500, HashOf(55), st));
    EXPECT_FLOAT_EQ(0.25f, st.x);
    EXPECT_FLOAT_EQ(0.5f, st.y);
    EXPECT_FLOAT_EQ(0.25f, st.z);
    EXPECT_FLOAT_EQ(0.5f, st.w);
    EXPECT_FALSE(mapping.GetTerrainChunkLightmapST(500, HashOf(70), st));
    EXPECT_FALSE(mapping.GetTerrainChunkLightmapST(501, HashOf(55), st));

    int32_t first = -1, x = 0, y = 0;
    ASSERT_TRUE(mapping.FindTerrainChunksByRenderer(500, &first, &x, &y));
    EXPECT_EQ(0, first);
    EXPECT_EQ(4, x);
    EXPECT_EQ(2, y);
    x = y = 0;
    ASSERT_TRUE(mapping.FindTerrainChunksByInputSystemHash(HashOf(50), &x, &y));
    EXPECT_EQ(4, x);
    EXPECT_EQ(2, y);
    EXPECT_FALSE(mapping.FindTerrainChunksByInputSystemHash(HashOf(51), &x, &y));
}

class OwnScaleOffsetRenderer : public BaseRenderer
{
public:
    OwnScaleOffsetRenderer() : BaseRenderer(kRendererMesh) {}
    int32_t AddAsRenderNode(RenderNodeQueue&, RenderNodeFillState&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    bool GetDynamicLightmapScaleOffset(Vector4f& scaleOffset) const override
    {
        scaleOffset = Vector4f(2.0f, 2.0f, 0.5f, 0.5f);
        return true;
    }
};

class PlainRenderer : public OwnScaleOffsetRenderer
{
public:
    bool GetDynamicLightmapScaleOffset(Vector4f&) const override { return false; }
};

TEST(SceneMapping, DynamicLightmapSTTakesTheRenderersOwnScaleAndOffset)
{
    EnlightenRendererInformation information = RendererRecord(1, 0);
    const OwnScaleOffsetRenderer own;
    const Vector4f st = GetRendererDynamicLightmapST(&own, information);
    EXPECT_FLOAT_EQ(0.5f, st.x);
    EXPECT_FLOAT_EQ(0.5f, st.y);
    EXPECT_FLOAT_EQ(-0.25f, st.z);
    EXPECT_FLOAT_EQ(-0.25f, st.w);
    information.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
    const PlainRenderer plain;
    for (const BaseRenderer* renderer : {static_cast<const BaseRenderer*>(&plain), static_cast<const BaseRenderer*>(nullptr)})
    {
        const Vector4f stored = GetRendererDynamicLightmapST(renderer, information);
        EXPECT_EQ(0.5f, stored.x);
        EXPECT_EQ(0.25f, stored.y);
        EXPECT_EQ(0.125f, stored.z);
        EXPECT_EQ(0.75f, stored.w);
    }
}

TEST(SceneMapping, ResetGivesOneRangeOnlyWithSystemsOrProbes)
{
    EnlightenSceneMapping mapping = SceneBlock(10, 2, 3);
    mapping.m_SceneRanges.push_back(SceneIndexRange{4, 0, 1, 0, 0});
    mapping.ResetSceneRanges(7);
    ASSERT_EQ(1u, mapping.m_SceneRanges.size());
    const SceneIndexRange& range = mapping.m_SceneRanges[0];
    EXPECT_EQ(7, range.sceneHandle);
    EXPECT_EQ(0, range.firstIndex);
    EXPECT_EQ(2, range.count);
    EXPECT_EQ(0, range.secondFirstIndex);
    EXPECT_EQ(3, range.secondCount);
    EnlightenSceneMapping empty;
    empty.m_SceneRanges.push_back(SceneIndexRange{4, 0, 1, 0, 0});
    empty.ResetSceneRanges(7);
    EXPECT_TRUE(empty.m_SceneRanges.empty());
    EXPECT_EQ(-1, EnlightenSceneMapping::FindSceneRange(empty.m_SceneRanges, 7));
}

TEST(SceneMapping, RemovingTheMiddleSceneRestoresTheOthers)
{
    const EnlightenSceneMapping first = SceneBlock(100, 2, 1);
    const EnlightenSceneMapping third = SceneBlock(300, 3, 2);
    EnlightenSceneMapping mapping = first;
    mapping.ResetSceneRanges(1);
    mapping.AppendScene(2, SceneBlock(200, 2, 1));
    EnlightenSceneMapping alone = third;
    mapping.AppendScene(3, alone);
    ASSERT_EQ(7u, mapping.m_Systems.size());
    EXPECT_EQ(4, mapping.m_Renderers[4].systemId);
    EXPECT_EQ(4u, mapping.m_Systems[4].rendererIndex);
    EXPECT_EQ(4, mapping.m_Systems[4].atlasIndex);
    EXPECT_EQ(4, mapping.m_SystemAtlases[4].firstSystemId);
    EXPECT_EQ(&mapping.m_Renderers[5], mapping.GetRendererInformation(301));
    EXPECT_EQ(2, EnlightenSceneMapping::FindSceneRange(mapping.m_SceneRanges, 3));

    const uint64_t shift = mapping.RemoveScene(EnlightenSceneMapping::FindSceneRange(mapping.m_SceneRanges, 2));
    // Atlases 2 and 3 went: indices from 4 on move down by two.
    EXPECT_EQ(MakeLightmapIndexShift(4, -2), shift);
    EXPECT_EQ(4u, GetLightmapIndexShiftThreshold(shift));
    EXPECT_EQ(-2, GetLightmapIndexShiftDelta(shift));

    EXPECT_EQ((std::vector<int32_t>{100, 101, 300, 301, 302}), RendererIDs(mapping));
    ASSERT_EQ(2u, mapping.m_SceneRanges.size());
    EXPECT_EQ(2, mapping.m_SceneRanges[1].firstIndex);
    EXPECT_EQ(3, mapping.m_SceneRanges[1].count);
    EXPECT_EQ(1, mapping.m_SceneRanges[1].secondFirstIndex);
    EXPECT_EQ(2, mapping.m_SceneRanges[1].secondCount);
    // The third scene's records read as after appending it alone onto the first.
    EnlightenSceneMapping expected = first;
    expected.ResetSceneRanges(1);
    expected.AppendScene(3, third);
    EXPECT_EQ(BytesOf(expected.m_Renderers), BytesOf(mapping.m_Renderers));
    EXPECT_EQ(BytesOf(expected.m_Systems), BytesOf(mapping.m_Systems));
    EXPECT_EQ(BytesOf(expected.m_SystemAtlases), BytesOf(mapping.m_SystemAtlases));
    EXPECT_EQ(BytesOf(expected.m_Probesets), BytesOf(mapping.m_Probesets));
    EXPECT_EQ(BytesOf(expected.m_SceneRanges), BytesOf(mapping.m_SceneRanges));
    EXPECT_EQ(BytesOf(expected.GetRendererIndex()), BytesOf(mapping.GetRendererIndex()));

    EXPECT_EQ(kNoLightmapIndexShift, mapping.RemoveScene(1)) << "the last scene";
    EXPECT_EQ((std::vector<int32_t>{100, 101}), RendererIDs(mapping));
    EXPECT_EQ(kNoLightmapIndexShift, mapping.RemoveScene(5));
}

TEST(SceneMapping, TerrainChunksInsideTheRemovedBlockAreDropped)
{
    EnlightenSceneMapping mapping = SceneBlock(100, 2, 0);
    mapping.ResetSceneRanges(1);
    mapping.AppendScene(2, SceneBlock(200, 3, 0));
    mapping.AppendScene(3, SceneBlock(300, 2, 0));
    const int32_t starts[] = {0, 2, 4, 5, 6};
    for (int32_t start : starts)
        mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{start, 1, 1});
    mapping.RemoveScene(1);
    ASSERT_EQ(3u, mapping.m_TerrainChunks.size());
    EXPECT_EQ(0, mapping.m_TerrainChunks[0].firstSystemId);
    EXPECT_EQ(2, mapping.m_TerrainChunks[1].firstSystemId);
    EXPECT_EQ(3, mapping.m_TerrainChunks[2].firstSystemId);
}

TEST(SceneMapping, RangesPastTheDataAreClamped)
{
    EnlightenSceneMapping mapping = SceneBlock(100, 2, 1);
    mapping.m_SceneRanges.push_back(SceneIndexRange{1, 1, 50, 0, 9});
    mapping.m_Systems[1].rendererSize = 1000;
    mapping.m_Systems[1].atlasIndex = 70;
    mapping.RemoveScene(0);
    EXPECT_EQ((std::vector<int32_t>{100}), RendererIDs(mapping));
    EXPECT_EQ(1u, mapping.m_Systems.size());
    EXPECT_EQ(1u, mapping.m_SystemAtlases.size());
    EXPECT_TRUE(mapping.m_Probesets.empty());
}

class SceneLightmaps : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        InitBuiltinTextures();
    }
    void SetUp() override { m_Settings = ProduceObject<LightmapSettings>(); }
    void TearDown() override { DestroySingleObject(m_Settings); }

    static dynamic_array<LightmapData> Lightmaps(size_t count, int32_t firstID = 0)
    {
        dynamic_array<LightmapData> lightmaps(MemLabelIdentifier::DynamicArray);
        lightmaps.resize_initialized(count);
        for (size_t i = 0; i < count && firstID != 0; ++i)
            lightmaps[i].m_Lightmap.SetInstanceID(firstID + int32_t(i));
        return lightmaps;
    }

    LightmapSettings* m_Settings = nullptr;
};

TEST_F(SceneLightmaps, TheLimitRefusesAWholeAppend)
{
    m_Settings->AppendLightmaps(1, Lightmaps(65523));
    startuptest::LogCapture log;
    m_Settings->AppendLightmaps(2, Lightmaps(10));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(65533u, m_Settings->GetLightmaps().size());
    EXPECT_EQ(65533, m_Settings->GetSharedData().lightmapTextureCount);

    LightmapSettings* other = ProduceObject<LightmapSettings>();
    other->AppendLightmaps(1, Lightmaps(65524));
    other->AppendLightmaps(2, Lightmaps(10));
    EXPECT_EQ(65524u, other->GetLightmaps().size());
    ASSERT_EQ(1u, other->GetLightmapSceneRanges().size());
    EXPECT_EQ(1, other->GetLightmapSceneRanges()[0].sceneHandle);
    EXPECT_EQ((std::vector<std::string>{"Can't append 10 lightmaps, since that would exceed the 65533 lightmaps limit. "}), log.Errors());
    DestroySingleObject(other);

    m_Settings->AppendLightmaps(3, Lightmaps(0));
    EXPECT_EQ(2u, m_Settings->GetLightmapSceneRanges().size());
}

TEST_F(SceneLightmaps, RemovingAMiddleRangeShiftsTheLaterOnes)
{
    m_Settings->AppendLightmaps(1, Lightmaps(5, 100));
    m_Settings->AppendLightmaps(2, Lightmaps(3, 200));
    m_Settings->AppendLightmaps(3, Lightmaps(2, 300));
    const uint64_t shift = m_Settings->RemoveSceneLightmaps(2);
    EXPECT_EQ(0xFFFFFFFD00000008ull, shift);
    const dynamic_array<SceneIndexRange>& ranges = m_Settings->GetLightmapSceneRanges();
    ASSERT_EQ(2u, ranges.size());
    EXPECT_EQ(3, ranges[1].sceneHandle);
    EXPECT_EQ(5, ranges[1].firstIndex);
    ASSERT_EQ(7u, m_Settings->GetLightmaps().size());
    EXPECT_EQ(104, m_Settings->GetLightmaps()[4].m_Lightmap.GetInstanceID());
    EXPECT_EQ(300, m_Settings->GetLightmaps()[5].m_Lightmap.GetInstanceID());
    EXPECT_EQ(7, m_Settings->GetSharedData().lightmapTextureCount);

    EXPECT_EQ(0x00000000FFFFFFFFull, m_Settings->RemoveSceneLightmaps(3));
    EXPECT_EQ(5u, m_Settings->GetLightmaps().size());
    EXPECT_EQ(kNoLightmapIndexShift, m_Settings->RemoveSceneLightmaps(9)) << "a scene that brought nothing";
}

TEST_F(SceneLightmaps, ShiftsLeaveMarkersAndLowerIndices)
{
    const uint64_t shift = MakeLightmapIndexShift(8, -3);
    const struct
    {
        uint16_t in, out;
    } cases[] = {{7, 7}, {8, 5}, {9, 6}, {0xFFFD, 0xFFFA}, {0xFFFE, 0xFFFE}, {0xFFFF, 0xFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(c.out, ApplyLightmapIndexShift(c.in, shift)) << c.in;
    EXPECT_EQ(7, ApplyLightmapIndexShift(2, MakeLightmapIndexShift(0, 5)));
    EXPECT_EQ(9, ApplyLightmapIndexShift(9, kNoLightmapIndexShift));
}

TEST_F(SceneLightmaps, ResetRangesKeepsTheListWithoutLightmaps)
{
    m_Settings->AppendLightmaps(1, Lightmaps(2));
    m_Settings->AppendLightmaps(2, Lightmaps(3));
    m_Settings->ResetSceneRanges(9);
    ASSERT_EQ(1u, m_Settings->GetLightmapSceneRanges().size());
    EXPECT_EQ(9, m_Settings->GetLightmapSceneRanges()[0].sceneHandle);
    EXPECT_EQ(5, m_Settings->GetLightmapSceneRanges()[0].count);
    LightmapSettings* empty = ProduceObject<LightmapSettings>();
    empty->ResetSceneRanges(4);
    EXPECT_TRUE(empty->GetLightmapSceneRanges().empty());
    DestroySingleObject(empty);
}

TEST_F(SceneLightmaps, CopyFromTakesTheLightingAndKeepsItsOwnSettings)
{
    LightmapSettings* other = ProduceObject<LightmapSettings>();
    other->AppendLightmaps(5, Lightmaps(2, 400));
    other->GetEnlightenSceneMapping() = SceneBlock(10, 2, 1);
    other->GetEnlightenSceneMapping().RebuildRendererIndex();
    PPtr<Object> probes;
    probes.SetInstanceID(4242);
    other->SetLightProbes(probes);
    const LightmapTextureTriple realtime[2] = {{TextureID(11), TextureID(12), TextureID(13)}, {TextureID(21), TextureID(22), TextureID(23)}};
    other->SetRealtimeLightmapTextures(realtime, 2);
    other->GetWritableGISettings().m_BounceScale = 3.0f;

    m_Settings->GetWritableGISettings().m_BounceScale = 2.0f;
    SetLightmapsMode(*m_Settings, 0);
    const bool ownShadowmask = m_Settings->GetUseShadowmask();
    m_Settings->CopyFrom(*other);
    m_Settings->CopyFrom(*m_Settings);
    EXPECT_EQ(4242, m_Settings->GetLightProbes().GetInstanceID());
    ASSERT_EQ(2u, m_Settings->GetLightmaps().size());
    EXPECT_EQ(401, m_Settings->GetLightmaps()[1].m_Lightmap.GetInstanceID());
    ASSERT_EQ(1u, m_Settings->GetLightmapSceneRanges().size());
    EXPECT_EQ(5, m_Settings->GetLightmapSceneRanges()[0].sceneHandle);
    EXPECT_EQ(2u, m_Settings->GetEnlightenSceneMapping().m_Systems.size());
    EXPECT_NE(nullptr, m_Settings->GetEnlightenSceneMapping().GetRendererInformation(11));
    const LightmapSettingsSharedData& data = m_Settings->GetSharedData();
    EXPECT_EQ(2, data.lightmapTextureCount);
    EXPECT_EQ(GetBlackTextureID(), data.lightmapTextures[0].lightmap);
    ASSERT_EQ(2, data.realtimeTextureCount);
    EXPECT_EQ(TextureID(22), data.realtimeTextures[1].directional);
    EXPECT_NE(data.realtimeTextures, other->GetSharedData().realtimeTextures);
    EXPECT_EQ(2.0f, data.giSettings.m_BounceScale);
    EXPECT_EQ(0, m_Settings->GetLightmapsMode());
    EXPECT_EQ(1, other->GetLightmapsMode());
    EXPECT_EQ(ownShadowmask, m_Settings->GetUseShadowmask());
    DestroySingleObject(other);
}
} // namespace
