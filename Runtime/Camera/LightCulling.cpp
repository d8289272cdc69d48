#include "Runtime/Camera/LightCulling.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
constexpr int32_t kLightsPerCullingJob = 16;
constexpr int32_t kMaxLightJobs = 16;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct LightSphere
{
    Vector3f centre;
    float radius;
};
} // namespace

struct LightCullingData
{
    CullResults* results;
    // What the callbacks added, with their spot and point counts.
    ActiveLights extra;
    int32_t extraSpotCount;
    int32_t extraPointCount;
    int32_t* visible;
    int32_t visibleCount;
    int32_t* fading;
    int32_t fadingCount;
    SharedLightData** candidates;
    float* fades;
    LightSphere* spheres;
    Rectf* rects; // two per candidate
    uint32_t* masks;
    bool createShadowCasterData;
    int32_t candidateCount;
    // The view: plane along the view direction, far distance, whether shadows can show.
    Vector3f viewDirection;
    float viewOffset;
    float farDistance;
    bool shadowsPossible;
    uint32_t cullingMask;
    const ShadowCullData* shadow;
    Plane planes[SceneCullingParameters::kMaxCullingPlanes];
    int32_t planeCount;
    int32_t rangeCount;
    JobRange ranges[kMaxLightJobs];
    int32_t visibleKept[kMaxLightJobs];
    int32_t fadingKept[kMaxLightJobs];
    void* block;
};

