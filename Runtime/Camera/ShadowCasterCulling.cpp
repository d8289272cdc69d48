#include "Runtime/Camera/ShadowCasterCulling.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingModuleInterface.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

ShadowCasterRecord::ShadowCasterRecord()
    : casterBoundsMin(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity())
    , casterBoundsMax(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity())
{
}

namespace
{
// n.c + d + |n|.e < 0: wholly behind the plane.
bool IsOutside(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    return Dot(n, box.m_Center) + plane.distance + std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z <
        0.0f;
}

// Squared distance from the sphere centre to the box.
float SquaredDistanceToBox(const AABB& box, const Vector3f& point)
{
    const Vector3f d = point - box.m_Center;
    const float x = std::max(std::fabs(d.x) - box.m_Extent.x, 0.0f);
    const float y = std::max(std::fabs(d.y) - box.m_Extent.y, 0.0f);
    const float z = std::max(std::fabs(d.z) - box.m_Extent.z, 0.0f);
    return x * x + y * y + z * z;
}
} // namespace

bool IsInShadowCullSphere(const ShadowCullData& shadow, const AABB& box)
{
    if (!shadow.useCullSphere)
        return !IsOutside(box, shadow.farShadowPlane);
    if (SqrMagnitude(box.m_Center - shadow.cullSphereCentre) < shadow.cullSphereRadiusSquared)
        return true;
    return SquaredDistanceToBox(box, shadow.cullSphereCentre) <= shadow.cullSphereRadiusSquared;
}

bool IsShadowCasterCandidate(const ShadowCasterCullingParameters& parameters, const SceneNode& node, const AABB& bounds)
{
    if (node.GetCastShadows() == 0)
        return false;
    if (parameters.excludeLightmappedCasters && node.renderer != nullptr)
    {
        const BaseRendererData& data = node.renderer->GetRendererData();
        if (data.lightmapIndex != BaseRendererData::kNoLightmap || data.dynamicLightmapIndex != BaseRendererData::kNoLightmap)
            return false;
    }
    if ((parameters.layerMask & (1u << (uint32_t(node.layer) & 31u))) == 0)
        return false;
    const float distance = parameters.layerDistances != nullptr ? parameters.layerDistances[uint32_t(node.layer) & 31u] : 0.0f;
    if (distance == 0.0f || parameters.shadow == nullptr)
        return true;
    const ShadowCullData& shadow = *parameters.shadow;
    if (shadow.layerCullSpherical)
        return SqrMagnitude(bounds.m_Center - shadow.cameraPosition) <= distance * distance;
    const Vector3f& n = shadow.farShadowPlane.normal;
    const Plane moved(n, -Dot(n, shadow.cameraPosition) + distance + shadow.layerDistanceOffset);
    return !IsOutside(bounds, moved);
}

int32_t CullCastersByCandidate(const ShadowCasterCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t* indices,
    int32_t count)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (IsShadowCasterCandidate(parameters, nodes[indices[i]], bounds[indices[i]]))
            indices[kept++] = indices[i];
    return kept;
}

int32_t CullCastersBySphere(const Vector3f& centre, float radius, const AABB* bounds, int32_t* indices, int32_t count)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (SquaredDistanceToBox(bounds[indices[i]], centre) < radius * radius)
            indices[kept++] = indices[i];
    return kept;
}

int32_t CullCastersByPlanes(const Plane* planes, const SceneNode* nodes, const AABB* bounds, int32_t* indices, int32_t count)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        bool inside = true;
        for (int p = 0; p < 6 && inside; ++p)
            inside = !IsOutside(bounds[index], planes[p]);
        if (inside && nodes[index].renderer != nullptr)
        {
            // The local box under the world matrix: its centre moved, its reach along each plane
            // normal from the matrix axes.
            const BaseRendererData& data = nodes[index].renderer->GetRendererData();
            const Matrix4x4f& m = data.worldMatrix;
            const AABB& local = data.localAABB;
            const Vector3f axes[3] = {Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)), Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1)),
                Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2))};
            const Vector3f c(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
            const Vector3f centre = c + axes[0] * local.m_Center.x + axes[1] * local.m_Center.y + axes[2] * local.m_Center.z;
            for (int p = 0; p < 6 && inside; ++p)
            {
                const Vector3f& n = planes[p].normal;
                const float reach = std::fabs(Dot(n, axes[0])) * local.m_Extent.x + std::fabs(Dot(n, axes[1])) * local.m_Extent.y +
                    std::fabs(Dot(n, axes[2])) * local.m_Extent.z;
                inside = Dot(n, centre) + planes[p].distance + reach >= 0.0f;
            }
        }
        if (inside)
            indices[kept++] = index;
    }
    return kept;
}

