// Texture mip streaming: the wanted mip of a renderer's textures from a test camera, forced mips,
// textures nobody sees, a camera inside the bounds, the budget by priority, the load order with
// the headroom a drop frees, the job's snapshot of the streaming data, and the return of every
// streamed texture to the master limit when the budget is 0, a few uploads per frame.
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace streamingtest
{
using texturetest::StreamingTestRenderer;

void InitializeStreamingRendererClass(MessageHandler&)
{
    Renderer::InitializeClass();
}

// A description of its own: the renderer suites' one keeps its message handlers for them.
const TestModules kStreamingTestModules = {.modules = {"Camera", "Transform", "GI", "2D", "Shaders"},
    .gameObjects = true,
    .messageHandlers = &InitializeStreamingRendererClass,
    .activeScene = true,
    .registerModules = true};

std::vector<AsyncReadCommand*>& Reads()
{
    static std::vector<AsyncReadCommand*> s_Reads;
    return s_Reads;
}

void HoldStreamingRead(AsyncReadCommand* command)
{
    Reads().push_back(command);
}

// The quality values the tests change, put back after the test.
struct QualityScope
{
    QualitySetting& level = GetQualitySettings().GetCurrent();
    QualitySetting saved = level;
    ~QualityScope() { level = saved; }
};

class TextureStreaming : public testing::Test
{
protected:
    void SetUp() override
    {
        texturetest::SetUpTextureTestModules();
        SetUpTestModules(kStreamingTestModules);
        Renderer::PostInitializeClass();
        Texture2D::InitializeClass();
        if (GetAsyncReadManagerPtr() == nullptr)
        {
            CreateAsyncReadManager();
            m_MadeReadManager = true;
        }
        Reads().clear();
        GetAsyncUploadManager().SetReadFunction(&HoldStreamingRead);
        Manager().SetMemoryBudget(512.0f);
        Manager().SetActive(true);
        Manager().SetRenderersPerFrame(512);
    }

    void TearDown() override
    {
        Drain();
        Manager().WaitForJob();
        for (size_t i = 0; i < m_Made.size(); ++i)
            if (InstanceIDMapFind(m_MadeIDs[i]) == m_Made[i])
                DestroyObjectHighLevel(m_Made[i]);
        m_Textures.reset();
        Manager().SetActive(false);
        Manager().SetMemoryBudget(512.0f);
        Manager().Update();
        GetAsyncUploadManager().SetReadFunction(nullptr);
        if (m_MadeReadManager)
            DestroyAsyncReadManager();
    }

    static TextureStreamingManager& Manager() { return GetTextureStreamingManager(); }

    // A streamed texture with its whole chain in its own stream file.
    Texture2D* MakeStreamedTexture(int32_t side, TextureFormat format, int32_t priority = 0)
    {
        Texture2D* texture = m_Textures->Make("Streamed");
        EXPECT_TRUE(texture->InitTexture(side, side, format, Texture2D::kMipmapsRequested, 1, -1));
        const std::string path = m_Folder.Path() + "/stream" + std::to_string(m_FileCount++) + ".resS";
        std::vector<uint8_t> bytes(size_t(texture->GetCompleteImageSize()), 0x40);
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, file);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        texture->GetStreamData().path.assign(path.c_str());
        texture->GetStreamData().offset = 0;
        texture->GetStreamData().size = bytes.size();
        texture->SetStreamingMipmaps(true, priority);
        Manager().AddTexture(*texture);
        return texture;
    }

    // A renderer at the origin with zero extents, drawing the textures through one material
    // (tiling (1, 1) unless given).
    StreamingTestRenderer& MakeStreamingRenderer(std::initializer_list<Texture2D*> textures, const AABB& bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
        std::vector<Vector2f> tilings = {}, void (*prepare)(StreamingTestRenderer&) = nullptr)
    {
        static const char* const kComponents[] = {"Transform", "StreamingTestRenderer", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents("Renderer", kComponents);
        m_Made.push_back(gameObject);
        m_MadeIDs.push_back(gameObject->GetInstanceID());
        StreamingTestRenderer& renderer = *gameObject->QueryComponent<StreamingTestRenderer>();
        renderer.SetStreamingMesh(&m_Mesh);
        renderer.SetWorldBounds(bounds);
        Material* material = Material::CreateMaterial(nullptr, 0);
        m_Materials.push_back(material->GetInstanceID());
        int32_t property = 0;
        for (Texture2D* texture : textures)
        {
            KestuTexEnv& env = material->GetWritableSavedProperties().GetOrAddTexEnv(FastPropertyName(("_Tex" + std::to_string(property++)).c_str()));
            env.m_Texture = PPtr<Object>(texture->GetInstanceID());
            if (size_t(property) <= tilings.size())
                env.m_Scale = tilings[property - 1];
        }
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
        if (prepare != nullptr)
            prepare(renderer);
        // Added when it entered the scene, before it had a mesh and a material.
        Manager().RemoveRenderer(renderer);
        Manager().AddRenderer(renderer);
        return renderer;
    }

    // Runs the held reads and the uploads they lead to.
    void Drain()
    {
        AsyncUploadBufferSettings settings;
        for (int i = 0; i < 4; ++i)
        {
            GetAsyncUploadManager().ProcessUploads(m_Scope.device, 0, settings);
            while (!Reads().empty())
            {
                AsyncReadCommand* read = Reads().front();
                Reads().erase(Reads().begin());
                AsyncReadRequestSync(read);
            }
            GetAsyncUploadManager().ProcessUploads(m_Scope.device, 10000, settings);
        }
    }

    // One update whose job has finished.
    void UpdateAndWait()
    {
        Manager().Update();
        Manager().WaitForJob();
    }

    ~TextureStreaming() override
    {
        for (int32_t id : m_Materials)
            if (Object* material = InstanceIDMapFind(id))
                DestroySingleObject(material);
    }

    texturetest::TextureDeviceScope m_Scope;
    std::unique_ptr<texturetest::TestTexture2Ds> m_Textures = std::make_unique<texturetest::TestTexture2Ds>();
    QualityScope m_Quality;
    TemporaryFolder m_Folder;
    Mesh m_Mesh;
    std::vector<int32_t> m_Materials;
    std::vector<GameObject*> m_Made;
    std::vector<int32_t> m_MadeIDs;
    int32_t m_FileCount = 0;
    bool m_MadeReadManager = false;
};

// A data block of textures with hand-laid mip sizes, seen by no renderer, and its results.
struct StreamingJobFixture
{
    TextureStreamingData data;
    TextureStreamingResults results;
    TextureStreamingJobData job;

    int32_t Add(const std::vector<int32_t>& sizes, int32_t priority, int32_t loaded, int32_t forced)
    {
        StreamingTexture record{};
        record.texelCount = 64.0f * 64.0f;
        record.priority = int8_t(priority);
        record.forcedMip = uint8_t(forced);
        record.requestedMip = uint8_t(loaded);
        record.loadedMip = uint8_t(loaded);
        for (int32_t i = 0; i < kStreamingMipSizeCount; ++i)
            record.mipSizes[i] = i < int32_t(sizes.size()) ? sizes[i] : 0;
        return data.AddTexture(record);
    }

    void Run(uint64_t budget, int32_t maxReduction, int32_t loadOrderCapacity)
    {
        data.RefreshSlotsInUse();
        results.Resize(0, int32_t(data.textures.size()));
        results.loadOrder.resize_initialized(size_t(loadOrderCapacity), -1);
        job.data = &data;
        job.results = &results;
        job.budget = budget;
        job.maxLevelReduction = maxReduction;
        job.masterTextureLimit = 0;
        RunTextureStreamingJob(job);
    }

    std::vector<int32_t> LoadOrder() const { return std::vector<int32_t>(results.loadOrder.begin(), results.loadOrder.begin() + results.loadOrderLength); }
};
} // namespace streamingtest