namespace
{
bool IsLocalType(int32_t type)
{
    return type == kLightSpot || type == kLightPoint;
}

void CopyBakeOutput(const SharedLightData& light, ActiveLight& out)
{
    out.hasBakeOutput = light.m_HasBakeOutput;
    out.lightmapBakeType = light.m_LightmapBakeType;
    out.mixedLightingMode = light.m_MixedLightingMode;
}

bool HasBakingPair(const SharedLightData& light)
{
    return light.m_HasBakeOutput && light.m_LightmapBakeType == 1 && light.m_MixedLightingMode == 2;
}

void CopyLightFields(SharedLightData& light, ActiveLight& out)
{
    light.AddRef();
    out.light = &light;
    CopyBakeOutput(light, out);
    out.bakeState = GetLightBakedShadowState(light);
    out.excludedAsMainLight = out.bakeState == 2 ? 1 : 0;
    out.bakedForLightmapped = out.bakeState != 0 ? 1 : 0;
    out.cullingMask = light.m_CullingMask;
    out.renderMode = light.m_RenderMode;
    out.type = light.m_Type;
    out.position = light.GetPosition();
    out.range = light.GetEffectiveRange();
    out.importance = GetLightImportance(light);
    out.shadowCasterIndex = -1;
}

// The apex and the four far corners.
void GetSpotPyramid(const SharedLightData& light, Vector3f* points)
{
    const Matrix4x4f& m = light.m_LocalToWorld;
    const Vector3f right(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
    const Vector3f up(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    const Vector3f forward = light.GetDirection();
    const Vector3f apex = light.GetPosition();
    const float range = light.m_Range;
    const float side = range * light.GetSpotCone();
    const Vector3f centre = apex + forward * range;
    points[0] = apex;
    points[1] = centre - right * side - up * side;
    points[2] = centre + right * side - up * side;
    points[3] = centre + right * side + up * side;
    points[4] = centre - right * side + up * side;
}

Vector4f ToClip(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3),
        m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
}

// Signed distance of a clip-space point inside clip plane k (w +- x, w +- y, w +- z).
float ClipDistance(const Vector4f& v, int k)
{
    switch (k)
    {
        case 0: return v.w + v.x;
        case 1: return v.w - v.x;
        case 2: return v.w + v.y;
        case 3: return v.w - v.y;
        case 4: return v.w + v.z;
        default: return v.w - v.z;
    }
}

constexpr int kMaxClippedVertices = 16;

// Sutherland-Hodgman against the six clip planes; the kept polygon's normalised-device x and y
// widen the bounds.
void ClipAndProject(const Vector3f* polygon, int count, const Matrix4x4f& worldToClip, float* minXY, float* maxXY)
{
    Vector4f a[kMaxClippedVertices];
    Vector4f b[kMaxClippedVertices];
    int n = count;
    for (int i = 0; i < count; ++i)
        a[i] = ToClip(worldToClip, polygon[i]);
    Vector4f* in = a;
    Vector4f* out = b;
    for (int k = 0; k < 6 && n > 0; ++k)
    {
        int kept = 0;
        for (int i = 0; i < n; ++i)
        {
            const Vector4f& p = in[i];
            const Vector4f& q = in[(i + 1) % n];
            const float dp = ClipDistance(p, k);
            const float dq = ClipDistance(q, k);
            if (dp >= 0.0f && kept < kMaxClippedVertices)
                out[kept++] = p;
            if ((dp >= 0.0f) != (dq >= 0.0f) && kept < kMaxClippedVertices)
            {
                const float t = dp / (dp - dq);
                out[kept++] = Vector4f(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, p.w + (q.w - p.w) * t);
            }
        }
        n = kept;
        std::swap(in, out);
    }
    for (int i = 0; i < n; ++i)
    {
        if (!(in[i].w > 0.0f))
            continue;
        const float x = in[i].x / in[i].w;
        const float y = in[i].y / in[i].w;
        minXY[0] = std::min(minXY[0], x);
        minXY[1] = std::min(minXY[1], y);
        maxXY[0] = std::max(maxXY[0], x);
        maxXY[1] = std::max(maxXY[1], y);
    }
}

// Outside distance of the centre: the negated value nearest zero among the planes it is behind,
// 0 inside all.
float DistanceOutsidePlanes(const Vector3f& centre, const Plane* planes, int32_t count)
{
    float outside = 0.0f;
    bool found = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const float d = Dot(planes[i].normal, centre) + planes[i].distance;
        if (d < 0.0f && (!found || -d < outside))
        {
            outside = -d;
            found = true;
        }
    }
    return outside;
}

bool SpheresMeet(const Vector3f& c, float r, const Vector3f& s, float radius)
{
    return SqrMagnitude(c - s) <= (r + radius) * (r + radius);
}

void SetupLocalActiveLight(const LightCullingData& data, const LightSphere& sphere, const Rectf* rects, bool stereo, bool visible, float fade,
    SharedLightData& light, ActiveLight& out)
{
    CopyLightFields(light, out);
    out.cullSphereCentre = sphere.centre;
    out.cullSphereRadius = sphere.radius;
    out.isVisible = visible ? 1 : 0;
    out.offscreen = visible ? 0 : 1;
    out.fade = fade;
    out.screenRects[0] = rects != nullptr ? rects[0] : Rectf();
    out.screenRects[1] = rects != nullptr && stereo ? rects[1] : Rectf();
    out.stereoRects = rects != nullptr && stereo ? 1 : 0;
    const ShadowCullData& view = *data.shadow;
    const float depth = Dot(data.viewDirection, sphere.centre) + data.viewOffset;
    const float nearClip = 1.001f * view.nearClip;
    const float farClip = 0.999f * view.farClip;
    const float r = sphere.radius;
    float t;
    if (light.m_Type == kLightPoint)
    {
        out.bounds = AABB(sphere.centre, Vector3f(r, r, r));
        out.intersectsNear = nearClip >= depth - 1.27f * r ? 1 : 0;
        out.intersectsFar = farClip <= depth + 1.27f * r ? 1 : 0;
        t = depth - r;
    }
    else
    {
        Vector3f points[5];
        GetSpotPyramid(light, points);
        float nearest = kInfinity;
        float farthest = -kInfinity;
        Vector3f lo(kInfinity, kInfinity, kInfinity);
        Vector3f hi(-kInfinity, -kInfinity, -kInfinity);
        for (const Vector3f& p : points)
        {
            const float z = Dot(data.viewDirection, p) + data.viewOffset;
            nearest = std::min(nearest, z);
            farthest = std::max(farthest, z);
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        out.intersectsNear = nearClip >= nearest ? 1 : 0;
        out.intersectsFar = farClip <= farthest ? 1 : 0;
        t = std::max(nearest, depth - r);
        if (t > data.farDistance)
        {
            out.isVisible = 0;
            out.screenRects[0] = Rectf();
            out.screenRects[1] = Rectf();
        }
        out.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    }
    out.hasVisibleShadows = 0;
    if (t < view.shadowDistance && data.shadowsPossible)
    {
        out.hasVisibleShadows = out.isVisible;
        if (out.isVisible && view.useCullSphere)
            out.hasVisibleShadows =
                SpheresMeet(sphere.centre, r, view.cullSphereCentre, view.cullSphereRadius) && IsInShadowCullSphere(view, out.bounds) ? 1 : 0;
    }
}

void CullLightBatch(void* userData, uint32_t rangeIndex)
{
    LightCullingData& data = *static_cast<LightCullingData*>(userData);
    const JobRange& range = data.ranges[rangeIndex];
    const bool stereo = data.shadow->stereo;
    const int32_t eyes = stereo ? 2 : 1;
    int32_t visible = 0;
    int32_t fading = 0;
    for (int64_t j = range.first; j < range.first + range.count; ++j)
    {
        data.masks[j] = 0;
        const LightSphere& sphere = data.spheres[j];
        const float dist = DistanceOutsidePlanes(sphere.centre, data.planes, data.planeCount);
        if (dist < sphere.radius)
        {
            data.visible[range.first + visible++] = int32_t(j);
            Rectf* rects = data.rects + j * 2;
            if (data.shadow->fullViewLightRectangles)
            {
                for (int32_t eye = 0; eye < eyes; ++eye)
                {
                    rects[eye] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
                    data.masks[j] |= 1u << eye;
                }
            }
            else
                ComputeLightScreenRects(*data.shadow, *data.candidates[j], rects, data.masks[j]);
        }
        else if (dist < 2.0f * sphere.radius)
        {
            data.fading[range.first + fading++] = int32_t(j);
            data.fades[j] = 1.0f - (dist - sphere.radius) / sphere.radius;
        }
    }
    data.visibleKept[rangeIndex] = visible;
    data.fadingKept[rangeIndex] = fading;
}

void CombineLightBatches(void* userData)
{
    LightCullingData& data = *static_cast<LightCullingData*>(userData);
    int32_t visible = 0;
    int32_t fading = 0;
    for (int32_t r = 0; r < data.rangeCount; ++r)
    {
        const int32_t first = int32_t(data.ranges[r].first);
        std::memmove(data.visible + visible, data.visible + first, size_t(data.visibleKept[r]) * sizeof(int32_t));
        std::memmove(data.fading + fading, data.fading + first, size_t(data.fadingKept[r]) * sizeof(int32_t));
        visible += data.visibleKept[r];
        fading += data.fadingKept[r];
    }
    data.visibleCount = visible;
    data.fadingCount = fading;
}

void AssembleActiveLights(LightCullingData& data)
{
    ActiveLights& active = data.results->activeLights;
    const bool stereo = data.shadow->stereo;
    // Visible lights whose volume misses every eye fade out as offscreen lights, after the
    // lights that were fading already.
    dynamic_array<int32_t> fading(MemLabelIdentifier::TempJobAlloc);
    fading.assign(data.fading, data.fading + data.fadingCount);
    const int32_t types[2] = {kLightSpot, kLightPoint};
    uint64_t* counts[2] = {&active.spotCount, &active.pointCount};
    const int32_t extraCounts[2] = {data.extraSpotCount, data.extraPointCount};
    int32_t extraFirst = 0;
    for (int32_t k = 0; k < 2; ++k)
    {
        const size_t before = active.lights.size();
        for (int32_t i = 0; i < data.visibleCount; ++i)
        {
            const int32_t j = data.visible[i];
            SharedLightData& light = *data.candidates[j];
            if (light.m_Type != types[k])
                continue;
            if (data.masks[j] == 0)
            {
                data.fades[j] = 1.0f;
                fading.push_back(j);
                continue;
            }
            ActiveLight& out = active.lights.push_back();
            SetupLocalActiveLight(data, data.spheres[j], data.rects + j * 2, stereo, true, 1.0f, light, out);
            active.hasLocalBakingPair |= HasBakingPair(light) ? 1 : 0;
        }
        for (int32_t e = extraFirst; e < extraFirst + extraCounts[k]; ++e)
        {
            ActiveLight copy = data.extra.lights[size_t(e)];
            if (copy.light != nullptr)
                copy.light->AddRef();
            active.lights.push_back(copy);
        }
        extraFirst += extraCounts[k];
        *counts[k] = active.lights.size() - before;
    }
    uint64_t* offscreenCounts[2] = {&active.offscreenSpotCount, &active.offscreenPointCount};
    for (int32_t k = 0; k < 2; ++k)
    {
        const size_t before = active.lights.size();
        for (const int32_t j : fading)
        {
            SharedLightData& light = *data.candidates[j];
            if (light.m_Type != types[k])
                continue;
            ActiveLight& out = active.lights.push_back();
            SetupLocalActiveLight(data, data.spheres[j], nullptr, false, false, data.fades[j], light, out);
        }
        *offscreenCounts[k] = active.lights.size() - before;
    }
}

void FinishLightCulling(void* userData)
{
    LightCullingData* data = static_cast<LightCullingData*>(userData);
    AssembleActiveLights(*data);
    CullResults& results = *data->results;
    ActiveLights& active = results.activeLights;
    if (data->createShadowCasterData && results.GetSceneCullingParameters().renderPath != 0)
    {
        const size_t first = size_t(active.directionalCount);
        const size_t count = size_t(active.spotCount + active.pointCount);
        const size_t before = results.shadowCasterRecords.size();
        CreateShadowCasterRecords(results, active.lights.data() + first, count);
        if (results.shadowCasterRecords.size() > before)
            CullShadowCastersForLights(int32_t(before), int32_t(results.shadowCasterRecords.size()), results);
    }
    for (int32_t j = 0; j < data->candidateCount; ++j)
        data->candidates[j]->Release();
    ReleaseActiveLightReferences(data->extra);
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, data->block);
    KESTU_DELETE(data, MemLabelIdentifier::TempJobAlloc);
}

void InvokeLightCullingCallbacks(LightCullingData& data, CullResults& results)
{
    CallbackArray<LightCullingData*, CullResults*, ActiveLights*, int32_t*, int32_t>& list = GlobalCallbacks::Get().lightCulling;
    if (list.GetNumRegistered() == 0)
        return;
    list.Invoke(&data, &results, &data.extra, &data.extraSpotCount, int32_t(kLightSpot));
    list.Invoke(&data, &results, &data.extra, &data.extraPointCount, int32_t(kLightPoint));
    // The callbacks' lights may not be more than the array holds.
    const int32_t total = int32_t(data.extra.lights.size());
    data.extraSpotCount = std::clamp(data.extraSpotCount, 0, total);
    data.extraPointCount = std::clamp(data.extraPointCount, 0, total - data.extraSpotCount);
    const int32_t extra = data.extraSpotCount + data.extraPointCount;
    const int32_t start = int32_t(results.lightIndices.size());
    for (int32_t i = 0; i < extra; ++i)
        results.lightIndices.push_back(start + i);
}

// The shadow view of the camera when the caller did not fill one: its position, direction,
// clip distances and matrix from the culling parameters.
void FillShadowCullingDataFromParameters(ShadowCullData& shadow, const SceneCullingParameters& parameters)
{
    shadow.worldToClip = parameters.cullingMatrix;
    shadow.eyeWorldToClip[0] = parameters.cullingMatrix;
    shadow.eyeWorldToClip[1] = parameters.cullingMatrix;
    shadow.cullingMask = parameters.cullingMask;
    shadow.cameraPosition = parameters.position;
    shadow.stereo = false;
    if (parameters.cullingPlaneCount >= 6)
    {
        const Plane& nearPlane = parameters.cullingPlanes[4];
        const Plane& farPlane = parameters.cullingPlanes[5];
        shadow.viewDirection = nearPlane.normal;
        shadow.nearClip = -(nearPlane.distance + Dot(nearPlane.normal, parameters.position));
        shadow.farClip = farPlane.distance + Dot(farPlane.normal, parameters.position);
    }
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float qualityDistance = quality != nullptr ? quality->GetShadowDistance() : shadow.farClip;
    shadow.shadowDistance = std::min(shadow.farClip, qualityDistance);
    shadow.farShadowPlane = Plane(-shadow.viewDirection, Dot(shadow.viewDirection, parameters.position) + shadow.shadowDistance);
    std::copy(parameters.layerCullDistances, parameters.layerCullDistances + ShadowCullData::kLayerCount, shadow.layerCullDistances);
    shadow.layerCullSpherical = parameters.layerCullMode == kLayerCullSpherical;
    shadow.sceneCullingParameters = &parameters;
    // The caster planes of the shadow-caster jobs: the camera's frustum as its matrix gives it.
    if (parameters.cullingPlaneCount >= 6)
        std::copy(parameters.cullingPlanes, parameters.cullingPlanes + 6, shadow.frustumPlanes);
    if (!InvertMatrix4x4Full(parameters.cullingMatrix, shadow.clipToWorld))
        shadow.clipToWorld = Matrix4x4f::identity;
    shadow.shadowFar = shadow.farClip;
}

template<typename T>
T* Carve(char*& cursor, size_t count)
{
    cursor = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(cursor) + alignof(T) - 1) & ~(uintptr_t(alignof(T)) - 1));
    T* out = reinterpret_cast<T*>(cursor);
    cursor += count * sizeof(T);
    return out;
}

