// The per-draw built-in caches on the recorder device: what they write, and that they draw the
// batcher's pending draws only when a value really changes.
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Camera/PerDrawBuiltins.h"
#include "Runtime/Camera/ProbeVolumeManager.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"

namespace perdrawtest
{
using batchertest::DrawLog;

int32_t VectorIndex(const char* name)
{
    return GetBuiltinPropertyIndex(FastPropertyName(name));
}

// A renderer of kind 1 that is never drawn: what the probe-volume lookup reads.
class ProbeUsageRenderer : public BaseRenderer
{
public:
    explicit ProbeUsageRenderer(uint32_t usage) : BaseRenderer(RendererType(1))
    {
        GetRendererData().flags |= usage << BaseRendererData::kLightProbeUsageShift;
    }
    int32_t AddAsRenderNode(RenderNodeQueue&, RenderNodeFillState&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// A batcher over two logging nodes with the test shader's pass applied.
class PerDrawBuiltinsTest : public batchertest::RecorderBatcherTest
{
protected:
    PerDrawBuiltinsTest() : RecorderBatcherTest(2) {}
    void SetUp() override
    {
        RecorderBatcherTest::SetUp();
        m_Batcher = std::make_unique<DrawBatcher>(m_Queue, true, true, false);
        Apply(*m_Batcher);
    }
    void TearDown() override
    {
        m_Batcher.reset();
        RecorderBatcherTest::TearDown();
    }

    const Vector4f& Builtin(const char* name) { return m_Device.GetBuiltinParamValues().vectors[VectorIndex(name)]; }
    // Draws what is pending, then queues node 0 alone: PendingWasDrawn tells whether the change
    // that follows drew it.
    void QueueOne()
    {
        m_Batcher->Flush(kDrawStateUnchanged);
        DrawLog().clear();
        m_Batcher->Add({0, 0});
        ASSERT_EQ(1u, m_Batcher->GetPendingCount());
    }
    bool PendingWasDrawn() const { return !DrawLog().empty(); }

    std::unique_ptr<DrawBatcher> m_Batcher;
};
} // namespace perdrawtest

using perdrawtest::PerDrawBuiltinsTest;

BATCHER_TEST_F(PerDrawBuiltins, StaticallyBatchedNodesGetTheDefaultScaleOffsetsWrittenOnce, PerDrawBuiltinsTest)
{
    LightmapSTCache cache;
    cache.Init(*m_Batcher);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), Builtin("kestu_LightmapST"));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), Builtin("kestu_DynamicLightmapST"));

    RenderNode& lightmapped = Node(0);
    lightmapped.rendererData.lightmapIndex = 3;
    lightmapped.rendererData.lightmapST = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
    RenderNode& batched = Node(1);
    batched.rendererData.lightmapIndex = 3;
    batched.rendererData.lightmapST = Vector4f(0.5f, 0.5f, 0.5f, 0.5f);
    batched.rendererData.staticBatchSubMeshCount = 2;

    // The defaults are in place: a statically batched node writes nothing.
    QueueOne();
    cache.SetForNode(batched);
    EXPECT_FALSE(PendingWasDrawn());
    cache.SetForNode(lightmapped);
    EXPECT_TRUE(PendingWasDrawn());
    EXPECT_EQ(kDrawStateLightmap, m_Batcher->GetLastFlushReason());
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.125f, 0.75f), Builtin("kestu_LightmapST"));
    // Back to the defaults once, then no more writes.
    QueueOne();
    cache.SetForNode(batched);
    EXPECT_TRUE(PendingWasDrawn());
    EXPECT_EQ(Vector4f(1, 1, 0, 0), Builtin("kestu_LightmapST"));
    QueueOne();
    cache.SetForNode(batched);
    cache.SetForNode(batched);
    EXPECT_FALSE(PendingWasDrawn());

    // The vertex-lit lightmap matrix: scale on the diagonal, offset as translation.
    BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
    const int32_t matrix = GetBuiltinPropertyIndex(FastPropertyName("kestu_LightmapMatrix"));
    SetLightmapMatrixForNode(builtins, lightmapped);
    EXPECT_EQ(0.5f, builtins.matrices[matrix].Get(0, 0));
    EXPECT_EQ(0.25f, builtins.matrices[matrix].Get(1, 1));
    EXPECT_EQ(0.125f, builtins.matrices[matrix].Get(0, 3));
    EXPECT_EQ(0.75f, builtins.matrices[matrix].Get(1, 3));
    SetLightmapMatrixForNode(builtins, batched);
    EXPECT_TRUE(CompareApproximately(builtins.matrices[matrix], Matrix4x4f::identity, 0.0f));
    m_Batcher->End();
}

