#include "Runtime/Camera/ShadowCasterCulling.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Geometry/Intersection.h"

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
