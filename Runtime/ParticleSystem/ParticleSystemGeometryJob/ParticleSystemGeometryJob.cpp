#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/FastSVD3x3.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleTurns.h"
#include "Runtime/Renderer/SceneCullingParameters.h"

namespace
{
Vector3f Column(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}

// The 3x3 part of m times v.
Vector3f RotateByAxes(const Matrix4x4f& m, const Vector3f& v)
{
    return Column(m, 0) * v.x + Column(m, 1) * v.y + Column(m, 2) * v.z;
}

Vector3f ScaleComponents(const Vector3f& v, const Vector3f& s)
{
    return Vector3f(v.x * s.x, v.y * s.y, v.z * s.z);
}

bool IsFinite(float v)
{
    return std::isfinite(v);
}
} // namespace

float ComputeNormalBend(float normalDirection, uint16_t renderMode)
{
    const float bend = std::cos(normalDirection * 90.0f * 0.017453292f);
    return bend * (renderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f);
}

namespace
{
// The view matrix's inverse for any camera, a degenerate one included.
Matrix4x4f InvertAffineWithSVDFallback(const Matrix4x4f& matrix)
{
    const Vector4f axes[3] = {Vector4f(matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0), 0.0f),
        Vector4f(matrix.Get(0, 1), matrix.Get(1, 1), matrix.Get(2, 1), 0.0f), Vector4f(matrix.Get(0, 2), matrix.Get(1, 2), matrix.Get(2, 2), 0.0f)};
    Vector4f inverse[3];
    InvertMatrix3x3WithSVDFallback(axes, inverse);
    Matrix4x4f result = Matrix4x4f::identity;
    for (int c = 0; c < 3; ++c)
    {
        result.Get(0, c) = inverse[c].x;
        result.Get(1, c) = inverse[c].y;
        result.Get(2, c) = inverse[c].z;
    }
    const Vector3f t(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
    for (int r = 0; r < 3; ++r)
        result.Get(r, 3) = -(result.Get(r, 0) * t.x + result.Get(r, 1) * t.y + result.Get(r, 2) * t.z);
    return result;
}
} // namespace

ParticleRenderArrays AllocateParticleRenderArrays(size_t count, bool frames, bool sorting)
{
    const size_t n = (count + 3) & ~size_t(3);
    const size_t bytes = n * (sizeof(ColorRGBA32) + (frames ? sizeof(float) : 0) + (sorting ? sizeof(ParticleSortEntry) : 0));
    ParticleRenderArrays arrays;
    uint8_t* block = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, std::max<size_t>(bytes, 16), 16));
    if (block == nullptr)
        return arrays;
    arrays.colors = reinterpret_cast<ColorRGBA32*>(block);
    block += n * sizeof(ColorRGBA32);
    if (frames)
    {
        arrays.frames = reinterpret_cast<float*>(block);
        block += n * sizeof(float);
    }
    if (sorting)
        arrays.sortIndices = reinterpret_cast<ParticleSortEntry*>(block);
    return arrays;
}

void FreeParticleRenderArrays(ParticleRenderArrays& arrays)
{
    // The colours start the block.
    if (arrays.colors != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, arrays.colors);
    arrays = ParticleRenderArrays();
}

bool ParticleSheetWantsFrames(const ParticleSystemModules& modules)
{
    const UVModule& sheet = modules.uv;
    return sheet.enabled && (sheet.tilesX > 1 || sheet.tilesY > 1 || sheet.mode == 1);
}

void PrepareParticleRenderArrays(const ParticleSystemModules* modules, ParticleRenderArrays& arrays, const ParticleSystemParticles& particles,
    size_t count, bool linear)
{
    if (arrays.colors == nullptr || count == 0)
        return;
    if (modules != nullptr)
    {
        GetRenderColors(*modules, particles, arrays.colors, linear, arrays.frames);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&arrays.colors[i], &particles.color[i], sizeof(ColorRGBA32));
}

uint32_t SheetRenderFlags(const UVModule& sheet, float& frameCount)
{
    frameCount = 1.0f;
    if (!sheet.enabled)
        return 1u | (1u << kParticleRenderTilesYShift);
    // The tile fields hold 10 and 9 bits: larger counts are clamped, and the frame count follows.
    const uint32_t tilesX = uint32_t(std::clamp<int32_t>(sheet.tilesX, 1, 1023));
    const uint32_t tilesY = uint32_t(std::clamp<int32_t>(sheet.tilesY, 1, 511));
    const bool sprites = sheet.mode == 1;
    frameCount = sprites ? float(std::max<size_t>(sheet.spriteFrames.size(), 1)) : float(tilesX * tilesY);
    const uint32_t mask = uint32_t(sheet.uvChannelMask) & 0x3Fu;
    uint32_t flags = tilesX | (tilesY << kParticleRenderTilesYShift) | (mask << kParticleRenderUVChannelShift);
    if (mask != 0 && (tilesX > 1 || tilesY > 1 || sprites))
        flags |= kParticleRenderSheetActive;
    return flags;
}

void FillRenderParams(ParticleRenderParams& params, const RendererCameraData& camera, const ParticleSystemRenderer& renderer, const ParticleSystem* system)
{
    params = ParticleRenderParams();
    params.viewMatrix = camera.viewMatrix;
    params.cameraToWorld = InvertAffineWithSVDFallback(camera.viewMatrix);
    params.cameraVelocity = camera.velocity;
    params.cameraRotation = camera.rotation;
    params.nearPlane = camera.nearClip;
    bool localUnscaled = false;
    if (system != nullptr)
    {
        const ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
        const ParticleSystemState& state = system->GetState();
        if (settings.moveWithTransform != kSimulationSpaceWorld)
            params.simulationToWorld = state.localToWorld;
        params.systemRotation = state.worldRotation;
        params.systemScale = state.particleScale;
        localUnscaled = settings.moveWithTransform == kSimulationSpaceLocal && settings.scalingMode == 0;
    }
    Matrix4x4f toCamera;
    MultiplyMatrices4x4f(camera.viewMatrix, params.simulationToWorld, toCamera);
    params.depthRow = Vector4f(toCamera.Get(2, 0), toCamera.Get(2, 1), toCamera.Get(2, 2), toCamera.Get(2, 3));
    const float scale = std::max(params.systemScale.x, 1e-5f);
    const Vector2f f(renderer.GetMinParticleSize() / scale, renderer.GetMaxParticleSize() / scale);
    Vector2f limits;
    if (camera.orthographic != 0)
        limits = Vector2f(f.x * camera.viewWidth, f.y * camera.viewWidth);
    else
        limits = Vector2f(f.x * -camera.viewWidth / camera.viewWidthDistance, f.y * -camera.viewWidth / camera.viewWidthDistance);
    if (!IsFinite(limits.x))
        limits.x = 0.0f;
    if (!IsFinite(limits.y))
        limits.y = -1.0f;
    if (camera.orthographic != 0)
        params.sizeLimitsOrthographic = limits;
    else
        params.sizeLimitsPerspective = limits;
    params.normalBend = ComputeNormalBend(renderer.GetNormalDirection(), renderer.GetRenderMode());
    // Sheet off: one tile each way.
    params.renderFlags = 1u | (1u << kParticleRenderTilesYShift);
    if (system != nullptr)
    {
        params.renderFlags = SheetRenderFlags(system->GetModules().uv, params.frameCount);
        const ShapeModule& shape = system->GetModules().shape;
        if (shape.enabled && shape.alignToDirection)
            params.renderFlags |= kParticleRenderAlignToDirection;
    }
    const Vector3f& flip = renderer.GetFlip();
    if (flip.x != 0.0f || flip.y != 0.0f || flip.z != 0.0f)
        params.renderFlags |= kParticleRenderFlipActive;
    if (localUnscaled)
        params.renderFlags |= kParticleRenderLocalUnscaled;
    if (camera.orthographic != 0)
        params.renderFlags |= kParticleRenderOrthographic;
    if (camera.shadowPass != 0)
        params.renderFlags |= kParticleRenderShadowCaster;
}

