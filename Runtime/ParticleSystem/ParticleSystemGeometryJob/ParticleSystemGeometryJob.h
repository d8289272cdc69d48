// The geometry of one particle system for one camera render: what the job copies at preparation
// (the render parameters from the camera and the system, the renderer's settings, a reference on
// the particle arrays) and the writers that turn the particles into camera-facing quads, four
// vertices per particle, into the vertex range the device hands the job.
//
// The record is filled on the main thread; the writers run on a job worker and read only the
// record, the particle arrays (kept alive by the reference) and the module block that rides on
// them.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemModules;
class ParticleSystemRenderer;
struct RendererCameraData;

// renderFlags bits the quad writers read.
enum ParticleRenderFlagBits : uint32_t
{
    kParticleRenderTilesXMask = 0x3FF,     // bits 0-9
    kParticleRenderTilesYShift = 10,       // bits 10-18
    kParticleRenderUVChannelShift = 19,    // bits 19-24
    kParticleRenderSheetActive = 1u << 25,
    kParticleRenderFlipActive = 1u << 26,
    kParticleRenderOrthographic = 1u << 30,
    kParticleRenderShadowCaster = 1u << 28,
    kParticleRenderLocalUnscaled = 1u << 29, // local simulation with scaling mode 0
    kParticleRenderAlignToDirection = 1u << 31, // the shape module aligns particles to their direction
};

// The default vertex of a quad (custom streams off): 36 bytes.
struct ParticleQuadVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(ParticleQuadVertex) == 36, "position, normal, colour, UV");

struct ParticleRenderParams
{
    Matrix4x4f viewMatrix = Matrix4x4f::identity;     // world to camera (z negated in front)
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;  // columns: right, up, depth axis, position
    Matrix4x4f simulationToWorld = Matrix4x4f::identity;
    Quaternionf cameraRotation;
    Quaternionf systemRotation;
    // View depth of a simulation-space point p: dot(xyz, p) + w (negative in front).
    Vector4f depthRow = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // The camera's velocity in world space (the writers take it to view space).
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // The view-space quad axes of flat and upright billboards, set by the writers' preparation.
    Vector3f axisA = Vector3f(-1.0f, 0.0f, 0.0f);
    Vector3f axisB = Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f systemScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector2f sizeLimitsPerspective = Vector2f(0.0f, 0.0f);
    Vector2f sizeLimitsOrthographic = Vector2f(0.0f, 0.0f);
    float nearPlane = 0.0f;
    float frameCount = 1.0f;
    float normalBend = 0.0f;
    uint32_t renderFlags = 0;
};

// The renderer's values the writers read, copied member by member at preparation.
struct ParticleRendererSettings
{
    uint16_t renderMode = 0;
    uint16_t sortMode = 0;
    int32_t renderAlignment = 0;
    Vector3f pivot = Vector3f(0.0f, 0.0f, 0.0f);
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float shadowBias = 0.0f;
    Vector3f flip = Vector3f(0.0f, 0.0f, 0.0f);
    bool allowRoll = true;
    // The custom layout: the active stream list (ended by 45), the vertex and record sizes.
    bool useCustomVertexStreams = false;
    uint8_t activeStreams[46] = {45};
    uint16_t vertexStride = 36;
    uint16_t texCoordBytes = 0;
};

// The per-job arrays the writers read, one TempJob block (16-byte aligned) for n = the count
// rounded up to four: n colours, then n frame values when the texture sheet has more than one
// tile or uses sprites, then n sort pairs when the renderer sorts; absent arrays are null.
struct ParticleSortEntry
{
    uint32_t index;
    float key;
};
struct UVModuleSpriteFrame;

// What the quad writers read beside the particles and colours, each optional: the sheet's frame
// values and sprite frames, and the draw order (padded to a multiple of four by the sort).
struct ParticleQuadSources
{
    const float* frames = nullptr;
    const UVModuleSpriteFrame* sprites = nullptr;
    uint32_t spriteCount = 0;
    bool spriteMode = false;
    const ParticleSortEntry* order = nullptr;
};

struct ParticleRenderArrays
{
    ColorRGBA32* colors = nullptr;
    float* frames = nullptr;
    ParticleSortEntry* sortIndices = nullptr;
};
// Null colours when the block could not be had.
ParticleRenderArrays AllocateParticleRenderArrays(size_t count, bool frames, bool sorting);
void FreeParticleRenderArrays(ParticleRenderArrays& arrays);
// The sheet writes frame values: enabled, with more than one tile or in sprite mode.
bool ParticleSheetWantsFrames(const ParticleSystemModules& modules);
// The colours (colour modules applied, linear when asked) and the sheet's frames into the arrays.
void PrepareParticleRenderArrays(const ParticleSystemModules* modules, ParticleRenderArrays& arrays, const ParticleSystemParticles& particles,
    size_t count, bool linear);

class UVModule;
// The texture sheet's part of renderFlags (tiles, UV channel mask, the animation bit) and its frame
// count: the sprite count in sprite mode, else tiles across x down.
uint32_t SheetRenderFlags(const UVModule& sheet, float& frameCount);
// Fills the parameters of one system's render for the camera.
void FillRenderParams(ParticleRenderParams& params, const RendererCameraData& camera, const ParticleSystemRenderer& renderer, const ParticleSystem* system);
// normalBend from the renderer's normal direction and render mode.
float ComputeNormalBend(float normalDirection, uint16_t renderMode);

// Billboard writers over (pivot, rotation, orientation); this build has the fixed-axes orientation
// (View, World, Local, and Facing under the shadow-caster flag) with z rotation only.
enum class ParticlePivotForm { Plain, Pivot };
// Writes four vertices for each of count rounded up to four particles, four particles at a time, one
// per vector lane (the padding lanes repeat the last particle): the caller gives room for that many.
template<ParticlePivotForm kPivot>
void GenerateBillboardQuadsFixedAxes(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources = ParticleQuadSources());
// The other billboard writers: z or 3D rotation, facing the camera's position or the velocity,
// or over the fixed axes (the 3D rotation form; GenerateBillboardQuadsFixedAxes is the z form).
enum class ParticleRotationForm { RotateZ, Rotate3D };
enum class ParticleOrientation { Facing, Velocity, FixedAxes };
template<ParticlePivotForm kPivot, ParticleRotationForm kRotation, ParticleOrientation kOrientation>
void GenerateBillboardQuads(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources = ParticleQuadSources());
// The camera's roll about its view axis (radians) from world up to its own up; 0 when the view
// axis is parallel to world up.
float ComputeCameraRoll(const Quaternionf& cameraRotation, const Vector3f& viewAxis);
// The stretched, flat and upright quad writers, with the same room as the billboards'.
template<ParticlePivotForm kPivot>
void GenerateStretchedQuads(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources = ParticleQuadSources());
template<ParticlePivotForm kPivot>
void GenerateHorizontalQuads(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources = ParticleQuadSources());
template<ParticlePivotForm kPivot>
void GenerateVerticalQuads(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources = ParticleQuadSources());
// The per-job values the quad writers need from the render mode: the camera velocity in view space
// and the quad axes of flat and upright billboards.
void PrepareQuadParams(ParticleRenderParams& params, uint16_t renderMode);
// The dispatch: picks the instance from the settings and the particles.
void GenerateParticleGeometry(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources = ParticleQuadSources());

// sin and cos of an angle (radians) from the turn polynomial, one angle per lane, and of one angle.
void TurnSinCos4(math::float4 radians, math::float4& s, math::float4& c);
void TurnSinCos(float radians, float& s, float& c);
