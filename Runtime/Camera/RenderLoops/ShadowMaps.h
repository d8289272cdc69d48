// Shadow-map planning: what a render loop asks for a shadow-casting light seen by its camera.
// ScheduleShadowMapJob decides the map's size and format, the cascades and their splits, builds
// render nodes for the light's visible casters and starts one job (ShadowMapJob) that fits the
// light's projections (a cascade each for a directional light, six faces for a point light, one
// frustum for a spot light) and gives each caster part the splits it may shadow. RenderShadowMap
// (ShadowMapRendering.h) waits for that job and draws the map; the lighting passes read the
// header's matrices, splits and spheres afterwards.
//
// Main thread, except ShadowMapJob, which runs on a job worker and writes only its header. The
// header (TempJobAlloc) is shared by reference count: one reference for the job while it runs,
// one for the loop, which drops it once its lighting passes are drawn.
#pragma once
#include <cstdint>
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"

class CullResults;
class Shader;
class SharedLightData;
class SharedMaterialData;
struct ActiveLight;
struct BuiltinShaderParamValues;
struct GraphicsCaps;
struct QualitySetting;
struct ShaderPassContext;

constexpr int32_t kMaxShadowCascades = 4;
// Point lights draw six faces; split lists and masks have room for them.
constexpr int32_t kMaxShadowSplits = 6;

// One render node that casts: its index in the header's node queue and its range of passes.
struct ShadowCasterPart
{
    int32_t nodeIndex;
    int32_t firstPass;
    int32_t endPass;
};

// One shadow-caster pass of a caster: the submesh it draws, the sub-shader whose pass it is, the
// shader (the replacement's when the camera has one) and the material.
struct ShadowCasterPass
{
    int32_t subMeshIndex;
    int32_t subShaderIndex;
    Shader* shader;
    const SharedMaterialData* material;
};

// Columns and rows of a cascaded map's tiles: 1 x 1, 2 x 1, (3: 1 x 1), 2 x 2; others 1 x 1.
struct ShadowCascadeTiling
{
    int32_t columns;
    int32_t rows;
};
ShadowCascadeTiling GetShadowCascadeTiling(int32_t cascadeCount);

// The split distances from the camera and their fractions of the shadowed range.
struct ShadowSplits
{
    int32_t cascadeCount = 1;
    float distances[kMaxShadowCascades + 1] = {};
    float fractions[kMaxShadowCascades + 1] = {};
};
// A directional light seen by a perspective camera takes the quality level's cascade count when
// the tier uses cascades (else one); anything else one split. Inner distances lie at their
// fractions of near..shadowDistance; the slots above the count continue the series by x1.01.
ShadowSplits ComputeShadowSplits(int32_t lightType, bool orthographicCamera, bool tierUsesCascades, const QualitySetting& quality, float nearDistance,
    float shadowDistance);

// The largest side the light's map may have: spot and directional within the render-texture
// limit, point within the cube limit (all at most 16384), smaller on devices with less than 480
// MB; a custom resolution takes the whole limit; other light types 16384.
int32_t GetShadowMapMaxSize(const GraphicsCaps& caps, int32_t lightType, int32_t customResolution, int32_t resolutionShift);
// The map's side for the camera's pixel viewport and the light's screen size (fractions of the
// viewport): a power of two, shifted down by the resolution shift, then at least 32
// (directional) or 16 (spot, point) and at most GetShadowMapMaxSize, the minimum winning. A
// custom resolution is its power of two, at most the largest power of two the device's render
// textures (cube maps for point lights) allow; other light types 128.
int32_t CalculateShadowMapSize(const GraphicsCaps& caps, float viewportWidth, float viewportHeight, int32_t lightType, const Vector2f& lightScreenSize,
    int32_t resolutionShift, int32_t customResolution);

class ShadowMapJobHeader : public GfxThreadSharedObject
{
public:
    // One reference for the caller; one more on the light.
    ShadowMapJobHeader(MemLabelId label, SharedLightData& light, const MinMaxAABB& receiverBounds);
    // Destroys the node queue, frees the lists and drops the light (on the job's thread when the
    // job holds the last reference).
    ~ShadowMapJobHeader() override;