namespace
{
using math::Add;
using math::float4;
using math::Mul;
using math::Select;
using math::Splat;
using math::Sub;

// One vector per component, one particle per lane.
struct Lanes3
{
    float4 x, y, z;
};

Lanes3 SplatVector(const Vector3f& v)
{
    return {Splat(v.x), Splat(v.y), Splat(v.z)};
}

Lanes3 AddLanes(const Lanes3& a, const Lanes3& b)
{
    return {Add(a.x, b.x), Add(a.y, b.y), Add(a.z, b.z)};
}

Lanes3 SubLanes(const Lanes3& a, const Lanes3& b)
{
    return {Sub(a.x, b.x), Sub(a.y, b.y), Sub(a.z, b.z)};
}

Lanes3 ScaleLanes(const Lanes3& a, float4 s)
{
    return {Mul(a.x, s), Mul(a.y, s), Mul(a.z, s)};
}

float4 DotLanes(const Lanes3& a, const Lanes3& b)
{
    return Add(Add(Mul(a.x, b.x), Mul(a.y, b.y)), Mul(a.z, b.z));
}

Lanes3 CrossLanes(const Lanes3& a, const Lanes3& b)
{
    return {Sub(Mul(a.y, b.z), Mul(a.z, b.y)), Sub(Mul(a.z, b.x), Mul(a.x, b.z)), Sub(Mul(a.x, b.y), Mul(a.y, b.x))};
}

// v / |v| by a true square root and division, the fallback where |v|^2 is at most 1e-30 (or NaN).
Lanes3 NormalizedOrLanes(const Lanes3& v, const Vector3f& fallback)
{
    const float4 squared = DotLanes(v, v);
    const float4 scale = _mm_div_ps(Splat(1.0f), _mm_sqrt_ps(squared));
    const float4 keep = _mm_cmpgt_ps(squared, Splat(1e-30f));
    return {Select(Splat(fallback.x), Mul(v.x, scale), keep), Select(Splat(fallback.y), Mul(v.y, scale), keep),
        Select(Splat(fallback.z), Mul(v.z, scale), keep)};
}

float4 RoundToWholeLanes(float4 t)
{
    const float4 shift = _mm_or_ps(_mm_and_ps(t, math::SignMask()), Splat(8388608.0f));
    return Sub(Add(t, shift), shift);
}

// a b - c rounded once, as a fused multiply-add would: the product is exact in double and, c being
// the whole number nearest the rounded product, so is the difference.
float4 MulSubWholeLanes(float4 a, float4 b, float4 c)
{
    const __m128d low = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(a), _mm_cvtps_pd(b)), _mm_cvtps_pd(c));
    const __m128d high = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_cvtps_pd(_mm_movehl_ps(b, b))),
        _mm_cvtps_pd(_mm_movehl_ps(c, c)));
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// The particle index of each lane of the group at order position first: the sort order's entries
// (padded to four by the sort), else first + k with the padding lanes of the last group repeating the
// last particle.
struct GroupIndices
{
    uint32_t index[4];
    bool contiguous;
};

GroupIndices MakeGroupIndices(const ParticleSortEntry* order, size_t first, size_t count)
{
    GroupIndices lanes;
    lanes.contiguous = order == nullptr && first + 4 <= count;
    for (size_t k = 0; k < 4; ++k)
        lanes.index[k] = order != nullptr ? order[first + k].index : uint32_t(std::min(first + k, count - 1));
    return lanes;
}

// The lanes of one group of four particles.
struct BillboardGroup
{
    Lanes3 position;
    float4 sizeX, sizeY, rotationZ, age;
    __m128i colors;
    alignas(16) uint32_t seeds[4];
    // (velocity + animated velocity) x speed modifier, gathered only where the writer asks.
    Lanes3 velocity;
};

void GatherVelocities(BillboardGroup& group, const ParticleSystemParticles& particles, const GroupIndices& lanes)
{
    alignas(16) float values[3][4];
    const bool modified = particles.UsesSpeedModifier();
    for (size_t k = 0; k < 4; ++k)
    {
        const size_t i = lanes.index[k];
        const float modifier = modified ? particles.speedModifier[i] : 1.0f;
        for (int axis = 0; axis < 3; ++axis)
            values[axis][k] = (particles.velocity[axis][i] + particles.animatedVelocity[axis][i]) * modifier;
    }
    group.velocity = {_mm_load_ps(values[0]), _mm_load_ps(values[1]), _mm_load_ps(values[2])};
}

void GatherParticles4(BillboardGroup& group, const ParticleSystemParticles& particles, bool separateY, const ColorRGBA32* colors,
    const GroupIndices& lanes)
{
    // The size of the step where the size modules keep one, else the size given at birth.
    const ParticleFloatStream* sizes = particles.UsesNoiseSize() ? particles.noiseSize : particles.size;
    const float* sizeX = sizes[0].data();
    const float* sizeY = separateY ? sizes[1].data() : sizeX;
    for (size_t k = 0; k < 4; ++k)
        group.seeds[k] = particles.randomSeed[lanes.index[k]];
    if (lanes.contiguous)
    {
        const size_t first = lanes.index[0];
        group.position = {math::Load(particles.position[0].data() + first), math::Load(particles.position[1].data() + first),
            math::Load(particles.position[2].data() + first)};
        group.sizeX = math::Load(sizeX + first);
        group.sizeY = math::Load(sizeY + first);
        group.rotationZ = math::Load(particles.rotation[2].data() + first);
        group.age = math::Load(particles.agePercent.data() + first);
        group.colors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + first));
        return;
    }
    alignas(16) float values[8][4];
    alignas(16) ColorRGBA32 laneColors[4];
    for (size_t k = 0; k < 4; ++k)
    {
        const size_t i = lanes.index[k];
        values[0][k] = particles.position[0][i];
        values[1][k] = particles.position[1][i];
        values[2][k] = particles.position[2][i];
        values[3][k] = sizeX[i];
        values[4][k] = sizeY[i];
        values[5][k] = particles.rotation[2][i];
        values[6][k] = particles.agePercent[i];
        laneColors[k] = colors[i];
    }
    group.position = {_mm_load_ps(values[0]), _mm_load_ps(values[1]), _mm_load_ps(values[2])};
    group.sizeX = _mm_load_ps(values[3]);
    group.sizeY = _mm_load_ps(values[4]);
    group.rotationZ = _mm_load_ps(values[5]);
    group.age = _mm_load_ps(values[6]);
    group.colors = _mm_load_si128(reinterpret_cast<const __m128i*>(laneColors));
}

// The texture rectangle of each lane: corner 0 (uLeft, vTop), 1 (uRight, vTop), 2 (uRight,
// vBottom), 3 (uLeft, vBottom).
struct UVRect
{
    float4 uLeft, uRight, vBottom, vTop;
};

UVRect DefaultUVRect()
{
    return {math::Zero(), Splat(1.0f), math::Zero(), Splat(1.0f)};
}

// The sprite table entry of a frame: F = frame value x frame count, floored; a frame value of 1 or
// NaN would index past the table, so the index is clamped and NaN takes the first entry.
const UVModuleSpriteFrame& SpriteEntry(const ParticleQuadSources& sources, float F)
{
    const float f = std::floor(F);
    const float last = float(sources.spriteCount - 1);
    const uint32_t index = f >= 0.0f ? uint32_t(std::min(f, last)) : 0u;
    return sources.sprites[index];
}

