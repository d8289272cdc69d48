#include "Runtime/Camera/SceneCulling.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/OptionalRenderModuleInterface.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Renderer/LODGroupManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GIInterface.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int32_t kNodesPerCullingJob = 256;
constexpr int32_t kPositionsPerFilterJob = 500;
constexpr int32_t kMaxJobs = 16;
constexpr size_t kIndexListAlignment = 16;

uint32_t LayerBit(int32_t layer)
{
    return 1u << (uint32_t(layer) & 31u);
}

float LayerDistance(const SceneCullingParameters& parameters, int32_t layer)
{
    return parameters.layerCullDistances[uint32_t(layer) & 31u];
}

// n.c + d + |n|.e < 0: the box lies wholly behind the plane (a touching box does not).
bool IsBoxOutsidePlane(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    const float distance = Dot(n, box.m_Center) + plane.distance + std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
        std::fabs(n.z) * box.m_Extent.z;
    return distance < 0.0f;
}

// --- renderer culling jobs ---

struct NodeCullingJob
{
    const SceneCullingParameters* parameters;
    SceneNodeList list;
    IndexList* visible;
    int32_t listIndex;
    bool occlusion;
    int32_t preparedPlaneCount;
    math::float4 planes[SceneCullingParameters::kMaxCullingPlanes];
    int32_t rangeCount;
    JobRange ranges[kMaxJobs];
    int32_t kept[kMaxJobs];
};

// One range of one list, written into the visible list from the range's first position on.
void CullNodeBatch(void* data, uint32_t rangeIndex)
{
    NodeCullingJob& job = *static_cast<NodeCullingJob*>(data);
    const JobRange& range = job.ranges[rangeIndex];
    job.kept[rangeIndex] = 0;
    // With occlusion the module culls the static nodes.
    if (job.listIndex == kStaticSceneNodes && job.occlusion)
        return;
    const SceneCullingParameters& parameters = *job.parameters;
    int32_t* out = job.visible->indices + range.first;
    int32_t count = CullNodesByMasks(job.list.nodes, int32_t(range.first), int32_t(range.first + range.count), parameters, out);
    count = CullNodesByPlanes(job.list.bounds, job.planes, job.preparedPlaneCount, out, count);
    count = CullNodesByLayerDistance(job.list.nodes, job.list.bounds, parameters, out, count);
    if (parameters.customCullingCallback != nullptr)
    {
        IndexList kept;
        kept.indices = out;
        kept.size = count;
        kept.capacity = int32_t(range.count);
        parameters.customCullingCallback(job.list.nodes, job.list.bounds, kept, parameters.customCullingUserData);
        // It may only shrink the list.
        count = std::clamp(kept.size, 0, count);
    }
    job.kept[rangeIndex] = count;
}

// The ranges' kept indices moved down behind each other, in range order: ascending positions.
void CombineNodeBatches(void* data)
{
    NodeCullingJob* job = static_cast<NodeCullingJob*>(data);
    int32_t total = 0;
    if (!(job->listIndex == kStaticSceneNodes && job->occlusion))
    {
        int32_t* indices = job->visible->indices;
        for (int32_t r = 0; r < job->rangeCount; ++r)
        {
            const int32_t first = int32_t(job->ranges[r].first);
            if (first != total && job->kept[r] > 0)
                std::memmove(indices + total, indices + first, size_t(job->kept[r]) * sizeof(int32_t));
            total += job->kept[r];
        }
    }
    job->visible->size = total;
    KESTU_DELETE(job, MemLabelIdentifier::TempJobAlloc);
}

// --- renderer-type filter jobs ---

struct TypeFilterJob
{
    CullResults* results;
    const SceneNodeList* lists;
    const IndexList* visible;
    int32_t listOffsets[kSceneNodeListCount];
    int32_t total;
    uint8_t hasCallbacks[kRendererTypeCount];
    int32_t rangeCounts[kSceneNodeListCount];
    // Where each list's ranges start among the parallel jobs: a list has at most as many
    // ranges as its node count gives, known before culling ends.
    int32_t firstJobs[kSceneNodeListCount + 1];
    JobRange ranges[kSceneNodeListCount][kMaxJobs];
    int32_t keptCounts[kSceneNodeListCount][kMaxJobs];
    // One slot per visible position of every list.
    int32_t* kept;
};

