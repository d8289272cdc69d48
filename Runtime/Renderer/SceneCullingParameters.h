// What a camera hands to scene culling: its planes, masks and per-layer distances, the node lists
// to cull, the level-of-detail masks, the passes it asks for, and the camera values the
// level-of-detail selection reads. Embedded in a camera's culling results.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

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

// The node lists culling walks, in this order.
enum SceneNodeListIndex : int32_t
{
    // The first nodes of the scene, placed by the occlusion data (none without it).
    kStaticSceneNodes = 0,
    kDynamicSceneNodes = 1,
    // The scene-wide per-frame renderers.
    kSceneIntermediateNodes = 2,
    // The camera's own per-frame renderers.
    kCameraIntermediateNodes = 3,
    // Two lists of the optional culling extension (empty without it).
    kExtensionNodes0 = 4,
    kExtensionNodes1 = 5,
    kSceneNodeListCount = 6,
};

// What the level-of-detail system computed for one camera and one LOD data set, indexed by LOD
// group index: the active-level masks and the cross-fade values.
struct LODDataArray
{
    const uint8_t* masks = nullptr;
    const float* fadeValues = nullptr;
    size_t count = 0;
};

// Called per culling range with the range's kept indices; it may shrink the list (never grow it).
typedef void (*CustomCullingCallback)(const SceneNode* nodes, const AABB* bounds, IndexList& indices, void* userData);

struct SceneCullingParameters
{
    // Room for three packed groups of four planes.
    static constexpr int kMaxCullingPlanes = 12;
    static constexpr int kLayerCount = 32;
    // The default scene's bit: a camera culls the nodes of every scene that shares it.
    static constexpr uint64_t kDefaultSceneCullingMask = 0x8000000000000000ull;
    // The sixth camera plane: the planar layer distances move it.
    static constexpr int kFarPlane = 5;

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
    SceneNodeList sceneNodeLists[kSceneNodeListCount] = {};
    // One record per LOD data set (indexed by a node's LOD set index); null without LOD groups.
    const LODDataArray* lodMasks = nullptr;
    size_t lodDataCount = 0;
    // Pass flags.
    uint8_t lightmapShadows = 0;
    uint8_t cullLights = 0;
    uint8_t cullReflectionProbes = 0;
    uint8_t stereo = 0;
    uint8_t reserved = 0;
    uint8_t buildPerObjectLists = 1;
    uint8_t createShadowCasterData = 1;
    // The shadow-caster jobs merge their casters' boxes into each light's caster bounds.
    uint8_t shadowCasterBounds = 1;
    // The camera's effective rendering path.
    int32_t renderPath = 0;
    CustomCullingCallback customCullingCallback = nullptr;
    void* customCullingUserData = nullptr;
    // What the jobs reach through the parameters: the results' visible lists, and the occlusion
    // data, the scene's occlusion visibility and the extension's parameters (all null here: no
    // occlusion or extension module exists).
    IndexList* visibleLists = nullptr;
    void* occlusionData = nullptr;
    void* sceneOcclusion = nullptr;
    void* extensionParameters = nullptr;
};

// What the renderer-type callbacks receive of the camera (or the shadow pass) they run for.
struct RendererCameraData
{
    static constexpr int32_t kShadowPassKind = 1;

    // The camera's type, or 1 for a shadow pass.
    int32_t kind = 0;
    Matrix4x4f viewMatrix = Matrix4x4f::identity;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Vector4f position;
    // Field of view (degrees), orthographic size, aspect.
    float fieldOfView = 0.0f;
    float orthographicSize = 0.0f;
    float aspect = 0.0f;
    // The camera's instance ID (0 for a shadow pass).
    int32_t cameraInstanceID = 0;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    uint8_t orthographic = 0;
    uint8_t shadowPass = 0;
    // The view's width at viewWidthDistance (orthographic: 2 x size x aspect; perspective: at the
    // far plane); infinite when unknown.
    float viewWidth = std::numeric_limits<float>::infinity();
    float viewWidthDistance = 1.0f;
    // The camera transform's world rotation and the camera's recorded velocity (identity and
    // zero for a shadow pass).
    Quaternionf rotation;
    Vector3f velocity;
};