// Per group, the sheet's frame of each lane: its value times the frame count.
void GatherFrames(float F[4], const ParticleRenderParams& params, const ParticleQuadSources& sources, const GroupIndices& lanes)
{
    for (size_t k = 0; k < 4; ++k)
        F[k] = sources.frames != nullptr ? sources.frames[lanes.index[k]] * params.frameCount : 0.0f;
}

// The current frame's rectangle: grid tiles left to right, then top to bottom, or the sprite's.
UVRect ComputeTextureSheetUVs(const ParticleRenderParams& params, const ParticleQuadSources& sources, const float F[4])
{
    const uint32_t tilesX = std::max(params.renderFlags & kParticleRenderTilesXMask, 1u);
    const uint32_t tilesY = std::max((params.renderFlags >> kParticleRenderTilesYShift) & 0x1FFu, 1u);
    alignas(16) float rect[4][4];
    for (int k = 0; k < 4; ++k)
    {
        if (sources.spriteMode && sources.spriteCount != 0)
        {
            const UVModuleSpriteFrame& e = SpriteEntry(sources, F[k]);
            rect[0][k] = e.uvMin.x;
            rect[1][k] = e.uvMax.x;
            rect[2][k] = e.uvMin.y;
            rect[3][k] = e.uvMax.y;
            continue;
        }
        const float ix = 1.0f / float(tilesX), iy = 1.0f / float(tilesY);
        const float f = std::floor(F[k]);
        const float row = std::floor(F[k] * ix);
        const float column = f - float(tilesX) * row;
        rect[0][k] = column * ix;
        rect[1][k] = rect[0][k] + ix;
        rect[2][k] = (1.0f - iy) - row * iy;
        rect[3][k] = rect[2][k] + iy;
    }
    return {_mm_load_ps(rect[0]), _mm_load_ps(rect[1]), _mm_load_ps(rect[2]), _mm_load_ps(rect[3])};
}

// Random mirroring: a lane flips left to right when flip x exceeds its draw, top to bottom when
// flip y does (strict tests: 0 never flips); the corner positions stay.
void ApplyRandomFlip(UVRect& rect, const Vector3f& flip, const uint32_t seeds[4])
{
    const float4 flipU = _mm_cmpgt_ps(Splat(flip.x), ParticleRandom01x4(seeds, 0x294FB5C7u));
    const float4 flipV = _mm_cmpgt_ps(Splat(flip.y), ParticleRandom01x4(seeds, 0x00D4CB82u));
    const UVRect r = rect;
    rect.uLeft = Select(r.uLeft, r.uRight, flipU);
    rect.uRight = Select(r.uRight, r.uLeft, flipU);
    rect.vBottom = Select(r.vBottom, r.vTop, flipV);
    rect.vTop = Select(r.vTop, r.vBottom, flipV);
}

// The group's texture coordinates: the sheet's frame when the sheet animates the first UV set,
// then the random flip.
UVRect QuadUVs(const ParticleRenderParams& params, const ParticleRendererSettings& settings, const ParticleQuadSources& sources,
    const BillboardGroup& group, const float F[4])
{
    UVRect rect = DefaultUVRect();
    if ((params.renderFlags & kParticleRenderSheetActive) != 0 && (params.renderFlags & (1u << kParticleRenderUVChannelShift)) != 0)
        rect = ComputeTextureSheetUVs(params, sources, F);
    if ((params.renderFlags & kParticleRenderFlipActive) != 0)
        ApplyRandomFlip(rect, settings.flip, group.seeds);
    return rect;
}

// Sprite mode scales each lane's sizes by its sprite's relative width and height and gives the
// sprite's pivot offsets (times the scaled sizes).
bool SpriteFramesActive(const ParticleRenderParams& params, const ParticleQuadSources& sources)
{
    return (params.renderFlags & kParticleRenderSheetActive) != 0 && sources.spriteMode && sources.spriteCount != 0;
}

void ApplySpriteSizes(BillboardGroup& group, const ParticleQuadSources& sources, const float F[4], float4& pivotX, float4& pivotY)
{
    alignas(16) float values[4][4];
    for (int k = 0; k < 4; ++k)
    {
        const UVModuleSpriteFrame& e = SpriteEntry(sources, F[k]);
        values[0][k] = e.sizeScale.x;
        values[1][k] = e.sizeScale.y;
        values[2][k] = e.pivotOffset.x;
        values[3][k] = e.pivotOffset.y;
    }
    group.sizeX = Mul(group.sizeX, _mm_load_ps(values[0]));
    group.sizeY = Mul(group.sizeY, _mm_load_ps(values[1]));
    pivotX = Mul(group.sizeX, _mm_load_ps(values[2]));
    pivotY = Mul(group.sizeY, _mm_load_ps(values[3]));
}

// Sixteen 36-byte vertices, four per lane: the 36 per-vertex values of a particle, each a vector
// over the lanes, are turned lane-major four at a time and stored as nine vectors per particle.
void EmitQuadVertices(ParticleQuadVertex* out, const Lanes3 corners[4], const Lanes3 normals[4], __m128i colors, const UVRect& uv = DefaultUVRect())
{
    const float4 u[4] = {uv.uLeft, uv.uRight, uv.uRight, uv.uLeft};
    const float4 v[4] = {uv.vTop, uv.vTop, uv.vBottom, uv.vBottom};
    const float4 color = _mm_castsi128_ps(colors);
    float4 values[36];
    for (int k = 0; k < 4; ++k)
    {
        float4* value = values + k * 9;
        value[0] = corners[k].x;
        value[1] = corners[k].y;
        value[2] = corners[k].z;
        value[3] = normals[k].x;
        value[4] = normals[k].y;
        value[5] = normals[k].z;
        value[6] = color;
        value[7] = u[k];
        value[8] = v[k];
    }
    float* base = reinterpret_cast<float*>(out);
    for (int m = 0; m < 9; ++m)
    {
        float4 r0 = values[m * 4 + 0], r1 = values[m * 4 + 1], r2 = values[m * 4 + 2], r3 = values[m * 4 + 3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        math::Store(base + 0 * 36 + m * 4, r0);
        math::Store(base + 1 * 36 + m * 4, r1);
        math::Store(base + 2 * 36 + m * 4, r2);
        math::Store(base + 3 * 36 + m * 4, r3);
    }
}
} // namespace

void TurnSinCos4(float4 radians, float4& s, float4& c)
{
    // The angle in turns, its whole part taken off with the low bits of 1/(2 pi) kept: large
    // angles keep their fraction.
    constexpr float kTurnsHigh = 0.15915494f;
    constexpr float kTurnsLow = float(0.15915494309189535 - double(kTurnsHigh));
    const float4 high = Splat(kTurnsHigh);
    const float4 whole = RoundToWholeLanes(Mul(radians, high));
    const float4 t = Add(MulSubWholeLanes(radians, high, whole), Mul(radians, Splat(kTurnsLow)));
    const float4 quarter = Splat(0.25f);
    c = TurnPolynomial4(Sub(quarter, math::Abs(Sub(t, RoundToWholeLanes(t)))));
    // cos(2 pi (t - 0.25)) is sin(2 pi t).
    const float4 u = Sub(t, quarter);
    s = TurnPolynomial4(Sub(quarter, math::Abs(Sub(u, RoundToWholeLanes(u)))));
}

void TurnSinCos(float radians, float& s, float& c)
{
    float4 sines, cosines;
    TurnSinCos4(Splat(radians), sines, cosines);
    s = _mm_cvtss_f32(sines);
    c = _mm_cvtss_f32(cosines);
}