bool TypeHasCallbacks(const TypeFilterJob& job, const BaseRenderer& renderer)
{
    const uint32_t type = renderer.GetRendererType();
    return type < uint32_t(kRendererTypeCount) && job.hasCallbacks[type] != 0;
}

// The running sums of the visible lists, which types have callbacks, the ranges.
void PrepareTypeFilter(void* data)
{
    TypeFilterJob& job = *static_cast<TypeFilterJob*>(data);
    int32_t sum = 0;
    for (int32_t k = 0; k < kSceneNodeListCount; ++k)
    {
        job.listOffsets[k] = sum;
        const int32_t size = job.visible[k].size;
        job.rangeCounts[k] = size > 0 ? ConfigureJobRanges(job.ranges[k], size, kPositionsPerFilterJob) : 0;
        sum += std::max(size, 0);
    }
    job.total = sum;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (int32_t type = 0; type < int32_t(kRendererTypeCount); ++type)
        job.hasCallbacks[type] = callbacks.rendererTypeCallbacks[type].GetNumRegistered() != 0 ? 1 : 0;
    job.kept = sum > 0 ? static_cast<int32_t*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, size_t(sum) * sizeof(int32_t))) : nullptr;
}

void FilterRendererTypes(void* data, uint32_t index)
{
    TypeFilterJob& job = *static_cast<TypeFilterJob*>(data);
    int32_t k = 0;
    while (int32_t(index) >= job.firstJobs[k + 1])
        ++k;
    const int32_t r = int32_t(index) - job.firstJobs[k];
    if (r >= job.rangeCounts[k])
        return;
    const JobRange& range = job.ranges[k][r];
    const IndexList& visible = job.visible[k];
    const SceneNode* nodes = job.lists[k].nodes;
    int32_t* out = job.kept + job.listOffsets[k] + range.first;
    int32_t kept = 0;
    for (int64_t p = range.first; p < range.first + range.count; ++p)
    {
        const SceneNode& node = nodes[visible.indices[p]];
        if (node.renderer == nullptr)
            continue;
        if ((node.flags & SceneNode::kWillRenderObjectBit) != 0 || TypeHasCallbacks(job, *node.renderer))
            out[kept++] = int32_t(p);
    }
    job.keptCounts[k][r] = kept;
}

void CombineRendererTypes(void* data)
{
    TypeFilterJob* job = static_cast<TypeFilterJob*>(data);
    CullResults& results = *job->results;
    for (int32_t k = 0; k < kSceneNodeListCount; ++k)
    {
        const SceneNode* nodes = job->lists[k].nodes;
        const IndexList& visible = job->visible[k];
        for (int32_t r = 0; r < job->rangeCounts[k]; ++r)
        {
            const int32_t* kept = job->kept + job->listOffsets[k] + job->ranges[k][r].first;
            for (int32_t i = 0; i < job->keptCounts[k][r]; ++i)
            {
                const SceneNode& node = nodes[visible.indices[kept[i]]];
                BaseRenderer* renderer = node.renderer;
                if ((node.flags & SceneNode::kWillRenderObjectBit) != 0)
                    results.willRenderRenderers.push_back(renderer);
                if (TypeHasCallbacks(*job, *renderer))
                    results.rendererTypeLists[renderer->GetRendererType()].push_back(renderer);
            }
        }
    }
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, job->kept);
    KESTU_DELETE(job, MemLabelIdentifier::TempJobAlloc);
}

// A renderer's own request for the callbacks of its type: only while a camera renders.
void InvokeForCurrentCamera(BaseRenderer& renderer)
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr || !camera->IsRendering())
        return;
    RendererCameraData data;
    BuildRendererCameraData(data, *camera, camera->GetWorldToCameraMatrix());
    BaseRenderer* self = &renderer;
    InvokeRendererTypeCallbackList(renderer.GetRendererType(), &self, 1, data);
}

InitCleanupCallback s_RendererTypeCallbackInvokerNode([](void*) { BaseRenderer::SetRendererTypeCallbackInvoker(&InvokeForCurrentCamera); },
    [](void*) { BaseRenderer::SetRendererTypeCallbackInvoker(nullptr); });
} // namespace

// --- job helpers ---