using streamingtest::StreamingJobFixture;
using texturetest::StreamingTestRenderer;
using streamingtest::TextureStreaming;

TEST_F(TextureStreaming, TheWantedMipFollowsTheScreenSizeOfTheTexture)
{
    m_Quality.level.streamingMipmapsMaxLevelReduction = 8;
    Texture2D* texture = MakeStreamedTexture(1024, kTexFormatAlpha8);
    MakeStreamingRenderer({texture});
    Manager().RegisterCamera(TextureStreamingCamera{Vector3f(0, 0, -10), 60.0f, 1080.0f, 0.0f});
    UpdateAndWait();

    const double k = std::pow(540.0 / std::tan(30.0 * M_PI / 180.0), 2.0);
    EXPECT_NEAR(874800.0, k, 0.5);
    const int32_t expected = int32_t(std::floor(0.5 * std::log2(100.0 * 1048576.0 / k)));
    EXPECT_EQ(3, expected);
    const StreamingTextureResult& result = Manager().GetResults().textures[texture->GetStreamingIndex()];
    EXPECT_EQ(expected, result.wantedMip);
    EXPECT_FLOAT_EQ(100.0f, result.distance);
    // The next update takes the job's mips over.
    Manager().Update();
    EXPECT_EQ(expected, Manager().GetComputedMip(texture->GetStreamingIndex()));
}

