// What the deferred loops light the screen with, one light at a time: the screen rectangle, sphere
// or pyramid each light is drawn as (the built-in meshes "icosahedron.fbx", "icosphere.fbx" and
// "pyramid.fbx", resolved once and kept), a light's cookie, the stencil bits of the layers a light
// skips, the OpenGL ES depth copy, the depth passes the loops need besides the G-buffer, and the
// list of the camera's lights with their shadow-map jobs for one deferred render.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

class Camera;
class CullResults;
class GfxDevice;
class Material;
class Mesh;
class RenderTexture;
class ShadowMapCache;
class ShadowMapJobHeader;
struct ActiveLight;
struct ActiveLights;
struct CachedShadowMap;
struct ShaderPassContext;

// The light-culling channels of the G-buffer's stencil bits 0-3: walking the layers of the mask
// from 0 upward, the first gets bit 3, the second 2, the third 1, the fourth 0, later ones none.
struct LightLayerChannelMap
{
    static constexpr int32_t kChannelCount = 4;

    uint32_t layerMask = 0;
    // Per layer the stencil bit assigned to it, -1 for none.
    int32_t channel[32];
    // Set bits of layerMask (it may exceed 4).
    int32_t count = 0;

    LightLayerChannelMap();
    void Build(uint32_t mask);
    int32_t ChannelOf(int32_t layer) const { return channel[layer & 31]; }
};

// 0 for a light that lights every layer (mask -1); otherwise the bits of the channels of the
// layers the mask leaves out.
uint32_t LightLayerStencilMask(uint32_t cullingMask, const LightLayerChannelMap& channels);
// The layers at least one of the lights leaves out: the AND of their non-zero culling masks,
// complemented; 0 without lights.
uint32_t ComputeLightExcludedLayers(const ActiveLights& lights);

// The three volume meshes, looked up by name among the built-in resources while not found yet
// (a missing one stays null: its lights draw nothing).
void LoadLightVolumeMeshes();
enum LightVolumeMesh : int32_t
{
    kLightVolumeIcosahedron = 0,
    kLightVolumeIcosphere = 1,
    kLightVolumePyramid = 2,
    kLightVolumeMeshCount = 3,
};
Mesh* GetLightVolumeMesh(LightVolumeMesh kind);
// The meshes are looked up again on the next load (the built-in resources went away).
void ForgetLightVolumeMeshes();

// The rectangle (viewport units) as one immediate-mode quad of the applied pass (its channel
// mask): each corner at (x, y, 0) with the corner's camera-space position at the depth as its
// normal. Mono only: no stereo module is installed here.
void DrawLightQuad(GfxDevice& device, const Camera& camera, uint32_t passChannels, const Rectf& rect, float depth);

// Which mesh a light is drawn with (kLightVolumeQuad or a LightVolumeMesh): a quad for directional and area lights and when forced, the
// pyramid for spot lights, and for point lights the icosphere when their screen rectangle is
// taller than a quarter of the view, else the icosahedron.
constexpr int32_t kLightVolumeQuad = -1;
int32_t ChooseLightVolumeShape(const ActiveLight& light, bool forceQuad);
// The world matrix the volume mesh is drawn with: the light's matrix scaled by (R / c, R / c, R)
// for a spot light (c the cotangent of half its angle), the light's position scaled by R for a
// point light.
Matrix4x4f ComputeLightVolumeMatrix(const ActiveLight& light);
// The light's volume with the applied pass: a quad over its screen rectangle at 1.001 times the
// near plane, or its mesh (every submesh, the device's world matrix put back).
void DrawLightVolume(GfxDevice& device, const Camera& camera, const ActiveLight& light, bool forceQuad, uint32_t passChannels);

// "_LightTexture0" of the material: the light's cookie, else the render settings' spot cookie.
void SetLightCookie(const ActiveLight& light, Material& material);

// On the OpenGL ES device types 11 and 17: a "Deferred Depth" temporary of the camera stack
// (built-in kind 5, the target's size, the depth format, point filtered) filled from the bound
// target's depth. False, nothing made, elsewhere or without a temporary.
bool CreateDeferredDepthCopy(GfxDevice& device, RenderTexture* target, int32_t depthFormat, RenderTexture*& texture, TextureID& textureID, bool& owned);

// The legacy deferred loop's "Deferred BasePassDepth" (built-in kind 6): cleared, then every
// listed object's "PREPASSBASE" passes of its shader's legacy deferred sub-shader. Null without a
// camera stack or a temporary.
RenderTexture* RenderLegacyBasePassDepth(RenderLoopContext& context, const RenderObjectDataList& objects, const dynamic_array<int32_t>& indices,
    ShaderPassContext& passContext);

// The forward objects' depth into the camera's depth texture for screen-space shadows: unless the
// camera asked for the depth texture itself only the shadow receivers with a forward sub-shader.
void RenderShadowReceiverDepth(RenderLoopContext& context, RenderTexture* depthTexture, const RenderObjectDataList& objects, bool cameraWantsDepth);

// One light of a deferred render with what its shadow comes from: the camera's shadow cache, or
// the map planned for the render's receivers (one reference held; null: unshadowed).
struct DeferredShadowLight
{
    const ActiveLight* light = nullptr;
    ShadowMapJobHeader* shadowJob = nullptr;
    const CachedShadowMap* cachedShadow = nullptr;
};

// The lights of one deferred render: every visible light but the main one in list order, and the
// main light (light null when there is none), drawn last.
struct DeferredShadowLights
{
    explicit DeferredShadowLights(MemLabelId label);
    ~DeferredShadowLights();
    DeferredShadowLights(const DeferredShadowLights&) = delete;
    DeferredShadowLights& operator=(const DeferredShadowLights&) = delete;

    // The entries; a shadowing light without a cached map gets a job for the receiver box when it
    // has a caster record and the quality level has shadows.
    void Build(const ActiveLights& lights, CullResults& cullResults, const RenderLoopContext& context, const MinMaxAABB& receivers);
    // Every job's reference dropped and the entries gone.
    void Release();

    dynamic_array<DeferredShadowLight> lights;
    DeferredShadowLight mainLight;
};