void ScheduleCullingForEach(JobGroupHandle& fence, JobForEachFunc body, void* data, uint32_t count, JobFunc combine, const JobGroupHandle& dependency)
{
    if (IsJobQueueCreated())
    {
        ScheduleJobForEachDepends(fence, body, data, count, dependency, combine);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        body(data, i);
    if (combine != nullptr)
        combine(data);
}

void ScheduleCullingJob(JobGroupHandle& fence, JobFunc body, void* data, const JobGroupHandle& dependency)
{
    if (IsJobQueueCreated())
    {
        ScheduleJobDepends(fence, body, data, dependency);
        return;
    }
    body(data);
}

void SyncCullingFence(JobGroupHandle& fence)
{
    if (fence.IsValid())
        SyncJobGroupHandle(fence);
}

// --- index lists ---

void AllocateIndexList(IndexList& list, int32_t capacity)
{
    FreeIndexList(list);
    if (capacity <= 0)
        return;
    list.indices = static_cast<int32_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, size_t(capacity) * sizeof(int32_t), kIndexListAlignment));
    list.capacity = capacity;
}

void FreeIndexList(IndexList& list)
{
    if (list.indices != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, list.indices);
    list = IndexList();
}

void AllocateIndexListsForNodeLists(const SceneNodeList* nodeLists, IndexList* lists)
{
    for (int32_t k = 0; k < kSceneNodeListCount; ++k)
        AllocateIndexList(lists[k], int32_t(std::min<uint64_t>(nodeLists[k].count, uint64_t(INT32_MAX))));
}

size_t CountNonEmptyIndexLists(const IndexList* lists)
{
    size_t count = 0;
    for (int32_t k = 0; k < kSceneNodeListCount; ++k)
        count += lists[k].size > 0 ? 1 : 0;
    return count;
}

// --- culling results ---

CullResults::CullResults()
    : occlusionInUse(false)
    , occlusionVisibility(nullptr)
    , willRenderRenderers(MemLabelIdentifier::TempJobAlloc)
    , visibleReflectionProbes(MemLabelIdentifier::TempJobAlloc)
    , reflectionProbeCandidates(MemLabelIdentifier::TempJobAlloc)
    , lodData(MemLabelIdentifier::TempJobAlloc)
    , extraRenderNodeProviders(MemLabelIdentifier::TempJobAlloc)
    , shadowCasterRecords(MemLabelIdentifier::TempJobAlloc)
    , lightIndices(MemLabelIdentifier::TempJobAlloc)
    , lightShadowFlags(MemLabelIdentifier::TempJobAlloc)
    , shadowCullingData(nullptr)
    , culled(false)
    , sharedRenderData(nullptr)
    , replacementShader(nullptr)
    , frame(0)
{
    if (const TimeManager* time = GetTimeManagerPtr())
        frame = time->GetFrameCount();
    for (dynamic_array<BaseRenderer*>& list : rendererTypeLists)
        list = dynamic_array<BaseRenderer*>(MemLabelIdentifier::TempJobAlloc);
}

CullResults::~CullResults()
{
#if KESTU_ASSERTS_ENABLED
    if (const TimeManager* time = GetTimeManagerPtr(); time != nullptr && time->GetFrameCount() != frame)
        WarningStringMsg("Culling results of frame %llu released in frame %llu: culling memory must be released within its frame",
            static_cast<unsigned long long>(frame), static_cast<unsigned long long>(time->GetFrameCount()));
#endif
    WaitForCullingJobs(*this);
    ReleaseSharedRenderData(*this);
    for (IndexList& list : visibleLists)
        FreeIndexList(list);
    for (ExtraRenderNodeProvider* provider : extraRenderNodeProviders)
        if (provider != nullptr)
            provider->Release();
    extraRenderNodeProviders.clear();
    if (shadowCullingData != nullptr)
        KESTU_DELETE(shadowCullingData, MemLabelIdentifier::TempJobAlloc);
    shadowCullingData = nullptr;
    ReleaseActiveLightReferences(activeLights);
    for (ShadowCasterRecord& record : shadowCasterRecords)
        for (IndexList& list : record.visibleCasters)
            FreeIndexList(list);
    GetSceneCullingParameters().visibleLists = nullptr;
}

