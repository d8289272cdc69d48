#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/FastSVD3x3.h"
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

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

Vector3f ScaleComponents(const Vector3f& v, const Vector3f& s)
{
    return Vector3f(v.x * s.x, v.y * s.y, v.z * s.z);
}

float RoundToWhole(float t)
{
    // Adding and subtracting 2^23 with t's sign rounds to the nearest whole number.
    const float shift = std::copysign(8388608.0f, t);
    const float shifted = t + shift;
    return shifted - shift;
}

Vector3f NormalizedOr(const Vector3f& v, const Vector3f& fallback)
{
    const float squared = Dot(v, v);
    return squared > 1e-30f ? v * (1.0f / std::sqrt(squared)) : fallback;
}

bool IsFinite(float v)
{
    return std::isfinite(v);
}
} // namespace

void TurnSinCos(float radians, float& s, float& c)
{
    // The angle in turns, its whole part taken off with the low bits of 1/(2 pi) kept: large
    // angles keep their fraction.
    constexpr float kTurnsHigh = 0.15915494f;
    constexpr float kTurnsLow = float(0.15915494309189535 - double(kTurnsHigh));
    const float whole = RoundToWhole(radians * kTurnsHigh);
    const float t = std::fma(radians, kTurnsHigh, -whole) + radians * kTurnsLow;
    c = TurnPolynomial(0.25f - std::fabs(t - RoundToWhole(t)));
    // cos(2 pi (t - 0.25)) is sin(2 pi t).
    const float u = t - 0.25f;
    s = TurnPolynomial(0.25f - std::fabs(u - RoundToWhole(u)));
}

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
    X = ScaleComponents(X, s);
    Y = ScaleComponents(Y, s);
    Z = ScaleComponents(Z, s);
    const Vector3f depthAxis = Column(params.cameraToWorld, 2);
    const Vector3f depthRow(params.depthRow.x, params.depthRow.y, params.depthRow.z);
    const float b = params.normalBend;
    const bool separateY = particles.Uses3DSize();
    const size_t padded = (count + 3) & ~size_t(3);
    static const Vector2f kUV[4] = {Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f), Vector2f(0.0f, 0.0f)};
    for (size_t lane = 0; lane < padded; ++lane)
    {
        // Padding lanes repeat the last particle: their vertices lie past the drawn quads.
        const size_t i = std::min(lane, count - 1);
        const Vector3f p(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
        const float sx = particles.size[0][i];
        const float sy = separateY ? particles.size[1][i] : sx;
        Vector3f C = TransformPoint(params.simulationToWorld, p);
        if (shadow)
            C = C + depthAxis * (shadowBias * sx);
        const float d = Dot(depthRow, p) + params.depthRow.w;
        const float lo = d * params.sizeLimitsPerspective.x + params.sizeLimitsOrthographic.x;
        const float hi = d * params.sizeLimitsPerspective.y + params.sizeLimitsOrthographic.y;
        float px = 0.0f, py = 0.0f, pz = 0.0f;
        if constexpr (kPivot == ParticlePivotForm::Pivot)
        {
            px = settings.pivot.x * sx;
            py = settings.pivot.y * sy;
            pz = settings.pivot.z * sx;
        }
        const float m = std::max(std::max(sx, sy), 0.000001f);
        float h = lo >= 0.0f ? std::max(m, lo) * 0.5f : 0.0f;
        if (hi >= 0.0f)
            h = std::min(h, hi * 0.5f);
        const float f = h / m;
        float hx = sx * f;
        float hy = sy * f;
        if (!(particles.agePercent[i] < 100.0f))
            hx = hy = 0.0f;
        float sinZ, cosZ;
        TurnSinCos(-particles.rotation[2][i], sinZ, cosZ);
        // Q = Rz(-rz): the quad's x axis turns to X cos(-rz) + Y sin(-rz).
        const Vector3f A = X * cosZ + Y * sinZ;
        const Vector3f B = Y * cosZ - X * sinZ;
        const Vector3f& N = Z;
        const float left = px - hx, right = px + hx, top = py + hy, bottom = py - hy;
        const Vector3f base = C + N * pz;
        const Vector3f corners[4] = {base + A * left + B * top, base + A * right + B * top, base + A * right + B * bottom, base + A * left + B * bottom};
        const Vector3f a0 = NormalizedOr(corners[0] - C, Vector3f(1.0f, 0.0f, 0.0f));
        const Vector3f a1 = NormalizedOr(corners[1] - C, Vector3f(0.0f, 1.0f, 0.0f));
        const Vector3f n = Cross(a0, a1) * (1.0f - b);
        const Vector3f normals[4] = {n + a0 * b, n + a1 * b, n - a0 * b, n - a1 * b};
        const ColorRGBA32 color = colors[i];
        for (int k = 0; k < 4; ++k)
        {
            ParticleQuadVertex& v = out[lane * 4 + size_t(k)];
            v.position = corners[k];
            v.normal = normals[k];
            v.color = color;
            v.uv = kUV[k];
        }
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