namespace
{
// Axis i of the billboards whose axes are fixed for the call: World, Local (the simulation space's
// columns when unscaled, else the system's rotation), else the camera's.
Vector3f FixedBillboardAxis(const ParticleRenderParams& params, const ParticleRendererSettings& settings, bool localUnscaled, int i)
{
    if (settings.renderAlignment == kParticleAlignWorld)
        return Vector3f(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
    if (settings.renderAlignment == kParticleAlignLocal && localUnscaled)
        return Column(params.simulationToWorld, i);
    if (settings.renderAlignment == kParticleAlignLocal)
    {
        const Quaternionf& q = params.systemRotation;
        if (i == 0)
            return Vector3f(1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.w * q.z), 2 * (q.x * q.z - q.w * q.y));
        if (i == 1)
            return Vector3f(2 * (q.x * q.y - q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z + q.w * q.x));
        return Vector3f(2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y));
    }
    return Column(params.cameraToWorld, i);
}

// The camera's roll added to every z rotation: only View and Facing billboards with roll off undo it.
float BillboardRoll(const ParticleRenderParams& params, const ParticleRendererSettings& settings, bool velocity)
{
    if (settings.allowRoll || velocity || (settings.renderAlignment != kParticleAlignView && settings.renderAlignment != kParticleAlignFacing))
        return 0.0f;
    return ComputeCameraRoll(params.cameraRotation, Column(params.cameraToWorld, 2));
}
} // namespace

template<ParticlePivotForm kPivot>
void GenerateBillboardQuadsFixedAxes(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources)
{
    if (count == 0)
        return;
    const bool shadow = (params.renderFlags & kParticleRenderShadowCaster) != 0;
    const float shadowBias = shadow ? settings.shadowBias : 0.0f;
    const bool localUnscaled = (params.renderFlags & kParticleRenderLocalUnscaled) != 0;
    Vector3f s = params.systemScale;
    if (settings.renderAlignment == kParticleAlignLocal && localUnscaled)
        s = Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f X = FixedBillboardAxis(params, settings, localUnscaled, 0);
    const Vector3f Y = FixedBillboardAxis(params, settings, localUnscaled, 1);
    const Vector3f Z = FixedBillboardAxis(params, settings, localUnscaled, 2);
    const Lanes3 axisX = SplatVector(ScaleComponents(X, s));
    const Lanes3 axisY = SplatVector(ScaleComponents(Y, s));
    const Lanes3 axisZ = SplatVector(ScaleComponents(Z, s));
    const Lanes3 depthAxis = SplatVector(Column(params.cameraToWorld, 2));
    const Lanes3 depthRow = SplatVector(Vector3f(params.depthRow.x, params.depthRow.y, params.depthRow.z));
    const float4 depthOffset = Splat(params.depthRow.w);
    const Matrix4x4f& m = params.simulationToWorld;
    const Lanes3 toWorld[4] = {SplatVector(Column(m, 0)), SplatVector(Column(m, 1)), SplatVector(Column(m, 2)), SplatVector(Column(m, 3))};
    const float4 loPerspective = Splat(params.sizeLimitsPerspective.x), loOrthographic = Splat(params.sizeLimitsOrthographic.x);
    const float4 hiPerspective = Splat(params.sizeLimitsPerspective.y), hiOrthographic = Splat(params.sizeLimitsOrthographic.y);
    const float4 bias = Splat(shadowBias);
    const float4 bend = Splat(params.normalBend);
    const float4 keepNormal = Splat(1.0f - params.normalBend);
    const Lanes3 pivot = SplatVector(settings.pivot);
    const float4 zero = math::Zero(), half = Splat(0.5f), smallest = Splat(0.000001f), dead = Splat(100.0f);
    const bool separateY = particles.Uses3DSize();
    const float roll = BillboardRoll(params, settings, false);
    const bool sprites = SpriteFramesActive(params, sources);
    BillboardGroup group;
    alignas(16) float F[4];
    for (size_t first = 0; first < count; first += 4, out += 16)
    {
        const GroupIndices lanes = MakeGroupIndices(sources.order, first, count);
        GatherParticles4(group, particles, separateY, colors, lanes);
        GatherFrames(F, params, sources, lanes);
        if (roll != 0.0f)
            group.rotationZ = Add(group.rotationZ, Splat(roll));
        const Lanes3& p = group.position;
        float4 sx = group.sizeX, sy = group.sizeY;
        Lanes3 C = {Add(Add(Add(Mul(toWorld[0].x, p.x), Mul(toWorld[1].x, p.y)), Mul(toWorld[2].x, p.z)), toWorld[3].x),
            Add(Add(Add(Mul(toWorld[0].y, p.x), Mul(toWorld[1].y, p.y)), Mul(toWorld[2].y, p.z)), toWorld[3].y),
            Add(Add(Add(Mul(toWorld[0].z, p.x), Mul(toWorld[1].z, p.y)), Mul(toWorld[2].z, p.z)), toWorld[3].z)};
        if (shadow)
            C = AddLanes(C, ScaleLanes(depthAxis, Mul(bias, sx)));
        const float4 d = Add(DotLanes(depthRow, p), depthOffset);
        const float4 lo = Add(Mul(d, loPerspective), loOrthographic);
        const float4 hi = Add(Mul(d, hiPerspective), hiOrthographic);
        float4 px = zero, py = zero, pz = zero;
        if constexpr (kPivot == ParticlePivotForm::Pivot)
        {
            px = Mul(pivot.x, sx);
            py = Mul(pivot.y, sy);
            pz = Mul(pivot.z, sx);
        }
        if (sprites)
        {
            float4 ox, oy;
            ApplySpriteSizes(group, sources, F, ox, oy);
            sx = group.sizeX;
            sy = group.sizeY;
            px = Add(px, ox);
            py = Add(py, oy);
        }
        // The operand order of max and min keeps the scalar forms' answers for NaN lanes.
        const float4 largest = _mm_max_ps(smallest, _mm_max_ps(sy, sx));
        float4 h = Select(zero, Mul(_mm_max_ps(lo, largest), half), _mm_cmpge_ps(lo, zero));
        h = Select(h, _mm_min_ps(Mul(hi, half), h), _mm_cmpge_ps(hi, zero));
        const float4 f = _mm_div_ps(h, largest);
        const float4 alive = _mm_cmplt_ps(group.age, dead);
        const float4 hx = _mm_and_ps(alive, Mul(sx, f));
        const float4 hy = _mm_and_ps(alive, Mul(sy, f));
        float4 sinZ, cosZ;
        TurnSinCos4(_mm_xor_ps(group.rotationZ, math::SignMask()), sinZ, cosZ);
        // Q = Rz(-rz): the quad's x axis turns to X cos(-rz) + Y sin(-rz).
        const Lanes3 A = AddLanes(ScaleLanes(axisX, cosZ), ScaleLanes(axisY, sinZ));
        const Lanes3 B = SubLanes(ScaleLanes(axisY, cosZ), ScaleLanes(axisX, sinZ));
        const float4 left = Sub(px, hx), right = Add(px, hx), top = Add(py, hy), bottom = Sub(py, hy);
        const Lanes3 base = AddLanes(C, ScaleLanes(axisZ, pz));
        const Lanes3 corners[4] = {AddLanes(AddLanes(base, ScaleLanes(A, left)), ScaleLanes(B, top)),
            AddLanes(AddLanes(base, ScaleLanes(A, right)), ScaleLanes(B, top)), AddLanes(AddLanes(base, ScaleLanes(A, right)), ScaleLanes(B, bottom)),
            AddLanes(AddLanes(base, ScaleLanes(A, left)), ScaleLanes(B, bottom))};
        const Lanes3 a0 = NormalizedOrLanes(SubLanes(corners[0], C), Vector3f(1.0f, 0.0f, 0.0f));
        const Lanes3 a1 = NormalizedOrLanes(SubLanes(corners[1], C), Vector3f(0.0f, 1.0f, 0.0f));
        const Lanes3 n = ScaleLanes(CrossLanes(a0, a1), keepNormal);
        const Lanes3 normals[4] = {AddLanes(n, ScaleLanes(a0, bend)), AddLanes(n, ScaleLanes(a1, bend)), SubLanes(n, ScaleLanes(a0, bend)),
            SubLanes(n, ScaleLanes(a1, bend))};
        EmitQuadVertices(out, corners, normals, group.colors, QuadUVs(params, settings, sources, group, F));
    }
}