void WaitForCullingJobs(CullResults& results)
{
    SyncCullingFence(results.rendererCullingFence);
    SyncCullingFence(results.occlusionFence);
    SyncCullingFence(results.lightCullingFinishFence);
    SyncCullingFence(results.lightCullingFence);
    SyncCullingFence(results.reflectionProbeCullingFence);
    SyncCullingFence(results.reflectionProbeFinishFence);
    // The filter writes the per-type lists the destructor frees.
    SyncCullingFence(results.rendererTypeFilterFence);
    // After the light-culling finish job, which may have added records and their jobs.
    for (ShadowCasterRecord& record : results.shadowCasterRecords)
        SyncCullingFence(record.fence);
}

void PrepareCullResults(CullResults& results, void* occlusionData)
{
    SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    parameters.sceneNodeLists[kExtensionNodes0] = SceneNodeList{};
    parameters.sceneNodeLists[kExtensionNodes1] = SceneNodeList{};
    parameters.occlusionData = occlusionData;
    // Only the occlusion module could make use of the data; none exists.
    results.occlusionVisibility = nullptr;
    results.occlusionInUse = false;
}

void SetCullingPlanes(SceneCullingParameters& parameters, const LODParameters& lod, uint32_t cullingMask, uint64_t sceneMask, const Plane* planes,
    int32_t count)
{
    if (count > SceneCullingParameters::kMaxCullingPlanes)
    {
        ErrorStringMsg("Culling takes at most %d planes; %d were given, the rest are ignored", SceneCullingParameters::kMaxCullingPlanes, count);
        count = SceneCullingParameters::kMaxCullingPlanes;
    }
    if (count < 0 || planes == nullptr)
        count = 0;
    parameters.lodParameters = lod;
    std::copy(planes, planes + count, parameters.cullingPlanes);
    parameters.cullingPlaneCount = count;
    parameters.cullingMask = cullingMask;
    parameters.sceneMask = sceneMask;
}

void AllocateVisibleIndexLists(CullResults& results)
{
    SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    for (int32_t k = 0; k < kSceneNodeListCount; ++k)
    {
        if (k == kStaticSceneNodes && results.occlusionInUse)
            continue;
        AllocateIndexList(results.visibleLists[k], int32_t(std::min<uint64_t>(parameters.sceneNodeLists[k].count, uint64_t(INT32_MAX))));
    }
    parameters.visibleLists = results.visibleLists;
}

void ScheduleRendererCulling(JobGroupHandle& fence, const SceneCullingParameters& parameters, IndexList* visibleLists)
{
    JobGroupHandle fences[kSceneNodeListCount];
    uint32_t fenceCount = 0;
    for (int32_t k = 0; k < kSceneNodeListCount; ++k)
    {
        const SceneNodeList& list = parameters.sceneNodeLists[k];
        IndexList& visible = visibleLists[k];
        visible.size = 0;
        const int32_t count = int32_t(std::min<uint64_t>(list.count, uint64_t(visible.capacity)));
        AssertMsg(uint64_t(count) == list.count, "A visible list is smaller than its node list");
        if (count <= 0 || list.nodes == nullptr || list.bounds == nullptr || visible.indices == nullptr)
            continue;
        NodeCullingJob* job = KESTU_NEW(NodeCullingJob, MemLabelIdentifier::TempJobAlloc);
        job->parameters = &parameters;
        job->list = list;
        job->visible = &visible;
        job->listIndex = k;
        job->occlusion = false;
        job->preparedPlaneCount = PrepareOptimizedPlanes(parameters.cullingPlanes, std::clamp(parameters.cullingPlaneCount, 0, SceneCullingParameters::kMaxCullingPlanes), job->planes);
        job->rangeCount = ConfigureJobRanges(job->ranges, count, kNodesPerCullingJob);
        ScheduleCullingForEach(fences[fenceCount], &CullNodeBatch, job, uint32_t(job->rangeCount), &CombineNodeBatches, JobGroupHandle());
        if (fences[fenceCount].IsValid())
            ++fenceCount;
    }
    SyncCullingFence(fence);
    if (fenceCount == 1)
        fence = fences[0];
    else if (fenceCount > 1)
        fence = GetJobQueue().ScheduleDependencies(fences, fenceCount);
}