TEST_F(TextureStreaming, ForcedUnseenAndInsideCasesAskForTheirMips)
{
    struct Case
    {
        const char* name;
        int32_t forcedMip;
        bool camera;
        Vector3f cameraPosition;
        int32_t masterLimit;
        int32_t expected;
        float fieldOfView = 60.0f;
    };
    const Case cases[] = {
        {"a forced mip, whatever the distance", 1, true, Vector3f(0, 0, -100000), 0, 1},
        {"a forced mip near the camera", 1, true, Vector3f(0, 0, -0.5f), 0, 1},
        {"seen by no camera: the maximum reduction", 255, false, Vector3f(0, 0, 0), 0, 5},
        {"inside the bounds: mip 0", 255, true, Vector3f(0.5f, 0, 0), 0, 0},
        {"inside the bounds, clamped to the master limit", 255, true, Vector3f(0.5f, 0, 0), 2, 2},
        {"a camera without a field of view sees nothing", 255, true, Vector3f(0, 0, -10), 0, 5, 0.0f},
        {"a camera with a field of view of NaN sees nothing", 255, true, Vector3f(0, 0, -10), 0, 5, std::nanf("")},
    };
    m_Quality.level.streamingMipmapsMaxLevelReduction = 5;
    const int32_t savedLimit = Texture::GetMasterTextureLimit();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture::SetMasterTextureLimit(c.masterLimit, false);
        Texture2D* texture = MakeStreamedTexture(256, kTexFormatRGBA32);
        StreamingTestRenderer& renderer = MakeStreamingRenderer({texture}, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        Manager().SetForcedMip(texture->GetStreamingIndex(), c.forcedMip);
        EXPECT_EQ(c.forcedMip, Manager().GetForcedMip(texture->GetStreamingIndex()));
        if (c.camera)
            Manager().RegisterCamera(TextureStreamingCamera{c.cameraPosition, c.fieldOfView, 1080.0f, 0.0f});
        UpdateAndWait();
        EXPECT_EQ(c.expected, Manager().GetResults().textures[texture->GetStreamingIndex()].wantedMip);
        DestroyObjectHighLevel(&renderer.GetGameObject());
        m_Textures->Forget(texture);
        DestroySingleObject(texture);
    }
    Texture::SetMasterTextureLimit(savedLimit, false);
}