template void GenerateBillboardQuadsFixedAxes<ParticlePivotForm::Plain>(ParticleQuadVertex*, const ParticleRenderParams&, const ParticleRendererSettings&,
    const ParticleSystemParticles&, size_t, const ColorRGBA32*, const ParticleQuadSources&);
template void GenerateBillboardQuadsFixedAxes<ParticlePivotForm::Pivot>(ParticleQuadVertex*, const ParticleRenderParams&, const ParticleRendererSettings&,
    const ParticleSystemParticles&, size_t, const ColorRGBA32*, const ParticleQuadSources&);

namespace
{
// A 3x3 matrix as three broadcast columns.
struct LaneMatrix
{
    Lanes3 column[3];
};

LaneMatrix SplatMatrix(const Matrix4x4f& m)
{
    return {{SplatVector(Column(m, 0)), SplatVector(Column(m, 1)), SplatVector(Column(m, 2))}};
}

Lanes3 MulLanes(const LaneMatrix& m, const Lanes3& v)
{
    return AddLanes(AddLanes(ScaleLanes(m.column[0], v.x), ScaleLanes(m.column[1], v.y)), ScaleLanes(m.column[2], v.z));
}

// What every stretched, flat and upright writer broadcasts once per call: the centre, the depth and
// the size limits.
struct QuadCallValues
{
    LaneMatrix simulationAxes;
    Lanes3 simulationOrigin;
    Lanes3 depthAxis, depthRow;
    float4 depthOffset, loPerspective, loOrthographic, hiPerspective, hiOrthographic, bias, bend, keepNormal;
    bool shadow;
    bool separateY;
};

QuadCallValues MakeQuadCallValues(const ParticleRenderParams& params, const ParticleRendererSettings& settings, const ParticleSystemParticles& particles)
{
    QuadCallValues v;
    v.simulationAxes = SplatMatrix(params.simulationToWorld);
    v.simulationOrigin = SplatVector(Column(params.simulationToWorld, 3));
    v.depthAxis = SplatVector(Column(params.cameraToWorld, 2));
    v.depthRow = SplatVector(Vector3f(params.depthRow.x, params.depthRow.y, params.depthRow.z));
    v.depthOffset = Splat(params.depthRow.w);
    v.loPerspective = Splat(params.sizeLimitsPerspective.x);
    v.loOrthographic = Splat(params.sizeLimitsOrthographic.x);
    v.hiPerspective = Splat(params.sizeLimitsPerspective.y);
    v.hiOrthographic = Splat(params.sizeLimitsOrthographic.y);
    v.shadow = (params.renderFlags & kParticleRenderShadowCaster) != 0;
    v.bias = Splat(v.shadow ? settings.shadowBias : 0.0f);
    v.bend = Splat(params.normalBend);
    v.keepNormal = Splat(1.0f - params.normalBend);
    v.separateY = particles.Uses3DSize();
    return v;
}

// The centre W in output space (the shadow bias scaled by the size x as gathered) and the half
// sizes after the limits (0 for dead particles).
void QuadCentreAndHalfSizes(const QuadCallValues& v, const BillboardGroup& group, float4 gatheredSizeX, Lanes3& W, float4& hw, float4& hh)
{
    const Lanes3& p = group.position;
    W = AddLanes(MulLanes(v.simulationAxes, p), v.simulationOrigin);
    if (v.shadow)
        W = AddLanes(W, ScaleLanes(v.depthAxis, Mul(v.bias, gatheredSizeX)));
    const float4 d = Add(DotLanes(v.depthRow, p), v.depthOffset);
    const float4 lo = Add(Mul(d, v.loPerspective), v.loOrthographic);
    const float4 hi = Add(Mul(d, v.hiPerspective), v.hiOrthographic);
    const float4 zero = math::Zero();
    const float4 largest = _mm_max_ps(Splat(0.000001f), _mm_max_ps(group.sizeY, group.sizeX));
    float4 h = Select(zero, Mul(_mm_max_ps(lo, largest), Splat(0.5f)), _mm_cmpge_ps(lo, zero));
    h = Select(h, _mm_min_ps(Mul(hi, Splat(0.5f)), h), _mm_cmpge_ps(hi, zero));
    const float4 k = _mm_div_ps(h, largest);
    const float4 alive = _mm_cmplt_ps(group.age, Splat(100.0f));
    hw = _mm_and_ps(alive, Mul(group.sizeX, k));
    hh = _mm_and_ps(alive, Mul(group.sizeY, k));
}

// The four corner normals bent from d0 and d1 by the job's normal bend.
void BentNormals(const QuadCallValues& v, const Lanes3& d0, const Lanes3& d1, Lanes3 normals[4])
{
    const Lanes3 a0 = NormalizedOrLanes(d0, Vector3f(1.0f, 0.0f, 0.0f));
    const Lanes3 a1 = NormalizedOrLanes(d1, Vector3f(0.0f, 1.0f, 0.0f));
    const Lanes3 n = ScaleLanes(CrossLanes(a0, a1), v.keepNormal);
    normals[0] = AddLanes(n, ScaleLanes(a0, v.bend));
    normals[1] = AddLanes(n, ScaleLanes(a1, v.bend));
    normals[2] = SubLanes(n, ScaleLanes(a0, v.bend));
    normals[3] = SubLanes(n, ScaleLanes(a1, v.bend));
}

// The flat and upright writers: the two differ only in the axes the job prepares and in how the
// pivot offset turns with the particle.
enum class PlaneQuadKind { Horizontal, Vertical };

template<ParticlePivotForm kPivot, PlaneQuadKind kKind>
void GeneratePlaneQuads(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources)
{
    if (count == 0)
        return;
    const QuadCallValues v = MakeQuadCallValues(params, settings, particles);
    // D': the camera's axes with each output component scaled by the system's scale.
    Matrix4x4f scaled = params.cameraToWorld;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            scaled.Get(r, c) *= params.systemScale[r];
    const LaneMatrix D = SplatMatrix(scaled);
    const Lanes3 axisA = SplatVector(params.axisA), axisB = SplatVector(params.axisB);
    const Lanes3 pivot = SplatVector(settings.pivot);
    const bool sprites = SpriteFramesActive(params, sources);
    BillboardGroup group;
    alignas(16) float F[4];
    for (size_t first = 0; first < count; first += 4, out += 16)
    {
        const GroupIndices lanes = MakeGroupIndices(sources.order, first, count);
        GatherParticles4(group, particles, v.separateY, colors, lanes);
        GatherFrames(F, params, sources, lanes);
        const float4 gatheredX = group.sizeX, gatheredY = group.sizeY;
        float4 spriteX = math::Zero(), spriteY = math::Zero();
        if (sprites)
            ApplySpriteSizes(group, sources, F, spriteX, spriteY);
        Lanes3 W;
        float4 hw, hh;
        QuadCentreAndHalfSizes(v, group, gatheredX, W, hw, hh);
        float4 s, c;
        TurnSinCos4(Add(group.rotationZ, Splat(0.7853982f)), s, c);
        const Lanes3 K1 = MulLanes(D, AddLanes(ScaleLanes(axisA, Mul(hw, c)), ScaleLanes(axisB, Mul(hh, s))));
        const Lanes3 K2 = MulLanes(D, SubLanes(ScaleLanes(axisB, Mul(hh, c)), ScaleLanes(axisA, Mul(hw, s))));
        Lanes3 base = W;
        if constexpr (kPivot == ParticlePivotForm::Pivot)
        {
            float4 sr, cr;
            TurnSinCos4(group.rotationZ, sr, cr);
            const float4 ox = Add(Mul(pivot.x, gatheredX), spriteX), oy = Add(Mul(pivot.y, gatheredY), spriteY), oz = Mul(pivot.z, gatheredX);
            Lanes3 offset;
            if constexpr (kKind == PlaneQuadKind::Horizontal)
                offset = {ox, Sub(Mul(oz, cr), Mul(oy, sr)), Add(Mul(oy, cr), Mul(oz, sr))};
            else
                offset = {Add(Mul(ox, cr), Mul(oy, sr)), Sub(Mul(oy, cr), Mul(ox, sr)), oz};
            base = AddLanes(W, MulLanes(D, offset));
        }
        const Lanes3 corners[4] = {AddLanes(base, K1), AddLanes(base, K2), SubLanes(base, K1), SubLanes(base, K2)};
        Lanes3 normals[4];
        BentNormals(v, K1, K2, normals);
        EmitQuadVertices(out, corners, normals, group.colors, QuadUVs(params, settings, sources, group, F));
    }
}
} // namespace