void ScheduleRendererTypeFilter(CullResults& results, const JobGroupHandle& dependency)
{
    TypeFilterJob* job = KESTU_NEW(TypeFilterJob, MemLabelIdentifier::TempJobAlloc);
    job->results = &results;
    job->lists = results.GetSceneCullingParameters().sceneNodeLists;
    job->visible = results.visibleLists;
    // As many parallel jobs as the lists can need, not the most any could: each woken worker
    // costs the scheduler a wake-up, also for a job with nothing to do.
    const SceneNodeList* lists = job->lists;
    job->firstJobs[0] = 0;
    for (int32_t k = 0; k < kSceneNodeListCount; ++k)
    {
        const bool unbounded = k == kStaticSceneNodes && results.occlusionInUse;
        const int32_t count = int32_t(std::min<uint64_t>(lists[k].count, uint64_t(INT32_MAX)));
        const int32_t jobs = unbounded ? kMaxJobs : (count > 0 ? std::min(CalculateJobCountForRange(count, kPositionsPerFilterJob), kMaxJobs) : 0);
        job->firstJobs[k + 1] = job->firstJobs[k] + jobs;
    }
    results.rendererTypeFilterFence = JobGroupHandle();
    if (job->firstJobs[kSceneNodeListCount] == 0)
    {
        // No node in any list: nothing can be kept.
        KESTU_DELETE(job, MemLabelIdentifier::TempJobAlloc);
        return;
    }
    JobGroupHandle prepared;
    ScheduleCullingJob(prepared, &PrepareTypeFilter, job, dependency);
    ScheduleCullingForEach(results.rendererTypeFilterFence, &FilterRendererTypes, job, uint32_t(job->firstJobs[kSceneNodeListCount]), &CombineRendererTypes, prepared);
}

void FillSceneNodeLists(SceneCullingParameters& parameters, RendererScene& scene, int32_t cameraInstanceID)
{
    parameters.sceneNodeLists[kStaticSceneNodes] = SceneNodeList{scene.GetBounds().data(), scene.GetNodes().data(), scene.GetStaticNodeCount()};
    parameters.sceneNodeLists[kDynamicSceneNodes] = SceneNodeList{scene.GetDynamicBounds(), scene.GetDynamicNodes(), scene.GetDynamicNodeCount()};
    parameters.sceneNodeLists[kSceneIntermediateNodes] = scene.GetIntermediateRenderers().GetNodeList();
    for (int32_t k = kCameraIntermediateNodes; k < kSceneNodeListCount; ++k)
        parameters.sceneNodeLists[k] = SceneNodeList{};
    const PerCameraIntermediateRendererMap* ownLists = GetPerCameraIntermediateRenderers();
    if (const IntermediateRenderers* own = ownLists != nullptr ? PerCameraIntermediateRenderers::Find(*ownLists, cameraInstanceID) : nullptr)
        parameters.sceneNodeLists[kCameraIntermediateNodes] = own->GetNodeList();
}

void FillCameraLODData(CullResults& results, int32_t cameraInstanceID)
{
    SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    results.lodData.clear();
    if (LODGroupManager* manager = GetLODGroupManagerPtr())
    {
        const TimeManager* time = GetTimeManagerPtr();
        const double now = time != nullptr ? time->GetRealtime() : 0.0;
        manager->UpdateFromTransformChanges();
        results.lodData.push_back(manager->GetCameraLODData(cameraInstanceID, parameters.lodParameters, time != nullptr ? time->GetDeltaTime() : 0.0f, now));
        manager->PurgeStaleCameraData(now);
    }
    parameters.lodMasks = results.lodData.empty() ? nullptr : results.lodData.data();
    parameters.lodDataCount = results.lodData.size();
}