    SharedLightData* light;
    // The receivers' box the caller scheduled the map for (copied: the job may outlive it).
    MinMaxAABB receiverBounds;
    // 0 close fit, 1 stable fit.
    int32_t shadowProjection = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool cube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = 0;
    float nearPlaneOffset = 0.0f;
    // A RenderTextureFormat (3 the native shadow map) and 1 (16 bits) or 2 (32 bits).
    int32_t colorFormat = 3;
    int32_t depthPrecision = 1;
    // The stable fit's camera projection and view.
    Matrix4x4f stableProjection = Matrix4x4f::identity;
    Matrix4x4f stableView = Matrix4x4f::identity;
    // The camera's shadow view.
    ShadowCullData cameraData;
    CullResults* cullResults = nullptr;

    dynamic_array<ShadowCasterPart> parts;
    // Per part, bit s for each split it may shadow.
    dynamic_array<uint8_t> partMasks;
    dynamic_array<ShadowCasterPass> passes;
    // Parts that only one split draws (from split node groups; none in this program).
    dynamic_array<ShadowCasterPart> splitParts[kMaxShadowSplits];

    // The light as the job copied it: 0 spot, 1 directional, 2 point (3, 4 area); 1 hard,
    // 2 soft shadows.
    int32_t lightType = 0;
    float range = 0.0f;
    int32_t shadowType = 0;
    float shadowBias = 0.0f;
    float shadowNormalBias = 0.0f;
    float shadowNearPlane = 0.0f;
    Vector3f position;
    Vector3f direction = Vector3f(0.0f, 0.0f, 1.0f);

    RenderNodeQueue nodes;
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    JobGroupHandle fence;

    int32_t casterNodeCount = 0;
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    // Centre and squared radius.
    Vector4f splitSpheres[kMaxShadowCascades];
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t cascadesLaidOut = 0;
    int32_t cascadeCount = 1;

    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    Vector3f faceDirections[6];
    Matrix4x4f spotView = Matrix4x4f::identity;
    Matrix4x4f spotProjection = Matrix4x4f::identity;

    // The settings as they were when the map was scheduled.
    bool useCascadedShadowMaps = false;
    bool hasShadows = false;
    bool hasSoftShadows = false;
    bool reversedDepth = false;
    int32_t qualityShadows = 0;
    float shadowDistance = 0.0f;
};

// The near plane of point and spot shadow projections: the light's near plane, or 1% of its
// range up to 0.1 when that is larger.
float GetShadowProjectionNear(float shadowNearPlane, float range);

// The built-in values the shadow code writes, by index in the device's block (-1: not in the
// table).
struct ShadowBuiltinSlots
{
    int32_t worldSpaceLightPos0;
    int32_t lightPositionRange;
    int32_t lightProjectionParams;
    int32_t lightShadowBias;
    int32_t lightShadowData;
    int32_t lightmapFade;
    int32_t shadowOffsets[4];
    int32_t lightSplitsNear;
    int32_t lightSplitsFar;
    int32_t shadowSplitSpheres[4];
    int32_t shadowSplitSqRadii;
    int32_t shadowCascadeScales;
    // Matrices.
    int32_t worldToShadow[4];
};
const ShadowBuiltinSlots& GetShadowBuiltinSlots();
// A point light's "_LightPositionRange" (position, 1 / range) and "_LightProjectionParams" (the
// depth terms of its face projections, the bias, 0.97).
void SetPointLightShadowVectors(BuiltinShaderParamValues& builtins, const Vector3f& position, float range, float shadowNearPlane, float shadowBias);
// The keyword of a single-pass stereo mode: "STEREO_INSTANCING_ON" (2), "STEREO_MULTIVIEW_ON"
// (3), else "KESTU_SINGLE_PASS_STEREO".
ShaderKeyword GetSinglePassStereoKeyword(int32_t mode);

// What a render loop schedules its lights' maps from: the camera's culling results (the lights'
// caster records, the scene's node lists and LOD data) and its shadow view.
struct ShadowJobContext
{
    CullResults* cullResults = nullptr;
    const ShadowCullData* cullData = nullptr;
};

// The light's planned map, with one reference for the caller; null (the light draws unshadowed)
// for empty receiver bounds, a light without caster record or visible casters, or a point light
// the device cannot shadow.
ShadowMapJobHeader* ScheduleShadowMapJob(const ShadowJobContext& context, const ActiveLight& light, const MinMaxAABB& receiverBounds);
// The job body (userData: the header): the light copied, the projections fitted, the parts' split
// masks; then it drops its reference.
void ShadowMapJob(void* userData);
// The planning part of the job on its header, without the reference it drops.
void FitShadowMapProjections(ShadowMapJobHeader& header);
