// The draw batcher on the recorder device: a pass that did not apply draws nothing, compatible
// nodes join one run, a change of node callbacks or property block draws what is pending, an
// object with several passes is not batched dynamically, forced single draws set the node's
// world matrix; and what CanJoin answers.
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include <cstring>
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/ShaderProperties/TextureBinding.h"
#include "Runtime/Testing/LogCollector.h"

namespace batchertest
{
class DrawBatcherTest : public RecorderBatcherTest
{
protected:
    DrawBatcherTest() : RecorderBatcherTest(4) {}
    void SetUp() override
    {
        RecorderBatcherTest::SetUp();
        m_GrabShader = BuildShader(OnePassShader(std::string(), 0x19, true));
        ASSERT_NE(nullptr, PassOf(m_GrabShader, 1));
    }
    void TearDown() override
    {
        if (m_GrabShader != nullptr)
            DestroySingleObject(m_GrabShader);
        RecorderBatcherTest::TearDown();
    }

    Shader* m_GrabShader = nullptr;
};
} // namespace batchertest

using batchertest::DrawBatcherTest;
using batchertest::DrawLog;

BATCHER_TEST_F(DrawBatcher, AfterAPassThatDidNotApplyAddsDrawNothingUntilAnotherPassApplies, DrawBatcherTest)
{
    DrawBatcher batcher(m_Queue, true, true, false);
    // A grab pass draws nothing of its own.
    batcher.ApplyShaderPass(m_Context, *m_Material, m_GrabShader, batchertest::PassOf(m_GrabShader, 1), 1, kNodeDynamicBatching, false, false);
    EXPECT_EQ(ShaderLab::kNoDrawChannels, batcher.GetPassResult());
    batcher.SetBuiltinVector(FastPropertyName("kestu_LightmapST"), GetBuiltinPropertyIndex(FastPropertyName("kestu_LightmapST")), Vector4f(2, 2, 0, 0));
    batcher.Add({0, 0});
    batcher.Add({1, 0});
    batcher.End();
    EXPECT_TRUE(DrawLog().empty());
    // What was mirrored for the failed pass went with it.
    EXPECT_TRUE(batcher.GetMirroredProperties().IsEmpty());
    EXPECT_EQ(0u, m_Device.CountCalls("SetShaderPropertiesCopied"));

    Apply(batcher);
    EXPECT_EQ(0x19u, batcher.GetPassResult());
    batcher.Add({0, 0});
    batcher.End();
    EXPECT_EQ((std::vector<std::string>{"draw 1 0"}), DrawLog());
}

BATCHER_TEST_F(DrawBatcher, CompatibleNodesJoinOneRunAndAChangeOfCallbackOrBlockDrawsWhatIsPending, DrawBatcherTest)
{
    DrawBatcher batcher(m_Queue, true, true, false);
    Apply(batcher);
    batcher.Add({0, 0});
    batcher.Add({1, 0});
    EXPECT_EQ(2u, batcher.GetPendingCount());
    EXPECT_TRUE(DrawLog().empty());
    // Another draw callback: the two are drawn first, as one run.
    Node(2).drawCallback = &batchertest::LogOtherDraw;
    batcher.Add({2, 0});
    EXPECT_EQ((std::vector<std::string>{"run 1:0 2:0 mask 19 dynamic 1"}), DrawLog());
    EXPECT_EQ(kDrawStateOther, batcher.GetLastFlushReason());
    // Another property block ends the batch too; a batch of one is drawn alone.
    Node(3).drawCallback = &batchertest::LogOtherDraw;
    Node(3).customPropertiesFlags = 0x10;
    batcher.Add({3, 0});
    EXPECT_EQ(kDrawStateCustomProperties, batcher.GetLastFlushReason());
    batcher.End();
    EXPECT_EQ((std::vector<std::string>{"run 1:0 2:0 mask 19 dynamic 1", "other 3 0", "other 4 0"}), DrawLog());
}

BATCHER_TEST_F(DrawBatcher, AnObjectWithSeveralPassesIsNeverBatchedDynamically, DrawBatcherTest)
{
    DrawBatcher batcher(m_Queue, true, true, false);
    Apply(batcher, kNodeDynamicBatching, true);
    batcher.Add({0, 0});
    batcher.Add({1, 1});
    batcher.End();
    EXPECT_EQ((std::vector<std::string>{"run 1:0 2:1 mask 19 dynamic 0"}), DrawLog());
}

