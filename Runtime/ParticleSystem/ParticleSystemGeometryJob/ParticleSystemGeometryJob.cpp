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
#include "Runtime/ParticleSystem/ParticleTurns.h"
#include "Runtime/Renderer/SceneCullingParameters.h"

namespace
{
Vector3f Column(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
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

void FillRenderParams(ParticleRenderParams& params, const RendererCameraData& camera, const ParticleSystemRenderer& renderer, const ParticleSystem* system)
{
    params = ParticleRenderParams();
    params.viewMatrix = camera.viewMatrix;
    params.cameraToWorld = InvertAffineWithSVDFallback(camera.viewMatrix);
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

// The lanes of one group: four particles from first on, the padding lanes of the last group
// repeating the last particle.
struct BillboardGroup
{
    Lanes3 position;
    float4 sizeX, sizeY, rotationZ, age;
    __m128i colors;
};

void GatherBillboardGroup(BillboardGroup& group, const ParticleSystemParticles& particles, bool separateY, const ColorRGBA32* colors,
    size_t first, size_t count)
{
    // The size of the step where the size modules keep one, else the size given at birth.
    const ParticleFloatStream* sizes = particles.UsesNoiseSize() ? particles.noiseSize : particles.size;
    const float* sizeX = sizes[0].data();
    const float* sizeY = separateY ? sizes[1].data() : sizeX;
    if (first + 4 <= count)
    {
        group.position = {math::Load(particles.position[0].data() + first), math::Load(particles.position[1].data() + first),
            math::Load(particles.position[2].data() + first)};
        group.sizeX = math::Load(sizeX + first);
        group.sizeY = math::Load(sizeY + first);
        group.rotationZ = math::Load(particles.rotation[2].data() + first);
        group.age = math::Load(particles.agePercent.data() + first);
        group.colors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + first));
        return;
    }
    alignas(16) float lanes[8][4];
    alignas(16) ColorRGBA32 laneColors[4];
    for (size_t k = 0; k < 4; ++k)
    {
        const size_t i = std::min(first + k, count - 1);
        lanes[0][k] = particles.position[0][i];
        lanes[1][k] = particles.position[1][i];
        lanes[2][k] = particles.position[2][i];
        lanes[3][k] = sizeX[i];
        lanes[4][k] = sizeY[i];
        lanes[5][k] = particles.rotation[2][i];
        lanes[6][k] = particles.agePercent[i];
        laneColors[k] = colors[i];
    }
    group.position = {_mm_load_ps(lanes[0]), _mm_load_ps(lanes[1]), _mm_load_ps(lanes[2])};
    group.sizeX = _mm_load_ps(lanes[3]);
    group.sizeY = _mm_load_ps(lanes[4]);
    group.rotationZ = _mm_load_ps(lanes[5]);
    group.age = _mm_load_ps(lanes[6]);
    group.colors = _mm_load_si128(reinterpret_cast<const __m128i*>(laneColors));
}

// Sixteen 36-byte vertices, four per lane: the 36 per-vertex values of a particle, each a vector
// over the lanes, are turned lane-major four at a time and stored as nine vectors per particle.
void EmitQuadVertices(ParticleQuadVertex* out, const Lanes3 corners[4], const Lanes3 normals[4], __m128i colors)
{
    static const float kUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    const float4 color = _mm_castsi128_ps(colors);
    float4 values[36];
    for (int k = 0; k < 4; ++k)
    {
        float4* v = values + k * 9;
        v[0] = corners[k].x;
        v[1] = corners[k].y;
        v[2] = corners[k].z;
        v[3] = normals[k].x;
        v[4] = normals[k].y;
        v[5] = normals[k].z;
        v[6] = color;
        v[7] = Splat(kUV[k][0]);
        v[8] = Splat(kUV[k][1]);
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

template<ParticlePivotForm kPivot>
void GenerateBillboardQuadsFixedAxes(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors)
{
    if (count == 0)
        return;
    const bool shadow = (params.renderFlags & kParticleRenderShadowCaster) != 0;
    const float shadowBias = shadow ? settings.shadowBias : 0.0f;
    const bool localUnscaled = (params.renderFlags & kParticleRenderLocalUnscaled) != 0;
    Vector3f s = params.systemScale;
    if (settings.renderAlignment == kParticleAlignLocal && localUnscaled)
        s = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f X, Y, Z;
    if (settings.renderAlignment == kParticleAlignWorld)
    {
        X = Vector3f(1.0f, 0.0f, 0.0f);
        Y = Vector3f(0.0f, 1.0f, 0.0f);
        Z = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (settings.renderAlignment == kParticleAlignLocal && localUnscaled)
    {
        X = Column(params.simulationToWorld, 0);
        Y = Column(params.simulationToWorld, 1);
        Z = Column(params.simulationToWorld, 2);
    }
    else if (settings.renderAlignment == kParticleAlignLocal)
    {
        const Quaternionf& q = params.systemRotation;
        X = Vector3f(1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.w * q.z), 2 * (q.x * q.z - q.w * q.y));
        Y = Vector3f(2 * (q.x * q.y - q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z + q.w * q.x));
        Z = Vector3f(2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y));
    }
    else
    {
        X = Column(params.cameraToWorld, 0);
        Y = Column(params.cameraToWorld, 1);
        Z = Column(params.cameraToWorld, 2);
    }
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
    BillboardGroup group;
    for (size_t first = 0; first < count; first += 4, out += 16)
    {
        GatherBillboardGroup(group, particles, separateY, colors, first, count);
        const Lanes3& p = group.position;
        const float4 sx = group.sizeX, sy = group.sizeY;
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
        EmitQuadVertices(out, corners, normals, group.colors);
    }
}

template void GenerateBillboardQuadsFixedAxes<ParticlePivotForm::Plain>(ParticleQuadVertex*, const ParticleRenderParams&, const ParticleRendererSettings&,
    const ParticleSystemParticles&, size_t, const ColorRGBA32*);
template void GenerateBillboardQuadsFixedAxes<ParticlePivotForm::Pivot>(ParticleQuadVertex*, const ParticleRenderParams&, const ParticleRendererSettings&,
    const ParticleSystemParticles&, size_t, const ColorRGBA32*);

void GenerateParticleGeometry(ParticleQuadVertex* out, const ParticleRenderParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, size_t count, const ColorRGBA32* colors)
{
    // Only billboards have a writer in this build; the other modes write nothing.
    if (settings.renderMode != kParticleRenderBillboard)
        return;
    const bool pivot = Dot(settings.pivot, settings.pivot) > 0.00001f || particles.Uses3DSize();
    if (pivot)
        GenerateBillboardQuadsFixedAxes<ParticlePivotForm::Pivot>(out, params, settings, particles, count, colors);
    else
        GenerateBillboardQuadsFixedAxes<ParticlePivotForm::Plain>(out, params, settings, particles, count, colors);
}