namespace
{
int32_t CullByLayerMode(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t* out, int32_t count)
{
    if (parameters.layerCullMode == kLayerCullSpherical)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
            if (!IsOutsideLayerSphere(bounds[out[i]].m_Center, nodes[out[i]].layer, parameters))
                out[kept++] = out[i];
        return kept;
    }
    return CullNodesByLayerDistance(nodes, bounds, parameters, out, count);
}
} // namespace

int32_t CullNodesByPlanesAndLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t first,
    int32_t end, const Plane* planes, int32_t planeCount, int32_t* out)
{
    int32_t count = 0;
    for (int32_t i = first; i < end; ++i)
        if (IsNodeVisibleByMasks(nodes[i], parameters))
            out[count++] = i;
    count = CullByLayerMode(parameters, nodes, bounds, out, count);
    planeCount = std::clamp(planeCount, 0, SceneCullingParameters::kMaxCullingPlanes);
    if (planeCount == 0 || planes == nullptr)
        return count;
    math::float4 packed[SceneCullingParameters::kMaxCullingPlanes];
    const int prepared = PrepareOptimizedPlanes(planes, planeCount, packed);
    return CullNodesByPlanes(bounds, packed, prepared, out, count);
}

int32_t CullNodesByMasksAndLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t first,
    int32_t end, int32_t* out)
{
    return CullNodesByPlanesAndLayerDistance(parameters, nodes, bounds, first, end, nullptr, 0, out);
}

int32_t CullCameraNodesByMasksAndLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t first,
    int32_t end, int32_t* out)
{
    int32_t count = CullNodesByMasksAndLayerDistance(parameters, nodes, bounds, first, end, out);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (nodes[out[i]].GetCastShadows() != 3)
            out[kept++] = out[i];
    return kept;
}

void ComputeIndexedBoundsUnion(const AABB* bounds, const int32_t* indices, int32_t count, Vector3f& minimum, Vector3f& maximum)
{
    const float inf = std::numeric_limits<float>::infinity();
    minimum = Vector3f(inf, inf, inf);
    maximum = Vector3f(-inf, -inf, -inf);
    for (int32_t i = 0; i < count; ++i)
    {
        const AABB& box = bounds[indices[i]];
        const Vector3f lo = box.m_Center - box.m_Extent;
        const Vector3f hi = box.m_Center + box.m_Extent;
        minimum = Vector3f(std::min(minimum.x, lo.x), std::min(minimum.y, lo.y), std::min(minimum.z, lo.z));
        maximum = Vector3f(std::max(maximum.x, hi.x), std::max(maximum.y, hi.y), std::max(maximum.z, hi.z));
    }
}

// --- caster planes ---

namespace
{
// The outward axes of the frustum planes in clip space, and the side planes in the order they
// meet around the view.
const Vector3f kCasterClipAxes[6] = {Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
    Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)};
const int kCasterSideCycle[4] = {0, 2, 1, 3};

struct CasterPlaneBuilder
{
    bool orthographic;
    bool directional;
    const Plane* frustum;
    const Matrix4x4f* clipToWorld;
    Vector3f camera;
    Vector3f light;
    float nearFactor;
    float farFactor;
    ShadowCasterPlanes* out;

    Vector3f Corner(const Vector3f& clip) const
    {
        Vector3f world;
        PerspectiveMultiplyPoint3(*clipToWorld, clip, world);
        if (!orthographic)
            world = camera + (world - camera) * (clip.z < 0.0f ? nearFactor : farFactor);
        return world;
    }

    // The plane on the frustum edge shared by planes a and b, which runs along axis c.
    void AddEdgePlane(int a, int b, int c)
    {
        if (out->count >= ShadowCasterPlanes::kMaxPlanes)
            return;
        const Vector3f first = Corner(kCasterClipAxes[a] + kCasterClipAxes[b] - kCasterClipAxes[c]);
        const Vector3f second = Corner(kCasterClipAxes[a] + kCasterClipAxes[b] + kCasterClipAxes[c]);
        const Vector3f edge = second - first;
        const Vector3f inward = frustum[a].normal + frustum[b].normal;
        Vector3f normal;
        float distance;
        if (directional)
        {
            const float length = Magnitude(edge);
            const Vector3f along = length > 0.00001f ? edge / length : Vector3f(0.0f, 0.0f, 0.0f);
            normal = Cross(along, light);
            const float normalLength = Magnitude(normal);
            if (!(normalLength >= 0.001f))
                return;
            normal = normal / normalLength;
            if (Dot(normal, inward) < 0.0f)
                normal = -normal;
            distance = -Dot(normal, first);
        }
        else
        {
            normal = Cross(edge, light - first);
            const float normalLength = Magnitude(normal);
            if (!(normalLength >= 0.00001f))
                return;
            normal = normal / normalLength;
            distance = -Dot(normal, first);
            if (Dot(normal, inward) < 0.0f)
            {
                normal = -normal;
                distance = -distance;
            }
        }
        out->planes[out->count++] = Plane(normal, distance);
    }
};
} // namespace

