#include "Runtime/Camera/SharedRenderData.h"
#include <cstring>
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Renderer/SortingGroup.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ProbeVolumeManager.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
constexpr int32_t kNodeLightPairsPerJob = 500;
constexpr int32_t kMaxPerObjectJobs = 16;
constexpr uint16_t kFirstNoLightmapIndex = 0xFFFE;

struct PerObjectLightJob
{
    const RenderNodeQueue* queue;
    const ActiveLights* lights;
    PerObjectLists* lists;
    int32_t renderPath;
    int32_t rangeCount;
    JobRange ranges[kMaxPerObjectJobs];
    dynamic_array<PerObjectLightEntry> entries[kMaxPerObjectJobs];
};

bool BoxesOverlap(const AABB& a, const AABB& b)
{
    const Vector3f d = a.m_Center - b.m_Center;
    return std::fabs(d.x) < a.m_Extent.x + b.m_Extent.x && std::fabs(d.y) < a.m_Extent.y + b.m_Extent.y &&
        std::fabs(d.z) < a.m_Extent.z + b.m_Extent.z;
}

bool BoxMeetsSphere(const AABB& box, const Vector3f& centre, float radius)
{
    const Vector3f d = centre - box.m_Center;
    const float x = std::max(std::fabs(d.x) - box.m_Extent.x, 0.0f);
    const float y = std::max(std::fabs(d.y) - box.m_Extent.y, 0.0f);
    const float z = std::max(std::fabs(d.z) - box.m_Extent.z, 0.0f);
    return x * x + y * y + z * z <= radius * radius;
}

// The sphere against the node's local box under its world matrix: the closest point of the
// oriented box.
bool OrientedBoxMeetsSphere(const BaseRendererData& data, const Vector3f& centre, float radius)
{
    const Matrix4x4f& m = data.worldMatrix;
    const AABB& local = data.localAABB;
    const Vector3f origin(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    Vector3f axes[3];
    float lengths[3];
    for (int a = 0; a < 3; ++a)
    {
        axes[a] = Vector3f(m.Get(0, a), m.Get(1, a), m.Get(2, a));
        lengths[a] = Magnitude(axes[a]);
    }
    const Vector3f boxCentre = origin + axes[0] * local.m_Center.x + axes[1] * local.m_Center.y + axes[2] * local.m_Center.z;
    const Vector3f d = centre - boxCentre;
    const float extents[3] = {local.m_Extent.x, local.m_Extent.y, local.m_Extent.z};
    float squared = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        if (!(lengths[a] > 0.0f))
            continue;
        const float along = std::fabs(Dot(d, axes[a]) / lengths[a]);
        const float beyond = std::max(along - extents[a] * lengths[a], 0.0f);
        squared += beyond * beyond;
    }
    // What lies across a degenerate axis is not measured: the coarse box test already passed.
    return squared <= radius * radius;
}

bool IsLightmapped(const RenderNode& node)
{
    return node.rendererData.lightmapIndex < kFirstNoLightmapIndex;
}

bool SkippedByMaskOrBake(const ActiveLight& light, const RenderNode& node)
{
    if (IsLightmapped(node) && light.bakeState != 0)
        return true;
    return (light.cullingMask & (1u << (uint32_t(node.layer) & 31u))) == 0;
}

bool PointLightMissesNode(const ActiveLight& light, const RenderNode& node)
{
    if (SkippedByMaskOrBake(light, node))
        return true;
    const float range = light.range;
    return !BoxMeetsSphere(node.rendererData.worldAABB, light.position, range) || !OrientedBoxMeetsSphere(node.rendererData, light.position, range);
}

bool NodeNeedsLightList(int32_t renderPath, const RenderNode& node, const ActiveLights& lights)
{
    if (renderPath < 2)
        return true;
    // Deferred paths light most nodes in their own passes.
    if (node.rendererData.lightmapIndex != BaseRendererData::kNoLightmap)
        return true;
    if (lights.hasMainLight && !lights.lights.empty() && lights.lights[0].bakeState == 1 && node.rendererData.lightmapIndex < kFirstNoLightmapIndex)
        return true;
    if ((node.rendererData.flags & BaseRendererData::kLightProbeUsageMask) != 0)
        return true;
    // No shader has a deferred pass yet: any material renders forward.
    return node.materialCount > 0;
}

