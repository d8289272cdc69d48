#include "Runtime/Camera/CullingGroup.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
dynamic_array<CullingGroup*>* s_CullingGroups = nullptr;

InitCleanupCallback s_CullingGroupListNode(
    [](void*) { s_CullingGroups = KESTU_NEW(dynamic_array<CullingGroup*>, MemLabelIdentifier::Culling, MemLabelIdentifier::DynamicArray); },
    [](void*) {
        KESTU_DELETE(s_CullingGroups, MemLabelIdentifier::Culling);
        s_CullingGroups = nullptr;
    });

// The groups a cull is sending events for, on the main thread's stack: a group destroyed by a
// handler blanks its entry, so the rest of the pass never reaches freed memory. Nested culls
// (a handler rendering another camera) chain theirs.
struct EventDispatch
{
    CullingGroup** groups;
    size_t count;
    EventDispatch* outer;
};
EventDispatch* s_EventDispatch = nullptr;

void ForgetInEventDispatch(const CullingGroup* group)
{
    for (EventDispatch* dispatch = s_EventDispatch; dispatch != nullptr; dispatch = dispatch->outer)
        for (size_t i = 0; i < dispatch->count; ++i)
            if (dispatch->groups[i] == group)
                dispatch->groups[i] = nullptr;
}

void DestroyOnMainThread(void* group)
{
    KESTU_DELETE(static_cast<CullingGroup*>(group), MemLabelIdentifier::Culling);
}
} // namespace

CullingGroup::CullingGroup()
    : m_ListIndex(-1)
    , m_TargetCamera(0)
    , m_Spheres(nullptr)
    , m_SphereCount(0)
    , m_States(nullptr)
    , m_PreviousStates(nullptr)
    , m_ReferencePoint(0.0f, 0.0f, 0.0f)
    , m_ReferenceTransform(0)
    , m_Distances(nullptr)
    , m_DistanceCount(0)
    , m_KeepBeyondLastBand(0)
{
}

CullingGroup::~CullingGroup()
{
    SetCullingGroupRegistered(*this, false);
    ForgetInEventDispatch(this);
    KESTU_FREE(MemLabelIdentifier::Culling, m_States);
    KESTU_FREE(MemLabelIdentifier::Culling, m_PreviousStates);
    KESTU_FREE(MemLabelIdentifier::Culling, m_Distances);
    m_SpheresArray.Release();
    m_ScriptingObject.Release();
}

void CullingGroup::SetScriptingObject(ScriptingObjectPtr object)
{
    m_ScriptingObject.Release();
    m_ScriptingObject.AcquireWeak(object);
}

bool CullingGroup::ResizeStates(int32_t count)
{
    if (count == m_SphereCount && (count == 0 || m_States != nullptr))
        return true;
    uint8_t* states = count > 0 ? static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::Culling, size_t(count))) : nullptr;
    uint8_t* previous = count > 0 ? static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::Culling, size_t(count))) : nullptr;
    const int32_t kept = count < m_SphereCount ? count : m_SphereCount;
    if (count > 0)
    {
        std::memset(states, 0, size_t(count));
        std::memset(previous, 0, size_t(count));
        if (kept > 0)
        {
            std::memcpy(states, m_States, size_t(kept));
            std::memcpy(previous, m_PreviousStates, size_t(kept));
        }
    }
    KESTU_FREE(MemLabelIdentifier::Culling, m_States);
    KESTU_FREE(MemLabelIdentifier::Culling, m_PreviousStates);
    m_States = states;
    m_PreviousStates = previous;
    return true;
}

bool CullingGroup::SetBoundingSpheres(const Vector4f* spheres, int32_t count)
{
    if (count < 0 || (spheres == nullptr && count > 0))
    {
        ErrorStringMsg("CullingGroup.SetBoundingSpheres: invalid sphere array (count %d)", int(count));
        return false;
    }
    ResizeStates(count);
    m_SpheresArray.Release();
    m_Spheres = spheres;
    m_SphereCount = count;
    return true;
}

bool CullingGroup::SetBoundingSpheresArray(ScriptingArrayPtr spheres, int32_t count)
{
    const int64_t length = spheres != nullptr ? ScriptingArrayLength(spheres) : 0;
    if (count < 0 || count > length)
    {
        ErrorStringMsg("CullingGroup.SetBoundingSpheres: count %d is outside the array's %d spheres", int(count), int(length));
        return false;
    }
    const Vector4f* first = length > 0 ? static_cast<const Vector4f*>(ScriptingArrayElementPtr(spheres, 0, int32_t(sizeof(Vector4f)))) : nullptr;
    SetBoundingSpheres(first, count);
    // Pinned: the jobs read the elements where they are.
    m_SpheresArray.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(spheres));
    return true;
}