int32_t BuildShadowCasterPlanes(bool orthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
    int32_t lightType, const Vector3f& lightVector, ShadowCasterPlanes& out, const bool* skipFlags, float nearFactor, float farFactor)
{
    const bool noSkip[6] = {};
    const bool* skip = skipFlags != nullptr ? skipFlags : noSkip;
    const bool directional = lightType == kLightDirectional;
    out.count = 0;
    bool facing[6];
    bool usable[6];
    for (int i = 0; i < 6; ++i)
    {
        Plane plane = frustumPlanes[i];
        float d = Dot(plane.normal, lightVector);
        bool add;
        if (directional)
        {
            facing[i] = d < 0.0f;
            usable[i] = std::fabs(d) > 0.01f;
            add = d < 0.0f;
        }
        else
        {
            // The light's signed distance from the plane.
            d += plane.distance;
            if (d <= -0.01f)
            {
                facing[i] = false;
                usable[i] = true;
                add = false;
            }
            else
            {
                facing[i] = true;
                usable[i] = d >= 0.01f;
                add = true;
                // Just outside: the plane through the light.
                if (d < 0.0f)
                    plane.distance -= d;
            }
        }
        if (add && !skip[i] && out.count < ShadowCasterPlanes::kMaxPlanes)
            out.planes[out.count++] = plane;
    }
    CasterPlaneBuilder builder{orthographic, directional, frustumPlanes, &clipToWorld, cameraPosition, lightVector, nearFactor, farFactor, &out};
    for (int k = 0; k < 4; ++k)
    {
        const int p = kCasterSideCycle[k];
        const int q = kCasterSideCycle[(k + 1) % 4];
        if (!skip[p] && facing[p] != facing[q] && usable[p] && usable[q])
            builder.AddEdgePlane(p, q, 5);
    }
    for (const int f : {4, 5})
    {
        if (skip[f])
            continue;
        for (int k = 0; k < 4; ++k)
        {
            const int q = kCasterSideCycle[k];
            if (facing[q] != facing[f] && usable[q] && usable[f])
                builder.AddEdgePlane(f, q, kCasterSideCycle[(k + 1) % 4]);
        }
    }
    return out.count;
}

// --- per-light caster jobs ---