namespace streamingtest
{
// The lightmap set of index 3: one texture.
struct OneLightmap : TextureStreamingSceneAccess
{
    int32_t texture = 0;
    void GetLightmapTextures(int32_t index, int32_t textures[3]) const override
    {
        if (index == 3)
            textures[0] = texture;
    }
    void AppendAllCameras(dynamic_array<TextureStreamingCamera>&) const override {}
};
} // namespace streamingtest

TEST_F(TextureStreaming, ReferencesCarryTheMetricOverTheScaleAndTiling)
{
    Texture2D* plain = MakeStreamedTexture(64, kTexFormatRGBA32);
    Texture2D* tiled = MakeStreamedTexture(64, kTexFormatRGBA32);
    Texture2D* degenerate = MakeStreamedTexture(64, kTexFormatRGBA32);
    Texture2D* lightmap = MakeStreamedTexture(64, kTexFormatRGBA32);
    Texture2D* notStreamed = m_Textures->Make("Plain");
    ASSERT_TRUE(notStreamed->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1));
    Manager().AddTexture(*notStreamed);
    streamingtest::OneLightmap lightmaps;
    lightmaps.texture = lightmap->GetInstanceID();
    const TextureStreamingSceneAccess* saved = GetTextureStreamingSceneAccess();
    SetTextureStreamingSceneAccess(&lightmaps);
    // Scale (2, 1, 4): the columns' lengths multiply to 8; the mesh's metrics are 1.
    MakeStreamingRenderer({plain, tiled, degenerate, notStreamed}, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
        {Vector2f(1, 1), Vector2f(2, 2), Vector2f(0, 5), Vector2f(1, 1)}, [](StreamingTestRenderer& renderer) {
            renderer.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2, 1, 4));
            renderer.GetRendererData().lightmapIndex = 3;
            renderer.GetRendererData().lightmapST = Vector4f(0.5f, 0.5f, 0, 0);
        });
    SetTextureStreamingSceneAccess(saved);

    const TextureStreamingData& data = Manager().GetStreamingData();
    ASSERT_EQ(1u, data.renderers.size());
    const StreamingRenderer& record = data.renderers[0];
    EXPECT_NE(0u, record.flags & StreamingRenderer::kEligibleBit);
    EXPECT_EQ(0u, record.flags & StreamingRenderer::kRebuildBit);
    ASSERT_EQ(4, record.GetReferenceCount());
    std::vector<std::pair<int32_t, float>> references;
    for (int32_t i = 0; i < record.GetReferenceCount(); ++i)
        references.push_back({data.references[record.referenceOffset + i].textureIndex, data.references[record.referenceOffset + i].metric});
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{plain->GetStreamingIndex(), 8.0f}, {tiled->GetStreamingIndex(), 2.0f},
                  {degenerate->GetStreamingIndex(), 1.0f}, {lightmap->GetStreamingIndex(), 32.0f}}),
        references);
    for (Texture2D* texture : {plain, tiled, degenerate, lightmap})
        EXPECT_NE(0, data.textures[texture->GetStreamingIndex()].loadedMip & StreamingTexture::kReferencedBit);
}

