#include "Runtime/Camera/ReflectionProbeCulling.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
constexpr int32_t kProbesPerCullingJob = 16;
constexpr int32_t kMaxProbeJobs = 16;
constexpr int32_t kNodeProbePairsPerJob = 2000;

struct ProbeCullingJob
{
    CullResults* results;
    ReflectionProbes* manager;
    Plane planes[SceneCullingParameters::kMaxCullingPlanes];
    int32_t planeCount;
    int32_t rangeCount;
    JobRange ranges[kMaxProbeJobs];
    int32_t kept[kMaxProbeJobs];
    int32_t* visible;
    int32_t visibleCount;
};

// The rotation rows of the probe's world-to-local matrix (the transpose of its local-to-world
// rotation) and its position.
void GetProbeFrame(const ReflectionProbeData& data, Vector3f* rows, Vector3f& position)
{
    const Matrix4x4f& m = data.localToWorld;
    for (int r = 0; r < 3; ++r)
        rows[r] = Vector3f(m.Get(0, r), m.Get(1, r), m.Get(2, r));
    position = Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

bool IsBoxOutside(const AABB& box, const Vector3f& n, float d)
{
    return Dot(n, box.m_Center) + d + std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z < 0.0f;
}

bool IsProbeVisible(const ProbeBox& probeBox, const ReflectionProbeData& data, const Plane* planes, int32_t count)
{
    Vector3f rows[3];
    Vector3f p;
    GetProbeFrame(data, rows, p);
    const AABB box(probeBox.center, probeBox.extents);
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3f& n = planes[i].normal;
        const Vector3f m(Dot(rows[0], n), Dot(rows[1], n), Dot(rows[2], n));
        const float length = Magnitude(m);
        if (!(length > 0.0f))
            continue;
        const float d = (planes[i].distance + Dot(n, p) - Dot(m, p)) / length;
        if (IsBoxOutside(box, m / length, d))
            return false;
    }
    return true;
}

void CullReflectionProbeBatch(void* userData, uint32_t rangeIndex)
{
    ProbeCullingJob& job = *static_cast<ProbeCullingJob*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    const int32_t* candidates = job.results->reflectionProbeCandidates.data();
    MutexLockScope lock(job.manager->GetLock());
    const dynamic_array<ProbeBox>& boxes = job.manager->GetProbeBoxes();
    const dynamic_array<ReflectionProbeData>& data = job.manager->GetProbeData();
    int32_t kept = 0;
    for (int64_t i = range.first; i < range.first + range.count; ++i)
    {
        const int32_t probe = candidates[i];
        if (size_t(probe) < boxes.size() && IsProbeVisible(boxes[size_t(probe)], data[size_t(probe)], job.planes, job.planeCount))
            job.visible[range.first + kept++] = probe;
    }
    job.kept[rangeIndex] = kept;
}

void CombineReflectionProbeBatches(void* userData)
{
    ProbeCullingJob& job = *static_cast<ProbeCullingJob*>(userData);
    int32_t total = 0;
    for (int32_t r = 0; r < job.rangeCount; ++r)
    {
        std::memmove(job.visible + total, job.visible + job.ranges[r].first, size_t(job.kept[r]) * sizeof(int32_t));
        total += job.kept[r];
    }
    job.visibleCount = total;
}

void FillVisibleReflectionProbes(void* userData)
{
    ProbeCullingJob* job = static_cast<ProbeCullingJob*>(userData);
    CullResults& results = *job->results;
    {
        MutexLockScope lock(job->manager->GetLock());
        const dynamic_array<ProbeBox>& boxes = job->manager->GetProbeBoxes();
        const dynamic_array<ReflectionProbeData>& data = job->manager->GetProbeData();
        dynamic_array<uint8_t> visible(MemLabelIdentifier::Default);
        visible.resize_initialized(boxes.size(), 0);
        for (int32_t i = 0; i < job->visibleCount; ++i)
            visible[size_t(job->visible[i])] = 1;
        for (const int32_t probe : results.reflectionProbeCandidates)
        {
            if (size_t(probe) >= boxes.size())
                continue;
            VisibleReflectionProbeRecord& record = results.visibleReflectionProbes.push_back();
            record.data = data[size_t(probe)];
            record.box = boxes[size_t(probe)];
            record.probeIndex = probe;
            record.visible = visible[size_t(probe)];
        }
    }
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, job->visible);
    KESTU_DELETE(job, MemLabelIdentifier::TempJobAlloc);
}

} // namespace

AABB ProbeWorldBounds(const VisibleReflectionProbeRecord& record)
{
    Vector3f rows[3];
    Vector3f p;
    GetProbeFrame(record.data, rows, p);
    // World = R^T (y - p) + p for a probe-space point y.
    const Vector3f c = record.box.center - p;
    const Vector3f e = record.box.extents;
    Vector3f centre = p;
    Vector3f extents;
    for (int a = 0; a < 3; ++a)
    {
        const Vector3f column(rows[0][a], rows[1][a], rows[2][a]);
        centre[a] += Dot(column, c);
        extents[a] = std::fabs(column.x) * e.x + std::fabs(column.y) * e.y + std::fabs(column.z) * e.z;
    }
    return AABB(centre, extents);
}