void PerObjectLightBatch(void* userData, uint32_t rangeIndex)
{
    PerObjectLightJob& job = *static_cast<PerObjectLightJob*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    dynamic_array<PerObjectLightEntry>& entries = job.entries[rangeIndex];
    entries.reserve(size_t(range.count) * 5);
    const ActiveLights& active = *job.lights;
    const ActiveLight* lights = active.lights.data();
    const size_t directionalEnd = size_t(active.directionalCount);
    const size_t spotEnd = directionalEnd + size_t(active.spotCount);
    const size_t pointEnd = spotEnd + size_t(active.pointCount);
    const size_t offscreenSpotEnd = pointEnd + size_t(active.offscreenSpotCount);
    const size_t offscreenPointEnd = std::min(offscreenSpotEnd + size_t(active.offscreenPointCount), active.lights.size());
    const RenderNode* nodes = job.queue->GetNodes().data();
    uint32_t* offsets = job.lists->lightOffsets.data();
    auto add = [&](size_t i, const RenderNode& node) { entries.push_back(PerObjectLightEntry{int32_t(i), GetLightImportanceForNode(lights[i], node)}); };
    for (int64_t n = range.first; n < range.first + range.count; ++n)
    {
        const RenderNode& node = nodes[n];
        const size_t start = entries.size();
        offsets[n] = uint32_t(start);
        if (!NodeNeedsLightList(job.renderPath, node, active))
            continue;
        for (size_t i = 0; i < directionalEnd; ++i)
            if (!SkippedByMaskOrBake(lights[i], node))
                add(i, node);
        for (size_t i = directionalEnd; i < spotEnd; ++i)
            if (!SpotLightMissesNode(lights[i], node))
                add(i, node);
        for (size_t i = spotEnd; i < pointEnd; ++i)
            if (!PointLightMissesNode(lights[i], node))
                add(i, node);
        const size_t beforeOffscreen = entries.size();
        for (size_t i = pointEnd; i < offscreenSpotEnd; ++i)
            if (!SpotLightMissesNode(lights[i], node))
                add(i, node);
        for (size_t i = offscreenSpotEnd; i < offscreenPointEnd; ++i)
            if (!PointLightMissesNode(lights[i], node))
                add(i, node);
        SortLightsByImportance(entries.data() + start, entries.size() - start);
        if (entries.size() != beforeOffscreen)
            offsets[n] |= PerObjectLists::kOffscreenLightBit;
    }
}

void CombinePerObjectLights(void* userData)
{
    PerObjectLightJob* job = static_cast<PerObjectLightJob*>(userData);
    PerObjectLists& lists = *job->lists;
    size_t total = 0;
    for (int32_t r = 0; r < job->rangeCount; ++r)
        total += job->entries[r].size();
    lists.lightEntries.reserve(total);
    uint32_t* offsets = lists.lightOffsets.data();
    for (int32_t r = 0; r < job->rangeCount; ++r)
    {
        const uint32_t base = uint32_t(lists.lightEntries.size());
        const JobRange& range = job->ranges[r];
        for (int64_t n = range.first; n < range.first + range.count; ++n)
            offsets[n] = ((offsets[n] & ~PerObjectLists::kOffscreenLightBit) + base) | (offsets[n] & PerObjectLists::kOffscreenLightBit);
        const dynamic_array<PerObjectLightEntry>& entries = job->entries[r];
        lists.lightEntries.insert(lists.lightEntries.end(), entries.data(), entries.data() + entries.size());
    }
    offsets[job->queue->GetNodeCount()] = uint32_t(total);
    KESTU_DELETE(job, MemLabelIdentifier::TempJobAlloc);
}
} // namespace

