// The choice of a renderer's two reflection probes and the weight between them, over probe
// boxes whose overlaps with the renderer's unit box (volume 8) are worked out by hand.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/ReflectionProbeBlending.h"
#include "Runtime/Renderer/BaseRenderer.h"

namespace probeblendtest
{
ReflectionProbeBlendProbe BlendProbe(const Vector3f& center, const Vector3f& extent, TextureID texture, int32_t importance = 1, bool boxProjection = false)
{
    ReflectionProbeBlendProbe probe;
    probe.box = AABB(center, extent);
    probe.texture = texture;
    probe.importance = importance;
    probe.boxProjection = boxProjection ? 1 : 0;
    probe.decodeValues = Vector4f(float(texture), 1.0f, 0.0f, 0.0f);
    probe.boxProjectionPosition = center;
    return probe;
}

ReflectionProbeBlendRenderer BlendRenderer(int32_t mode, uint32_t probeOverride = 0xFFFFu)
{
    ReflectionProbeBlendRenderer renderer;
    renderer.bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    renderer.flags = uint32_t(mode) << BaseRendererData::kReflectionProbeUsageShift;
    renderer.probeOverride = probeOverride;
    return renderer;
}

ReflectionProbeBlendInfo BlendDefaults()
{
    ReflectionProbeBlendInfo defaults;
    for (int i = 0; i < 2; ++i)
    {
        defaults.probes[i].center = Vector3f(0, 100.0f + float(i), 0);
        defaults.probes[i].extent = Vector3f(1000, 1000, 1000);
        defaults.probes[i].decodeValues = Vector4f(-1.0f - float(i), 0, 0, 0);
    }
    return defaults;
}

TextureID SlotTexture(const ReflectionProbeBlendSlot& slot)
{
    TextureID id = 0;
    std::memcpy(&id, &slot.texture, sizeof(id));
    return id;
}
} // namespace probeblendtest
using namespace probeblendtest;

TEST(ProbeBlending, OverlapVolumeIsTheIntersectionOrMinusOneApart)
{
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(4.0f, ProbeOverlapVolume(renderer, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_FLOAT_EQ(-1.0f, ProbeOverlapVolume(renderer, AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1))));
    // Touching faces overlap with no volume: the floor keeps them above zero.
    EXPECT_FLOAT_EQ(0.00001f, ProbeOverlapVolume(renderer, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1))));
}