bool CullingGroup::SetBoundingDistances(const float* distances, size_t count)
{
    if (count > kCullingGroupMaxDistances)
    {
        ErrorStringMsg("CullingGroup.SetBoundingDistances: at most %d distances are allowed (given %zu)", int(kCullingGroupMaxDistances), count);
        return false;
    }
    if (distances == nullptr && count > 0)
    {
        ErrorString("CullingGroup.SetBoundingDistances: invalid distance array");
        return false;
    }
    float* copy = count > 0 ? static_cast<float*>(KESTU_MALLOC(MemLabelIdentifier::Culling, count * sizeof(float))) : nullptr;
    if (count > 0)
        std::memcpy(copy, distances, count * sizeof(float));
    KESTU_FREE(MemLabelIdentifier::Culling, m_Distances);
    m_Distances = copy;
    m_DistanceCount = count;
    return true;
}

CullingGroup* CreateCullingGroup()
{
    return KESTU_NEW(CullingGroup, MemLabelIdentifier::Culling);
}

void DestroyCullingGroup(CullingGroup* group)
{
    if (group == nullptr)
        return;
    // The finaliser thread must not touch the list a cull walks.
    if (!Thread::CurrentThreadIsMainThread() && IsJobQueueCreated())
    {
        GetBackgroundJobQueue().ScheduleMainThreadJob(&DestroyOnMainThread, group);
        return;
    }
    DestroyOnMainThread(group);
}

dynamic_array<CullingGroup*>& GetCullingGroupList()
{
    return *s_CullingGroups;
}

void SetCullingGroupRegistered(CullingGroup& group, bool on)
{
    if (s_CullingGroups == nullptr)
        return;
    dynamic_array<CullingGroup*>& list = *s_CullingGroups;
    const bool registered = group.m_ListIndex >= 0;
    if (on && !registered)
    {
        group.m_ListIndex = int32_t(list.size());
        list.push_back(&group);
    }
    else if (!on && registered)
    {
        const size_t index = size_t(group.m_ListIndex);
        CullingGroup* last = list.back();
        list[index] = last;
        last->m_ListIndex = int32_t(index);
        list.pop_back();
        group.m_ListIndex = -1;
    }
}

Vector3f GetCullingGroupReferencePoint(const CullingGroup& group)
{
    const int32_t transformID = group.GetReferenceTransform();
    if (transformID != 0)
        if (const Transform* transform = dynamic_cast<const Transform*>(InstanceIDMapFind(transformID)))
            return transform->GetPosition();
    return group.GetReferencePointValue();
}

// --- sphere jobs ---

void CullSpheresByPlanes(const math::float4* planes, int preparedPlaneCount, const Vector4f* spheres, int32_t first, int32_t count,
    uint8_t* states, uint8_t bit, bool clear)
{
    for (int32_t i = first; i < first + count; ++i)
    {
        if (IntersectSphereOptimizedPlanes(spheres[i], planes, preparedPlaneCount))
            states[i] |= bit;
        else if (clear)
            states[i] &= uint8_t(~bit);
    }
}

void CullingGroupDistanceBands(const Vector4f* spheres, uint8_t* states, int32_t first, int32_t count, const Vector3f& referencePoint,
    const float* distances, size_t distanceCount)
{
    const int32_t end = first + count;
    int32_t i = first;
    // Four spheres at a time: their squared distances against every (r + d)^2.
    for (; i + 4 <= end; i += 4)
    {
        math::float4 x = math::Load(&spheres[i].x), y = math::Load(&spheres[i + 1].x);
        math::float4 z = math::Load(&spheres[i + 2].x), w = math::Load(&spheres[i + 3].x);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const math::float4 dx = _mm_sub_ps(x, math::Splat(referencePoint.x));
        const math::float4 dy = _mm_sub_ps(y, math::Splat(referencePoint.y));
        const math::float4 dz = _mm_sub_ps(z, math::Splat(referencePoint.z));
        const math::float4 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        __m128i bands = _mm_setzero_si128();
        for (size_t k = 0; k < distanceCount; ++k)
        {
            const math::float4 reach = _mm_add_ps(w, math::Splat(distances[k]));
            // A true lane is all ones (-1): subtracting counts it.
            bands = _mm_sub_epi32(bands, _mm_castps_si128(_mm_cmpgt_ps(squared, _mm_mul_ps(reach, reach))));
        }
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bands);
        for (int lane = 0; lane < 4; ++lane)
            states[i + lane] = uint8_t(lanes[lane] & kCullingGroupBandMask);
    }
    for (; i < end; ++i)
    {
        const Vector4f& s = spheres[i];
        const float dx = s.x - referencePoint.x, dy = s.y - referencePoint.y, dz = s.z - referencePoint.z;
        const float squared = dx * dx + dy * dy + dz * dz;
        int32_t band = 0;
        for (size_t k = 0; k < distanceCount; ++k)
        {
            const float reach = s.w + distances[k];
            band += squared > reach * reach ? 1 : 0;
        }
        states[i] = uint8_t(band & kCullingGroupBandMask);
    }
}