PerObjectLists::PerObjectLists()
    : lightEntries(MemLabelIdentifier::TempJobAlloc)
    , lightOffsets(MemLabelIdentifier::TempJobAlloc)
    , probeEntries(MemLabelIdentifier::TempJobAlloc)
    , probeOffsets(MemLabelIdentifier::TempJobAlloc)
{
}

SharedRenderData::SharedRenderData()
    : label(MemLabelIdentifier::TempJobAlloc)
    , refCount(1)
    , queue(MemLabelIdentifier::TempJobAlloc)
    , secondQueue(MemLabelIdentifier::TempJobAlloc)
    , visibleReflectionProbes(MemLabelIdentifier::TempJobAlloc)
    , reflectionBlendProbes(MemLabelIdentifier::TempJobAlloc)
    , reflectionProbeBoxes(MemLabelIdentifier::TempJobAlloc)
    , reflectionProbeData(MemLabelIdentifier::TempJobAlloc)
    , probeVolumes(MemLabelIdentifier::TempJobAlloc)
    , sortingGroups(MemLabelIdentifier::TempJobAlloc)
    , lightmapSettings(nullptr)
    , realtimeGIEnabled(false)
{
}

SharedRenderData::~SharedRenderData()
{
    SyncCullingFence(perObject.lightFence);
    SyncCullingFence(perObject.probeFence);
    ReleaseActiveLightReferences(activeLights);
    if (lightmapSettings != nullptr)
        lightmapSettings->Release();
}

SharedRenderData* GetOrCreateSharedRenderData(CullResults& results, const RendererCameraData* cameraData)
{
    if (results.sharedRenderData != nullptr)
        return results.sharedRenderData;
    SharedRenderData* data = KESTU_NEW(SharedRenderData, MemLabelIdentifier::TempJobAlloc);
    results.sharedRenderData = data;
    PrepareRenderNodesForCullResults(data->queue, results, cameraData, kRenderNodesAddProjectors);
    SyncCullingFence(results.lightCullingFinishFence);
    CopyActiveLights(results.activeLights, data->activeLights);
    const SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    const size_t nodeCount = data->queue.GetNodeCount();
    data->perObject.lightOffsets.resize_initialized(nodeCount + 1, 0u);
    data->perObject.probeOffsets.resize_initialized(nodeCount + 1, 0u);
    if (parameters.buildPerObjectLists != 0)
        SchedulePerObjectLights(parameters.renderPath, data->queue, data->activeLights, data->perObject);
    SyncCullingFence(results.reflectionProbeFinishFence);
    data->visibleReflectionProbes.assign(results.visibleReflectionProbes.data(), results.visibleReflectionProbes.data() + results.visibleReflectionProbes.size());
    if (parameters.buildPerObjectLists != 0)
        SchedulePerObjectProbes(data->queue, data->visibleReflectionProbes, data->perObject);
    for (const VisibleReflectionProbeRecord& record : data->visibleReflectionProbes)
    {
        ReflectionProbeBlendProbe& probe = data->reflectionBlendProbes.push_back();
        probe.texture = record.data.textureID;
        probe.decodeValues = record.data.decodeValues;
        probe.boxProjectionPosition = Vector3f(record.data.localToWorld.Get(0, 3), record.data.localToWorld.Get(1, 3), record.data.localToWorld.Get(2, 3));
        probe.importance = record.data.importance;
        probe.boxProjection = record.data.boxProjection;
        probe.box = ProbeWorldBounds(record);
    }
    if (ReflectionProbes* manager = GetReflectionProbes())
    {
        const DefaultReflectionData* defaults = manager->GetDefaultReflectionData();
        for (int i = 0; i < 2; ++i)
        {
            ReflectionProbeBlendSlot& slot = data->defaultReflection.probes[i];
            slot.center = defaults[i].center;
            slot.extent = defaults[i].extents;
            std::memcpy(&slot.texture, &defaults[i].textureID, sizeof(slot.texture));
            slot.decodeValues = defaults[i].decodeValues;
        }
        MutexLockScope lock(manager->GetLock());
        data->reflectionProbeBoxes.assign(manager->GetProbeBoxes().begin(), manager->GetProbeBoxes().end());
        data->reflectionProbeData.assign(manager->GetProbeData().begin(), manager->GetProbeData().end());
    }
    const dynamic_array<ProbeVolumeParameters>& volumes = GetProbeVolumeManager().GetVolumeParameters();
    data->probeVolumes.assign(volumes.begin(), volumes.end());
    // The ambient probe and the GI weight; no light-probe asset class is registered here, so the
    // lightmap settings' probe reference never resolves to a probe set.
    const RenderSettings* renderSettings = GetRenderSettingsPtr();
    LightmapSettings* lightmapSettings = GetLightmapSettingsOrNull();
    const float dynamicWeight = lightmapSettings != nullptr ? lightmapSettings->GetOrCreateGISettings().giSettings.m_IndirectOutputScale : 1.0f;
    data->lightProbeContext.Init(renderSettings != nullptr ? &renderSettings->m_AmbientProbe : nullptr, dynamicWeight, GetActiveLightProbeData());
    if (LightmapSettings* settings = GetLightmapSettingsOrNull())
    {
        data->lightmapSettings = settings->AcquireGISettings();
        // The answer comes from the scripts' render pipeline; without scripts it stays off.
        if (GetScriptingManagerIfExists() != nullptr)
            data->realtimeGIEnabled = IsRealtimeGIEnabled(data->lightmapSettings->giSettings);
    }
    if (const SortingGroupManager* sortingGroups = GetSortingGroupManagerPtr())
        sortingGroups->GetSortRecords(data->sortingGroups);
    return data;
}