namespace
{
constexpr int32_t kMaxShadowCasterJobs = 16;

struct CasterLightJob;

struct CasterListJob
{
    CasterLightJob* light;
    SceneNodeList list;
    int32_t listIndex;
    IndexList* out;
    int32_t rangeCount;
    JobRange ranges[kMaxShadowCasterJobs];
    int32_t kept[kMaxShadowCasterJobs];
    Vector3f boxMin[kMaxShadowCasterJobs];
    Vector3f boxMax[kMaxShadowCasterJobs];
};

// The occlusion module's input: the boxes of node lists 1 to 5 one after another.
struct CasterOcclusionBoxes
{
    const SceneCullingParameters* parameters;
    int32_t offsets[kSceneNodeListCount];
    size_t total;
    MinMaxAABB* boxes;
};

struct CasterLightJob
{
    ShadowCasterRecord* record;
    // The camera's culling parameters with the light's caster planes and masks.
    SceneCullingParameters culling;
    ShadowCasterCullingParameters filter;
    ShadowCasterPlanes planes;
    bool forLights;
    bool wantBounds;
    int32_t lightType;
    Vector3f position;
    float range;
    Plane spotPlanes[6];
    Vector3f listMin[kSceneNodeListCount];
    Vector3f listMax[kSceneNodeListCount];
    CasterListJob lists[kSceneNodeListCount];
    std::atomic<int32_t> pendingLists;
    // With occlusion: the shared boxes and this light's verdict per box.
    CasterOcclusionBoxes* occlusion;
    uint8_t* occlusionVisible;
};

void SetEmptyBounds(Vector3f& minimum, Vector3f& maximum)
{
    const float inf = std::numeric_limits<float>::infinity();
    minimum = Vector3f(inf, inf, inf);
    maximum = Vector3f(-inf, -inf, -inf);
}

void MergeBounds(Vector3f& minimum, Vector3f& maximum, const Vector3f& otherMin, const Vector3f& otherMax)
{
    minimum = Vector3f(std::min(minimum.x, otherMin.x), std::min(minimum.y, otherMin.y), std::min(minimum.z, otherMin.z));
    maximum = Vector3f(std::max(maximum.x, otherMax.x), std::max(maximum.y, otherMax.y), std::max(maximum.z, otherMax.z));
}

void FreeCasterLightJob(CasterLightJob* light)
{
    if (light->occlusionVisible != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, light->occlusionVisible);
    KESTU_DELETE(light, MemLabelIdentifier::TempJobAlloc);
}

// The masks, then the occlusion verdicts instead of the planes.
int32_t CullCasterRangeByOcclusion(const CasterLightJob& light, const CasterListJob& job, int32_t first, int32_t end, int32_t* out)
{
    int32_t count = 0;
    const uint8_t* visible = light.occlusionVisible + light.occlusion->offsets[job.listIndex];
    for (int32_t i = first; i < end; ++i)
        if (visible[i] != 0 && IsNodeVisibleByMasks(job.list.nodes[i], light.culling))
            out[count++] = i;
    return count;
}

void CullCasterRange(void* data, uint32_t rangeIndex)
{
    CasterListJob& job = *static_cast<CasterListJob*>(data);
    const CasterLightJob& light = *job.light;
    const JobRange& range = job.ranges[rangeIndex];
    const SceneNode* nodes = job.list.nodes;
    const AABB* bounds = job.list.bounds;
    int32_t* out = job.out->indices + range.first;
    const int32_t first = int32_t(range.first);
    const int32_t end = int32_t(range.first + range.count);
    int32_t count;
    if (light.occlusion != nullptr && !light.forLights && job.listIndex != kStaticSceneNodes)
        count = CullCasterRangeByOcclusion(light, job, first, end, out);
    else
        count = CullNodesByPlanesAndLayerDistance(light.culling, nodes, bounds, first, end, light.planes.planes, light.planes.count, out);
    if (light.forLights && light.lightType == kLightPoint)
        count = CullCastersBySphere(light.position, light.range, bounds, out, count);
    count = CullCastersByCandidate(light.filter, nodes, bounds, out, count);
    if (light.forLights && light.lightType == kLightSpot)
        count = CullCastersByPlanes(light.spotPlanes, nodes, bounds, out, count);
    if (!light.forLights && light.culling.customCullingCallback != nullptr)
    {
        IndexList kept;
        kept.indices = out;
        kept.size = count;
        kept.capacity = int32_t(range.count);
        light.culling.customCullingCallback(nodes, bounds, kept, light.culling.customCullingUserData);
        count = std::clamp(kept.size, 0, count);
    }
    if (light.wantBounds)
        ComputeIndexedBoundsUnion(bounds, out, count, job.boxMin[rangeIndex], job.boxMax[rangeIndex]);
    job.kept[rangeIndex] = count;
}

// The ranges' indices moved down behind range 0's, so the list is contiguous and ascending.
void CombineCasterRanges(void* data)
{
    CasterListJob& job = *static_cast<CasterListJob*>(data);
    CasterLightJob* light = job.light;
    int32_t total = 0;
    int32_t* indices = job.out->indices;
    for (int32_t r = 0; r < job.rangeCount; ++r)
    {
        const int32_t first = int32_t(job.ranges[r].first);
        if (first != total && job.kept[r] > 0)
            std::memmove(indices + total, indices + first, size_t(job.kept[r]) * sizeof(int32_t));
        total += job.kept[r];
        if (light->wantBounds)
            MergeBounds(light->listMin[job.listIndex], light->listMax[job.listIndex], job.boxMin[r], job.boxMax[r]);
    }
    job.out->size = total;
    if (light->pendingLists.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The last list merges the lists' boxes into the record and lets go of the light.
    if (light->wantBounds)
    {
        Vector3f minimum;
        Vector3f maximum;
        SetEmptyBounds(minimum, maximum);
        for (int32_t k = 0; k < kSceneNodeListCount; ++k)
            MergeBounds(minimum, maximum, light->listMin[k], light->listMax[k]);
        light->record->casterBoundsMin = minimum;
        light->record->casterBoundsMax = maximum;
    }
    FreeCasterLightJob(light);
}

void GatherOcclusionBoxes(void* data)
{
    CasterOcclusionBoxes& gather = *static_cast<CasterOcclusionBoxes*>(data);
    for (int32_t k = 1; k < kSceneNodeListCount; ++k)
    {
        const SceneNodeList& list = gather.parameters->sceneNodeLists[k];
        MinMaxAABB* out = gather.boxes + gather.offsets[k];
        for (uint64_t i = 0; i < list.count; ++i)
            out[i] = MinMaxAABB(list.bounds[i].m_Center - list.bounds[i].m_Extent, list.bounds[i].m_Center + list.bounds[i].m_Extent);
    }
}

void CullOcclusionBoxesForLight(void* data)
{
    CasterLightJob& light = *static_cast<CasterLightJob*>(data);
    const CasterOcclusionBoxes& gather = *light.occlusion;
    if (ICullingModule* module = GetCullingModuleInterface())
        module->CullShadowCasterBoxes(gather.parameters->occlusionData, light.planes, gather.boxes, gather.total, light.occlusionVisible);
    else
        std::memset(light.occlusionVisible, 1, gather.total);
}

void FreeOcclusionBoxes(void* data)
{
    CasterOcclusionBoxes* gather = static_cast<CasterOcclusionBoxes*>(data);
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, gather->boxes);
    KESTU_DELETE(gather, MemLabelIdentifier::TempJobAlloc);
}

// The batch scheduler of one driver call, or inline work when there is no job queue.
struct CasterJobScheduler
{
    JobBatchScheduler* batch;