void CullingGroupVisibility(const CullingGroupChunk& chunk, const math::float4* planes, int preparedPlaneCount)
{
    // No occlusion module exists: the planes decide.
    CullSpheresByPlanes(planes, preparedPlaneCount, chunk.spheres, chunk.first, chunk.count, chunk.states, kCullingGroupVisibleBit, true);
}

void CullingGroupBatch(const CullingGroupChunk& chunk, const math::float4* planes, int preparedPlaneCount)
{
    switch (chunk.mode)
    {
        case 0:
            for (int32_t i = chunk.first; i < chunk.first + chunk.count; ++i)
                chunk.states[i] &= kCullingGroupBandMask;
            break;
        case 1:
            CullingGroupVisibility(chunk, planes, preparedPlaneCount);
            break;
        case 2:
            CullingGroupDistanceBands(chunk.spheres, chunk.states, chunk.first, chunk.count, chunk.referencePoint, chunk.distances, chunk.distanceCount);
            break;
        case 3:
            CullingGroupDistanceBands(chunk.spheres, chunk.states, chunk.first, chunk.count, chunk.referencePoint, chunk.distances, chunk.distanceCount);
            CullingGroupVisibility(chunk, planes, preparedPlaneCount);
            break;
        default:
            break;
    }
    if (chunk.beyondLastBand != 0)
        for (int32_t i = chunk.first; i < chunk.first + chunk.count; ++i)
            if (size_t(chunk.states[i] & kCullingGroupBandMask) >= chunk.distanceCount)
                chunk.states[i] &= kCullingGroupBandMask;
}

namespace
{
struct CullingGroupRecord
{
    const Vector4f* spheres;
    int32_t sphereCount;
    Vector3f referencePoint;
    const float* distances;
    size_t distanceCount;
    uint8_t* states;
    uint8_t beyondLastBand;
    int32_t mode;
};

// Everything the jobs read: freed by the final step.
struct CullingGroupJobData
{
    math::float4 planes[SceneCullingParameters::kMaxCullingPlanes];
    int preparedPlaneCount = 0;
    dynamic_array<CullingGroupRecord> records{MemLabelIdentifier::TempJobAlloc};
    dynamic_array<JobBlockBalancer::Block> blocks{MemLabelIdentifier::TempJobAlloc};
    dynamic_array<uint32_t> blockRecords{MemLabelIdentifier::TempJobAlloc};
    dynamic_array<JobBlockBalancer::Job> jobs{MemLabelIdentifier::TempJobAlloc};
};

void CullingGroupJob(void* userData, uint32_t jobIndex)
{
    const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
    const JobBlockBalancer::Job& job = data.jobs[jobIndex];
    for (int64_t b = job.firstBlock; b < job.firstBlock + job.blockCount; ++b)
    {
        const JobBlockBalancer::Block& block = data.blocks[size_t(b)];
        const CullingGroupRecord& record = data.records[data.blockRecords[size_t(b)]];
        CullingGroupChunk chunk;
        chunk.spheres = record.spheres;
        chunk.states = record.states;
        chunk.first = int32_t(block.offset);
        chunk.count = int32_t(block.count);
        chunk.mode = record.mode;
        chunk.referencePoint = record.referencePoint;
        chunk.distances = record.distances;
        chunk.distanceCount = record.distanceCount;
        chunk.beyondLastBand = record.beyondLastBand;
        CullingGroupBatch(chunk, data.planes, data.preparedPlaneCount);
    }
}

void FreeCullingGroupJobData(void* userData)
{
    KESTU_DELETE(static_cast<CullingGroupJobData*>(userData), MemLabelIdentifier::TempJobAlloc);
}
} // namespace

