// What shadow-caster culling knows of the camera it culls for: filled from the camera before its
// culling (with the TempJobAlloc label, SetupShadowCullData of Runtime/Camera/Lighting/ShadowCulling.h) and
// owned by the camera's culling results.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class CullResults;
class Shader;
struct SceneCullingParameters;

struct ShadowCullData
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

    // The rest of the camera: world to camera, lens, pixel viewport and its six frustum planes.
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    float fieldOfView = 0.0f;
    float orthographicSize = 0.0f;
    float aspect = 1.0f;
    float viewport[4] = {};
    Plane frustumPlanes[6];
    // The far plane of the shadow frustum and the inverse of its world-to-clip matrix.
    float shadowFar = 0.0f;
    Matrix4x4f clipToWorld = Matrix4x4f::identity;
    const Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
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
bool IsInShadowCullSphere(const ShadowCullData& shadow, const AABB& box);

// What the shadow-caster driver culls one light's casters with.
struct ShadowCasterCullingParameters
{
    const ShadowCullData* shadow = nullptr;
    // The 32 per-layer shadow distances (0: no limit).
    const float* layerDistances = nullptr;
    // The camera's culling mask and the light's.
    uint32_t layerMask = 0;
    bool excludeLightmappedCasters = false;
    // Point lights: the light's sphere.
    Vector3f sphereCentre;
    float sphereRadius = 0.0f;
    // Spot lights: the light's six planes.
    Plane planes[6];
};

// Each of the culling functions below keeps, in order, the indices that pass and returns their
// new count.

// Casts shadows, not left out for a lightmap, in the layer mask, and within the layer's shadow
// distance (0: any): around the camera in spherical mode, else not beyond the far shadow plane
// moved to that distance plus the offset.
bool IsShadowCasterCandidate(const ShadowCasterCullingParameters& parameters, const SceneNode& node, const AABB& bounds);
int32_t CullCastersByCandidate(const ShadowCasterCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t* indices,
    int32_t count);
// The boxes that reach into the sphere (strictly: a box touching it is out).
int32_t CullCastersBySphere(const Vector3f& centre, float radius, const AABB* bounds, int32_t* indices, int32_t count);
// The boxes outside none of the six planes, tested as world boxes and as the renderers' local
// boxes under their world matrices.
int32_t CullCastersByPlanes(const Plane* planes, const SceneNode* nodes, const AABB* bounds, int32_t* indices, int32_t count);
// The nodes first..end-1 passing the masks, the layer distances (mode 1 planar, 2 spherical) and
// the planes (packed in up to three groups of four; none keeps every node), appended to out.
int32_t CullNodesByPlanesAndLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t first,
    int32_t end, const Plane* planes, int32_t planeCount, int32_t* out);
// The masks and layer distances only; the camera form also drops shadows-only renderers.
int32_t CullNodesByMasksAndLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t first,
    int32_t end, int32_t* out);
int32_t CullCameraNodesByMasksAndLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t first,
    int32_t end, int32_t* out);
// The corners of the union of the indexed boxes; an empty list gives +infinity and -infinity.
void ComputeIndexedBoundsUnion(const AABB* bounds, const int32_t* indices, int32_t count, Vector3f& minimum, Vector3f& maximum);

// --- the shadow-caster driver ---

// The planes bounding the space from which a light's casters can shadow a view.
struct ShadowCasterPlanes
{
    static constexpr int32_t kMaxPlanes = 10;
    Plane planes[kMaxPlanes];
    int32_t count = 0;
};

// The caster planes of a light against a view's frustum planes (left, right, bottom, top, near,
// far): the planes the light does not shine through from outside, plus the planes through the
// silhouette edges of the frustum as the light sees it. lightVector is the direction the light
// travels for a directional light, else the light's position. skipFlags (six, may be null)
// leave planes and their edges out; nearFactor and farFactor move a perspective frustum's near
// and far corners along their rays from the camera. At most ten planes; returns the count.
int32_t BuildShadowCasterPlanes(bool orthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
    int32_t lightType, const Vector3f& lightVector, ShadowCasterPlanes& out, const bool* skipFlags, float nearFactor, float farFactor);

// Nodes per caster job at the least, and caster jobs per node list at the most.
constexpr int32_t kShadowCasterNodesPerJob = 4096;

// Culls the casters of shadow-caster records 0..lightCount-1 of the results (scheduled by
// scene culling right after the directional lights' records are made): per light and non-empty
// node list one parallel job over ranges of the list, then a combine that compacts the ranges'
// kept indices and, when the parameters ask for caster bounds, merges their boxes; the light's
// last combine merges the lists' boxes. Each record's fence completes when its lists are final.
// Nothing is scheduled without lights, records or nodes. Runs the jobs inline without a queue.
void CullShadowCasters(int32_t lightCount, CullResults& results);
// The same for records first..end-1, made for spot and point lights by the light-culling
// finish job; point lights keep casters within their range, spot lights those in their cone.
void CullShadowCastersForLights(int32_t first, int32_t end, CullResults& results);

// One cascade of a directional light's shadow: its bounding sphere and the view depths it covers
// (enabled: it has casters), and the light camera the shadow-map job fitted to it.
struct ShadowCascadeInfo
{
    bool enabled = false;
    Vector3f sphereCentre;
    float sphereRadius = 0.0f;
    float startDistance = 0.0f;
    float endDistance = 0.0f;
    Matrix4x4f lightToWorld = Matrix4x4f::identity;
    Matrix4x4f view = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f viewProjection = Matrix4x4f::identity;
    // World to the cascade's 0..1 texture space (before its tile's placement).
    Matrix4x4f worldToShadow = Matrix4x4f::identity;
    // World units per texel along the light's x and y axes.
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float lightNear = 0.0f;
    float lightFar = 0.0f;
};

// The light's axes; z is the direction the light travels.
struct ShadowLightFrame
{
    Vector3f xAxis;
    Vector3f yAxis;
    Vector3f zAxis;
};

// Per caster box, bit i for each cascade i its shadow may fall into. With useSphere, the caster
// swept along the light to the view's edge as a capsule is tested against each cascade sphere in
// order, stopping at the first that holds it whole; with more than one cascade the bits left are
// then checked against each cascade's caster planes. One cascade without the sphere test leaves
// the masks as they are.
void ComputeCascadeMasks(uint8_t* outMasks, const AABB* casters, size_t casterCount, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
    const ShadowLightFrame& lightFrame, const ShadowCullData& cullData, bool useSphere);
// Per caster box, bit j for each of the six cube faces (views and projections) whose four side
// planes it meets.
void ComputeCubeFaceMasks(uint8_t* outMasks, const AABB* casters, size_t casterCount, const Matrix4x4f* faceViews, const Matrix4x4f* faceProjections);
// For each of splitCount splits, the indices whose mask (masks[i] for indices[i]) has the split's
// bit, in order, in a list allocated with TempJobAlloc (empty lists hold no storage; free them
// with FreeIndexList).
void SplitCastersByMask(IndexList* outLists, int32_t splitCount, const uint8_t* masks, const int32_t* indices, int32_t count);
// Hands the casters of the first five node lists to the renderer-type callbacks, grouped by
// type; types without callbacks are passed over.
void GroupCastersByRendererType(const IndexList* visibleLists, const CullResults& results, const RendererCameraData& context);