namespace
{
struct RotationLanes
{
    float4 x, y;
};

// The 3D-rotated writers' gather: rotation x and y of the lanes, beside the z that
// GatherParticles4 loads.
RotationLanes GatherParticles4Rotation3D(const ParticleSystemParticles& particles, const GroupIndices& lanes)
{
    alignas(16) float values[2][4];
    for (size_t k = 0; k < 4; ++k)
    {
        values[0][k] = particles.rotation[0][lanes.index[k]];
        values[1][k] = particles.rotation[1][lanes.index[k]];
    }
    return {_mm_load_ps(values[0]), _mm_load_ps(values[1])};
}

// The quad's x, y and z directions from the basis [X Y Z] turned by Q = Ry(-ry) Rx(-rx) Rz(-rz):
// the z rotation acts first.
void RotateBasis3D(const Lanes3& X, const Lanes3& Y, const Lanes3& Z, float4 rx, float4 ry, float4 rz, Lanes3& A, Lanes3& B, Lanes3& N)
{
    const float4 signMask = math::SignMask();
    float4 sa, ca, sb, cb, sc, cc;
    TurnSinCos4(_mm_xor_ps(rx, signMask), sa, ca);
    TurnSinCos4(_mm_xor_ps(ry, signMask), sb, cb);
    TurnSinCos4(_mm_xor_ps(rz, signMask), sc, cc);
    const float4 sasc = Mul(sa, sc), sacc = Mul(sa, cc);
    // The columns of Q.
    const Lanes3 q0 = {Add(Mul(cb, cc), Mul(sb, sasc)), Mul(ca, sc), Sub(Mul(cb, sasc), Mul(sb, cc))};
    const Lanes3 q1 = {Sub(Mul(sb, sacc), Mul(cb, sc)), Mul(ca, cc), Add(Mul(sb, sc), Mul(cb, sacc))};
    const Lanes3 q2 = {Mul(sb, ca), _mm_xor_ps(sa, signMask), Mul(cb, ca)};
    A = AddLanes(AddLanes(ScaleLanes(X, q0.x), ScaleLanes(Y, q0.y)), ScaleLanes(Z, q0.z));
    B = AddLanes(AddLanes(ScaleLanes(X, q1.x), ScaleLanes(Y, q1.y)), ScaleLanes(Z, q1.z));
    N = AddLanes(AddLanes(ScaleLanes(X, q2.x), ScaleLanes(Y, q2.y)), ScaleLanes(Z, q2.z));
}

// The z rotation alone: A = X cos rz - Y sin rz, B = X sin rz + Y cos rz, N = Z.
void RotateBasisZ(const Lanes3& X, const Lanes3& Y, const Lanes3& Z, float4 rz, Lanes3& A, Lanes3& B, Lanes3& N)
{
    float4 s, c;
    TurnSinCos4(rz, s, c);
    A = SubLanes(ScaleLanes(X, c), ScaleLanes(Y, s));
    B = AddLanes(ScaleLanes(X, s), ScaleLanes(Y, c));
    N = Z;
}

Lanes3 ScaleComponentsLanes(const Lanes3& v, const Vector3f& s)
{
    return {Mul(v.x, Splat(s.x)), Mul(v.y, Splat(s.y)), Mul(v.z, Splat(s.z))};
}

// atan(t) from its polynomial on [-1, 1], and pi/2 minus it at 1/|t| beyond.
float AtanPolynomial(float t)
{
    auto p = [](float x) {
        const float x2 = x * x;
        return x * (0.99999946f + x2 * (-0.3332646f + x2 * (0.19881524f + x2 * (-0.13487266f + x2 * (0.08387136f + x2 * (-0.037013143f + x2 * 0.007862508f))))));
    };
    if (std::fabs(t) <= 1.0f)
        return p(t);
    const float outer = 1.5707964f - p(1.0f / std::fabs(t));
    return t < 0.0f ? -outer : outer;
}
} // namespace

float ComputeCameraRoll(const Quaternionf& q, const Vector3f& viewAxis)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f e = up * Dot(viewAxis, viewAxis) - viewAxis * Dot(viewAxis, up);
    const float squared = Dot(e, e);
    // Looking straight up or down there is no roll to undo.
    if (!(squared > 1e-30f))
        return 0.0f;
    const Vector3f E = e / std::sqrt(squared);
    const Vector3f L(2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x));
    const Vector3f Z(2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    const float c = std::clamp(Dot(E, L), -1.0f, 1.0f);
    float angle;
    if (c == 0.0f)
        angle = 1.5707964f;
    else
    {
        angle = AtanPolynomial(std::sqrt(1.0f - c * c) / c);
        if (c < 0.0f)
            angle = 3.1415927f + angle;
    }
    if (!(angle == angle))
        return 0.0f;
    return Dot(Z, Cross(E, L)) < 0.0f ? -angle : angle;
}