// Candidates, their spheres and their shadow bytes; directional lights apart.
void GatherCandidateLights(const dynamic_array<Light*>& lights, const SceneCullingParameters& parameters, dynamic_array<Light*>& directional,
    dynamic_array<Light*>& local, CullResults& results)
{
    for (Light* light : lights)
    {
        SharedLightData& data = light->GetLightData();
        if (!IsLightValidToRender(data, parameters.cullingMask) || (light->GetSceneMask() & parameters.sceneMask) == 0)
            continue;
        switch (data.m_Type)
        {
            case kLightDirectional: directional.push_back(light); break;
            case kLightSpot:
            case kLightPoint:
                local.push_back(light);
                results.lightShadowFlags.push_back(data.m_ShadowType != 0 && data.m_ShadowStrength >= 1.0f ? 1 : 0);
                break;
            default:
                // A damaged light would say so every frame: once per light is enough.
                LogMessageOnce(FormatString("Unsupported light type"), kLogModeError, data.m_LightInstanceID);
                break;
        }
    }
}
} // namespace

ActiveLights::ActiveLights()
    : lights(MemLabelIdentifier::TempJobAlloc)
{
}

void SetupDirectionalActiveLight(Light& light, ActiveLight& out)
{
    light.EnsureTransformUpToDate();
    SharedLightData& data = light.GetLightData();
    CopyLightFields(data, out);
    out.isVisible = 1;
    out.hasVisibleShadows = 1;
    out.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(kInfinity, kInfinity, kInfinity));
    out.screenRects[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    out.screenRects[1] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    out.offscreen = 0;
    out.fade = 1.0f;
}