void CullScene(CullResults& results)
{
    SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    if (parameters.visibleLists != results.visibleLists)
        AllocateVisibleIndexLists(results);
    results.willRenderRenderers.clear();
    for (dynamic_array<BaseRenderer*>& list : results.rendererTypeLists)
        list.clear();

    ScheduleRendererCulling(results.rendererCullingFence, parameters, results.visibleLists);
    ScheduleRendererTypeFilter(results, results.rendererCullingFence);

    SyncCullingFence(results.rendererCullingFence);
    // The filter reads the visible renderers' flag words, which the visibility notification
    // writes: it has to be done first.
    SyncCullingFence(results.rendererTypeFilterFence);
    GlobalCallbacks::Get().duringSceneCulling.Invoke(results.visibleLists, parameters.sceneNodeLists);
    if (parameters.cullLights != 0)
    {
        CullLights(results);
        if (IEnlighten* gi = GetGIModule())
            gi->UpdateVisibleLights(results.activeLights.lights.data(), results.activeLights.lights.size());
    }
    if (parameters.cullReflectionProbes != 0)
        CullReflectionProbes(results);
    if (IOptionalRenderModule* module = GetOptionalRenderModuleInterface())
        module->OnRenderersCulled(results);

    if (RendererScene* scene = GetRendererScenePtr())
        scene->SendWillRenderObject(results.willRenderRenderers.data(), results.willRenderRenderers.size());
    UpdateAllRenderers();
    results.culled = true;
}

// --- renderer-type callbacks ---

void InvokeRendererTypeCallbacks(const dynamic_array<BaseRenderer*>* perTypeLists, const RendererCameraData& data)
{
    for (int32_t type = 0; type < int32_t(kRendererTypeCount); ++type)
        if (!perTypeLists[type].empty())
            InvokeRendererTypeCallbackList(RendererType(type), perTypeLists[type].data(), perTypeLists[type].size(), data);
}

void InvokeRendererTypeCallbackList(RendererType type, BaseRenderer* const* renderers, size_t count, const RendererCameraData& data)
{
    if (uint32_t(type) >= uint32_t(kRendererTypeCount))
        return;
    // The list marks itself as invoked and compacts what was unregistered meanwhile.
    GlobalCallbacks::Get().rendererTypeCallbacks[type].Invoke(renderers, count, data);
}

void BuildRendererCameraData(RendererCameraData& data, const Camera& camera, const Matrix4x4f& viewMatrix)
{
    data = RendererCameraData();
    data.kind = 1;
    data.viewMatrix = viewMatrix;
    data.worldToClip = camera.GetWorldToClipMatrix();
    data.projection = camera.GetProjectionMatrix();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    data.position = Vector4f(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3), 1.0f);
    data.fieldOfView = camera.GetFieldOfView();
    data.orthographicSize = camera.GetOrthographicSize();
    data.aspect = camera.GetAspect();
    data.cameraInstanceID = camera.GetInstanceID();
    data.nearClip = camera.GetNear();
    data.farClip = camera.GetFar();
    data.orthographic = camera.GetOrthographic() ? 1 : 0;
    data.shadowPass = 0;
    const GameObject* gameObject = camera.GetGameObjectPtr();
    if (const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr)
        data.rotation = transform->GetRotation();
    data.velocity = camera.GetVelocity();
    data.viewWidthDistance = data.farClip;
    if (data.orthographic != 0)
        data.viewWidth = 2.0f * data.orthographicSize * data.aspect;
    else
        data.viewWidth = 2.0f * data.farClip * std::tan(data.fieldOfView * 0.5f * 0.017453292f) * data.aspect;
}

void BuildShadowCasterCameraData(RendererCameraData& data, const ShadowCullData& shadow, const Matrix4x4f& viewMatrix)
{
    data = RendererCameraData();
    data.kind = RendererCameraData::kShadowPassKind;
    data.viewMatrix = viewMatrix;
    data.worldToClip = shadow.worldToClip;
    data.projection = shadow.projection;
    data.position = Vector4f(shadow.cameraPosition.x, shadow.cameraPosition.y, shadow.cameraPosition.z, 1.0f);
    data.nearClip = shadow.nearClip;
    data.farClip = shadow.farClip;
    data.orthographic = shadow.orthographic ? 1 : 0;
    data.shadowPass = 1;
}

// --- node tests ---

bool IsNodeVisibleByMasks(const SceneNode& node, const SceneCullingParameters& parameters)
{
    if ((parameters.cullingMask & LayerBit(node.layer)) == 0)
        return false;
    if ((node.sceneMask & parameters.sceneMask) == 0)
        return false;
    if (node.renderer == nullptr || (node.flags & SceneNode::kRemovalPendingBit) != 0)
        return false;
    const uint32_t lodGroup = node.flags & SceneNode::kLODGroupMask;
    if (lodGroup == 0)
        return true;
    if (parameters.lodMasks == nullptr || node.lodSetIndex >= parameters.lodDataCount)
        return false;
    const LODDataArray& lod = parameters.lodMasks[node.lodSetIndex];
    return lod.masks != nullptr && lodGroup < lod.count && (lod.masks[lodGroup] & node.lodMask) != 0;
}