    void Job(JobGroupHandle& out, JobFunc function, void* data, const JobGroupHandle& dependency)
    {
        out.Clear();
        if (batch != nullptr)
            batch->ScheduleJob(out, function, data, dependency);
        else
            function(data);
    }
    void ForEach(JobGroupHandle& out, JobForEachFunc function, void* data, uint32_t count, JobFunc combine, const JobGroupHandle& dependency)
    {
        out.Clear();
        if (batch != nullptr)
        {
            batch->ScheduleJobForEach(out, function, data, count, combine, dependency);
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            function(data, i);
        combine(data);
    }
    JobGroupHandle Combine(const JobGroupHandle* handles, uint32_t count)
    {
        return batch != nullptr ? batch->CombineDependencies(handles, count) : JobGroupHandle();
    }
};

bool AllNodeListsEmpty(const SceneCullingParameters& parameters)
{
    for (const SceneNodeList& list : parameters.sceneNodeLists)
        if (list.count > 0 && list.nodes != nullptr && list.bounds != nullptr)
            return false;
    return true;
}

// The light's caster planes, masks, filters and bound records.
void PrepareCasterLight(CasterLightJob& light, const ActiveLight& active, const SceneCullingParameters& camera, const ShadowCullData& shadow,
    bool forLights)
{
    light.culling = camera;
    light.forLights = forLights;
    light.wantBounds = camera.shadowCasterBounds != 0;
    light.lightType = active.type;
    light.position = active.position;
    light.range = active.range;
    const SharedLightData* data = active.light;
    const uint32_t lightMask = data != nullptr ? data->m_CullingMask : active.cullingMask;
    const Vector3f lightVector = active.type == kLightDirectional && data != nullptr ? data->GetDirection() : active.position;
    const float farFactor = shadow.shadowFar > 0.0f ? shadow.shadowDistance / shadow.shadowFar : 1.0f;
    BuildShadowCasterPlanes(shadow.orthographic, shadow.frustumPlanes, shadow.clipToWorld, shadow.cameraPosition, active.type, lightVector, light.planes,
        nullptr, 1.0f, farFactor);
    std::copy(light.planes.planes, light.planes.planes + light.planes.count, light.culling.cullingPlanes);
    light.culling.cullingPlaneCount = light.planes.count;
    light.culling.cullingMask = camera.cullingMask & lightMask;
    // The shadow layer distances apply, through the caster filter.
    light.culling.layerCullMode = kLayerCullNone;
    light.filter.shadow = &shadow;
    light.filter.layerDistances = shadow.layerCullDistances;
    light.filter.layerMask = light.culling.cullingMask;
    light.filter.sphereCentre = active.position;
    light.filter.sphereRadius = active.range;
    if (forLights && active.type == kLightSpot && data != nullptr)
    {
        Matrix4x4f projection;
        projection.SetPerspective(data->m_SpotAngle, 1.0f, 0.0001f, data->m_Range);
        // The light looks along its +z, a projection along -z.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f worldToClip;
        MultiplyMatrices4x4f(projection, flip, worldToClip);
        MultiplyMatrices4x4f(worldToClip, data->m_WorldToLocal, worldToClip);
        ComputeFrustumPlanes(worldToClip, light.spotPlanes);
        std::copy(light.spotPlanes, light.spotPlanes + 6, light.filter.planes);
    }
    for (int32_t k = 0; k < kSceneNodeListCount; ++k)
        SetEmptyBounds(light.listMin[k], light.listMax[k]);
}

void ScheduleShadowCasterCulling(int32_t first, int32_t end, CullResults& results, bool forLights)
{
    const SceneCullingParameters& camera = results.GetSceneCullingParameters();
    if (first >= end || results.shadowCullingData == nullptr || AllNodeListsEmpty(camera))
        return;
    end = std::min(end, int32_t(results.shadowCasterRecords.size()));
    const ShadowCullData& shadow = *results.shadowCullingData;
    JobBatchScheduler* batch = IsJobQueueCreated() ? KESTU_NEW(JobBatchScheduler, MemLabelIdentifier::TempJobAlloc, 0u, JobBatchScheduler::kUnlimitedBatch)
                                                   : nullptr;
    CasterJobScheduler scheduler{batch};

    // Only a culling module can cull casters by occlusion; none exists in this engine.
    CasterOcclusionBoxes* occlusion = nullptr;
    JobGroupHandle gathered;
    if (!forLights && results.occlusionInUse && camera.occlusionData != nullptr && GetCullingModuleInterface() != nullptr)
    {
        occlusion = KESTU_NEW(CasterOcclusionBoxes, MemLabelIdentifier::TempJobAlloc);
        occlusion->parameters = &camera;
        occlusion->offsets[0] = 0;
        size_t total = 0;
        for (int32_t k = 1; k < kSceneNodeListCount; ++k)
        {
            occlusion->offsets[k] = int32_t(total);
            total += size_t(camera.sceneNodeLists[k].count);
        }
        occlusion->total = total;
        occlusion->boxes = static_cast<MinMaxAABB*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, std::max<size_t>(total, 1) * sizeof(MinMaxAABB)));
        scheduler.Job(gathered, &GatherOcclusionBoxes, occlusion, JobGroupHandle());
    }