void ScheduleCullingGroups(JobGroupHandle& fence, const dynamic_array<CullingGroup*>& groups, const SceneCullingParameters& parameters,
    int32_t cameraInstanceID, const JobGroupHandle& dependency)
{
    fence = JobGroupHandle();
    if (groups.empty())
        return;
    CullingGroupJobData* data = KESTU_NEW(CullingGroupJobData, MemLabelIdentifier::TempJobAlloc);
    int64_t total = 0;
    for (CullingGroup* group : groups)
    {
        const int32_t target = group->GetTargetCamera();
        const Object* targetObject = target != 0 ? InstanceIDMapFind(target) : nullptr;
        if (targetObject != nullptr && target != cameraInstanceID)
            continue;
        CullingGroupRecord record = {};
        record.spheres = group->GetBoundingSpheres();
        record.sphereCount = group->GetSphereCount();
        record.states = group->GetStates();
        record.mode = (targetObject != nullptr ? 1 : 0) + (group->GetDistanceCount() != 0 ? 2 : 0);
        if (group->GetDistanceCount() != 0)
        {
            record.referencePoint = GetCullingGroupReferencePoint(*group);
            record.distances = group->GetBoundingDistances();
            record.distanceCount = group->GetDistanceCount();
            record.beyondLastBand = group->GetKeepBeyondLastBand() ? 0 : 1;
        }
        data->records.push_back(record);
        total += record.sphereCount;
    }
    if (total == 0)
    {
        FreeCullingGroupJobData(data);
        return;
    }
    const int32_t length = total > INT32_MAX ? INT32_MAX : int32_t(total);
    const int32_t jobCount = CalculateJobCountForRange(length, 256);
    const uint64_t chunkSize = (uint64_t(total) + uint64_t(jobCount) - 1) / uint64_t(jobCount);
    JobBlockBalancer balancer(chunkSize);
    for (const CullingGroupRecord& record : data->records)
        balancer.AddSource(uint64_t(record.sphereCount), data->blocks, data->blockRecords);
    data->jobs = balancer.GetJobs();
    data->preparedPlaneCount = PrepareOptimizedPlanes(parameters.cullingPlanes, parameters.cullingPlaneCount, data->planes);
    ScheduleCullingForEach(fence, &CullingGroupJob, data, uint32_t(data->jobs.size()), &FreeCullingGroupJobData, dependency);
}

// --- events ---

namespace
{
void CollectEvents(CullingGroup& group, dynamic_array<CullingGroupEvent>& events, bool visibleOnly)
{
    events.clear();
    uint8_t* states = group.GetStates();
    uint8_t* previous = group.GetPreviousStates();
    for (int32_t i = 0; i < group.GetSphereCount(); ++i)
    {
        const uint8_t state = states[i];
        if (state == previous[i] || (visibleOnly && (state & kCullingGroupVisibleBit) == 0))
            continue;
        CullingGroupEvent& event = events.push_back();
        event.index = i;
        event.previousState = previous[i];
        event.currentState = state;
        event.padding[0] = event.padding[1] = 0;
        previous[i] = state;
    }
}
} // namespace

void CollectVisibleChangeEvents(CullingGroup& group, dynamic_array<CullingGroupEvent>& events)
{
    CollectEvents(group, events, true);
    SendCullingGroupEvents(group, events.data(), int32_t(events.size()));
}

void CollectChangeEvents(CullingGroup& group, dynamic_array<CullingGroupEvent>& events)
{
    CollectEvents(group, events, false);
    SendCullingGroupEvents(group, events.data(), int32_t(events.size()));
}

void SendCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    ScriptingObjectPtr object = group.GetScriptingObject();
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPointer();
    if (object == nullptr || classes == nullptr || classes->cullingGroupSendEvents == nullptr)
        return;
    ScriptingMethodPtr method = classes->cullingGroupSendEvents;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(object);
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(events));
    invocation.Arguments().AddInt(count);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void CullCullingGroupsForCamera(const dynamic_array<CullingGroup*>& groups, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
    IndexList* visibleLists, const JobGroupHandle& dependency)
{
    (void)visibleLists; // only occlusion would read them
    JobGroupHandle fence;
    ScheduleCullingGroups(fence, groups, parameters, cameraInstanceID, dependency);
    SyncCullingFence(fence);

    // Handlers may dispose of groups (any of them) or make new ones: walk a copy.
    dynamic_array<CullingGroup*> targets(MemLabelIdentifier::TempAlloc);
    for (CullingGroup* group : groups)
        if (group->GetTargetCamera() == cameraInstanceID)
            targets.push_back(group);
    if (targets.empty())
        return;
    EventDispatch dispatch = {targets.data(), targets.size(), s_EventDispatch};
    s_EventDispatch = &dispatch;
    dynamic_array<CullingGroupEvent> events(MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < targets.size(); ++i)
    {
        if (targets[i] != nullptr)
            CollectVisibleChangeEvents(*targets[i], events);
        if (targets[i] != nullptr)
            CollectChangeEvents(*targets[i], events);
    }
    s_EventDispatch = dispatch.outer;
}