template<ParticlePivotForm kPivot, ParticleRotationForm kRotation, ParticleOrientation kOrientation>
void GenerateBillboardQuads(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources)
{
    if (count == 0)
        return;
    const QuadCallValues v = MakeQuadCallValues(params, settings, particles);
    const bool localUnscaled = (params.renderFlags & kParticleRenderLocalUnscaled) != 0;
    Vector3f s = params.systemScale;
    if (settings.renderAlignment == kParticleAlignLocal && localUnscaled)
        s = Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f fixed[3] = {FixedBillboardAxis(params, settings, localUnscaled, 0), FixedBillboardAxis(params, settings, localUnscaled, 1),
        FixedBillboardAxis(params, settings, localUnscaled, 2)};
    const Lanes3 fixedX = SplatVector(ScaleComponents(fixed[0], s));
    const Lanes3 fixedY = SplatVector(ScaleComponents(fixed[1], s));
    const Lanes3 fixedZ = SplatVector(ScaleComponents(fixed[2], s));
    const Lanes3 cameraPosition = SplatVector(Column(params.cameraToWorld, 3));
    const Lanes3 cameraUp = SplatVector(Column(params.cameraToWorld, 1));
    const float4 roll = Splat(BillboardRoll(params, settings, kOrientation == ParticleOrientation::Velocity));
    const Lanes3 pivot = SplatVector(settings.pivot);
    const float4 zero = math::Zero();
    const bool sprites = SpriteFramesActive(params, sources);
    BillboardGroup group;
    alignas(16) float frames[4];
    for (size_t first = 0; first < count; first += 4, out += 16)
    {
        const GroupIndices lanes = MakeGroupIndices(sources.order, first, count);
        GatherParticles4(group, particles, v.separateY, colors, lanes);
        GatherFrames(frames, params, sources, lanes);
        float4 px = zero, py = zero, pz = zero;
        if constexpr (kPivot == ParticlePivotForm::Pivot)
        {
            px = Mul(pivot.x, group.sizeX);
            py = Mul(pivot.y, group.sizeY);
            pz = Mul(pivot.z, group.sizeX);
        }
        const float4 gatheredX = group.sizeX;
        if (sprites)
        {
            float4 ox, oy;
            ApplySpriteSizes(group, sources, frames, ox, oy);
            px = Add(px, ox);
            py = Add(py, oy);
        }
        Lanes3 C;
        float4 hx, hy;
        QuadCentreAndHalfSizes(v, group, gatheredX, C, hx, hy);
        Lanes3 X = fixedX, Y = fixedY, Z = fixedZ;
        if constexpr (kOrientation == ParticleOrientation::Facing)
        {
            const Lanes3 D = NormalizedOrLanes(SubLanes(C, cameraPosition), Vector3f(0.0f, 0.0f, 1.0f));
            const Lanes3 R = NormalizedOrLanes(CrossLanes(cameraUp, D), Vector3f(1.0f, 0.0f, 0.0f));
            X = ScaleComponentsLanes(R, s);
            Y = ScaleComponentsLanes(CrossLanes(D, R), s);
            Z = ScaleComponentsLanes(D, s);
        }
        else if constexpr (kOrientation == ParticleOrientation::Velocity)
        {
            GatherVelocities(group, particles, lanes);
            const Lanes3 V = NormalizedOrLanes(group.velocity, Vector3f(0.0f, 0.0f, 1.0f));
            const Lanes3 across = {_mm_xor_ps(V.y, math::SignMask()), V.x, zero};
            const Lanes3 R = NormalizedOrLanes(MulLanes(v.simulationAxes, across), Vector3f(1.0f, 0.0f, 0.0f));
            const Lanes3 F = NormalizedOrLanes(MulLanes(v.simulationAxes, V), Vector3f(0.0f, 0.0f, 1.0f));
            X = ScaleComponentsLanes(R, s);
            Y = ScaleComponentsLanes(CrossLanes(F, R), s);
            Z = ScaleComponentsLanes(F, s);
        }
        const float4 rz = Add(group.rotationZ, roll);
        Lanes3 A, B, N;
        if constexpr (kRotation == ParticleRotationForm::Rotate3D)
        {
            const RotationLanes r = GatherParticles4Rotation3D(particles, lanes);
            RotateBasis3D(X, Y, Z, r.x, r.y, rz, A, B, N);
        }
        else
            RotateBasisZ(X, Y, Z, rz, A, B, N);
        const float4 left = Sub(px, hx), right = Add(px, hx), top = Add(py, hy), bottom = Sub(py, hy);
        const Lanes3 base = AddLanes(C, ScaleLanes(N, pz));
        const Lanes3 corners[4] = {AddLanes(AddLanes(base, ScaleLanes(A, left)), ScaleLanes(B, top)),
            AddLanes(AddLanes(base, ScaleLanes(A, right)), ScaleLanes(B, top)), AddLanes(AddLanes(base, ScaleLanes(A, right)), ScaleLanes(B, bottom)),
            AddLanes(AddLanes(base, ScaleLanes(A, left)), ScaleLanes(B, bottom))};
        Lanes3 normals[4];
        BentNormals(v, SubLanes(corners[0], C), SubLanes(corners[1], C), normals);
        EmitQuadVertices(out, corners, normals, group.colors, QuadUVs(params, settings, sources, group, frames));
    }
}

#define KESTU_INSTANTIATE_BILLBOARD_WRITER(pivot, rotation, orientation) \
    template void GenerateBillboardQuads<ParticlePivotForm::pivot, ParticleRotationForm::rotation, ParticleOrientation::orientation>(ParticleQuadVertex*, \
        const ParticleRenderParams&, const ParticleRendererSettings&, const ParticleSystemParticles&, size_t, const ColorRGBA32*, const ParticleQuadSources&);
KESTU_INSTANTIATE_BILLBOARD_WRITER(Plain, RotateZ, Facing)
KESTU_INSTANTIATE_BILLBOARD_WRITER(Plain, RotateZ, Velocity)
KESTU_INSTANTIATE_BILLBOARD_WRITER(Plain, Rotate3D, Facing)
KESTU_INSTANTIATE_BILLBOARD_WRITER(Plain, Rotate3D, Velocity)
KESTU_INSTANTIATE_BILLBOARD_WRITER(Plain, Rotate3D, FixedAxes)
KESTU_INSTANTIATE_BILLBOARD_WRITER(Pivot, RotateZ, Facing)
KESTU_INSTANTIATE_BILLBOARD_WRITER(Pivot, RotateZ, Velocity)
KESTU_INSTANTIATE_BILLBOARD_WRITER(Pivot, Rotate3D, Facing)
KESTU_INSTANTIATE_BILLBOARD_WRITER(Pivot, Rotate3D, Velocity)
KESTU_INSTANTIATE_BILLBOARD_WRITER(Pivot, Rotate3D, FixedAxes)
#undef KESTU_INSTANTIATE_BILLBOARD_WRITER

template<ParticlePivotForm kPivot>
void GenerateStretchedQuads(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources)
{
    if (count == 0)
        return;
    const QuadCallValues v = MakeQuadCallValues(params, settings, particles);
    // The view transform as the camera's inverse, so that it maps back exactly where cameraToWorld goes.
    const Matrix4x4f view = InvertAffineWithSVDFallback(params.cameraToWorld);
    const LaneMatrix R = SplatMatrix(view);
    const Lanes3 t = SplatVector(Column(view, 3));
    const LaneMatrix C = SplatMatrix(params.cameraToWorld);
    const Lanes3 cameraOrigin = SplatVector(Column(params.cameraToWorld, 3));
    Matrix4x4f velocityToView;
    Matrix4x4f viewAxes = params.viewMatrix;
    viewAxes.Get(0, 3) = viewAxes.Get(1, 3) = viewAxes.Get(2, 3) = 0.0f;
    MultiplyMatrices4x4f(viewAxes, params.simulationToWorld, velocityToView);
    const LaneMatrix toView = SplatMatrix(velocityToView);
    const Vector3f& scale = params.systemScale;
    const Lanes3 cameraTerm = SplatVector(params.cameraVelocity * (settings.cameraVelocityScale * scale.x));
    const float4 velocityScale = Splat(settings.velocityScale);
    const float4 lengthScale = Splat(settings.lengthScale * scale.x);
    const float4 headShift = Splat(2.0f * settings.pivot.y * scale.y);
    const float4 sideShift = Splat(2.0f * settings.pivot.x * scale.x);
    const Lanes3 systemScale = SplatVector(scale);
    const float4 tiny = Splat(1e-30f);
    const float4 zero = math::Zero();
    const bool sprites = SpriteFramesActive(params, sources);
    BillboardGroup group;
    alignas(16) float F[4];
    for (size_t first = 0; first < count; first += 4, out += 16)
    {
        const GroupIndices lanes = MakeGroupIndices(sources.order, first, count);
        GatherParticles4(group, particles, v.separateY, colors, lanes);
        GatherVelocities(group, particles, lanes);
        GatherFrames(F, params, sources, lanes);
        const float4 gatheredX = group.sizeX;
        if (sprites)
        {
            float4 unusedX, unusedY;
            ApplySpriteSizes(group, sources, F, unusedX, unusedY);
        }
        Lanes3 W;
        float4 hw, hh;
        QuadCentreAndHalfSizes(v, group, gatheredX, W, hw, hh);
        const Lanes3 Pv = AddLanes(MulLanes(R, W), t);
        const Lanes3 Vv = SubLanes(MulLanes(toView, group.velocity), cameraTerm);
        const float4 squared = DotLanes(Vv, Vv);
        const float4 inv = _mm_and_ps(_mm_cmpgt_ps(squared, tiny), Mul(_mm_rsqrt_ps(squared), Splat(1.0019569f)));
        Lanes3 Ph = Pv;
        if constexpr (kPivot == ParticlePivotForm::Pivot)
            Ph = AddLanes(Pv, ScaleLanes(Vv, Mul(inv, Mul(headShift, group.sizeY))));
        const Lanes3 E = ScaleLanes(Vv, Add(velocityScale, Mul(Mul(lengthScale, group.sizeY), inv)));
        Lanes3 T = SubLanes(Ph, E);
        const float4 sx = Sub(Mul(T.y, Ph.z), Mul(T.z, Ph.y));
        const float4 sy = Sub(Mul(T.z, Ph.x), Mul(T.x, Ph.z));
        const float4 sideSquared = Add(Mul(sx, sx), Mul(sy, sy));
        const float4 sideScale = _mm_and_ps(_mm_cmpgt_ps(sideSquared, tiny), _mm_div_ps(hw, _mm_sqrt_ps(sideSquared)));
        const Lanes3 S = {Mul(sx, sideScale), Mul(sy, sideScale), zero};
        Lanes3 A = W;
        if constexpr (kPivot == ParticlePivotForm::Pivot)
        {
            const Lanes3 shift = ScaleLanes(S, sideShift);
            Ph = AddLanes(Ph, shift);
            T = AddLanes(T, shift);
            A = AddLanes(MulLanes(C, Ph), cameraOrigin);
        }
        const Lanes3 B = AddLanes(MulLanes(C, T), cameraOrigin);
        const Lanes3 side = MulLanes(C, S);
        const Lanes3 Sw = {Mul(side.x, systemScale.x), Mul(side.y, systemScale.y), Mul(side.z, systemScale.z)};
        const Lanes3 corners[4] = {AddLanes(A, Sw), AddLanes(B, Sw), SubLanes(B, Sw), SubLanes(A, Sw)};
        Lanes3 normals[4];
        BentNormals(v, Sw, SubLanes(B, A), normals);
        EmitQuadVertices(out, corners, normals, group.colors, QuadUVs(params, settings, sources, group, F));
    }
}