BATCHER_TEST_F(PerDrawBuiltins, ProbeOcclusionAndLightColourMoveTheBatchOnlyBeyondTheirTolerances, PerDrawBuiltinsTest)
{
    ProbeOcclusionCache occlusion;
    occlusion.Init(*m_Batcher);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("kestu_ProbesOcclusion"));
    occlusion.Set(Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    const struct
    {
        float change;
        bool draws;
    } occlusionCases[] = {{0.000001f, false}, {0.0001f, true}};
    for (const auto& c : occlusionCases)
    {
        QueueOne();
        occlusion.Set(Vector4f(0.5f + c.change, 0.5f, 0.5f, 0.5f));
        EXPECT_EQ(c.draws, PendingWasDrawn()) << c.change;
    }
    EXPECT_NEAR(0.5001f, Builtin("kestu_ProbesOcclusion").x, 1e-7f);
    EXPECT_EQ(kDrawStateProbeOcclusion, m_Batcher->GetLastFlushReason());
    // Which value a node takes: full visibility without probe occlusion or probes, a custom
    // block's own for custom probes, else the light probes' (fully visible without a probe set).
    ShaderPropertySheet block(MemLabelIdentifier::Shader);
    block.SetVector(FastPropertyName("kestu_ProbesOcclusion"), Vector4f(0.25f, 0.5f, 0.75f, 1));
    const struct
    {
        bool probeOcclusion;
        int32_t mode;
        const ShaderPropertySheet* block;
        Vector4f expected;
    } nodeCases[] = {
        {true, 5, &block, {0.25f, 0.5f, 0.75f, 1}},
        {false, 5, &block, {1, 1, 1, 1}},
        {true, 5, &block, {0.25f, 0.5f, 0.75f, 1}},
        {true, 1, &block, {1, 1, 1, 1}},
        {true, 2, &block, {1, 1, 1, 1}},
    };
    for (const auto& c : nodeCases)
    {
        occlusion.SetForNode(LightProbeContext(), c.probeOcclusion, c.mode, Node(0), c.block);
        EXPECT_EQ(c.expected, Builtin("kestu_ProbesOcclusion")) << c.probeOcclusion << " " << c.mode;
    }

    SharedLightData* light = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    light->m_FinalColor = ColorRGBAf(0.5f, 1.0f, 0.25f, 1.0f);
    ActiveLight active;
    active.light = light;
    ForwardLightsBlock lights{};
    lights.mainLight = &active;
    lights.mainLightOcclusion = 0.5f;
    LightColorCache color;
    color.Init(*m_Batcher);
    QueueOne();
    color.Set(lights);
    EXPECT_TRUE(PendingWasDrawn());
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.125f, 0.5f), Builtin("_LightColor0"));
    const struct
    {
        float fade;
        bool draws;
    } fadeCases[] = {{0.5000005f, false}, {0.5f + 0.00001f, true}};
    for (const auto& c : fadeCases)
    {
        QueueOne();
        lights.mainLightOcclusion = c.fade;
        color.Set(lights);
        EXPECT_EQ(c.draws, PendingWasDrawn()) << c.fade;
    }
    // Without a main light the colour is zero.
    lights.mainLight = nullptr;
    lights.mainLightOcclusion = 1.0f;
    color.Set(lights);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("_LightColor0"));
    m_Batcher->End();
    light->Release();
}

