// The camera-derived inputs of scene culling: what a camera fills in before the scene's
// renderers are culled against it (its planes, masks and per-layer distances), and the values
// the level-of-detail selection reads of it.
#pragma once
#include <cstdint>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct LODParameters
{
    bool isOrthographic = false;
    Vector3f cameraPosition;
    float fieldOfView = 0.0f;
    float orthoSize = 0.0f;
    int32_t cameraPixelHeight = 0;
};

// How the per-layer distances limit culling.
enum LayerCullDistanceMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,    // each a far-plane distance term
    kLayerCullSpherical = 2, // each a distance from the camera; 0 means no limit
};

struct SceneCullingParameters
{
    static constexpr int32_t kMaxCullingPlanes = 10;
    static constexpr int32_t kLayerCount = 32;
    // The sole bit of the default scene in a scene mask.
    static constexpr uint64_t kDefaultSceneCullingMask = 0x8000000000000000ull;

    LODParameters lodParameters;
    // A camera supplies six: left, right, bottom, top, near, far.
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    uint64_t sceneCullingMask = 0;
    float layerCullDistances[kLayerCount] = {};
    int32_t layerCullMode = kLayerCullNone;
    Matrix4x4f cullingMatrix = Matrix4x4f::identity;
    Vector3f position;
};
