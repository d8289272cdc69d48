// Render nodes built from visible renderers, in jobs and on the main thread, with their
// materials, property blocks and probe data, and the queue that releases them
// (RenderNodeQueue).
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

using namespace cullingtest;

namespace
{
// A renderer kind of the tests: its node is the plain fill with its layer as kind value; with
// skip set it has nothing to draw.
class KindRenderer : public BaseRenderer
{
public:
    explicit KindRenderer(RendererType type, int32_t tag = 0) : BaseRenderer(type), tag(tag) {}

    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state) override
    {
        if (skip)
            return -1;
        RenderNode* node = RenderNode::FillFromRenderer(*this, nullptr, tag, queue, state);
        if (node == nullptr)
            return -1;
        RenderNode::ClearProbeData(*node);
        ++madeOnThread[std::this_thread::get_id() == s_MainThread ? 0 : 1];
        madeByJobFill += state.withoutLoading ? 1 : 0;
        return int32_t(state.nextIndex);
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }

    int32_t tag;
    bool skip = false;
    int madeOnThread[2] = {0, 0};
    // Filled by a job fill (which may still run on the main thread when it helps with the jobs).
    int madeByJobFill = 0;
    static std::thread::id s_MainThread;
};
std::thread::id KindRenderer::s_MainThread;

// The job fill of the trail type: one node per renderer of the run whose materials are ready;
// the others are left for the main thread.
void FillTrailsInJob(RenderNodeJobState& state, void*)
{
    while (state.position < state.end && state.CurrentNode().renderer->GetRendererType() == kRendererTrail)
    {
        if (!state.CurrentNode().renderer->AreMaterialsReady())
        {
            state.DeferCurrent();
            continue;
        }
        RenderNodeFillState fill = state.NextFillState();
        if (state.CurrentNode().renderer->AddAsRenderNode(*state.queue, fill) != -1)
            ++state.producedCount;
        ++state.position;
    }
}

void FillOnMainThread(RenderNodeQueue& queue, const SceneNode& node, RenderNodeFillState& state, void* typeState)
{
    DefaultMainThreadRenderNodeFill(queue, node, state, typeState);
}

// Visible lists over renderers of the test: all in list 1 (dynamic nodes), every one visible.
struct VisibleSet
{
    std::vector<std::unique_ptr<KindRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> indices;
    SceneNodeList lists[kSceneNodeListCount] = {};
    IndexList visible[kSceneNodeListCount];

    void Add(RendererType type, int32_t tag)
    {
        renderers.push_back(std::make_unique<KindRenderer>(type, tag));
    }
    void Finish()
    {
        nodes.resize(renderers.size());
        bounds.resize(renderers.size());
        indices.clear();
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            nodes[i].renderer = renderers[i].get();
            indices.push_back(int32_t(i));
        }
        lists[kDynamicSceneNodes] = SceneNodeList{bounds.data(), nodes.data(), nodes.size()};
        visible[kDynamicSceneNodes] = IndexList{indices.data(), int32_t(indices.size()), int32_t(indices.size())};
    }
};

// The kind values (tags) of the queue's nodes, in node order.
std::vector<int32_t> TagsOf(const RenderNodeQueue& queue)
{
    std::vector<int32_t> tags;
    for (const RenderNode& node : queue.GetNodes())
        tags.push_back(node.instanceID);
    return tags;
}

const TestModules kMaterialTestModules = {.modules = {"Camera", "Transform", "GI", "Shaders"}, .gameObjects = true};

// Trails fill in jobs for as long as the scope lives.
class TrailJobFills
{
public:
    TrailJobFills()
    {
        KindRenderer::s_MainThread = std::this_thread::get_id();
        RegisterRendererTypeCallbacks(kRendererTrail, &FillOnMainThread, &FillTrailsInJob, nullptr, nullptr);
    }
    ~TrailJobFills() { RegisterRendererTypeCallbacks(kRendererTrail, nullptr, nullptr, nullptr, nullptr); }
};
} // namespace

TEST(RenderNodeQueue, NothingVisibleAndNoExtraNodesBuildsNothing)
{
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    VisibleSet set;
    set.Finish();
    EXPECT_EQ(nullptr, PrepareRenderNodes(queue, set.visible, set.lists, nullptr, nullptr, 0, 0, 0));
    EXPECT_EQ(0u, queue.GetNodeCount());
    EXPECT_EQ(0, queue.GetRendererNodeCount());
}