BATCHER_TEST_F(DrawBatcher, NodesThatCannotBatchAndForcedSingleDrawsAreDrawnAloneWithTheirWorldMatrix, DrawBatcherTest)
{
    // The draw sees the node's matrix on the device.
    static Vector3f s_SeenTranslation;
    Node(0).drawCallback = [](const RenderNode& node, int32_t materialIndex) {
        const Matrix4x4f& world = GetGfxDevice()->GetWorldMatrix();
        s_SeenTranslation = Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3));
        batchertest::LogDraw(node, materialIndex);
    };
    Node(0).rendererData.worldMatrix.SetTranslate(Vector3f(1, 2, 3));
    {
        DrawBatcher batcher(m_Queue, true, true, true);
        Apply(batcher);
        batcher.Add({0, 0});
        EXPECT_EQ((std::vector<std::string>{"draw 1 0"}), DrawLog());
        EXPECT_EQ(Vector3f(1, 2, 3), s_SeenTranslation);
        batcher.Add({1, 0});
        batcher.End();
    }
    // Without the dynamic-batching flag a node is drawn alone too.
    Node(2).runFlags = 0;
    {
        DrawBatcher batcher(m_Queue, true, true, false);
        Apply(batcher, 0);
        batcher.Add({2, 0});
        batcher.Add({2, 1});
        batcher.End();
    }
    EXPECT_EQ((std::vector<std::string>{"draw 1 0", "draw 2 0", "draw 3 0", "draw 3 1"}), DrawLog());
}