    dynamic_array<JobGroupHandle> lightHandles(MemLabelIdentifier::TempJobAlloc);
    dynamic_array<ShadowCasterRecord*> culledRecords(MemLabelIdentifier::TempJobAlloc);
    for (int32_t i = first; i < end; ++i)
    {
        ShadowCasterRecord& record = results.shadowCasterRecords[size_t(i)];
        record.fence.Clear();
        if (record.activeLightIndex < 0 || size_t(record.activeLightIndex) >= results.activeLights.lights.size())
            continue;
        const ActiveLight& active = results.activeLights.lights[size_t(record.activeLightIndex)];
        CasterLightJob* light = KESTU_NEW(CasterLightJob, MemLabelIdentifier::TempJobAlloc);
        light->record = &record;
        light->occlusion = occlusion;
        light->occlusionVisible = nullptr;
        PrepareCasterLight(*light, active, camera, shadow, forLights);
        AllocateIndexListsForNodeLists(camera.sceneNodeLists, record.visibleCasters);

        int32_t listCount = 0;
        for (int32_t k = 0; k < kSceneNodeListCount; ++k)
            if (record.visibleCasters[k].capacity > 0 && camera.sceneNodeLists[k].nodes != nullptr && camera.sceneNodeLists[k].bounds != nullptr)
                ++listCount;
        if (listCount == 0)
        {
            FreeCasterLightJob(light);
            continue;
        }
        light->pendingLists.store(listCount, std::memory_order_relaxed);
        JobGroupHandle dependency;
        if (occlusion != nullptr)
        {
            light->occlusionVisible = static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, std::max<size_t>(occlusion->total, 1)));
            scheduler.Job(dependency, &CullOcclusionBoxesForLight, light, gathered);
        }
        JobGroupHandle combines[kSceneNodeListCount];
        uint32_t combineCount = 0;
        for (int32_t k = 0; k < kSceneNodeListCount; ++k)
        {
            IndexList& out = record.visibleCasters[k];
            const SceneNodeList& list = camera.sceneNodeLists[k];
            if (out.capacity <= 0 || list.nodes == nullptr || list.bounds == nullptr)
                continue;
            CasterListJob& job = light->lists[k];
            job.light = light;
            job.list = list;
            job.listIndex = k;
            job.out = &out;
            job.rangeCount = ConfigureJobRanges(job.ranges, out.capacity, kShadowCasterNodesPerJob);
            for (int32_t r = 0; r < job.rangeCount; ++r)
            {
                job.kept[r] = 0;
                SetEmptyBounds(job.boxMin[r], job.boxMax[r]);
            }
            scheduler.ForEach(combines[combineCount++], &CullCasterRange, &job, uint32_t(job.rangeCount), &CombineCasterRanges, dependency);
        }
        // Past this point the light may already be freed by its jobs.
        const JobGroupHandle done = scheduler.Combine(combines, combineCount);
        record.fence = done;
        lightHandles.push_back(done);
        culledRecords.push_back(&record);
    }
    if (occlusion != nullptr)
    {
        // The shared boxes go after every light's jobs; waiting for any record waits for that.
        lightHandles.push_back(gathered);
        JobGroupHandle freed;
        scheduler.Job(freed, &FreeOcclusionBoxes, occlusion, scheduler.Combine(lightHandles.data(), uint32_t(lightHandles.size())));
        for (ShadowCasterRecord* record : culledRecords)
            record->fence = freed;
        if (culledRecords.empty() && batch != nullptr)
        {
            batch->KickJobs();
            SyncJobGroupHandle(freed);
        }
    }
    if (batch != nullptr)
        KESTU_DELETE(batch, MemLabelIdentifier::TempJobAlloc);
}
} // namespace