void GetNodeReflectionProbeData(const SharedRenderData& shared, const RenderNode& node, uint32_t nodeIndex, ReflectionProbeBlendInfo& out)
{
    out = shared.defaultReflection;
    if ((node.rendererData.flags & BaseRendererData::kReflectionProbeUsageMask) == 0)
        return;
    const PerObjectLists& lists = shared.perObject;
    const int32_t* candidates = nullptr;
    int32_t count = 0;
    if (size_t(nodeIndex) + 1 < lists.probeOffsets.size())
    {
        const uint32_t begin = lists.probeOffsets[nodeIndex];
        const uint32_t end = lists.probeOffsets[nodeIndex + 1];
        if (begin < end && end <= lists.probeEntries.size())
        {
            candidates = lists.probeEntries.data() + begin;
            count = int32_t(end - begin);
        }
    }
    const dynamic_array<ReflectionProbeBlendProbe>& probes = shared.reflectionBlendProbes;
    ReflectionProbeBlendRenderer renderer;
    renderer.bounds = node.reflectionProbeSampleBounds;
    renderer.flags = node.rendererData.flags;
    // The list holds only the named probe when the node names a visible one.
    if (node.reflectionProbeIndex != RenderNode::kNoProbe && count == 1 && candidates[0] >= 0 && size_t(candidates[0]) < probes.size())
        renderer.probeOverride = uint32_t(candidates[0]) | (uint32_t(uint16_t(probes[size_t(candidates[0])].importance)) << 16);
    SelectReflectionProbesForRenderer(shared.defaultReflection, probes.data(), int32_t(probes.size()), renderer, candidates, count, out);
}