namespace
{
bool OverlapsWithVolume(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(std::fabs(a.m_Center[axis] - b.m_Center[axis]) < a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    return true;
}

struct ProbeListJob
{
    const RenderNodeQueue* queue;
    const dynamic_array<VisibleReflectionProbeRecord>* probes;
    PerObjectLists* lists;
    int32_t rangeCount;
    JobRange ranges[kMaxProbeJobs];
    dynamic_array<int32_t> entries[kMaxProbeJobs];
};

void PerObjectProbeBatch(void* userData, uint32_t rangeIndex)
{
    ProbeListJob& job = *static_cast<ProbeListJob*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    dynamic_array<int32_t>& entries = job.entries[rangeIndex];
    const dynamic_array<VisibleReflectionProbeRecord>& probes = *job.probes;
    const RenderNode* nodes = job.queue->GetNodes().data();
    uint32_t* offsets = job.lists->probeOffsets.data();
    for (int64_t n = range.first; n < range.first + range.count; ++n)
    {
        const RenderNode& node = nodes[n];
        offsets[n] = uint32_t(entries.size());
        if ((node.rendererData.flags & BaseRendererData::kReflectionProbeUsageMask) == 0)
            continue;
        bool named = false;
        if (node.reflectionProbeIndex != RenderNode::kNoProbe)
            for (size_t i = 0; i < probes.size() && !named; ++i)
                if (probes[i].visible != 0 && probes[i].probeIndex == node.reflectionProbeIndex)
                {
                    entries.push_back(int32_t(i));
                    named = true;
                }
        if (named)
            continue;
        for (size_t i = 0; i < probes.size(); ++i)
            if (probes[i].visible != 0 && OverlapsWithVolume(ProbeWorldBounds(probes[i]), node.reflectionProbeSampleBounds))
                entries.push_back(int32_t(i));
    }
}

void CombinePerObjectProbes(void* userData)
{
    ProbeListJob* job = static_cast<ProbeListJob*>(userData);
    PerObjectLists& lists = *job->lists;
    uint32_t* offsets = lists.probeOffsets.data();
    for (int32_t r = 0; r < job->rangeCount; ++r)
    {
        const uint32_t base = uint32_t(lists.probeEntries.size());
        for (int64_t n = job->ranges[r].first; n < job->ranges[r].first + job->ranges[r].count; ++n)
            offsets[n] += base;
        lists.probeEntries.insert(lists.probeEntries.end(), job->entries[r].data(), job->entries[r].data() + job->entries[r].size());
    }
    offsets[job->queue->GetNodeCount()] = uint32_t(lists.probeEntries.size());
    KESTU_DELETE(job, MemLabelIdentifier::TempJobAlloc);
}
} // namespace

void CullReflectionProbes(CullResults& results)
{
    results.reflectionProbeCandidates.clear();
    results.visibleReflectionProbes.clear();
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr)
        return;
    const SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    {
        MutexLockScope lock(manager->GetLock());
        const dynamic_array<ReflectionProbeData>& data = manager->GetProbeData();
        for (size_t i = 0; i < data.size(); ++i)
            if ((uint64_t(data[i].sceneHandle) & parameters.sceneMask) != 0)
                results.reflectionProbeCandidates.push_back(int32_t(i));
    }
    const int32_t count = int32_t(results.reflectionProbeCandidates.size());
    if (count == 0)
        return;
    ProbeCullingJob* job = KESTU_NEW(ProbeCullingJob, MemLabelIdentifier::TempJobAlloc);
    job->results = &results;
    job->manager = manager;
    job->planeCount = std::clamp(parameters.cullingPlaneCount, 0, SceneCullingParameters::kMaxCullingPlanes);
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + job->planeCount, job->planes);
    job->visible = static_cast<int32_t*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, size_t(count) * sizeof(int32_t)));
    job->visibleCount = 0;
    job->rangeCount = ConfigureJobRanges(job->ranges, count, kProbesPerCullingJob);
    ScheduleCullingForEach(results.reflectionProbeCullingFence, &CullReflectionProbeBatch, job, uint32_t(job->rangeCount), &CombineReflectionProbeBatches,
        results.occlusionFence);
    ScheduleCullingJob(results.reflectionProbeFinishFence, &FillVisibleReflectionProbes, job, results.reflectionProbeCullingFence);
}

void SchedulePerObjectProbes(const RenderNodeQueue& queue, const dynamic_array<VisibleReflectionProbeRecord>& probes, PerObjectLists& lists)
{
    SyncCullingFence(lists.probeFence);
    const int32_t nodes = int32_t(std::min<size_t>(queue.GetNodeCount(), size_t(INT32_MAX - 1)));
    lists.probeEntries.clear();
    lists.probeOffsets.resize_initialized(size_t(nodes) + 1, 0u);
    std::fill(lists.probeOffsets.begin(), lists.probeOffsets.end(), 0u);
    if (nodes == 0 || probes.empty())
        return;
    const int64_t jobs = (int64_t(nodes) * int64_t(probes.size()) + kNodeProbePairsPerJob - 1) / kNodeProbePairsPerJob;
    const int32_t perJob = int32_t(std::max<int64_t>(int64_t(nodes) / std::max<int64_t>(jobs, 1), 1));
    ProbeListJob* job = KESTU_NEW(ProbeListJob, MemLabelIdentifier::TempJobAlloc);
    job->queue = &queue;
    job->probes = &probes;
    job->lists = &lists;
    job->rangeCount = ConfigureJobRanges(job->ranges, nodes, perJob);
    for (dynamic_array<int32_t>& entries : job->entries)
        entries = dynamic_array<int32_t>(MemLabelIdentifier::TempJobAlloc);
    ScheduleCullingForEach(lists.probeFence, &PerObjectProbeBatch, job, uint32_t(job->rangeCount), &CombinePerObjectProbes, JobGroupHandle());
}