void AddDirectionalLights(Light* const* lights, int32_t count, ActiveLights& out)
{
    out.hasShadowedDirectionalLights = 0;
    out.hasDirectionalBakingPair = 0;
    const int32_t main = SelectMainLight(lights, count);
    auto add = [&](int32_t i) {
        SetupDirectionalActiveLight(*lights[i], out.lights.push_back());
        const SharedLightData& data = lights[i]->GetLightData();
        if (data.m_ShadowType != 0)
            out.hasShadowedDirectionalLights = 1;
        out.hasDirectionalBakingPair |= HasBakingPair(data) ? 1 : 0;
    };
    if (main >= 0)
    {
        add(main);
        out.hasMainLight = true;
    }
    for (int32_t i = 0; i < count; ++i)
        if (i != main)
            add(i);
    out.directionalCount = out.lights.size();
}

void ComputeLightScreenRects(const ShadowCullData& view, const SharedLightData& light, Rectf* rects, uint32_t& mask)
{
    mask = 0;
    const Vector3f c = light.GetPosition();
    const float r = light.m_Range;
    Vector3f polygons[6][4];
    int sizes[6];
    int polygonCount;
    if (light.m_Type == kLightSpot)
    {
        Vector3f p[5];
        GetSpotPyramid(light, p);
        polygons[0][0] = p[1];
        polygons[0][1] = p[2];
        polygons[0][2] = p[3];
        polygons[0][3] = p[4];
        sizes[0] = 4;
        for (int i = 0; i < 4; ++i)
        {
            polygons[1 + i][0] = p[0];
            polygons[1 + i][1] = p[1 + i];
            polygons[1 + i][2] = p[1 + (i + 1) % 4];
            sizes[1 + i] = 3;
        }
        polygonCount = 5;
    }
    else
    {
        // The cube's faces: for each axis its two sides, corners in order around the face.
        polygonCount = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            for (const float side : {-1.0f, 1.0f})
            {
                const float du[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
                const float dv[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
                for (int k = 0; k < 4; ++k)
                {
                    float offset[3];
                    offset[axis] = side * r;
                    offset[u] = du[k] * r;
                    offset[v] = dv[k] * r;
                    polygons[polygonCount][k] = c + Vector3f(offset[0], offset[1], offset[2]);
                }
                sizes[polygonCount++] = 4;
            }
        }
    }
    const int eyes = view.stereo ? 2 : 1;
    for (int eye = 0; eye < eyes; ++eye)
    {
        const Matrix4x4f& matrix = view.stereo ? view.eyeWorldToClip[eye] : view.worldToClip;
        float lo[2] = {kInfinity, kInfinity};
        float hi[2] = {-kInfinity, -kInfinity};
        for (int i = 0; i < polygonCount; ++i)
            ClipAndProject(polygons[i], sizes[i], matrix, lo, hi);
        if (!(lo[0] <= hi[0]) || !(lo[1] <= hi[1]))
        {
            rects[eye] = Rectf();
            continue;
        }
        rects[eye] = Rectf((lo[0] + 1.0f) * 0.5f, (lo[1] + 1.0f) * 0.5f, (hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f);
        mask |= 1u << eye;
    }
}

void CreateShadowCasterRecords(CullResults& results, ActiveLight* lights, size_t count)
{
    const ActiveLight* base = results.activeLights.lights.data();
    for (size_t i = 0; i < count; ++i)
    {
        ActiveLight& light = lights[i];
        if (light.isVisible == 0 || light.hasVisibleShadows == 0 || light.light == nullptr || light.light->m_ShadowType == 0)
        {
            light.shadowCasterIndex = -1;
            continue;
        }
        light.shadowCasterIndex = int32_t(results.shadowCasterRecords.size());
        ShadowCasterRecord& record = results.shadowCasterRecords.push_back();
        record.activeLightIndex = int32_t(&light - base);
    }
}

void ReleaseActiveLightReferences(ActiveLights& lights)
{
    for (ActiveLight& light : lights.lights)
        if (light.light != nullptr)
            light.light->Release();
    lights.lights.clear();
}

void CopyActiveLights(const ActiveLights& from, ActiveLights& to)
{
    ReleaseActiveLightReferences(to);
    to.lights.assign(from.lights.data(), from.lights.data() + from.lights.size());
    for (ActiveLight& light : to.lights)
        if (light.light != nullptr)
            light.light->AddRef();
    to.hasMainLight = from.hasMainLight;
    to.directionalCount = from.directionalCount;
    to.spotCount = from.spotCount;
    to.pointCount = from.pointCount;
    to.offscreenSpotCount = from.offscreenSpotCount;
    to.offscreenPointCount = from.offscreenPointCount;
    to.hasShadowedDirectionalLights = from.hasShadowedDirectionalLights;
    to.hasDirectionalBakingPair = from.hasDirectionalBakingPair;
    to.hasLocalBakingPair = from.hasLocalBakingPair;
}

void CullLights(CullResults& results)
{
    ActiveLights& active = results.activeLights;
    ReleaseActiveLightReferences(active);
    active = ActiveLights();
    results.lightShadowFlags.clear();
    const LightManager* manager = GetLightManager();
    const size_t lightCount = manager != nullptr ? manager->GetLights().size() : 0;
    if (lightCount == 0 && GlobalCallbacks::Get().lightCulling.GetNumRegistered() == 0)
        return;

    SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    if (results.shadowCullingData == nullptr)
    {
        results.shadowCullingData = KESTU_NEW(ShadowCullData, MemLabelIdentifier::TempJobAlloc);
        FillShadowCullingDataFromParameters(*results.shadowCullingData, parameters);
    }
    dynamic_array<Light*> directional(MemLabelIdentifier::TempAlloc);
    dynamic_array<Light*> local(MemLabelIdentifier::TempAlloc);
    if (manager != nullptr)
        GatherCandidateLights(manager->GetLights(), parameters, directional, local, results);

    AddDirectionalLights(directional.data(), int32_t(directional.size()), active);
    if (parameters.createShadowCasterData != 0)
        CreateShadowCasterRecords(results, active.lights.data(), active.lights.size());

    LightCullingData* data = KESTU_NEW(LightCullingData, MemLabelIdentifier::TempJobAlloc);
    const int32_t n = int32_t(local.size());
    const size_t bytes = size_t(n) * (2 * sizeof(int32_t) + sizeof(SharedLightData*) + sizeof(float) + sizeof(LightSphere) + 2 * sizeof(Rectf) +
        sizeof(uint32_t)) + 64;
    data->block = KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, bytes);
    char* cursor = static_cast<char*>(data->block);
    data->candidates = Carve<SharedLightData*>(cursor, size_t(n));
    data->spheres = Carve<LightSphere>(cursor, size_t(n));
    data->rects = Carve<Rectf>(cursor, size_t(n) * 2);
    data->visible = Carve<int32_t>(cursor, size_t(n));
    data->fading = Carve<int32_t>(cursor, size_t(n));
    data->fades = Carve<float>(cursor, size_t(n));
    data->masks = Carve<uint32_t>(cursor, size_t(n));
    data->results = &results;
    data->extraSpotCount = 0;
    data->extraPointCount = 0;
    data->visibleCount = 0;
    data->fadingCount = 0;
    data->createShadowCasterData = parameters.createShadowCasterData != 0;
    data->candidateCount = n;
    for (int32_t j = 0; j < n; ++j)
    {
        // Before the reference: bringing the matrices up to date may swap in a private copy.
        local[size_t(j)]->EnsureTransformUpToDate();
        SharedLightData& light = local[size_t(j)]->GetLightData();
        light.AddRef();
        data->candidates[j] = &light;
        const float radius = light.m_Type == kLightSpot ? light.m_Range * light.GetSpotSphereFactor() : light.m_Range;
        data->spheres[j] = LightSphere{light.GetPosition(), radius};
        data->fades[j] = 1.0f;
        data->masks[j] = 0;
        data->rects[j * 2] = Rectf();
        data->rects[j * 2 + 1] = Rectf();
    }
    // The view.
    const ShadowCullData& shadow = *results.shadowCullingData;
    data->shadow = &shadow;
    data->viewDirection = shadow.viewDirection;
    data->viewOffset = -Dot(shadow.cameraPosition, shadow.viewDirection);
    data->farDistance = shadow.farClip;
    data->shadowsPossible = shadow.shadowDistance > shadow.nearClip;
    data->cullingMask = shadow.cullingMask;
    data->planeCount = std::clamp(parameters.cullingPlaneCount, 0, SceneCullingParameters::kMaxCullingPlanes);
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + data->planeCount, data->planes);

    InvokeLightCullingCallbacks(*data, results);
    // The directional lights' caster jobs hold their records while the finish job appends the
    // others': room for all of them first.
    results.shadowCasterRecords.reserve(results.shadowCasterRecords.size() + size_t(n) + size_t(data->extraSpotCount + data->extraPointCount));
    if (parameters.createShadowCasterData != 0)
        CullShadowCasters(int32_t(results.shadowCasterRecords.size()), results);

    data->rangeCount = n > 0 ? ConfigureJobRanges(data->ranges, n, kLightsPerCullingJob) : 0;
    if (data->rangeCount > 0)
        ScheduleCullingForEach(results.lightCullingFence, &CullLightBatch, data, uint32_t(data->rangeCount), &CombineLightBatches, results.occlusionFence);
    ScheduleCullingJob(results.lightCullingFinishFence, &FinishLightCulling, data, results.lightCullingFence);
}

uint32_t GetLightCullingMask(const LightCullingData& data)
{
    return data.cullingMask;
}

bool AddVisibleCallbackLight(const LightCullingData& data, SharedLightData& light, ActiveLights& out)
{
    if (!IsLocalType(light.m_Type))
        return false;
    const float radius = light.m_Type == kLightSpot ? light.m_Range * light.GetSpotSphereFactor() : light.m_Range;
    const LightSphere sphere{light.GetPosition(), radius};
    if (!(DistanceOutsidePlanes(sphere.centre, data.planes, data.planeCount) < sphere.radius))
        return false;
    const bool stereo = data.shadow->stereo;
    Rectf rects[2];
    uint32_t mask = 0;
    if (data.shadow->fullViewLightRectangles)
    {
        rects[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        rects[1] = stereo ? rects[0] : Rectf();
    }
    else
        ComputeLightScreenRects(*data.shadow, light, rects, mask);
    SetupLocalActiveLight(data, sphere, rects, stereo, true, 1.0f, light, out.lights.push_back());
    return true;
}
