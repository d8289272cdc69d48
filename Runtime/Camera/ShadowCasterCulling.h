// What shadow-caster culling knows of the camera it culls for: filled from the camera before its
// culling (with the TempJobAlloc label) and owned by the camera's culling results.
#pragma once
#include <cstdint>
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCullingParameters.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct SceneCullingParameters;

struct ShadowCullingData
{
    static constexpr int kLayerCount = 32;

    // The camera's matrices: world to clip, its projection, and per eye in stereo.
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f eyeWorldToClip[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    uint32_t cullingMask = 0;
    Vector3f cameraPosition;
    Vector3f viewDirection;
    bool stereo = false;
    bool orthographic = false;
    // The far plane at the shadow distance, and what layer distances are moved by.
    Plane farShadowPlane;
    float layerDistanceOffset = 0.0f;
    Vector3f cullSphereCentre;
    float cullSphereRadius = 0.0f;
    float cullSphereRadiusSquared = 0.0f;
    bool useCullSphere = false;
    // min(camera far clip, quality shadow distance).
    float shadowDistance = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float layerCullDistances[kLayerCount] = {};
    bool layerCullSpherical = false;
    bool fullViewLightRectangles = false;
    void* customCullingTarget = nullptr;
    const SceneCullingParameters* sceneCullingParameters = nullptr;
};

// One per active light that is visible, has visible shadows and casts shadows: the light, the
// bounds of its casters (empty: minimum +infinity, maximum -infinity) and its visible casters
// per node list (TempJobAlloc, freed with the culling results).
struct ShadowCasterRecord
{
    ShadowCasterRecord();

    int32_t activeLightIndex = -1;
    Vector3f casterBoundsMin;
    Vector3f casterBoundsMax;
    IndexList visibleCasters[kSceneNodeListCount];
    JobGroupHandle fence;
    void* occlusionHandle = nullptr;
};

// Without a cull sphere: the box is not beyond the far shadow plane. With one: the box centre
// lies inside the sphere or the box reaches into it.
bool IsInShadowCullSphere(const ShadowCullingData& shadow, const AABB& box);
