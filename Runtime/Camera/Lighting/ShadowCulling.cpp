#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Renderer/SceneCullingParameters.h"

namespace
{
bool IsFinite(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.GetPtr()[i]))
            return false;
    return true;
}

// A projection whose far plane lies at the shadow distance, times the view, inverted; false when
// it cannot be (a zero aspect or field of view).
bool RebuildShadowFrustum(const CameraCullingParameters& camera, float shadowDistance, Matrix4x4f& clipToWorld)
{
    const LODParameters& lens = camera.base.lodParameters;
    Matrix4x4f projection;
    if (lens.isOrthographic)
    {
        const float size = lens.orthoSize;
        projection.SetOrtho(-size * camera.aspect, size * camera.aspect, -size, size, camera.cameraNear, shadowDistance);
    }
    else
    {
        projection.SetPerspective(lens.fieldOfView, camera.aspect, camera.cameraNear, shadowDistance);
    }
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4f(projection, camera.worldToCamera, worldToClip);
    Matrix4x4f inverse;
    if (!IsFinite(worldToClip) || !InvertMatrix4x4Full(worldToClip, inverse) || !IsFinite(inverse))
        return false;
    clipToWorld = inverse;
    return true;
}
} // namespace

float GetShadowSphereOffsetFraction(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    const float h = 1.0f - fieldOfView / 180.0f;
    if (!(h >= 0.0f))
        return 0.0f;
    return std::min(h, 1.0f) * 0.4f;
}

void SetupShadowCullData(const CameraCullingParameters& camera, const Shader* replacementShader, int32_t replacementTag,
    const SceneCullingParameters& scene, int32_t stableFit, ShadowCullData& out, float shadowDistance)
{
    const LODParameters& lens = camera.base.lodParameters;
    const bool stereo = (camera.cullingFlags & kCameraCullingStereo) != 0;
    out.worldToClip = camera.worldToClip;
    // The projection is what the view leaves of world to clip.
    MultiplyMatrices4x4f(camera.worldToClip, camera.cameraToWorld, out.projection);
    out.eyeWorldToClip[0] = stereo ? camera.eyeMatrices[0] : camera.worldToClip;
    out.eyeWorldToClip[1] = stereo ? camera.eyeMatrices[1] : camera.worldToClip;
    out.worldToCamera = camera.worldToCamera;
    out.stereo = stereo;
    out.cullingMask = scene.cullingMask;
    out.cameraPosition = scene.position;
    out.viewDirection = camera.viewDirection;
    out.orthographic = lens.isOrthographic;
    out.fieldOfView = lens.fieldOfView;
    out.orthographicSize = lens.orthoSize;
    out.nearClip = camera.cameraNear;
    out.farClip = camera.cameraFar;
    out.aspect = camera.aspect;
    out.viewport[0] = camera.screenRect.x;
    out.viewport[1] = camera.screenRect.y;
    out.viewport[2] = camera.screenRect.width;
    out.viewport[3] = camera.screenRect.height;
    for (int i = 0; i < 6; ++i)
        out.frustumPlanes[i] = i < scene.cullingPlaneCount ? scene.cullingPlanes[i] : camera.cameraCullPlanes[i];
    std::copy(scene.layerCullDistances, scene.layerCullDistances + ShadowCullData::kLayerCount, out.layerCullDistances);
    out.layerCullSpherical = scene.layerCullMode == kLayerCullSpherical;
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
    out.sceneCullingParameters = &scene;

    out.shadowDistance = shadowDistance;
    out.farShadowPlane = Plane(-out.viewDirection, Dot(out.viewDirection, out.cameraPosition) + shadowDistance);
    out.clipToWorld = camera.clipToWorld;
    out.shadowFar = camera.cameraFar;
    if (camera.isImplicitProjection != 0 && RebuildShadowFrustum(camera, shadowDistance, out.clipToWorld))
        out.shadowFar = shadowDistance;

    if (stableFit != 0)
    {
        const float f = GetShadowSphereOffsetFraction(lens.isOrthographic, lens.fieldOfView);
        const Vector3f forward(-camera.cameraToWorld.Get(0, 2), -camera.cameraToWorld.Get(1, 2), -camera.cameraToWorld.Get(2, 2));
        out.cullSphereCentre = out.cameraPosition + forward * (f * shadowDistance);
        out.cullSphereRadius = (1.0f - f) * shadowDistance;
        out.useCullSphere = true;
    }
    else
    {
        out.cullSphereCentre = Vector3f(0.0f, 0.0f, 0.0f);
        out.cullSphereRadius = 1e15f;
        out.useCullSphere = false;
    }
    out.cullSphereRadiusSquared = out.cullSphereRadius * out.cullSphereRadius;
}

void GetShadowCullingSphere(const ShadowCullData& data, Vector4f& sphere, float& shadowDistance, float& fadeDistance)
{
    sphere = Vector4f(data.cullSphereCentre.x, data.cullSphereCentre.y, data.cullSphereCentre.z, data.useCullSphere ? 1.0f : 0.0f);
    shadowDistance = data.shadowDistance;
    fadeDistance = data.useCullSphere ? data.cullSphereRadius : data.shadowDistance;
}

void ComputeShadowFadeParameters(float cameraFarPlane, Vector4f& out, float shadowStrength, float shadowDistance, float fadeDistance)
{
    out.x = 1.0f - shadowStrength;
    if (shadowDistance > 0.0f)
    {
        const float start = fadeDistance - 0.2f * shadowDistance;
        out.y = cameraFarPlane / shadowDistance;
        out.z = 1.0f / (fadeDistance - start);
        out.w = -start * out.z;
    }
    else
    {
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0.0f;
        out.w = 1.0f;
    }
}