TEST_F(TextureStreaming, SortKeysPutHighPriorityThenNearFirst)
{
    struct Case
    {
        int32_t priority;
        float distance;
        uint32_t key;
    };
    const Case cases[] = {
        {0, 10.0f, (127u << 24) | 10u},
        {1, 10.9f, (126u << 24) | 10u},
        {127, 0.0f, 0u},
        {-128, 16777215.0f, 0xFFFFFFFFu},
        {0, FLT_MAX, (127u << 24) | 16777215u},
        {0, 3.0e7f, (127u << 24) | 16777215u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, TextureStreamingSortKey(c.priority, c.distance)) << c.priority << " " << c.distance;
}

TEST_F(TextureStreaming, OverBudgetThePriorityZeroTextureLosesMipsFirst)
{
    StreamingJobFixture fixture;
    const std::vector<int32_t> sizes = {21844, 5460, 1364, 340, 84, 20, 4, 0, 0};
    const int32_t low = fixture.Add(sizes, 0, 0, 0);
    const int32_t high = fixture.Add(sizes, 1, 0, 0);
    // One byte short of both at mip 0.
    fixture.Run(2 * 21844 - 1, 5, 8);
    EXPECT_EQ(1, fixture.results.textures[low].budgetedMip);
    EXPECT_EQ(0, fixture.results.textures[high].budgetedMip);
    StreamingJobFixture tight;
    const int32_t tightLow = tight.Add(sizes, 0, 0, 0);
    const int32_t tightHigh = tight.Add(sizes, 1, 0, 0);
    tight.Run(21844 + 10, 5, 8);
    // Short of more than the low one gives at its next mip: the high one loses mips too.
    EXPECT_EQ(2, tight.results.textures[tightLow].budgetedMip);
    EXPECT_EQ(1, tight.results.textures[tightHigh].budgetedMip);
    EXPECT_EQ(uint64_t(2 * 21844), tight.job.stats.wantedBytes);
}

TEST_F(TextureStreaming, OverBudgetTheManagerUploadsThePriorityZeroTextureAtALowerMip)
{
    Texture2D* low = MakeStreamedTexture(64, kTexFormatRGBA32, 0);
    Texture2D* high = MakeStreamedTexture(64, kTexFormatRGBA32, 1);
    // A camera inside the renderer wants mip 0 of both.
    MakeStreamingRenderer({low, high}, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    int32_t sizes[kStreamingMipSizeCount];
    ComputeStreamingMipSizes(64, 64, kTexFormatRGBA32, sizes);
    const uint64_t others = Manager().GetNonStreamedBytes();
    // One byte short of both at mip 0.
    Manager().SetMemoryBudget(float(double(others + 2 * uint64_t(sizes[0]) - 1) / 1048576.0));
    const uint64_t budget = Manager().GetMemoryBudget();
    ASSERT_LT(budget, others + 2 * uint64_t(sizes[0]));
    ASSERT_GE(budget, others + uint64_t(sizes[0]) + uint64_t(sizes[1]));
    Manager().RegisterCamera(TextureStreamingCamera{Vector3f(0, 0, 0), 60.0f, 1080.0f, 0.0f});
    UpdateAndWait();
    const TextureStreamingResults& results = Manager().GetResults();
    EXPECT_EQ(0, results.textures[low->GetStreamingIndex()].wantedMip);
    EXPECT_EQ(1, results.textures[low->GetStreamingIndex()].budgetedMip);
    EXPECT_EQ(0, results.textures[high->GetStreamingIndex()].budgetedMip);
    // Both increases fit the headroom: the nearer, higher priority one first.
    ASSERT_EQ(2, results.loadOrderLength);
    EXPECT_EQ(high->GetStreamingIndex(), results.loadOrder[0]);
    EXPECT_EQ(low->GetStreamingIndex(), results.loadOrder[1]);
    // The next update asks for the budgeted mips.
    Manager().Update();
    EXPECT_EQ(1, Manager().GetRequestedMip(low->GetStreamingIndex()));
    EXPECT_EQ(0, Manager().GetRequestedMip(high->GetStreamingIndex()));
    EXPECT_EQ(2, Manager().GetUploadsInFlight());
    Drain();
    Manager().Update();
    EXPECT_EQ(1, Manager().GetLoadedMip(low->GetStreamingIndex()));
    EXPECT_EQ(0, Manager().GetLoadedMip(high->GetStreamingIndex()));
}

TEST_F(TextureStreaming, TheLoadOrderAdmitsIncreasesWithTheBytesDropsFreed)
{
    StreamingJobFixture fixture;
    // Sorted by priority: increase 1, increase 2, drop 2, drop 1.
    const int32_t increase1 = fixture.Add({1000, 900, 800}, 3, 1, 0); // +100
    const int32_t increase2 = fixture.Add({1000, 900, 800}, 2, 1, 0); // +100
    const int32_t drop2 = fixture.Add({0, 0, 0, 0, 0, 0, 0, 110, 100}, 1, 7, 8); // frees 10
    const int32_t drop1 = fixture.Add({0, 0, 0, 650, 500}, 0, 3, 4); // frees 150
    // The budget is the wanted total: nothing is restored; the headroom is 200 - 160 = 40.
    fixture.Run(1000 + 1000 + 100 + 500, 8, 8);
    // Increase 1 does not fit 40, drop 1 frees 150 (190), increase 1 fits (90), increase 2 does
    // not, drop 2 frees 10 (100), increase 2 fits.
    EXPECT_EQ((std::vector<int32_t>{drop1, increase1, drop2, increase2}), fixture.LoadOrder());
    // The order is as long as its capacity at most.
    StreamingJobFixture short_;
    short_.Add({1000, 900, 800}, 3, 1, 0);
    const int32_t onlyDrop = short_.Add({0, 0, 0, 650, 500}, 0, 3, 4);
    short_.Run(1000 + 500, 8, 1);
    EXPECT_EQ(std::vector<int32_t>{onlyDrop}, short_.LoadOrder());
}

TEST_F(TextureStreaming, TheJobReadsASnapshotOfTheStreamingData)
{
    Texture2D* texture = MakeStreamedTexture(64, kTexFormatRGBA32);
    MakeStreamingRenderer({texture});
    Manager().RegisterCamera(TextureStreamingCamera{Vector3f(0, 0, -10), 60.0f, 1080.0f, 0.0f});
    Manager().Update();
    const TextureStreamingData* snapshot = &Manager().GetStreamingData();
    ASSERT_EQ(snapshot, Manager().GetJobStreamingData());
    EXPECT_EQ(2, snapshot->referenceCount.load());
    const size_t renderers = snapshot->renderers.size();

    // A renderer added while the job holds the block goes into a copy.
    MakeStreamingRenderer({texture});
    const TextureStreamingData* current = &Manager().GetStreamingData();
    EXPECT_NE(snapshot, current);
    EXPECT_EQ(snapshot, Manager().GetJobStreamingData());
    EXPECT_EQ(1, snapshot->referenceCount.load());
    EXPECT_EQ(renderers, snapshot->renderers.size());
    EXPECT_EQ(renderers + 1, current->renderers.size());

    // The next job reads the copy.
    Manager().Update();
    EXPECT_EQ(current, Manager().GetJobStreamingData());
    EXPECT_EQ(2, current->referenceCount.load());
    Manager().WaitForJob();
    EXPECT_EQ(nullptr, Manager().GetJobStreamingData());
    EXPECT_EQ(1, current->referenceCount.load());
}

TEST_F(TextureStreaming, BudgetZeroBringsTexturesBackToTheMasterLimitAFewPerFrame)
{
    m_Quality.level.streamingMipmapsMaxLevelReduction = 2;
    m_Quality.level.streamingMipmapsMaxFileIORequests = 2;
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 3; ++i)
        textures.push_back(MakeStreamedTexture(64, kTexFormatRGBA32));
    for (Texture2D* texture : textures)
        ASSERT_EQ(2, Manager().GetLoadedMip(texture->GetStreamingIndex()));
    Manager().SetMemoryBudget(0.0f);
    EXPECT_FALSE(Manager().IsStreamingActive());
    EXPECT_TRUE(Manager().IsDropPending());

    auto requested = [&] {
        int32_t count = 0;
        for (Texture2D* texture : textures)
            count += Manager().GetRequestedMip(texture->GetStreamingIndex()) == 0 ? 1 : 0;
        return count;
    };
    Manager().Update();
    EXPECT_EQ(2, requested());
    EXPECT_EQ(2, Manager().GetUploadsInFlight());
    // Both requests still run: nothing more is asked for.
    Manager().Update();
    EXPECT_EQ(2, requested());
    Drain();
    Manager().Update();
    EXPECT_EQ(3, requested());
    EXPECT_EQ(1, Manager().GetUploadsInFlight());
    EXPECT_TRUE(Manager().IsDropPending());
    Drain();
    Manager().Update();
    Manager().Update();
    for (Texture2D* texture : textures)
        EXPECT_EQ(0, Manager().GetLoadedMip(texture->GetStreamingIndex()));
    EXPECT_FALSE(Manager().IsDropPending());
    EXPECT_EQ(0, Manager().GetUploadsInFlight());
}

TEST_F(TextureStreaming, MipSizesCountNineMipsAndCrunchAsItsBlockFormat)
{
    struct Case
    {
        int32_t width, height;
        TextureFormat format;
        int32_t s0, s2, s8;
    };
    const Case cases[] = {
        // 64 x 64 RGBA32: its seven mips (21,844 bytes) and two more of one pixel.
        {64, 64, kTexFormatRGBA32, 21844 + 8, 16 * 16 * 4 + 8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 3 * 4, 4},
        // DXT1 blocks of 8 bytes, at least one block a mip; crunched data counts as DXT1.
        {64, 64, kTexFormatDXT1, 2048 + 512 + 128 + 32 + 5 * 8, 128 + 32 + 5 * 8, 8},
        {64, 64, kTexFormatDXT1_Crunch, 2048 + 512 + 128 + 32 + 5 * 8, 128 + 32 + 5 * 8, 8},
        // A wide texture: sides stop at one.
        {256, 1, kTexFormatAlpha8, 256 + 128 + 64 + 32 + 16 + 8 + 4 + 2 + 1, 64 + 32 + 16 + 8 + 4 + 2 + 1, 1},
    };
    for (const Case& c : cases)
    {
        int32_t sizes[kStreamingMipSizeCount];
        ComputeStreamingMipSizes(c.width, c.height, c.format, sizes);
        EXPECT_EQ(c.s0, sizes[0]) << int(c.format);
        EXPECT_EQ(c.s2, sizes[2]) << int(c.format);
        EXPECT_EQ(c.s8, sizes[8]) << int(c.format);
        EXPECT_EQ(0, StreamingMipSize(sizes, 9));
    }
}

TEST_F(TextureStreaming, ABadRenderersPerFrameIsRefusedWithAnError)
{
    LogCollector log(LogCollector::kQuietConsole);
    Manager().SetRenderersPerFrame(0);
    Manager().SetRenderersPerFrame(-5);
    EXPECT_EQ(512, Manager().GetRenderersPerFrame());
    const std::vector<LogCollector::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Texture streaming renderers per frame must be at least 1 (got 0).", entries[0].message);
}

TEST_F(TextureStreaming, TexturesWithoutStreamingCountAtTheirFullSize)
{
    Texture2D* plain = m_Textures->Make("Plain");
    ASSERT_TRUE(plain->InitTexture(32, 32, kTexFormatRGBA32, 0, 1, 1));
    Manager().AddTexture(*plain);
    Texture2D* streamed = MakeStreamedTexture(64, kTexFormatRGBA32);
    MakeStreamingRenderer({streamed});
    UpdateAndWait();
    Manager().Update();
    const TextureStreamingMemoryStats& stats = Manager().GetMemoryStats();
    EXPECT_GE(stats.nonStreamedBytes, uint64_t(32 * 32 * 4));
    int32_t sizes[kStreamingMipSizeCount];
    ComputeStreamingMipSizes(64, 64, kTexFormatRGBA32, sizes);
    EXPECT_EQ(stats.nonStreamedBytes + uint64_t(sizes[0]), stats.totalMip0Bytes);
    // Removing it takes its bytes off.
    const size_t count = Manager().GetNonStreamedTextureCount();
    Manager().RemoveTexture(*plain);
    EXPECT_EQ(count - 1, Manager().GetNonStreamedTextureCount());
    EXPECT_EQ(-1, plain->GetStreamingIndex());
}