void ReleaseSharedRenderData(SharedRenderData* data)
{
    if (data != nullptr && data->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KESTU_DELETE(data, data->label);
}

void ReleaseSharedRenderData(CullResults& results)
{
    SharedRenderData* data = results.sharedRenderData;
    results.sharedRenderData = nullptr;
    ReleaseSharedRenderData(data);
}

void SchedulePerObjectLights(int32_t renderPath, const RenderNodeQueue& queue, const ActiveLights& lights, PerObjectLists& lists)
{
    SyncCullingFence(lists.lightFence);
    const int32_t nodes = int32_t(std::min<size_t>(queue.GetNodeCount(), size_t(INT32_MAX - 1)));
    lists.lightEntries.clear();
    lists.lightOffsets.resize_initialized(size_t(nodes) + 1, 0u);
    std::fill(lists.lightOffsets.begin(), lists.lightOffsets.end(), 0u);
    const int64_t lightCount = int64_t(lights.lights.size());
    if (nodes == 0 || lightCount == 0)
        return;
    const int64_t jobs = (int64_t(nodes) * lightCount + kNodeLightPairsPerJob - 1) / kNodeLightPairsPerJob;
    const int32_t perJob = int32_t(std::max<int64_t>(int64_t(nodes) / std::max<int64_t>(jobs, 1), 1));
    PerObjectLightJob* job = KESTU_NEW(PerObjectLightJob, MemLabelIdentifier::TempJobAlloc);
    job->queue = &queue;
    job->lights = &lights;
    job->lists = &lists;
    job->renderPath = renderPath;
    job->rangeCount = ConfigureJobRanges(job->ranges, nodes, perJob);
    for (dynamic_array<PerObjectLightEntry>& entries : job->entries)
        entries = dynamic_array<PerObjectLightEntry>(MemLabelIdentifier::TempJobAlloc);
    ScheduleCullingForEach(lists.lightFence, &PerObjectLightBatch, job, uint32_t(job->rangeCount), &CombinePerObjectLights, JobGroupHandle());
}

float GetLightImportanceForNode(const ActiveLight& light, const RenderNode& node)
{
    float importance = light.importance;
    if (light.type == kLightDirectional)
    {
        if (light.light != nullptr && light.light->m_ShadowType != 0)
            importance *= 16.0f;
    }
    else
    {
        const float distanceSquared = SqrMagnitude(node.rendererData.worldAABB.m_Center - light.position);
        const float rangeSquared = light.range * light.range;
        importance *= 1.0f / (25.0f * distanceSquared / rangeSquared + 1.0f);
    }
    return importance + GetLightRenderModeImportanceBias(light.renderMode);
}

bool SpotLightMissesNode(const ActiveLight& light, const RenderNode& node)
{
    if (SkippedByMaskOrBake(light, node) || !BoxesOverlap(node.rendererData.worldAABB, light.bounds) || light.light == nullptr)
        return true;
    const SharedLightData& data = *light.light;
    const float range = data.m_Range;
    const float nearClip = std::max(range * 0.00001f, 0.0001f);
    const float farClip = range > nearClip ? range : nearClip + 0.0001f;
    Matrix4x4f frustum;
    frustum.SetPerspectiveCotan(1.0f / std::max(data.GetSpotCone(), 1e-6f), nearClip, farClip);
    frustum.Scale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToLight;
    if (!InvertMatrix4x4Affine(data.m_LocalToWorld, worldToLight))
        return true;
    MultiplyMatrices4x4f(frustum, worldToLight, frustum);
    MultiplyMatrices4x4f(frustum, node.rendererData.worldMatrix, frustum);
    Plane planes[6];
    ComputeFrustumPlanes(frustum, planes);
    const AABB& box = node.rendererData.localAABB;
    for (const Plane& plane : planes)
    {
        const Vector3f& n = plane.normal;
        const float reach = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
        if (Dot(n, box.m_Center) + plane.distance + reach < 0.0f)
            return true;
    }
    return false;
}

void SortLightsByImportance(PerObjectLightEntry* entries, size_t count)
{
    // A light without a number for its importance sorts last (and keeps the order total).
    auto key = [](float importance) { return std::isnan(importance) ? -std::numeric_limits<float>::infinity() : importance; };
    std::sort(entries, entries + count, [&key](const PerObjectLightEntry& a, const PerObjectLightEntry& b) {
        const float ka = key(a.importance);
        const float kb = key(b.importance);
        if (ka != kb)
            return ka > kb;
        return a.activeLightIndex < b.activeLightIndex;
    });
}