BATCHER_TEST_F(DrawBatcher, CanJoinNamesWhatKeepsANodeOutOfTheBatch, DrawBatcherTest)
{
    DrawBatcher batcher(m_Queue, true, true, false);
    Apply(batcher);
    batcher.Add({0, 0});
    const int32_t kind = DrawBatcher::GetNodeKind(Node(0));
    const struct
    {
        uint32_t hash, flags;
        int32_t kind;
        DrawStateChangeReason expected;
    } cases[] = {
        {0, kNodeDynamicBatching, kind, kDrawStateUnchanged},
        {0x10, kNodeDynamicBatching, kind, kDrawStateCustomProperties},
        {0, kNodeDynamicBatching, kind + 1, kDrawStateNodeKind},
        {0, kNodeDynamicBatching | kNodeInstancing, kind, kDrawStateOther},
        {0, kNodeDynamicBatching | kNodeProceduralInstancing, kind, kDrawStateOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, batcher.CanJoin(c.hash, c.flags, c.kind)) << c.hash << " " << c.flags << " " << c.kind;
    batcher.End();
}

BATCHER_TEST_F(DrawBatcher, ValuesMirroredForABatchReachTheDeviceBeforeItsNextDraw, DrawBatcherTest)
{
    DrawBatcher batcher(m_Queue, true, true, false);
    Apply(batcher);
    batcher.SetBuiltinVector(FastPropertyName("kestu_LightmapST"), GetBuiltinPropertyIndex(FastPropertyName("kestu_LightmapST")), Vector4f(2, 2, 0, 0));
    EXPECT_EQ(Vector4f(2, 2, 0, 0), m_Device.GetBuiltinParamValues().vectors[GetBuiltinPropertyIndex(FastPropertyName("kestu_LightmapST"))]);
    const size_t before = m_Device.CountCalls("SetShaderPropertiesCopied");
    batcher.Add({0, 0});
    EXPECT_EQ(before + 1, m_Device.CountCalls("SetShaderPropertiesCopied"));
    EXPECT_TRUE(batcher.GetMirroredProperties().IsEmpty());
    batcher.Add({1, 0});
    EXPECT_EQ(before + 1, m_Device.CountCalls("SetShaderPropertiesCopied"));
    batcher.End();
}

BATCHER_TEST_F(DrawBatcher, ThePassIsChosenWithTheMaterialsKeywordsForThatApplicationOnly, DrawBatcherTest)
{
    const ShaderKeyword keyword = GetOrCreateShaderKeyword("BATCHER_TEST_VARIANT", kShaderKeywordTypeKeep);
    Shader* shader = batchertest::BuildShader(batchertest::OnePassShader(std::string(), 0x19, false, keyword));
    ASSERT_NE(nullptr, batchertest::FirstPass(shader));
    DrawBatcher batcher(m_Queue, true, true, false);
    batcher.ApplyShaderPass(m_Context, *m_Material, shader, batchertest::FirstPass(shader), 0, kNodeDynamicBatching, false, false);
    EXPECT_EQ(0x19u, batcher.GetPassResult());
    m_Material->keywords.Enable(keyword);
    batcher.ApplyShaderPass(m_Context, *m_Material, shader, batchertest::FirstPass(shader), 0, kNodeDynamicBatching, false, false);
    EXPECT_EQ(0x1Bu, batcher.GetPassResult());
    EXPECT_FALSE(m_Context.keywords.IsEnabled(keyword));
    batcher.End();
    DestroySingleObject(shader);
}

BATCHER_TEST_F(DrawBatcher, ADrawOfANodeOutsideTheQueueIsSkippedWithAnError, DrawBatcherTest)
{
    LogCollector log(LogCollector::kQuietConsole);
    DrawBatcher batcher(m_Queue, true, true, false);
    for (int32_t index : {4, -1})
    {
        Apply(batcher);
        batcher.Add({index, 0});
        batcher.RenderSingle(m_Context, *m_Material, m_Shader, batchertest::FirstPass(m_Shader), 0, {index, 0}, false);
    }
    batcher.End();
    EXPECT_TRUE(DrawLog().empty());
    EXPECT_EQ((std::vector<std::string>{"Draw of render node 4 skipped: the queue holds 4 nodes", "Draw of render node 4 skipped: the queue holds 4 nodes",
                  "Draw of render node -1 skipped: the queue holds 4 nodes", "Draw of render node -1 skipped: the queue holds 4 nodes"}),
        log.Messages());
}

// A renderer's probe data draws what is pending (reason 17) and lands in the built-ins: probe 0's
// box as min and max with the weight in the minimum's w, both cubes bound as cubemaps.
BATCHER_TEST_F(DrawBatcher, ReflectionProbeBlendDataFlushesAndFillsTheBuiltins, DrawBatcherTest)
{
    DrawBatcher batcher(m_Queue, true, true, false);
    Apply(batcher);
    batcher.Add({0, 0});
    ReflectionProbeBlendInfo blend;
    blend.probes[0].center = Vector3f(1, 2, 3);
    blend.probes[0].extent = Vector3f(1, 1, 2);
    const TextureID cube0 = 41, cube1 = 42;
    std::memcpy(&blend.probes[0].texture, &cube0, sizeof(cube0));
    std::memcpy(&blend.probes[1].texture, &cube1, sizeof(cube1));
    blend.probes[1].boxProjection = 1.0f;
    blend.probes[1].boxProjectionPosition = Vector3f(5, 6, 7);
    blend.weight = 0.3f;
    SetReflectionProbeBlendData(batcher, blend);
    EXPECT_EQ((std::vector<std::string>{"draw 1 0"}), DrawLog());
    EXPECT_EQ(kDrawStateReflectionProbes, batcher.GetLastFlushReason());
    const BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    const auto vector = [&](const char* name) { return builtins.vectors[GetBuiltinPropertyIndex(FastPropertyName(name))]; };
    EXPECT_EQ(Vector4f(0, 1, 1, 0.3f), vector("kestu_SpecCube0_BoxMin"));
    EXPECT_EQ(Vector4f(2, 3, 5, 1), vector("kestu_SpecCube0_BoxMax"));
    EXPECT_EQ(Vector4f(5, 6, 7, 1), vector("kestu_SpecCube1_ProbePosition"));
    for (const auto& [name, id] : {std::pair{"kestu_SpecCube0", cube0}, std::pair{"kestu_SpecCube1", cube1}})
    {
        const TextureBinding& binding = *reinterpret_cast<const TextureBinding*>(builtins.texEnvs[GetBuiltinPropertyIndex(FastPropertyName(name))].values);
        EXPECT_EQ(id, binding.textureID) << name;
        EXPECT_EQ(kTexDimCUBE, binding.dimension) << name;
    }
    batcher.End();
}