int32_t CullNodesByMasks(const SceneNode* nodes, int32_t first, int32_t end, const SceneCullingParameters& parameters, int32_t* out)
{
    int32_t count = 0;
    for (int32_t i = first; i < end; ++i)
    {
        const SceneNode& node = nodes[i];
        if (node.GetCastShadows() == 3)
            continue;
        if (IsNodeVisibleByMasks(node, parameters))
            out[count++] = i;
    }
    return count;
}

int32_t CullNodesByPlanes(const AABB* bounds, const math::float4* packedPlanes, int preparedCount, int32_t* indices, int32_t count)
{
    if (preparedCount <= 0)
        return count;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        if (IntersectAABBOptimizedPlanes(bounds[index], packedPlanes, preparedCount))
            indices[kept++] = index;
    }
    return kept;
}

int32_t CullNodesByLayerDistance(const SceneNode* nodes, const AABB* bounds, const SceneCullingParameters& parameters, int32_t* indices, int32_t count)
{
    if (parameters.layerCullMode != kLayerCullPlanar && parameters.layerCullMode != kLayerCullSpherical)
        return count;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        if (IsNodeInLayerDistance(nodes[index], bounds[index], parameters))
            indices[kept++] = index;
    }
    return kept;
}

bool IsNodeInLayerDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    const float distance = LayerDistance(parameters, node.layer);
    if (parameters.layerCullMode == kLayerCullSpherical)
        return !IsOutsideLayerSphere(bounds.m_Center, node.layer, parameters);
    if (parameters.layerCullMode == kLayerCullPlanar)
    {
        // Without a far plane there is nothing to move.
        if (parameters.cullingPlaneCount <= SceneCullingParameters::kFarPlane)
            return true;
        const Plane layerPlane(parameters.cullingPlanes[SceneCullingParameters::kFarPlane].normal, distance);
        return !IsBoxOutsidePlane(bounds, layerPlane);
    }
    return true;
}

bool IsOutsideLayerSphere(const Vector3f& point, int32_t layer, const SceneCullingParameters& parameters)
{
    const float distance = LayerDistance(parameters, layer);
    if (distance == 0.0f)
        return false;
    return SqrMagnitude(point - parameters.position) > distance * distance;
}

int32_t MergeSortedIndices(int32_t* indices, int32_t count, const int32_t* extra, int32_t extraCount)
{
    if (extraCount > 0)
        std::copy(extra, extra + extraCount, indices + count);
    const int32_t total = count + std::max(extraCount, 0);
    std::sort(indices, indices + total);
    return total;
}

int32_t SplitNodesByOcclusionFlag(const SceneNode* nodes, int32_t* indices, int32_t count, int32_t* notOccludees, int32_t& notOccludeeCount)
{
    notOccludeeCount = 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        if (nodes[index].dynamicOccludee == 0)
            notOccludees[notOccludeeCount++] = index;
        else
            indices[kept++] = index;
    }
    return kept;
}

// --- render nodes ---

void PrepareRenderNodesForCullResults(RenderNodeQueue& queue, CullResults& results, const RendererCameraData* cameraData, uint32_t flags)
{
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
        anchors->UpdateDirtyAnchors();
    int64_t extra = 0;
    for (const ExtraRenderNodeProvider* provider : results.extraRenderNodeProviders)
        if (provider != nullptr)
            extra += std::max(provider->GetRenderNodeCount(), 0);
    const SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    RenderNodePreparation* preparation = PrepareRenderNodes(queue, results.visibleLists, parameters.sceneNodeLists, cameraData, parameters.lodMasks,
        parameters.lodDataCount, int32_t(std::min<int64_t>(extra, INT32_MAX)), flags, GetActiveLightProbeData());
    FinishRenderNodes(preparation, results.extraRenderNodeProviders.data(), results.extraRenderNodeProviders.size());
}
