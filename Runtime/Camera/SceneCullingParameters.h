// What a camera hands to scene culling: its planes, masks and per-layer distances, and the
// camera values the level-of-detail selection reads. Embedded in a camera's culling results.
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

// How the per-layer cull distances apply.
enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

struct SceneCullingParameters
{
    static constexpr int kMaxCullingPlanes = 10;
    static constexpr int kLayerCount = 32;
    // The default scene's bit: a camera culls the nodes of every scene that shares it.
    static constexpr uint64_t kDefaultSceneCullingMask = 0x8000000000000000ull;

    LODParameters lodParameters;
    // A camera gives six: left, right, bottom, top, near, far.
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    uint64_t sceneMask = 0;
    float layerCullDistances[kLayerCount] = {};
    int32_t layerCullMode = kLayerCullNone;
    Matrix4x4f cullingMatrix = Matrix4x4f::identity;
    Vector3f position;
};