TEST(ProbeBlending, BlendWeightFollowsImportanceAndContainment)
{
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB small(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    const AABB large(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    const AABB beside(Vector3f(3, 0, 0), Vector3f(2, 2, 2));
    const struct
    {
        const char* what;
        int32_t i0;
        AABB box0;
        int32_t i1;
        AABB box1;
        int32_t mode;
        float w0, w1, expected;
    } cases[] = {
        {"second less important", 2, small, 1, large, 1, 6.0f, 2.0f, 6.0f / 8.0f},
        {"second more important", 1, small, 2, large, 1, 6.0f, 2.0f, 1.0f - 2.0f / 8.0f},
        {"equal, first inside second", 1, small, 1, large, 1, 6.0f, 2.0f, 6.0f / 8.0f},
        {"equal, neither inside", 1, small, 1, beside, 1, 6.0f, 2.0f, 6.0f / 8.0f},
        {"equal, second inside first", 1, large, 1, small, 1, 6.0f, 2.0f, 1.0f - 2.0f / 8.0f},
        {"one probe, mode 2", 1, small, -1, AABB(), 2, 4.0f, 0.0f, 0.5f},
        {"one probe, mode 2 clamped", 1, small, -1, AABB(), 2, 12.0f, 0.0f, 1.0f},
        {"one probe, mode 1", 1, small, -1, AABB(), 1, 4.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.expected, ComputeProbeBlendWeight(c.i0, c.box0, c.i1, c.box1, renderer, c.mode, c.w0, c.w1)) << c.what;
}

TEST(ProbeBlending, CandidatesOrderByImportanceThenWeightThenDistance)
{
    const ReflectionProbeBlendProbe probes[] = {BlendProbe(Vector3f(1, 0, 0), Vector3f(1, 1, 1), 11), BlendProbe(Vector3f(-1, 0, 3), Vector3f(1, 1, 4), 12)};
    const ProbeSortContext context{Vector3f(0, 0, 0), probes};
    EXPECT_TRUE(CompareProbeCandidates(context, {1, 1.0f, 3}, {0, 4.0f, 2}));
    EXPECT_TRUE(CompareProbeCandidates(context, {1, 4.0f, 2}, {0, 1.0f, 2}));
    // Weights within the tolerance: the nearer box centre (probe 0) goes first.
    EXPECT_TRUE(CompareProbeCandidates(context, {0, 4.0f, 2}, {1, 4.001f, 2}));
    EXPECT_FALSE(CompareProbeCandidates(context, {1, 4.001f, 2}, {0, 4.0f, 2}));
}

TEST(ProbeBlending, SelectionFillsSlotsAndWeight)
{
    const ReflectionProbeBlendInfo defaults = BlendDefaults();
    // 0: half the renderer; 1: also half, centre farther; 2: far away; 3: importance 5, a quarter.
    const ReflectionProbeBlendProbe probes[] = {BlendProbe(Vector3f(1, 0, 0), Vector3f(1, 1, 1), 11), BlendProbe(Vector3f(-1, 0, 3), Vector3f(1, 1, 4), 12),
        BlendProbe(Vector3f(50, 0, 0), Vector3f(1, 1, 1), 13), BlendProbe(Vector3f(1, 1, 0), Vector3f(1, 1, 1), 14, 5)};
    const struct
    {
        const char* what;
        int32_t mode;
        uint32_t probeOverride;
        std::vector<int32_t> candidates;
        TextureID slot0, slot1; // 0: the default block's slot
        float weight;
    } cases[] = {
        {"one candidate, mode 1", 1, 0xFFFFu, {0}, 11, 0, 1.0f},
        {"one candidate, mode 2, half overlap", 2, 0xFFFFu, {0}, 11, 0, 0.5f},
        {"equal importance and overlap: nearer first", 1, 0xFFFFu, {1, 0}, 11, 12, 0.5f},
        {"more important first, then weighs itself", 1, 0xFFFFu, {0, 3}, 14, 11, 2.0f / 8.0f},
        {"no overlap leaves the defaults", 1, 0xFFFFu, {2}, 0, 0, -7.0f},
        {"out of range candidate ignored", 1, 0xFFFFu, {9, -1, 0}, 11, 0, 1.0f},
        {"override: that probe alone", 2, 2u | (3u << 16), {0, 1}, 13, 0, 1.0f},
        {"override out of range: candidates", 1, 77u, {0}, 11, 0, 1.0f},
        {"simple mode", 3, 0xFFFFu, {0, 1}, 11, 12, 1.0f},
    };
    for (const auto& c : cases)
    {
        ReflectionProbeBlendInfo out;
        out.weight = -7.0f;
        SelectReflectionProbesForRenderer(defaults, probes, 4, BlendRenderer(c.mode, c.probeOverride), c.candidates.data(), int32_t(c.candidates.size()), out);
        for (int i = 0; i < 2; ++i)
        {
            const TextureID expected = i == 0 ? c.slot0 : c.slot1;
            if (expected == 0)
            {
                EXPECT_EQ(defaults.probes[i].decodeValues.x, out.probes[i].decodeValues.x) << c.what << " slot " << i;
                EXPECT_EQ(defaults.probes[i].center.y, out.probes[i].center.y) << c.what << " slot " << i;
            }
            else
            {
                EXPECT_EQ(expected, SlotTexture(out.probes[i])) << c.what << " slot " << i;
                EXPECT_EQ(float(expected), out.probes[i].decodeValues.x) << c.what << " slot " << i;
            }
        }
        EXPECT_FLOAT_EQ(c.weight, out.weight) << c.what;
    }
    ReflectionProbeBlendInfo untouched;
    untouched.weight = 0.25f;
    SelectReflectionProbesForRenderer(defaults, probes, 4, BlendRenderer(1), nullptr, 0, untouched);
    EXPECT_EQ(0.25f, untouched.weight);
    EXPECT_EQ(defaults.probes[1].center.y, untouched.probes[1].center.y);
}

TEST(ProbeBlending, BoxProjectionGrowsTheBoxToContainTheRenderer)
{
    const ReflectionProbeBlendInfo defaults = BlendDefaults();
    const ReflectionProbeBlendProbe probes[] = {
        BlendProbe(Vector3f(1.5f, 0, 0), Vector3f(1, 0.5f, 0.5f), 11, 2, true), BlendProbe(Vector3f(1.5f, 0, 0), Vector3f(1, 0.5f, 0.5f), 12, 1, false)};
    const int32_t candidates[] = {0, 1};
    ReflectionProbeBlendInfo out;
    SelectReflectionProbesForRenderer(defaults, probes, 2, BlendRenderer(1), candidates, 2, out);
    ASSERT_EQ(11, SlotTexture(out.probes[0]));
    EXPECT_EQ(1.0f, out.probes[0].boxProjection);
    // x from -1 (renderer) to 2.5 (probe); y and z the renderer's -1..1.
    EXPECT_FLOAT_EQ(0.75f, out.probes[0].center.x);
    EXPECT_FLOAT_EQ(1.75f, out.probes[0].extent.x);
    EXPECT_FLOAT_EQ(0.0f, out.probes[0].center.y);
    EXPECT_FLOAT_EQ(1.0f, out.probes[0].extent.y);
    EXPECT_FLOAT_EQ(1.0f, out.probes[0].extent.z);
    ASSERT_EQ(12, SlotTexture(out.probes[1]));
    EXPECT_EQ(0.0f, out.probes[1].boxProjection);
    EXPECT_FLOAT_EQ(1.5f, out.probes[1].center.x);
    EXPECT_FLOAT_EQ(0.5f, out.probes[1].extent.y);
}

// The first entry of a scene's key, none for an unknown key; the total sums the entries' counts.
TEST(OcclusionCullingDataLookups, FindSceneAndTotalCount)
{
    OcclusionCullingData data(MemLabelIdentifier::TempAlloc);
    EXPECT_EQ(nullptr, data.FindScene(Hash128(1, 2)));
    EXPECT_EQ(0u, data.GetTotalCount());
    const struct
    {
        int32_t first, count;
        Hash128 scene;
    } entries[] = {{0, 3, Hash128(1, 2)}, {3, 5, Hash128(7, 8)}, {8, 2, Hash128(1, 2)}};
    for (const auto& e : entries)
    {
        OcclusionCullingData::SceneEntry& entry = data.scenes.push_back();
        entry.firstIndex = e.first;
        entry.count = e.count;
        entry.scene = e.scene;
    }
    ASSERT_NE(nullptr, data.FindScene(Hash128(7, 8)));
    EXPECT_EQ(3, data.FindScene(Hash128(7, 8))->firstIndex);
    EXPECT_EQ(&data.scenes[0], data.FindScene(Hash128(1, 2)));
    EXPECT_EQ(nullptr, data.FindScene(Hash128(2, 1)));
    EXPECT_EQ(10u, data.GetTotalCount());
}