template<ParticlePivotForm kPivot>
void GenerateHorizontalQuads(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources)
{
    GeneratePlaneQuads<kPivot, PlaneQuadKind::Horizontal>(out, params, settings, particles, count, colors, sources);
}

template<ParticlePivotForm kPivot>
void GenerateVerticalQuads(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources)
{
    GeneratePlaneQuads<kPivot, PlaneQuadKind::Vertical>(out, params, settings, particles, count, colors, sources);
}

#define KESTU_INSTANTIATE_QUAD_WRITER(writer) \
    template void writer<ParticlePivotForm::Plain>(ParticleQuadVertex*, const ParticleRenderParams&, const ParticleRendererSettings&, \
        const ParticleSystemParticles&, size_t, const ColorRGBA32*, const ParticleQuadSources&); \
    template void writer<ParticlePivotForm::Pivot>(ParticleQuadVertex*, const ParticleRenderParams&, const ParticleRendererSettings&, \
        const ParticleSystemParticles&, size_t, const ColorRGBA32*, const ParticleQuadSources&);
KESTU_INSTANTIATE_QUAD_WRITER(GenerateStretchedQuads)
KESTU_INSTANTIATE_QUAD_WRITER(GenerateHorizontalQuads)
KESTU_INSTANTIATE_QUAD_WRITER(GenerateVerticalQuads)
#undef KESTU_INSTANTIATE_QUAD_WRITER

void PrepareQuadParams(ParticleRenderParams& params, uint16_t renderMode)
{
    const Matrix4x4f& view = params.viewMatrix;
    params.cameraVelocity = RotateByAxes(view, params.cameraVelocity);
    Vector3f axisA(-1.0f, 0.0f, 0.0f);
    Vector3f axisB(0.0f, 0.0f, 1.0f);
    if (renderMode == kParticleRenderUprightBillboard)
    {
        axisB = Vector3f(0.0f, 1.0f, 0.0f);
        const Vector3f across = Cross(axisB, Column(view, 2));
        const float squared = Dot(across, across);
        axisA = squared > 1e-30f ? across / std::sqrt(squared) : Vector3f(0.0f, 0.0f, 0.0f);
    }
    params.axisA = RotateByAxes(view, axisA);
    params.axisB = RotateByAxes(view, axisB);
}

namespace
{
// The billboard instance for the particles' rotation and the alignment; Facing under the
// shadow-caster flag uses the camera's axes.
template<ParticlePivotForm kPivot>
void GenerateBillboardsOf(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources)
{
    const bool shadow = (params.renderFlags & kParticleRenderShadowCaster) != 0;
    const bool velocity = settings.renderAlignment == kParticleAlignVelocity;
    const bool facing = settings.renderAlignment == kParticleAlignFacing && !shadow;
    if (particles.Uses3DRotation())
    {
        if (velocity)
            GenerateBillboardQuads<kPivot, ParticleRotationForm::Rotate3D, ParticleOrientation::Velocity>(out, params, settings, particles, count, colors, sources);
        else if (facing)
            GenerateBillboardQuads<kPivot, ParticleRotationForm::Rotate3D, ParticleOrientation::Facing>(out, params, settings, particles, count, colors, sources);
        else
            GenerateBillboardQuads<kPivot, ParticleRotationForm::Rotate3D, ParticleOrientation::FixedAxes>(out, params, settings, particles, count, colors, sources);
    }
    else if (velocity)
        GenerateBillboardQuads<kPivot, ParticleRotationForm::RotateZ, ParticleOrientation::Velocity>(out, params, settings, particles, count, colors, sources);
    else if (facing)
        GenerateBillboardQuads<kPivot, ParticleRotationForm::RotateZ, ParticleOrientation::Facing>(out, params, settings, particles, count, colors, sources);
    else
        GenerateBillboardQuadsFixedAxes<kPivot>(out, params, settings, particles, count, colors, sources);
}
} // namespace

void GenerateParticleGeometry(ParticleQuadVertex* out, const ParticleRenderParams& renderParams, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors,
    const ParticleQuadSources& sources)
{
    if (settings.renderMode > kParticleRenderUprightBillboard)
        return;
    ParticleRenderParams params = renderParams;
    PrepareQuadParams(params, settings.renderMode);
    const bool pivot = Dot(settings.pivot, settings.pivot) > 0.00001f || particles.Uses3DSize() || sources.spriteMode;
    switch (settings.renderMode)
    {
        case kParticleRenderBillboard:
            if (pivot)
                GenerateBillboardsOf<ParticlePivotForm::Pivot>(out, params, settings, particles, count, colors, sources);
            else
                GenerateBillboardsOf<ParticlePivotForm::Plain>(out, params, settings, particles, count, colors, sources);
            break;
        case kParticleRenderStretched:
            if (pivot)
                GenerateStretchedQuads<ParticlePivotForm::Pivot>(out, params, settings, particles, count, colors, sources);
            else
                GenerateStretchedQuads<ParticlePivotForm::Plain>(out, params, settings, particles, count, colors, sources);
            break;
        case kParticleRenderFlatBillboard:
            if (pivot)
                GenerateHorizontalQuads<ParticlePivotForm::Pivot>(out, params, settings, particles, count, colors, sources);
            else
                GenerateHorizontalQuads<ParticlePivotForm::Plain>(out, params, settings, particles, count, colors, sources);
            break;
        default:
            if (pivot)
                GenerateVerticalQuads<ParticlePivotForm::Pivot>(out, params, settings, particles, count, colors, sources);
            else
                GenerateVerticalQuads<ParticlePivotForm::Plain>(out, params, settings, particles, count, colors, sources);
            break;
    }
}