BATCHER_TEST_F(PerDrawBuiltins, NodeSHFollowsTheProbeMode, PerDrawBuiltinsTest)
{
    ShaderKeywordSet& keywords = m_Context.keywords;
    const ShaderKeyword lightProbeSH = GetOrCreateShaderKeyword("LIGHTPROBE_SH", kShaderKeywordTypeKeep);
    SHConstantsState state;
    state.Init(m_Batcher.get(), m_Batcher->GetBuiltins(), keywords, nullptr);
    EXPECT_FALSE(keywords.IsEnabled(lightProbeSH));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), Builtin("kestu_SHC"));

    LightProbeContext context;
    for (int i = 0; i < SHShaderConstants::kCount; ++i)
        context.ambientSHConstants.vectors[i] = Vector4f(float(i), 0.5f, 0.25f, 1.0f);
    SetNodeSH(state, context, nullptr, 0, 1, Node(0), nullptr);
    EXPECT_TRUE(keywords.IsEnabled(lightProbeSH));
    EXPECT_EQ(Vector4f(0, 0.5f, 0.25f, 1), Builtin("kestu_SHAr"));
    EXPECT_EQ(Vector4f(6, 0.5f, 0.25f, 1), Builtin("kestu_SHC"));

    SetNodeSH(state, context, nullptr, 0, 0, Node(0), nullptr);
    EXPECT_FALSE(keywords.IsEnabled(lightProbeSH));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("kestu_SHAr"));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), Builtin("kestu_SHC"));

    // Unchanged values keep the batch.
    QueueOne();
    SetNodeSH(state, context, nullptr, 0, 0, Node(0), nullptr);
    EXPECT_FALSE(PendingWasDrawn());
    // A proxy volume whose quality flag is clear lights the object itself: zero SH, keyword on.
    ProbeVolumeParameters volume = GetDefaultProbeVolumeParameters();
    volume.quality = false;
    Node(1).rendererData.flags |= 2u << BaseRendererData::kLightProbeUsageShift;
    Node(1).probeVolumeIndex = 0;
    SetNodeSH(state, context, &volume, 1, 1, Node(1), nullptr);
    EXPECT_TRUE(PendingWasDrawn());
    EXPECT_TRUE(keywords.IsEnabled(lightProbeSH));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), Builtin("kestu_SHC"));
    m_Batcher->End();
}

BATCHER_TEST_F(PerDrawBuiltins, ProbeVolumesAreOffWithoutLightProbesAndNodesWithoutOneGetTheDefaultRecord, PerDrawBuiltinsTest)
{
    ProbeVolumeManager& manager = GetProbeVolumeManager();
    manager.BeginFrame();
    EXPECT_FALSE(manager.IsEnabled());
    EXPECT_TRUE(manager.GetVolumeParameters().empty());
    for (uint32_t usage : {1u, 2u})
        EXPECT_EQ(-1, manager.GetVolumeIndexForRenderer(perdrawtest::ProbeUsageRenderer(usage))) << usage;

    ProbeVolumeParameters records[2];
    records[1].texelSize = 0.25f;
    const struct
    {
        int32_t index;
        float texelSize;
        bool infinite;
    } cases[] = {{1, 0.25f, false}, {-1, 1.0f, true}, {2, 1.0f, true}};
    for (const auto& c : cases)
    {
        ProbeVolumeParameters out;
        GetNodeProbeVolumeData(records, 2, c.index, out);
        EXPECT_EQ(c.texelSize, out.texelSize) << c.index;
        EXPECT_EQ(c.infinite, std::isinf(out.extents.x)) << c.index;
        EXPECT_TRUE(CompareApproximately(out.worldToVolume, Matrix4x4f::identity, 0.0f));
        EXPECT_TRUE(out.localSpace);
        EXPECT_TRUE(out.quality);
    }
    m_Batcher->End();
}