void CullShadowCasters(int32_t lightCount, CullResults& results)
{
    if (lightCount <= 0 || results.shadowCasterRecords.empty())
        return;
    ScheduleShadowCasterCulling(0, lightCount, results, false);
}

void CullShadowCastersForLights(int32_t first, int32_t end, CullResults& results)
{
    ScheduleShadowCasterCulling(std::max(first, 0), end, results, true);
}

// --- cascade and cube-face masks ---

namespace
{
struct PreparedCascade
{
    uint8_t bit;
    Vector3f lightSpaceCentre;
    float radius;
    Vector3f centre;
    int32_t preparedPlaneCount;
    math::float4 planes[12];
};

// How far the caster at c reaches along the light before it leaves the view: the nearest
// frustum plane the ray meets from inside, lengthened by the caster's radius at the ray's angle.
float CasterShadowLength(const Vector3f& c, float r, const Vector3f& direction, const Plane* frustum)
{
    float nearest = std::numeric_limits<float>::infinity();
    int hit = -1;
    for (int i = 0; i < 6; ++i)
    {
        const float facing = Dot(frustum[i].normal, direction);
        if (!(facing < -0.000001f))
            continue;
        const float t = -(Dot(frustum[i].normal, c) + frustum[i].distance) / facing;
        if (t > 0.0f && t < nearest)
        {
            nearest = t;
            hit = i;
        }
    }
    if (hit < 0)
        return 0.0f;
    float length = nearest;
    const float s = Dot(frustum[hit].normal, c) + frustum[hit].distance;
    // Rounding can take t past 1, where the square root has no value: the caster would fall out
    // of every cascade.
    const float t = std::clamp(std::fabs(s) / (length + 0.0001f), 0.0f, 1.0f - 1e-6f);
    length += r / (t / std::sqrt(1.0f - t * t) + 0.0001f);
    return length;
}
} // namespace

void ComputeCascadeMasks(uint8_t* outMasks, const AABB* casters, size_t casterCount, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
    const ShadowLightFrame& lightFrame, const ShadowCullData& cullData, bool useSphere)
{
    cascadeCount = std::clamp(cascadeCount, 0, 8);
    if (cascadeCount == 0 || (cascadeCount == 1 && !useSphere))
        return;
    PreparedCascade prepared[8];
    int32_t preparedCount = 0;
    uint8_t allBits = 0;
    const Vector3f viewDirection = cullData.viewDirection;
    for (int32_t i = 0; i < cascadeCount; ++i)
    {
        const ShadowCascadeInfo& cascade = cascades[i];
        if (!cascade.enabled)
            continue;
        PreparedCascade& out = prepared[preparedCount++];
        out.bit = uint8_t(1u << i);
        allBits |= out.bit;
        out.centre = cascade.sphereCentre;
        out.radius = cascade.sphereRadius;
        out.lightSpaceCentre =
            Vector3f(Dot(cascade.sphereCentre, lightFrame.xAxis), Dot(cascade.sphereCentre, lightFrame.yAxis), Dot(cascade.sphereCentre, lightFrame.zAxis));
        out.preparedPlaneCount = 0;
        if (cascadeCount > 1)
        {
            Plane frustum[6];
            std::copy(cullData.frustumPlanes, cullData.frustumPlanes + 6, frustum);
            frustum[4] = Plane(viewDirection, -Dot(viewDirection, cullData.cameraPosition) - cascade.startDistance);
            frustum[5] = Plane(-viewDirection, Dot(viewDirection, cullData.cameraPosition) + cascade.endDistance);
            const bool skip[6] = {true, true, true, true, i == 0, i == cascadeCount - 1};
            const float nearFactor = cullData.nearClip > 0.0f ? cascade.startDistance / cullData.nearClip : 1.0f;
            const float farFactor = cullData.shadowFar > 0.0f ? cascade.endDistance / cullData.shadowFar : 1.0f;
            ShadowCasterPlanes planes;
            BuildShadowCasterPlanes(cullData.orthographic, frustum, cullData.clipToWorld, cullData.cameraPosition, kLightDirectional, lightFrame.zAxis,
                planes, skip, nearFactor, farFactor);
            out.preparedPlaneCount = PrepareOptimizedPlanes(planes.planes, planes.count, out.planes);
        }
    }
    for (size_t c = 0; c < casterCount; ++c)
    {
        const AABB& box = casters[c];
        const float r = Magnitude(box.m_Extent);
        uint8_t mask = 0;
        if (useSphere)
        {
            const Vector3f& centre = box.m_Center;
            const float length = CasterShadowLength(centre, r, lightFrame.zAxis, cullData.frustumPlanes);
            const Vector3f tip = centre + lightFrame.zAxis * length;
            const float x = Dot(centre, lightFrame.xAxis);
            const float y = Dot(centre, lightFrame.yAxis);
            const float z = Dot(centre, lightFrame.zAxis);
            for (int32_t i = 0; i < preparedCount; ++i)
            {
                const PreparedCascade& cascade = prepared[i];
                const float dx = x - cascade.lightSpaceCentre.x;
                const float dy = y - cascade.lightSpaceCentre.y;
                const float reach = (r + cascade.radius) * (r + cascade.radius);
                const float lateral = dx * dx + dy * dy;
                if (!(lateral <= reach) || !(z <= cascade.lightSpaceCentre.z + std::sqrt(reach - lateral)))
                    continue;
                mask |= cascade.bit;
                const float inner = cascade.radius - r;
                if (r < cascade.radius && SqrMagnitude(centre - cascade.centre) < inner * inner && SqrMagnitude(tip - cascade.centre) < inner * inner)
                    break;
            }
        }
        else
        {
            // Without spheres every cascade may take the caster until its planes say otherwise.
            mask = allBits;
        }
        if (cascadeCount > 1)
            for (int32_t i = 0; i < preparedCount; ++i)
                if ((mask & prepared[i].bit) != 0 && !IntersectAABBOptimizedPlanes(box, prepared[i].planes, prepared[i].preparedPlaneCount))
                    mask = uint8_t(mask & ~prepared[i].bit);
        outMasks[c] = mask;
    }
}