// Trails have a job fill, sprites none: sprites are made on the main thread, after every
// job-made node.
TEST(RenderNodeQueue, DeferredRenderersFollowEveryJobMadeNode)
{
    TrailJobFills fills;
    WorkerScope workers(3);
    VisibleSet set;
    for (int32_t i = 0; i < 400; ++i)
        set.Add(i % 3 == 0 ? kRendererSprite : kRendererTrail, i);
    set.Finish();
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    FinishRenderNodes(PrepareRenderNodes(queue, set.visible, set.lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
    ASSERT_EQ(400u, queue.GetNodeCount());
    EXPECT_EQ(400, queue.GetRendererNodeCount());
    const std::vector<int32_t> tags = TagsOf(queue);
    const size_t trails = 400 - 134;
    for (size_t n = 0; n < tags.size(); ++n)
        EXPECT_EQ(n < trails, tags[n] % 3 != 0) << "node " << n << " holds " << tags[n];
    // The deferred ones in list order.
    EXPECT_TRUE(std::is_sorted(tags.begin() + trails, tags.end()));
    for (const auto& renderer : set.renderers)
    {
        if (renderer->GetRendererType() == kRendererSprite)
        {
            EXPECT_EQ(1, renderer->madeOnThread[0]) << "a sprite made on the main thread";
        }
    }
}

// Jobs that make fewer nodes than their ranges: the gaps are filled from the last jobs, and the
// set of nodes is the one a single-threaded build makes.
TEST(RenderNodeQueue, GapsAreFilledFromTheLastJobs)
{
    TrailJobFills fills;
    VisibleSet set;
    for (int32_t i = 0; i < 1000; ++i)
        set.Add(kRendererTrail, i);
    for (int32_t i = 0; i < 1000; ++i)
        set.renderers[size_t(i)]->skip = (i / 125) % 2 == 0 ? i % 4 != 0 : i % 7 == 0;
    set.Finish();
    int32_t made = 0;
    for (const auto& renderer : set.renderers)
        made += renderer->skip ? 0 : 1;

    std::vector<int32_t> single;
    {
        WorkerScope none(0);
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        FinishRenderNodes(PrepareRenderNodes(queue, set.visible, set.lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
        single = TagsOf(queue);
    }
    ASSERT_EQ(size_t(made), single.size());
    std::vector<int32_t> parallel;
    {
        WorkerScope workers(8);
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        FinishRenderNodes(PrepareRenderNodes(queue, set.visible, set.lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
        EXPECT_EQ(made, queue.GetRendererNodeCount());
        parallel = TagsOf(queue);
    }
    EXPECT_NE(single, parallel) << "eight ranges of 125: the tail moved into the gaps";
    std::sort(single.begin(), single.end());
    std::sort(parallel.begin(), parallel.end());
    EXPECT_EQ(single, parallel);
}

// A queue whose storage held nodes of an earlier build: every node a job fills starts from the
// defaults, whatever the fill leaves alone (the jobs construct their own ranges).
TEST(RenderNodeQueue, NodesAJobFillsStartFromTheDefaultsWhateverTheStorageHeld)
{
    TrailJobFills fills;
    WorkerScope workers(3);
    VisibleSet set;
    for (int32_t i = 0; i < 600; ++i)
        set.Add(kRendererTrail, i);
    set.Finish();
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    FinishRenderNodes(PrepareRenderNodes(queue, set.visible, set.lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
    ASSERT_EQ(600u, queue.GetNodeCount());
    for (RenderNode& node : queue.GetNodes())
    {
        node.nodeKind = RenderNode::kCallbackNodeKind;
        node.callbackQueue = 3000;
        node.sortingFudge = 7.0f;
        node.batchOrder = 9;
    }
    queue.Clear(true);
    FinishRenderNodes(PrepareRenderNodes(queue, set.visible, set.lists, nullptr, nullptr, 0, 2, 0), nullptr, 0);
    ASSERT_EQ(600u, queue.GetNodeCount());
    const RenderNode defaults{};
    for (const RenderNode& node : queue.GetNodes())
    {
        EXPECT_EQ(defaults.nodeKind, node.nodeKind);
        EXPECT_EQ(defaults.callbackQueue, node.callbackQueue);
        EXPECT_EQ(defaults.sortingFudge, node.sortingFudge);
        EXPECT_EQ(defaults.batchOrder, node.batchOrder);
    }
}

// A batch takes each object's counted references in one step: at its flush, when an object is
// pushed out by more objects than it holds, and when it goes.
TEST(RenderNodeQueue, AReferenceBatchTakesEveryCountedReference)
{
    std::vector<ShaderPropertySheet*> sheets;
    for (int i = 0; i < 11; ++i)
        sheets.push_back(KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader));
    {
        RenderNodeReferenceBatch batch;
        // Object i is added i + 1 times, in turns, so that the early ones are pushed out and
        // come back.
        for (int round = 0; round < 11; ++round)
            for (int i = round; i < 11; ++i)
                batch.Add(sheets[size_t(i)]);
        batch.Flush();
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(1 + i + 1, sheets[size_t(i)]->GetRefCount()) << i;
        batch.Add(sheets[0]);
        batch.Add(static_cast<ShaderPropertySheet*>(nullptr));
    }
    EXPECT_EQ(3, sheets[0]->GetRefCount()) << "the batch's end takes what is left";
    for (int i = 0; i < 11; ++i)
    {
        const int references = sheets[size_t(i)]->GetRefCount();
        for (int r = 0; r < references; ++r)
            sheets[size_t(i)]->Release();
    }
}

// Nodes a job fill makes with a batch hold one reference each to their material's data, as the
// fills without one do; the queue's clear gives them back.
TEST(RenderNodeQueue, JobFillsCountingInABatchHoldAMaterialReferencePerNode)
{
    SetUpTestModules(kMaterialTestModules);
    struct WithMaterial : KindRenderer
    {
        WithMaterial(int32_t tag, int32_t materialID) : KindRenderer(kRendererTrail, tag), materialID(materialID) {}
        int32_t GetMaterialCount() const override { return 1; }
        int32_t GetMaterialID(int32_t) const override { return materialID; }
        int32_t materialID;
    };
    static void (*const fillWithBatch)(RenderNodeJobState&, void*) = [](RenderNodeJobState& state, void*) {
        RenderNodeReferenceBatch references;
        while (state.position < state.end && state.CurrentNode().renderer->GetRendererType() == kRendererTrail)
        {
            RenderNodeFillState fill = state.NextFillState();
            fill.references = &references;
            if (state.CurrentNode().renderer->AddAsRenderNode(*state.queue, fill) != -1)
                ++state.producedCount;
            ++state.position;
        }
    };
    RegisterRendererTypeCallbacks(kRendererTrail, &FillOnMainThread, fillWithBatch, nullptr, nullptr);
    // Runs of one material, and materials taking turns.
    std::vector<Material*> materials;
    std::vector<SharedMaterialData*> data;
    for (int m = 0; m < 3; ++m)
    {
        materials.push_back(Material::CreateMaterial(nullptr, 61));
        data.push_back(materials.back()->AcquireSharedMaterialData());
    }
    std::vector<int32_t> before;
    for (SharedMaterialData* d : data)
        before.push_back(d->GetRefCount());
    VisibleSet set;
    std::vector<int32_t> expected(3, 0);
    for (int32_t i = 0; i < 900; ++i)
    {
        const int m = i < 450 ? 0 : i % 3;
        set.renderers.push_back(std::make_unique<WithMaterial>(i, materials[size_t(m)]->GetInstanceID()));
        ++expected[size_t(m)];
    }
    set.Finish();
    {
        WorkerScope workers(4);
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        FinishRenderNodes(PrepareRenderNodes(queue, set.visible, set.lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
        ASSERT_EQ(900u, queue.GetNodeCount());
        for (const RenderNode& node : queue.GetNodes())
            EXPECT_EQ(data[size_t(node.instanceID < 450 ? 0 : node.instanceID % 3)], node.materials[0].sharedData);
        for (size_t m = 0; m < 3; ++m)
            EXPECT_EQ(before[m] + expected[m], data[m]->GetRefCount()) << m;
        queue.Clear(true);
        for (size_t m = 0; m < 3; ++m)
            EXPECT_EQ(before[m], data[m]->GetRefCount()) << m;
    }
    RegisterRendererTypeCallbacks(kRendererTrail, nullptr, nullptr, nullptr, nullptr);
    for (size_t m = 0; m < 3; ++m)
    {
        data[m]->Release();
        DestroySingleObject(materials[m]);
    }
}

TEST(RenderNodeQueue, ExtraProvidersAddTheirNodesAfterTheRenderers)
{
    struct Provider : ExtraRenderNodeProvider
    {
        KindRenderer renderer{kRendererUnknown, 77};
        int released = 0;
        int32_t GetRenderNodeCount() const override { return 2; }
        int32_t AddRenderNodes(RenderNodeQueue& queue, int32_t firstIndex, const LightProbeContext* probes) override
        {
            EXPECT_NE(nullptr, probes);
            LinearPageBuffer buffer(&queue.GetBlockMemory());
            RenderNodeFillState state;
            state.buffer = &buffer;
            state.nextIndex = uint32_t(firstIndex);
            // Claims two, writes one.
            return renderer.AddAsRenderNode(queue, state) != -1 ? 1 : 0;
        }
        void Release() override { ++released; }
    };
    Provider* provider = new Provider();
    VisibleSet set;
    set.Add(kRendererSprite, 5);
    set.Finish();
    {
        CullResults results;
        results.visibleLists[kDynamicSceneNodes] = set.visible[kDynamicSceneNodes];
        results.GetSceneCullingParameters().sceneNodeLists[kDynamicSceneNodes] = set.lists[kDynamicSceneNodes];
        results.extraRenderNodeProviders.push_back(provider);
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        PrepareRenderNodesForCullResults(queue, results, nullptr, kRenderNodesExtraLightProbes);
        EXPECT_EQ((std::vector<int32_t>{5, 77}), TagsOf(queue));
        EXPECT_EQ(2, queue.GetRendererNodeCount());
        // The results do not own the test's lists.
        results.visibleLists[kDynamicSceneNodes] = IndexList();
    }
    EXPECT_EQ(1, provider->released);
    delete provider;
}

TEST(RenderNodeQueue, PropertyBlocksGoPerMaterialOrAloneWithTheirHashes)
{
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    queue.GetNodes().resize_initialized(2, RenderNode());
    LinearPageBuffer buffer(&queue.GetBlockMemory());
    ShaderPropertySheet* a = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    ShaderPropertySheet* b = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    a->SetFloat(FastPropertyName("_Glow"), 2.0f);
    a->ComputeHash();
    b->SetFloat(FastPropertyName("_Fade"), 0.5f);
    b->ComputeHash();
    ASSERT_NE(0u, a->GetHash());

    RenderNode& perMaterial = queue.GetNodes()[0];
    ShaderPropertySheet* const two[] = {a, b};
    RenderNode::SetCustomPropertyBlocks(two, 2, buffer, perMaterial);
    perMaterial.materialCount = 3; // more materials than blocks: only the blocks are released
    EXPECT_EQ(RenderNode::kPerMaterialPropertiesFlag, perMaterial.customPropertiesFlags);
    EXPECT_EQ(0u, perMaterial.customPropertiesVersion);
    ASSERT_EQ(2, RenderNode::GetPerMaterialPropertyCount(perMaterial));
    const auto* entries = static_cast<const RenderNodePerMaterialProperties*>(perMaterial.customProperties);
    EXPECT_EQ(a, entries[0].block);
    EXPECT_EQ(a->GetHash() << 1, entries[0].hash);
    EXPECT_EQ(a->GetLayoutHash(), entries[0].version);
    EXPECT_EQ(b, entries[1].block);

    RenderNode& single = queue.GetNodes()[1];
    RenderNode::SetCustomPropertyBlocks(&b, 1, buffer, single);
    EXPECT_EQ(b, single.customProperties);
    EXPECT_EQ((b->GetHash() << 1) & ~1u, single.customPropertiesFlags);
    EXPECT_EQ(b->GetLayoutHash(), single.customPropertiesVersion);
    EXPECT_EQ(2, a->GetRefCount());
    EXPECT_EQ(3, b->GetRefCount());

    queue.Clear(true);
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(1, b->GetRefCount());
    a->Release();
    b->Release();
}

TEST(RenderNodeQueue, MaterialsGiveTheirDataAndMissingOnesTheDefaultMaterialsAndClearReleasesThem)
{
    SetUpTestModules(kMaterialTestModules);
    Material* material = Material::CreateMaterial(nullptr, 61);
    ASSERT_NE(nullptr, material);
    struct Materials : KindRenderer
    {
        Materials() : KindRenderer(kRendererMesh) {}
        int32_t GetMaterialCount() const override { return 3; }
        // No material, one that does not exist, the real one.
        int32_t GetMaterialID(int32_t index) const override { return index == 0 ? 0 : index == 1 ? 4242 : materialID; }
        int32_t materialID = 0;
    } renderer;
    renderer.materialID = material->GetInstanceID();
    SharedMaterialData* materialData = material->AcquireSharedMaterialData();
    SharedMaterialData* defaultData = AcquireDefaultMaterialSharedData();
    ASSERT_NE(nullptr, defaultData);
    ASSERT_NE(defaultData, materialData);
    const int32_t countBefore = defaultData->GetRefCount();
    const int32_t materialCountBefore = materialData->GetRefCount();

    int cleanups = 0;
    static int* s_Cleanups;
    s_Cleanups = &cleanups;
    {
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        queue.GetNodes().resize_initialized(1, RenderNode());
        LinearPageBuffer buffer(&queue.GetBlockMemory());
        RenderNodeFillState state;
        state.buffer = &buffer;
        ASSERT_EQ(0, renderer.AddAsRenderNode(queue, state));
        RenderNode& node = queue.GetNodes()[0];
        node.cleanupCallback = [](RenderNodeQueue&, uint32_t index) { *s_Cleanups += int(index) + 1; };
        ASSERT_EQ(3, node.materialCount);
        for (int m = 0; m < 3; ++m)
        {
            EXPECT_EQ(m < 2 ? defaultData : materialData, node.materials[m].sharedData) << m;
            EXPECT_EQ(-1, node.materials[m].customValue) << m;
        }
        EXPECT_EQ(countBefore + 2, defaultData->GetRefCount());
        EXPECT_EQ(materialCountBefore + 1, materialData->GetRefCount());
        EXPECT_GT(queue.GetBlockMemory().GetRequestCount(), 0u);
        queue.Clear(true);
        EXPECT_EQ(1, cleanups);
        EXPECT_EQ(countBefore, defaultData->GetRefCount());
        EXPECT_EQ(materialCountBefore, materialData->GetRefCount());
        EXPECT_EQ(0u, queue.GetBlockMemory().GetRequestCount()) << "the pages went";
    }
    defaultData->Release();
    materialData->Release();
    DestroySingleObject(material);
}

// Job fills never load or build a material: a renderer whose material is not loaded, or loaded
// but not built yet, is filled on the main thread, which may do both.
TEST(RenderNodeQueue, RenderersWhoseMaterialsAreNotReadyAreFilledOnTheMainThread)
{
    SetUpTestModules(kMaterialTestModules);
    TrailJobFills fills;
    Material* ready = Material::CreateMaterial(nullptr, 61);
    Material* unbuilt = Material::CreateMaterial(nullptr, 61);
    ASSERT_NE(nullptr, ready);
    ASSERT_NE(nullptr, unbuilt);
    SharedMaterialData* readyData = ready->AcquireSharedMaterialData();
    SharedMaterialData* defaultData = AcquireDefaultMaterialSharedData();
    struct WithMaterial : KindRenderer
    {
        WithMaterial(int32_t tag, int32_t materialID) : KindRenderer(kRendererTrail, tag), materialID(materialID) {}
        int32_t GetMaterialCount() const override { return 1; }
        int32_t GetMaterialID(int32_t) const override { return materialID; }
        int32_t materialID;
    };
    struct Case
    {
        int32_t materialID;
        bool inJob;
        SharedMaterialData* data; // null: the unbuilt material's, built on the main thread
        int32_t customValue;
    };
    const Case cases[] = {
        {0, true, defaultData, -1},
        {ready->GetInstanceID(), true, readyData, -1},
        {unbuilt->GetInstanceID(), false, nullptr, -1},
        {4242, false, defaultData, -1}, // no object: the main thread would load it
    };
    WorkerScope workers(3);
    VisibleSet set;
    for (int32_t i = 0; i < 4; ++i)
        set.renderers.push_back(std::make_unique<WithMaterial>(i, cases[i].materialID));
    set.Finish();
    {
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        FinishRenderNodes(PrepareRenderNodes(queue, set.visible, set.lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
        ASSERT_EQ(4u, queue.GetNodeCount());
        EXPECT_TRUE(unbuilt->IsReady());
        for (const RenderNode& node : queue.GetNodes())
        {
            const Case& c = cases[node.instanceID];
            ASSERT_EQ(1, node.materialCount);
            EXPECT_EQ(c.data != nullptr ? c.data : unbuilt->AcquireSharedMaterialDataIfReady(), node.materials[0].sharedData) << node.instanceID;
            if (c.data == nullptr)
                node.materials[0].sharedData->Release();
            EXPECT_EQ(c.customValue, node.materials[0].customValue);
            EXPECT_EQ(c.inJob ? 1 : 0, set.renderers[size_t(node.instanceID)]->madeByJobFill) << node.instanceID;
        }
    }
    readyData->Release();
    defaultData->Release();
    DestroySingleObject(ready);
    DestroySingleObject(unbuilt);
}

TEST(RenderNodeQueue, LightProbeUsageDecidesTheProbeSample)
{
    struct Case
    {
        uint32_t usage;
        int16_t volume;
        uint32_t usageAfter;
        int32_t index;
    };
    const Case cases[] = {
        {2, RenderNode::kNoProbe, 1, -1}, // a proxy volume it has not: plain probes, none loaded
        {2, 3, 2, -1},
        {3, RenderNode::kNoProbe, 3, 17},  // custom: the cached index, nothing interpolated
        {1, RenderNode::kNoProbe, 1, -1},
        {0, RenderNode::kNoProbe, 0, 99}, // off: the sample is left alone
    };
    LightProbeContext context;
    context.Init(nullptr, 1.0f, nullptr);
    for (const Case& c : cases)
    {
        RenderNode node = RenderNode();
        node.lightProbeSample.tetrahedronIndex = 99;
        node.lightProbeSample.valid = 1;
        node.lightProbeSample.weights[0] = 0.5f;
        node.rendererData.flags = c.usage << BaseRendererData::kLightProbeUsageShift;
        node.rendererData.worldAABB = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
        int32_t cached = 17;
        RenderNode::SetProbeData(0, &cached, c.volume, &context, node);
        EXPECT_EQ(c.usageAfter, (node.rendererData.flags & BaseRendererData::kLightProbeUsageMask) >> BaseRendererData::kLightProbeUsageShift) << c.usage;
        EXPECT_EQ(c.index, node.lightProbeSample.tetrahedronIndex) << c.usage;
        EXPECT_EQ(c.volume, node.probeVolumeIndex);
        EXPECT_EQ(RenderNode::kNoProbe, node.reflectionProbeIndex);
        EXPECT_EQ(Vector3f(1, 2, 3), node.reflectionProbeSampleBounds.m_Center);
        if (c.usage != 0)
        {
            EXPECT_EQ(0, node.lightProbeSample.valid) << c.usage;
            EXPECT_EQ(0.0f, node.lightProbeSample.weights[0]) << c.usage;
        }
    }
}

TEST(RenderNodeQueue, APageBufferRoundsToEightAndTakesLargePagesWhole)
{
    PageAllocator pages(MemLabelIdentifier::TempJobAlloc, "RenderNodeQueue");
    LinearPageBuffer buffer(&pages);
    ASSERT_EQ(32768u, buffer.GetPageSize());
    ASSERT_NE(nullptr, buffer.Allocate(40000));
    EXPECT_EQ(40000u, buffer.GetPageSize());
    EXPECT_EQ(40000u, buffer.GetUsedBytes());
    LinearPageBuffer small(&pages);
    uint8_t* first = static_cast<uint8_t*>(small.Allocate(5));
    uint8_t* second = static_cast<uint8_t*>(small.Allocate(1));
    EXPECT_EQ(first + 8, second);
    EXPECT_EQ(16u, small.GetUsedBytes());
}

TEST(RenderNodeQueue, ClearWaitsForTheJobsThatReadTheNodes)
{
    WorkerScope workers(2);
    static std::atomic<int> s_Read{0};
    s_Read = 0;
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    JobGroupHandle fence;
    ScheduleJob(fence, [](void*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s_Read = 1;
    }, nullptr);
    queue.AddFence(fence);
    EXPECT_EQ(1u, queue.GetPendingFenceCount());
    queue.Clear(true);
    EXPECT_EQ(1, s_Read.load());
    EXPECT_EQ(0u, queue.GetPendingFenceCount());
}
