#include "Runtime/Camera/ReflectionProbeBlending.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Renderer/BaseRenderer.h"

namespace
{
constexpr float kMinimumVolume = 0.00001f;
constexpr int32_t kMaxCandidates = 64;

MinMaxAABB ToMinMax(const AABB& box)
{
    return MinMaxAABB(box.m_Center - box.m_Extent, box.m_Center + box.m_Extent);
}

bool LiesInside(const AABB& inner, const AABB& outer)
{
    const MinMaxAABB a = ToMinMax(inner);
    const MinMaxAABB b = ToMinMax(outer);
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] < b.m_Min[i] || a.m_Max[i] > b.m_Max[i])
            return false;
    return true;
}

float Volume(const AABB& box)
{
    return std::max(8.0f * box.m_Extent.x * box.m_Extent.y * box.m_Extent.z, kMinimumVolume);
}

void FillSlot(const ReflectionProbeBlendProbe& probe, ReflectionProbeBlendSlot& slot)
{
    slot.center = probe.box.m_Center;
    slot.extent = probe.box.m_Extent;
    static_assert(sizeof(TextureID) == sizeof(float), "the handle travels as a float's bits");
    std::memcpy(&slot.texture, &probe.texture, sizeof(float));
    slot.decodeValues = probe.decodeValues;
    slot.boxProjectionPosition = probe.boxProjectionPosition;
    slot.boxProjection = probe.boxProjection != 0 ? 1.0f : 0.0f;
}

void GrowToContain(ReflectionProbeBlendSlot& slot, const AABB& renderer)
{
    MinMaxAABB box(slot.center - slot.extent, slot.center + slot.extent);
    const MinMaxAABB r = ToMinMax(renderer);
    for (int i = 0; i < 3; ++i)
    {
        box.m_Min[i] = std::min({box.m_Min[i], r.m_Min[i], r.m_Max[i]});
        box.m_Max[i] = std::max({box.m_Max[i], r.m_Min[i], r.m_Max[i]});
    }
    slot.center = (box.m_Min + box.m_Max) * 0.5f;
    slot.extent = (box.m_Max - box.m_Min) * 0.5f;
}
} // namespace

float ProbeOverlapVolume(const AABB& renderer, const AABB& probe)
{
    MinMaxAABB overlap;
    if (!IntersectMinMaxAABB(ToMinMax(renderer), ToMinMax(probe), overlap))
        return -1.0f;
    const Vector3f size = overlap.m_Max - overlap.m_Min;
    return std::max(size.x * size.y * size.z, kMinimumVolume);
}

float ComputeProbeBlendWeight(int32_t importance0, const AABB& box0, int32_t importance1, const AABB& box1, const AABB& renderer, int32_t mode, float weight0,
    float weight1)
{
    const float volume = Volume(renderer);
    if (weight1 > 0.0f)
    {
        if (importance1 < importance0)
            return weight0 / volume;
        if (importance0 == importance1)
        {
            if (LiesInside(box0, box1))
                return weight0 / volume;
            if (!LiesInside(box1, box0))
                return weight0 / (weight0 + weight1);
        }
        return 1.0f - weight1 / volume;
    }
    if (mode == 2)
        return std::clamp(weight0 / volume, 0.0f, 1.0f);
    return 1.0f;
}

bool CompareProbeCandidates(const ProbeSortContext& context, const ProbeCandidate& a, const ProbeCandidate& b)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float difference = a.weight - b.weight;
    if (difference * difference > 0.00001f)
        return a.weight > b.weight;
    const float da = SqrMagnitude(context.probes[a.probe].box.m_Center - context.rendererCenter);
    const float db = SqrMagnitude(context.probes[b.probe].box.m_Center - context.rendererCenter);
    return da < db;
}

void SelectReflectionProbesForRenderer(const ReflectionProbeBlendInfo& defaults, const ReflectionProbeBlendProbe* probes, int32_t probeCount,
    const ReflectionProbeBlendRenderer& renderer, const int32_t* candidates, int32_t candidateCount, ReflectionProbeBlendInfo& out)
{
    if (candidateCount <= 0 || probes == nullptr || candidates == nullptr)
    {
        out.probes[0] = defaults.probes[0];
        out.probes[1] = defaults.probes[1];
        return;
    }
    ProbeCandidate list[kMaxCandidates];
    int32_t count = 0;
    int32_t mode = int32_t((renderer.flags & BaseRendererData::kReflectionProbeUsageMask) >> BaseRendererData::kReflectionProbeUsageShift);
    const int32_t overrideIndex = int32_t(renderer.probeOverride & 0xFFFFu);
    if (overrideIndex != 0xFFFF && overrideIndex < probeCount)
    {
        list[count++] = ProbeCandidate{overrideIndex, 1.0f, int32_t(int16_t(renderer.probeOverride >> 16))};
        mode = 3;
    }
    else
    {
        // Past the list's room further probes are not considered; two are drawn at most.
        for (int32_t i = 0; i < candidateCount && count < kMaxCandidates; ++i)
        {
            if (candidates[i] < 0 || candidates[i] >= probeCount)
                continue;
            const float weight = ProbeOverlapVolume(renderer.bounds, probes[candidates[i]].box);
            if (weight > 0.0f)
                list[count++] = ProbeCandidate{candidates[i], weight, probes[candidates[i]].importance};
        }
    }
    if (count == 0)
    {
        out.probes[0] = defaults.probes[0];
        out.probes[1] = defaults.probes[1];
        return;
    }
    const ProbeSortContext context{renderer.bounds.m_Center, probes};
    if (count >= 2)
        std::sort(list, list + count, [&context](const ProbeCandidate& a, const ProbeCandidate& b) { return CompareProbeCandidates(context, a, b); });
    const int32_t n = count >= 2 ? count : 1;
    for (int32_t i = 0; i < 2; ++i)
    {
        if (i < n)
            FillSlot(probes[list[i].probe], out.probes[i]);
        else
            out.probes[i] = defaults.probes[i];
    }
    if (mode == 3)
        out.weight = 1.0f;
    else if (n >= 2)
        out.weight = ComputeProbeBlendWeight(list[0].importance, probes[list[0].probe].box, list[1].importance, probes[list[1].probe].box, renderer.bounds, mode,
            list[0].weight, list[1].weight);
    else
        out.weight = ComputeProbeBlendWeight(list[0].importance, probes[list[0].probe].box, -1, AABB(), renderer.bounds, mode, list[0].weight, 0.0f);
    for (ReflectionProbeBlendSlot& slot : out.probes)
        if (slot.boxProjection != 0.0f)
            GrowToContain(slot, renderer.bounds);
}

const OcclusionCullingData::SceneEntry* OcclusionCullingData::FindScene(const Hash128& key) const
{
    for (const SceneEntry& entry : scenes)
        if (entry.scene == key)
            return &entry;
    return nullptr;
}

uint32_t OcclusionCullingData::GetTotalCount() const
{
    uint32_t total = 0;
    for (const SceneEntry& entry : scenes)
        total += entry.count > 0 ? uint32_t(entry.count) : 0u;
    return total;
}