void ComputeCubeFaceMasks(uint8_t* outMasks, const AABB* casters, size_t casterCount, const Matrix4x4f* faceViews, const Matrix4x4f* faceProjections)
{
    Plane faces[6][6];
    for (int j = 0; j < 6; ++j)
    {
        Matrix4x4f worldToClip;
        MultiplyMatrices4x4f(faceProjections[j], faceViews[j], worldToClip);
        ComputeFrustumPlanes(worldToClip, faces[j]);
    }
    for (size_t c = 0; c < casterCount; ++c)
    {
        uint8_t mask = 0;
        for (int j = 0; j < 6; ++j)
            if (IntersectAABBPlanesMasked(casters[c], faces[j], 15u))
                mask = uint8_t(mask | (1u << j));
        outMasks[c] = mask;
    }
}

void SplitCastersByMask(IndexList* outLists, int32_t splitCount, const uint8_t* masks, const int32_t* indices, int32_t count)
{
    for (int32_t s = 0; s < splitCount; ++s)
    {
        const uint32_t bit = s < 8 ? 1u << s : 0u;
        int32_t matching = 0;
        for (int32_t i = 0; i < count; ++i)
            matching += (masks[i] & bit) != 0 ? 1 : 0;
        IndexList& out = outLists[s];
        AllocateIndexList(out, matching);
        for (int32_t i = 0; i < count; ++i)
            if ((masks[i] & bit) != 0)
                out.indices[out.size++] = indices[i];
    }
}

void GroupCastersByRendererType(const IndexList* visibleLists, const CullResults& results, const RendererCameraData& context)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    bool used[kRendererTypeCount];
    bool any = false;
    for (int32_t type = 0; type < int32_t(kRendererTypeCount); ++type)
    {
        used[type] = callbacks.rendererTypeCallbacks[type].GetNumRegistered() != 0;
        any = any || used[type];
    }
    if (!any)
        return;
    dynamic_array<BaseRenderer*> buckets[kRendererTypeCount];
    for (dynamic_array<BaseRenderer*>& bucket : buckets)
        bucket = dynamic_array<BaseRenderer*>(MemLabelIdentifier::TempJobAlloc);
    const SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    for (int32_t k = 0; k < 5; ++k)
    {
        const IndexList& list = visibleLists[k];
        const SceneNodeList& nodes = parameters.sceneNodeLists[k];
        for (int32_t i = 0; i < list.size; ++i)
        {
            if (nodes.nodes == nullptr || uint64_t(list.indices[i]) >= nodes.count)
                continue;
            BaseRenderer* renderer = nodes.nodes[list.indices[i]].renderer;
            if (renderer == nullptr)
                continue;
            const uint32_t type = uint32_t(renderer->GetRendererType()) & 63u;
            if (type < uint32_t(kRendererTypeCount) && used[type])
                buckets[type].push_back(renderer);
        }
    }
    InvokeRendererTypeCallbacks(buckets, context);
}
