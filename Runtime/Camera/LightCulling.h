// Light culling: which of the light manager's lights light one camera's view, and in what role.
// Directional lights are taken whole on the main thread, the brightest (shadowed ones count 16
// times) first as the main light; spot and point lights are culled as spheres against the
// camera planes in jobs, get a screen rectangle per eye and end up visible or fading
// (offscreen). Other modules add lights through GlobalCallbacks' light-culling list. The result
// is the camera's ActiveLights, always ordered directional (main first), visible spot, visible
// point, offscreen spot, offscreen point.
//
// Every ActiveLight holds one reference to its light data, so the light may change (it copies
// its data first) or go while the frame renders.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class CullResults;
class Light;
class SharedLightData;
class Texture;
struct ShadowCullData;

struct ActiveLight
{
    SharedLightData* light = nullptr;
    // The light's bake output.
    bool hasBakeOutput = false;
    int32_t lightmapBakeType = 4;
    int32_t mixedLightingMode = 0;
    // Its shadow-caster record, -1 for none.
    int32_t shadowCasterIndex = -1;
    uint8_t hasVisibleShadows = 0;
    uint8_t isVisible = 0;
    int32_t bakeState = 0;
    uint32_t cullingMask = 0;
    uint8_t intersectsNear = 0;
    uint8_t intersectsFar = 0;
    // Directional lights: the origin with infinite extents.
    AABB bounds;
    // Per eye, in viewport units; (0, 0, 1, 1) is the whole view.
    Rectf screenRects[2];
    int32_t stereoRects = 0;
    int32_t renderMode = 0;
    int32_t type = 0;
    Vector3f cullSphereCentre;
    float cullSphereRadius = 0.0f;
    Vector3f position;
    float range = 0.0f;
    float importance = 0.0f;
    uint8_t offscreen = 0;
    // 1 for visible lights; a fading light's factor, which scales its intensity.
    float fade = 1.0f;
    // Forward lighting's marks: never the main light (its direct light is baked), and baked into
    // lightmapped objects (left out of their lights); and the cookie the light draws with.
    uint8_t excludedAsMainLight = 0;
    uint8_t bakedForLightmapped = 0;
    Texture* cookie = nullptr;
};

struct ActiveLights
{
    ActiveLights();

    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    uint64_t directionalCount = 0;
    uint64_t spotCount = 0;
    uint64_t pointCount = 0;
    uint64_t offscreenSpotCount = 0;
    uint64_t offscreenPointCount = 0;
    uint8_t hasShadowedDirectionalLights = 0;
    // Some directional light is mixed in mixed lighting mode 2; the same for spot and point.
    uint8_t hasDirectionalBakingPair = 0;
    uint8_t hasLocalBakingPair = 0;
};

// The per-cull state of the light jobs, one block freed by the finish job.
struct LightCullingData;

// Appends the directional lights, the main one first, and sets the flags and the count.
void AddDirectionalLights(Light* const* lights, int32_t count, ActiveLights& out);
void SetupDirectionalActiveLight(Light& light, ActiveLight& out);
// The rectangles of a spot or point light per eye (two in stereo), in viewport units, and a mask
// of the eyes its volume reaches (bit eye). An eye it misses gets (0, 0, 0, 0).
void ComputeLightScreenRects(const ShadowCullData& view, const SharedLightData& light, Rectf* rects, uint32_t& mask);
// Gives each visible light with visible shadows and a shadow type a shadow-caster record of the
// results; the others get -1.
void CreateShadowCasterRecords(CullResults& results, ActiveLight* lights, size_t count);
// Drops each light's reference (the last frees the data) and empties the array.
void ReleaseActiveLightReferences(ActiveLights& lights);
// A copy of the list, with one reference more per light.
void CopyActiveLights(const ActiveLights& from, ActiveLights& to);

// The light passes of CullScene: gathers the candidates, adds the directional lights, lets the
// callbacks add lights, schedules the sphere jobs (after the occlusion fence) and the finish job
// that writes the results' active lights (lightCullingFence, lightCullingFinishFence). Without
// lights and callbacks only the flags are cleared.
void CullLights(CullResults& results);
// For the light-culling callbacks: the camera's culling mask; and a spot or point light whose
// sphere reaches the camera's view appended to the list with one reference more (true), the
// others refused (false).
uint32_t GetLightCullingMask(const LightCullingData& data);
bool AddVisibleCallbackLight(const LightCullingData& data, SharedLightData& light, ActiveLights& out);
