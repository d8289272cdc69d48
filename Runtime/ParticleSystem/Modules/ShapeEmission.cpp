#include "Runtime/ParticleSystem/Modules/ShapeEmission.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedPose.h"
#include "Runtime/Geometry/BoneWeight.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

using math::float4;
using namespace shapemath;

namespace
{
float4 FloatFromBits(uint32_t bits)
{
    return _mm_castsi128_ps(_mm_set1_epi32(int32_t(bits)));
}

using math::Add;
using math::Lerp;
using math::Mul;
using math::Sub;

// The nearest integer: a + 2^23 - 2^23 with the sign of a.
float4 RoundNearest(float4 a)
{
    const float4 s = _mm_or_ps(math::Splat(8388608.0f), _mm_and_ps(a, math::SignMask()));
    return Sub(Add(a, s), s);
}

float4 Truncate(float4 a)
{
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(a));
}

// trunc(a) - 1 where the truncation lies above a.
float4 Floor(float4 a)
{
    const float4 t = Truncate(a);
    return Sub(t, _mm_and_ps(_mm_cmpgt_ps(t, a), math::Splat(1.0f)));
}

float4 SinCosPolynomial(float4 a)
{
    const float4 b = Mul(a, a);
    float4 p = FloatFromBits(0x421EA0CD);
    p = Add(Mul(p, b), FloatFromBits(0xC2992322));
    p = Add(Mul(p, b), FloatFromBits(0x42A33422));
    p = Add(Mul(p, b), FloatFromBits(0xC2255DDC));
    p = Add(Mul(p, b), FloatFromBits(0x40C90FDA));
    return Mul(a, p);
}

constexpr float kRadiansToTurns = 0.15915494f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

// A random unit vector from two draws: z = 2 r2 - 1 and the angle r1 around z.
ShapeVector4 RandomUnitVector(RandomLanes& random)
{
    const float4 r1 = random.NextFloat4();
    const float4 r2 = random.NextFloat4();
    const float4 z = Sub(Mul(math::Splat(2.0f), r2), math::Splat(1.0f));
    float4 c;
    const float4 s = FastSinCos(Mul(Mul(r1, math::Splat(kTwoPi)), math::Splat(kRadiansToTurns)), c);
    const float4 rho = FastSqrt(Sub(math::Splat(1.0f), Mul(z, z)));
    return ShapeVector4{Mul(rho, c), Mul(rho, s), z};
}

// The upper-left 3x3 of the caller's matrix: the emitter origin is in the positions already.
struct EmitterMatrix
{
    Vector3f columns[3];
};

EmitterMatrix MakeEmitterMatrix(const Matrix4x4f& emitter)
{
    EmitterMatrix m;
    for (int c = 0; c < 3; ++c)
        m.columns[c] = Vector3f(emitter.Get(0, c), emitter.Get(1, c), emitter.Get(2, c));
    return m;
}

// The placement's matrices as lane constants, made once per emission: the rows of the emitter's
// linear part times the shape matrix (with its translation) for positions, and the rows of the
// shape's and the emitter's linear parts for directions.
struct PlacementMatrices
{
    float4 point[3][4];
    float4 shape[3][3];
    float4 emitter[3][3];
};

PlacementMatrices MakePlacementMatrices(const Matrix4x4f& emitterMatrix, const ShapeMatrix& shapeMatrix)
{
    PlacementMatrices m;
    const EmitterMatrix emitter = MakeEmitterMatrix(emitterMatrix);
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            const Vector3f& c = shapeMatrix.columns[column];
            m.point[row][column] = math::Splat(emitter.columns[0][row] * c.x + emitter.columns[1][row] * c.y + emitter.columns[2][row] * c.z);
        }
        for (int column = 0; column < 3; ++column)
        {
            m.shape[row][column] = math::Splat(shapeMatrix.columns[column][row]);
            m.emitter[row][column] = math::Splat(emitter.columns[column][row]);
        }
    }
    return m;
}

ShapeVector4 MulRows(const float4 (&rows)[3][3], const ShapeVector4& v)
{
    return ShapeVector4{Add(Add(Mul(rows[0][0], v.x), Mul(rows[0][1], v.y)), Mul(rows[0][2], v.z)),
        Add(Add(Mul(rows[1][0], v.x), Mul(rows[1][1], v.y)), Mul(rows[1][2], v.z)),
        Add(Add(Mul(rows[2][0], v.x), Mul(rows[2][1], v.y)), Mul(rows[2][2], v.z))};
}

ShapeVector4 MulPointRows(const float4 (&rows)[3][4], const ShapeVector4& v)
{
    return ShapeVector4{Add(Add(Add(Mul(rows[0][0], v.x), Mul(rows[0][1], v.y)), Mul(rows[0][2], v.z)), rows[0][3]),
        Add(Add(Add(Mul(rows[1][0], v.x), Mul(rows[1][1], v.y)), Mul(rows[1][2], v.z)), rows[1][3]),
        Add(Add(Add(Mul(rows[2][0], v.x), Mul(rows[2][1], v.y)), Mul(rows[2][2], v.z)), rows[2][3])};
}

float4 LoadStream(const ParticleFloatStream& stream, size_t index)
{
    return _mm_loadu_ps(stream.data() + index);
}

void StoreStream(ParticleFloatStream& stream, size_t index, float4 value)
{
    _mm_storeu_ps(stream.data() + index, value);
}

// The progress of a Loop or PingPong control for four particles, interpolated from its value
// at the end of the update (t = 0) to its previous value (t = 1), snapped to the step.
float4 InterpolatedProgress(float step, float current, float previous, float4 birth)
{
    float4 p = Add(math::Splat(current), Mul(math::Splat(previous - current), birth));
    if (step > 0.0f)
        p = Mul(math::Splat(step), Floor(Mul(p, math::Recip(math::Splat(step)))));
    return p;
}
}

namespace shapemath
{
float4 FastSinCos(float4 turns, float4& cosine)
{
    const float4 quarter = math::Splat(0.25f);
    cosine = SinCosPolynomial(Sub(quarter, math::Abs(Sub(turns, RoundNearest(turns)))));
    const float4 shifted = Sub(turns, quarter);
    return SinCosPolynomial(Sub(quarter, math::Abs(Sub(shifted, RoundNearest(shifted)))));
}

float4 FastAtan2(float4 n, float4 d)
{
    // An infinite quotient (a zero denominator) counts as 1 / a = 0 and 0 / 0 as 0, where the
    // refined reciprocal would give NaN.
    const float4 t = _mm_div_ps(n, d);
    const float4 a = _mm_and_ps(math::Abs(t), _mm_cmpord_ps(t, t));
    const float4 big = _mm_cmpgt_ps(a, math::Splat(1.0f));
    const float4 inverse = _mm_and_ps(math::Recip(a), _mm_cmpneq_ps(a, math::Splat(INFINITY)));
    const float4 z = math::Select(a, inverse, big);
    const float4 s = Mul(z, z);
    float4 p = math::Splat(0.007862508f);
    for (float c : {-0.037013143f, 0.08387136f, -0.13487266f, 0.19881524f, -0.3332646f, 0.99999946f})
        p = Add(Mul(p, s), math::Splat(c));
    p = Mul(p, z);
    p = math::Select(p, Sub(FloatFromBits(0x3FC90FDB), p), big);
    const float4 negativeD = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(d), 31));
    p = math::Select(p, Sub(math::Splat(3.1415927f), p), negativeD);
    return _mm_or_ps(math::Abs(p), _mm_and_ps(n, math::SignMask()));
}

float4 FastCubeRoot(float4 x)
{
    const __m128i bits = _mm_castps_si128(x);
    const float4 e = _mm_cvtepi32_ps(_mm_srli_epi32(bits, 23));
    const __m128i mantissaAndSign = _mm_and_si128(bits, _mm_set1_epi32(int32_t(0x807FFFFFu)));
    const float4 m = Sub(_mm_castsi128_ps(_mm_or_si128(mantissaAndSign, _mm_set1_epi32(0x3F800000))), math::Splat(1.0f));
    const float4 l = Add(Add(Sub(e, math::Splat(127.0f)), Mul(math::Splat(1.4379071f), m)),
        Mul(Mul(m, m), Sub(Mul(math::Splat(0.19438113f), m), math::Splat(0.6322882f))));
    const float4 y = _mm_max_ps(Mul(l, math::Splat(0.33333334f)), math::Splat(-127.0f));
    const float4 k = Floor(y);
    const float4 f = Sub(y, k);
    const float4 scale = _mm_castsi128_ps(_mm_add_epi32(_mm_set1_epi32(0x3F800000), _mm_slli_epi32(_mm_cvttps_epi32(k), 23)));
    const float4 poly = Add(Add(Mul(math::Splat(0.31772992f), Mul(f, f)), Mul(math::Splat(0.6822701f), f)), math::Splat(1.0f));
    return Mul(poly, scale);
}

float4 FastSqrt(float4 x)
{
    return _mm_and_ps(Mul(x, math::Rsqrt(x)), _mm_cmpneq_ps(x, math::Zero()));
}

ShapeVector4 SafeNormalize(const ShapeVector4& v)
{
    const float4 l2 = Add(Add(Mul(v.x, v.x), Mul(v.y, v.y)), Mul(v.z, v.z));
    const float4 ok = _mm_cmpgt_ps(l2, FloatFromBits(0x0DA24260));
    const float4 r = math::Rsqrt(l2);
    return ShapeVector4{_mm_and_ps(Mul(v.x, r), ok), _mm_and_ps(Mul(v.y, r), ok), math::Select(math::Splat(1.0f), Mul(v.z, r), ok)};
}

} // namespace shapemath

float4 ShapeRotation(const Vector3f& rotationDegrees)
{
    const float k = kDegreesToRadians * 0.5f * kRadiansToTurns;
    float4 c;
    const float4 s = FastSinCos(math::Set(rotationDegrees.x * k, rotationDegrees.y * k, rotationDegrees.z * k, 0.0f), c);
    alignas(16) float sv[4], cv[4];
    _mm_store_ps(sv, s);
    _mm_store_ps(cv, c);
    const float sx = sv[0], sy = sv[1], sz = sv[2], cx = cv[0], cy = cv[1], cz = cv[2];
    // q = qy qx qz.
    const float qx = sx * cy * cz + cx * sy * sz;
    const float qy = cx * sy * cz - sx * cy * sz;
    const float qz = cx * cy * sz - sx * sy * cz;
    const float qw = cx * cy * cz + sx * sy * sz;
    return math::Set(qx, qy, qz, qw);
}

ShapeMatrix BuildShapeMatrix(const Vector3f& position, const Vector3f& rotationDegrees, const Vector3f& scale, const Vector3f& shapeScale)
{
    const math::float3x3 r = math::QuatToMatrix(ShapeRotation(rotationDegrees));
    ShapeMatrix m;
    const float4 columns[3] = {r.c0, r.c1, r.c2};
    for (int j = 0; j < 3; ++j)
    {
        alignas(16) float col[4];
        _mm_store_ps(col, columns[j]);
        for (int i = 0; i < 3; ++i)
            m.columns[j][i] = col[i] * scale[j] * shapeScale[i];
    }
    for (int i = 0; i < 3; ++i)
        m.columns[3][i] = position[i] * shapeScale[i];
    return m;
}

float4 MultiModeParameter::SampleRandom(RandomLanes& random, float range, float step)
{
    const float4 r = random.NextFloat4();
    if (!(range != 0.0f))
        return math::Zero();
    if (step > 0.0f)
    {
        const float quotient = range / step;
        const float truncated = std::trunc(quotient);
        const float n = truncated + (quotient > truncated ? 1.0f : 0.0f);
        const float4 stepV = math::Splat(step);
        return Mul(stepV, Floor(Mul(Mul(math::Splat(step * n), r), math::Recip(stepV))));
    }
    return Mul(math::Splat(range), r);
}

float4 SampleLoopMode(float range, float step, float current, float previous, float4 birth)
{
    if (!(range != 0.0f))
        return math::Zero();
    float4 p = InterpolatedProgress(step, current, previous, birth);
    const float4 rangeV = math::Splat(range);
    p = Sub(p, Mul(rangeV, Truncate(Mul(p, math::Recip(rangeV)))));
    return Add(p, _mm_and_ps(_mm_cmplt_ps(p, math::Zero()), rangeV));
}

float4 SamplePingPongMode(float range, float step, float current, float previous, float4 birth)
{
    if (!(range != 0.0f))
        return math::Zero();
    const float4 p = InterpolatedProgress(step, current, previous, birth);
    const float4 a = Mul(p, math::Recip(math::Splat(range)));
    float4 m = math::Abs(Sub(a, Mul(math::Splat(2.0f), Truncate(Mul(a, math::Splat(0.5f))))));
    const float4 back = Sub(Sub(math::Splat(2.0f), m), FloatFromBits(0x358637BD));
    m = math::Select(m, back, _mm_cmpge_ps(m, math::Splat(1.0f)));
    return Mul(math::Splat(range), Sub(m, Floor(m)));
}

float4 SampleBurstSpreadMode(float range, float step, size_t index, float divisor)
{
    const float4 i = math::Set(float(index), float(index + 1), float(index + 2), float(index + 3));
    float4 v = Mul(math::Splat(range), Mul(i, math::Recip(math::Splat(divisor))));
    if (step > 0.0f)
        v = Mul(math::Splat(step), Floor(Mul(v, math::Recip(math::Splat(step)))));
    return v;
}

namespace
{
void ApplyPlacement(const PlacementMatrices& matrices, ParticleSystemParticles& particles, size_t index, ShapeVector4& positions,
    ShapeVector4& directions, RandomLanes& random, float randomDirectionAmount, float sphericalDirectionAmount, float randomPositionAmount,
    uint16_t flags)
{
    ShapeVector4 d = SafeNormalize(directions);
    if (randomDirectionAmount > 0.0f)
    {
        const ShapeVector4 u = RandomUnitVector(random);
        const float4 a = math::Splat(randomDirectionAmount);
        d = ShapeVector4{Lerp(d.x, u.x, a), Lerp(d.y, u.y, a), Lerp(d.z, u.z, a)};
    }
    if (sphericalDirectionAmount > 0.0f)
    {
        const ShapeVector4 s = SafeNormalize(positions);
        const float4 a = math::Splat(sphericalDirectionAmount);
        d = ShapeVector4{Lerp(d.x, s.x, a), Lerp(d.y, s.y, a), Lerp(d.z, s.z, a)};
    }
    ShapeVector4 p = positions;
    if (randomPositionAmount > 0.0f)
    {
        const ShapeVector4 u = RandomUnitVector(random);
        const float4 a = math::Splat(randomPositionAmount);
        p = ShapeVector4{Add(p.x, Mul(u.x, a)), Add(p.y, Mul(u.y, a)), Add(p.z, Mul(u.z, a))};
    }
    const ShapeVector4 e = MulPointRows(matrices.point, p);
    const float4 offsets[3] = {e.x, e.y, e.z};
    const ShapeVector4 v = MulRows(matrices.emitter, SafeNormalize(MulRows(matrices.shape, d)));
    const float4 velocities[3] = {v.x, v.y, v.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        StoreStream(particles.position[axis], index, Add(LoadStream(particles.position[axis], index), offsets[axis]));
        StoreStream(particles.velocity[axis], index, velocities[axis]);
    }
    positions = e;
    directions = d;

    if (particles.Uses3DRotation() && (flags & 0xFF) != 0)
    {
        const float4 horizontal = Add(Mul(d.x, d.x), Mul(d.z, d.z));
        const float4 level = _mm_cmpgt_ps(horizontal, math::Splat(1e-30f));
        const float4 halfPi = math::Splat(1.5707964f);
        const float4 vertical = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(d.y, math::Zero()), Sub(math::Zero(), halfPi)),
            _mm_and_ps(_mm_cmplt_ps(d.y, math::Zero()), halfPi));
        const float4 pitch = math::Select(vertical, FastAtan2(Sub(math::Zero(), d.y), FastSqrt(horizontal)), level);
        const float4 yaw = math::Select(vertical, FastAtan2(d.x, Sub(math::Zero(), d.z)), level);
        StoreStream(particles.rotation[0], index, Add(LoadStream(particles.rotation[0], index), pitch));
        StoreStream(particles.rotation[1], index, Add(LoadStream(particles.rotation[1], index), yaw));
    }
    if (particles.UsesAxisOfRotation() && (flags >> 8) != 0)
    {
        alignas(16) float dx[4], dy[4], ex[4], ey[4];
        _mm_store_ps(dx, d.x);
        _mm_store_ps(dy, d.y);
        _mm_store_ps(ex, e.x);
        _mm_store_ps(ey, e.y);
        for (int lane = 0; lane < 4; ++lane)
        {
            float cx = -dy[lane], cy = dx[lane];
            if (cx * cx + cy * cy <= 0.01f)
            {
                cx = -ey[lane];
                cy = ex[lane];
            }
            const float l2 = cx * cx + cy * cy;
            Vector3f axis(0.0f, 1.0f, 0.0f);
            if (l2 > 0.01f)
            {
                const float inv = 1.0f / std::sqrt(l2);
                axis = Vector3f(cx * inv, cy * inv, 0.0f);
            }
            for (int k = 0; k < 3; ++k)
                particles.axisOfRotation[k][index + lane] = axis[k];
        }
    }
}
} // namespace

void ApplyPlacement(const Matrix4x4f& emitterMatrix, const ShapeMatrix& shapeMatrix, ParticleSystemParticles& particles, size_t index,
    ShapeVector4& positions, ShapeVector4& directions, RandomLanes& random, float randomDirectionAmount, float sphericalDirectionAmount,
    float randomPositionAmount, uint16_t flags)
{
    ApplyPlacement(MakePlacementMatrices(emitterMatrix, shapeMatrix), particles, index, positions, directions, random, randomDirectionAmount,
        sphericalDirectionAmount, randomPositionAmount, flags);
}

ShapeTextureSampler PrepareTextureSampler(const ShapeModule& module)
{
    ShapeTextureSampler sampler;
    if (module.m_ResolvedTexture == nullptr || module.m_TexturePixels.empty())
        return sampler;
    // The cached size, not the texture's current one: a resize after caching must not index
    // past the pixels.
    sampler.pixels = reinterpret_cast<const uint32_t*>(module.m_TexturePixels.data());
    sampler.width = module.m_TexturePixelsWidth;
    sampler.height = module.m_TexturePixelsHeight;
    sampler.clipChannel = module.m_TextureClipChannel;
    sampler.clipThreshold = int32_t(module.m_TextureClipThreshold * 256.0f);
    sampler.colorAffects = module.m_TextureColorAffectsParticles;
    sampler.alphaAffects = module.m_TextureAlphaAffectsParticles;
    sampler.bilinear = module.m_TextureBilinearFiltering;
    return sampler;
}

namespace
{
// a + ((b - a) w) / 256 rounded down, per byte, two channels at a time.
uint32_t LerpTexel(uint32_t a, uint32_t b, int32_t w)
{
    uint32_t result = 0;
    for (int shift : {0, 8})
    {
        const int32_t ap = int32_t((a >> shift) & 0x00FF00FFu), bp = int32_t((b >> shift) & 0x00FF00FFu);
        for (int half : {0, 16})
        {
            const int32_t ac = (ap >> half) & 0xFF, bc = (bp >> half) & 0xFF;
            const int32_t c = ac + (((bc - ac) * w) >> 8);
            result |= uint32_t(c & 0xFF) << (shift + half);
        }
    }
    return result;
}
}

void SampleShapeTexture(const ShapeTextureSampler& sampler, float4 u, float4 v, uint32_t texels[4])
{
    alignas(16) float us[4], vs[4];
    _mm_store_ps(us, u);
    _mm_store_ps(vs, v);
    const int32_t w = sampler.width, h = sampler.height;
    for (int lane = 0; lane < 4; ++lane)
    {
        float fu = std::min(us[lane], 0.9999f) * float(w);
        float fv = std::min(vs[lane], 0.9999f) * float(h);
        if (sampler.bilinear)
        {
            fu = fu - 0.5f;
            fv = fv - 0.5f;
        }
        // Also keeps coordinates below 0 (and NaN) on the texture.
        fu = fu > 0.0f ? fu : 0.0f;
        fv = fv > 0.0f ? fv : 0.0f;
        const int32_t x0 = std::min(int32_t(fu), w - 1), y0 = std::min(int32_t(fv), h - 1);
        uint32_t texel;
        if (!sampler.bilinear)
            texel = sampler.pixels[x0 + w * y0];
        else
        {
            const int32_t wx = int32_t((fu - std::floor(fu)) * 255.0f), wy = int32_t((fv - std::floor(fv)) * 255.0f);
            const int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const uint32_t top = LerpTexel(sampler.pixels[x0 + w * y0], sampler.pixels[x1 + w * y0], wx);
            const uint32_t bottom = LerpTexel(sampler.pixels[x0 + w * y1], sampler.pixels[x1 + w * y1], wx);
            texel = LerpTexel(top, bottom, wy);
        }
        if (int32_t((texel >> (8 * sampler.clipChannel)) & 0xFF) >= sampler.clipThreshold)
        {
            if (!sampler.colorAffects)
                texel |= 0x00FFFFFFu;
            if (!sampler.alphaAffects)
                texel |= 0xFF000000u;
        }
        else
            texel &= 0x00FFFFFFu;
        texels[lane] = texel;
    }
}

void ModulateParticleColors(const ShapeTextureSampler& sampler, ParticleSystemParticles& particles, size_t index, size_t end, float4 u, float4 v)
{
    uint32_t texels[4];
    SampleShapeTexture(sampler, u, v, texels);
    for (size_t lane = 0; lane < 4; ++lane)
    {
        const uint32_t colour = particles.color[index + lane];
        uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8)
            result |= MultiplyColorBytes((colour >> shift) & 0xFF, (texels[lane] >> shift) & 0xFF) << shift;
        particles.color[index + lane] = result;
        if (sampler.clipThreshold > 0 && index + lane < end && (result >> 24) == 0)
        {
            const uint32_t dead = 0x42C80001u; // just above 100
            std::memcpy(&particles.agePercent[index + lane], &dead, sizeof(dead));
        }
    }
}


namespace
{
// The vertex channels an emission from a mesh reads, each as a pointer and a stride; a missing
// channel reads its substitute with stride 0.
struct MeshChannels
{
    const uint8_t* position = nullptr;
    const uint8_t* normal = nullptr;
    const uint8_t* color = nullptr;
    const uint8_t* uv = nullptr;
    uint32_t positionStride = 0, normalStride = 0, colorStride = 0, uvStride = 0;
    bool floatColor = false;
    uint32_t vertexCount = 0;
};

constexpr float kSubstituteNormal[3] = {0.0f, 0.0f, 1.0f};
constexpr float kSubstituteUV[2] = {0.0f, 0.0f};
constexpr uint8_t kSubstituteColor[4] = {255, 255, 255, 255};

// Null positions when they are not three floats: nothing can be placed then.
MeshChannels GetMeshChannels(const VertexData& vertices, bool useColors, int32_t uvChannel)
{
    MeshChannels c;
    c.vertexCount = vertices.GetVertexCount();
    c.position = vertices.GetChannelDataOfFormat(kShaderChannelVertex, kVertexFormatFloat, 3, c.positionStride);
    c.normal = vertices.GetChannelDataOfFormat(kShaderChannelNormal, kVertexFormatFloat, 3, c.normalStride);
    if (c.normal == nullptr)
        c.normal = reinterpret_cast<const uint8_t*>(kSubstituteNormal);
    c.uv = vertices.GetChannelDataOfFormat(kShaderChannelTexCoord0 + std::clamp(uvChannel, 0, 7), kVertexFormatFloat, 2, c.uvStride);
    if (c.uv == nullptr)
        c.uv = reinterpret_cast<const uint8_t*>(kSubstituteUV);
    if (useColors)
    {
        c.color = vertices.GetChannelDataOfFormat(kShaderChannelColor, kVertexFormatFloat, 4, c.colorStride);
        c.floatColor = c.color != nullptr;
        if (c.color == nullptr)
            c.color = vertices.GetChannelDataOfFormat(kShaderChannelColor, kVertexFormatColor, 4, c.colorStride);
        if (c.color == nullptr)
            c.color = vertices.GetChannelDataOfFormat(kShaderChannelColor, kVertexFormatUNorm8, 4, c.colorStride);
    }
    if (c.color == nullptr)
    {
        c.color = kSubstituteColor;
        c.colorStride = 0;
        c.floatColor = false;
    }
    return c;
}

uint32_t PackColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

uint32_t PackColor(const ColorRGBA32& c)
{
    return PackColor(c.r, c.g, c.b, c.a);
}

uint32_t MultiplyColors(uint32_t a, uint32_t b)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= MultiplyColorBytes((a >> shift) & 0xFF, (b >> shift) & 0xFF) << shift;
    return result;
}

// One vertex's values; index is below the vertex count.
struct MeshVertex
{
    Vector3f position, normal;
    uint32_t color;
    float u, v;
};

MeshVertex SampleMeshVertex(const MeshChannels& c, uint32_t index, bool withUV)
{
    MeshVertex v;
    std::memcpy(&v.position, c.position + uint64_t(index) * c.positionStride, sizeof(Vector3f));
    std::memcpy(&v.normal, c.normal + uint64_t(index) * c.normalStride, sizeof(Vector3f));
    if (c.floatColor)
    {
        float f[4];
        std::memcpy(f, c.color + uint64_t(index) * c.colorStride, sizeof(f));
        v.color = PackColor(ConvertToUnorm8(f[0]), ConvertToUnorm8(f[1]), ConvertToUnorm8(f[2]), ConvertToUnorm8(f[3]));
    }
    else
        std::memcpy(&v.color, c.color + uint64_t(index) * c.colorStride, sizeof(uint32_t));
    v.u = v.v = 0.0f;
    if (withUV)
    {
        float uv[2];
        std::memcpy(uv, c.uv + uint64_t(index) * c.uvStride, sizeof(uv));
        v.u = uv[0];
        v.v = uv[1];
    }
    return v;
}

// The vertex moved by the sum of its influences' weighted skin matrices. Bone indices past the
// pose's matrices add nothing: the renderer refuses such meshes, this only keeps the read inside.
void SkinMeshVertex(const SkinnedPose& pose, uint32_t index, MeshVertex& v)
{
    if (int64_t(index) >= int64_t(pose.vertexCount))
        return;
    float m[16] = {};
    auto add = [&](int32_t bone, float weight) {
        if (bone < 0 || bone >= pose.boneCount)
            return;
        const float* b = pose.boneMatrices[bone].GetPtr();
        for (int i = 0; i < 16; ++i)
            m[i] += weight * b[i];
    };
    switch (pose.bonesPerVertex)
    {
        case 1: add(int32_t(static_cast<const uint32_t*>(pose.boneWeights)[index]), 1.0f); break;
        case 2:
        {
            const BoneWeight2& w = static_cast<const BoneWeight2*>(pose.boneWeights)[index];
            add(w.boneIndex[0], w.weight[0]);
            add(w.boneIndex[1], w.weight[1]);
            break;
        }
        case 4:
        {
            const BoneWeight& w = static_cast<const BoneWeight*>(pose.boneWeights)[index];
            for (int k = 0; k < 4; ++k)
                add(w.boneIndex[k], w.weight[k]);
            break;
        }
        default: return;
    }
    // Column-major: element (row, column) at row + 4 column.
    const Vector3f p = v.position, n = v.normal;
    v.position = Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13], m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    v.normal = Vector3f(m[0] * n.x + m[4] * n.y + m[8] * n.z, m[1] * n.x + m[5] * n.y + m[9] * n.z, m[2] * n.x + m[6] * n.y + m[10] * n.z);
}

// Four vertices gathered, then, with a pose, its blend shapes applied to them and its skin.
void SampleMeshVertex(const MeshChannels& c, const SkinnedPose* pose, const uint32_t (&indices)[4], bool withUV, MeshVertex (&out)[4])
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = SampleMeshVertex(c, indices[lane], withUV);
    if (pose == nullptr)
        return;
    if (pose->blendShapeWeightCount > 0)
    {
        float positions[3][4], normals[3][4];
        for (int lane = 0; lane < 4; ++lane)
            for (int axis = 0; axis < 3; ++axis)
            {
                positions[axis][lane] = out[lane].position[axis];
                normals[axis][lane] = out[lane].normal[axis];
            }
        ApplyBlendShapesToSampledVertices(*pose, indices, positions, normals);
        for (int lane = 0; lane < 4; ++lane)
        {
            out[lane].position = Vector3f(positions[0][lane], positions[1][lane], positions[2][lane]);
            out[lane].normal = Vector3f(normals[0][lane], normals[1][lane], normals[2][lane]);
        }
    }
    if (pose->bonesPerVertex != 0 && pose->boneWeights != nullptr)
        for (int lane = 0; lane < 4; ++lane)
            SkinMeshVertex(*pose, indices[lane], out[lane]);
}

// The three corners' colours blended by w in 8-bit steps, each weight trunc(w 255).
uint32_t BlendCornerColors(const MeshVertex (&corners)[3], const float (&w)[3])
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        uint32_t sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += MultiplyColorBytes((corners[k].color >> shift) & 0xFF, uint32_t(std::clamp(w[k], 0.0f, 1.0f) * 255.0f));
        result |= std::min(sum, 255u) << shift;
    }
    return result;
}
} // namespace

uint32_t ChooseMeshPrimitive(const ShapeModule& module, float r, float& fraction)
{
    const dynamic_array<MeshPrimitive>& primitives = module.m_MeshPrimitives;
    const size_t count = primitives.size();
    const float target = r * module.m_TotalPrimitiveSize;
    const size_t entries = module.m_PrimitiveLookup.size();
    size_t k = 0, bucket = 0;
    float s = 0.0f;
    if (entries != 0)
    {
        const float scaled = std::nearbyint(r * float(entries));
        bucket = scaled > 0.0f ? std::min(size_t(scaled), entries - 1) : 0;
        s = module.m_PrimitiveLookup[bucket].cumulativeSize;
        k = std::min<size_t>(module.m_PrimitiveLookup[bucket].primitive, count);
    }
    auto inside = [&](float from, size_t i) {
        const float size = primitives[i].size;
        return size > 0.0f ? std::clamp((target - from) / size, 0.0f, 1.0f) : 0.0f;
    };
    if (entries != 0 && module.m_PrimitiveEnds.size() == count)
    {
        // What the walk from the entry finds, the first primitive whose running end reaches the
        // target, by binary search over the same sums: first up to the next entry (or back to
        // the one before; the rounded bucket is off by at most one), then over the rest should
        // rounding leave the answer outside.
        const float* ends = module.m_PrimitiveEnds.data();
        size_t lo = k, hi = count;
        if (s <= target)
        {
            if (bucket + 1 < entries)
                hi = std::min<size_t>(size_t(module.m_PrimitiveLookup[bucket + 1].primitive) + 1, count);
        }
        else
        {
            lo = bucket > 0 ? std::min<size_t>(module.m_PrimitiveLookup[bucket - 1].primitive, k) : 0;
            hi = k;
        }
        const float* found = std::lower_bound(ends + lo, ends + hi, target);
        if (found == ends + hi && hi < count)
            found = std::lower_bound(ends + hi, ends + count, target);
        else if (found == ends + lo && lo > 0 && ends[lo - 1] >= target)
            found = std::lower_bound(ends, ends + lo, target);
        if (found == ends + count)
            return fraction = 0.0f, 0;
        const size_t i = size_t(found - ends);
        return fraction = inside(*found - primitives[i].size, i), uint32_t(i);
    }
    if (s <= target)
    {
        for (; k < count; ++k)
        {
            s += primitives[k].size;
            if (s >= target)
                return fraction = inside(s - primitives[k].size, k), uint32_t(k);
        }
        fraction = 0.0f;
        return 0;
    }
    while (k > 0)
    {
        --k;
        s -= primitives[k].size;
        if (s < target)
            return fraction = inside(s, k), uint32_t(k);
    }
    fraction = 0.0f;
    return 0;
}

namespace
{
// One emission call's constants and the loop over its groups of four.
struct ShapeEmission
{
    ShapeModule& module;
    ParticleSystemParticles& particles;
    const EmissionTimeStep& timeStep;
    const Matrix4x4f& emitterMatrix;
    ShapeMatrix shapeMatrix;
    size_t first, end;
    uint32_t newCount;
    uint16_t flags;
    ShapeTextureSampler sampler;
    PlacementMatrices matrices = MakePlacementMatrices(emitterMatrix, shapeMatrix);

    float4 BirthFractions(size_t index) const
    {
        const float i = float(index - first);
        const float4 lanes = math::Set(i, i + 1.0f, i + 2.0f, i + 3.0f);
        const float4 t = Mul(math::Splat(timeStep.step), Add(math::Splat(timeStep.offset), lanes));
        return _mm_min_ps(_mm_max_ps(t, math::Zero()), math::Splat(1.0f));
    }

    // The control's value for the group: the angle of an arc shape or the distance of the edge.
    template<int Mode>
    float4 ModeValue(const MultiModeParameter& control, float range, float progressScale, float current, float previous, float divisor, size_t index)
    {
        const float step = range * control.spread;
        if constexpr (Mode == MultiModeParameter::Random)
            return MultiModeParameter::SampleRandom(module.m_Random, range, step);
        else if constexpr (Mode == MultiModeParameter::Loop)
            return SampleLoopMode(range, step, current * progressScale, previous * progressScale, BirthFractions(index));
        else if constexpr (Mode == MultiModeParameter::PingPong)
            return SamplePingPongMode(range, step, current * progressScale, previous * progressScale, BirthFractions(index));
        else
            return SampleBurstSpreadMode(range, step, index - first, divisor);
    }

    void Place(size_t index, ShapeVector4 p, ShapeVector4 d, float randomDirection, uint16_t placementFlags, float4 u, float4 v)
    {
        ApplyPlacement(matrices, particles, index, p, d, module.m_Random, randomDirection, module.sphericalDirectionAmount, module.randomPositionAmount,
            placementFlags);
        if (sampler.pixels != nullptr)
            ModulateParticleColors(sampler, particles, index, end, u, v);
    }

    // The arc shapes: kernel(index, angle in turns) for every group.
    template<int Mode, class Kernel>
    void EmitArc(bool fullTurnRange, Kernel kernel)
    {
        const float range = fullTurnRange ? module.arc.value / 360.0f * kTwoPi : module.arc.value * kDegreesToRadians;
        const float divisor = module.arc.value == 360.0f ? float(newCount) : (newCount <= 1 ? 1.0f : float(newCount - 1));
        for (size_t index = first; index < end; index += 4)
        {
            const float4 angle = ModeValue<Mode>(module.arc, range, kTwoPi, module.m_ArcProgress, module.m_PrevArcProgress, divisor, index);
            kernel(index, Mul(angle, math::Splat(kRadiansToTurns)));
        }
    }

    template<int Mode>
    void EmitSphere() { EmitSphereKind<Mode>(false); }
    template<int Mode>
    void EmitHemisphere() { EmitSphereKind<Mode>(true); }
    template<int Mode>
    void EmitSphereKind(bool hemisphere)
    {
        const float t = module.radiusThickness;
        const float bound = std::exp2(std::log2(1.0f - t) * 3.0f);
        const float radius = module.radius.value;
        EmitArc<Mode>(true, [&](size_t index, float4 turns) {
            const float4 rz = module.m_Random.NextFloat4();
            const float4 rr = module.m_Random.NextFloat4();
            const float4 z = hemisphere ? rz : Sub(Mul(math::Splat(2.0f), rz), math::Splat(1.0f));
            const float4 rho = FastSqrt(Sub(math::Splat(1.0f), Mul(z, z)));
            float4 c;
            const float4 s = FastSinCos(turns, c);
            const ShapeVector4 d{Mul(rho, c), Mul(rho, s), z};
            const float4 scale = Mul(math::Splat(radius), FastCubeRoot(Add(Mul(math::Splat(bound), rr), Sub(math::Splat(1.0f), rr))));
            const float4 v = hemisphere ? Add(Mul(rz, math::Splat(0.5f)), math::Splat(0.5f)) : rz;
            Place(index, ShapeVector4{Mul(d.x, scale), Mul(d.y, scale), Mul(d.z, scale)}, d, module.randomDirectionAmount, flags, turns, v);
        });
    }

    template<int Mode>
    void EmitCone() { EmitConeKind<Mode>(false); }
    template<int Mode>
    void EmitConeVolume() { EmitConeKind<Mode>(true); }
    template<int Mode>
    void EmitConeKind(bool volume)
    {
        const float k = std::max(1.0f - module.radiusThickness, 0.001f);
        float4 cosA;
        const float4 sinA = FastSinCos(math::Splat(module.angle * kDegreesToRadians * kRadiansToTurns), cosA);
        const float radius = module.radius.value;
        const float amount = module.randomDirectionAmount;
        const float length = module.length;
        EmitArc<Mode>(false, [&](size_t index, float4 turns) {
            const float4 rq = module.m_Random.NextFloat4();
            const float4 q = Add(Mul(math::Splat(k), rq), Sub(math::Splat(1.0f), rq));
            const float4 rootQ = FastSqrt(q);
            float4 c;
            const float4 s = FastSinCos(turns, c);
            const float4 bx = Mul(rootQ, c), by = Mul(rootQ, s);
            const float4 half = math::Splat(0.5f);
            const float4 u = Add(Mul(Mul(q, c), half), half), v = Add(Mul(Mul(q, s), half), half);
            ShapeVector4 p{Mul(math::Splat(radius), bx), Mul(math::Splat(radius), by), math::Zero()};
            if (volume)
            {
                const float4 rl = module.m_Random.NextFloat4();
                const ShapeVector4 d{Mul(sinA, bx), Mul(sinA, by), cosA};
                const float4 l2 = Add(Add(Mul(d.x, d.x), Mul(d.y, d.y)), Mul(d.z, d.z));
                const float4 along = _mm_and_ps(Mul(Mul(math::Splat(length), rl), math::Rsqrt(l2)), _mm_cmpgt_ps(l2, math::Splat(1e-30f)));
                p = ShapeVector4{Add(p.x, Mul(d.x, along)), Add(p.y, Mul(d.y, along)), Mul(d.z, along)};
                Place(index, p, d, amount, flags, u, v);
                return;
            }
            float4 x = bx, y = by;
            if (amount > 0.0f)
            {
                const float4 rpsi = module.m_Random.NextFloat4();
                const float4 rsigma = module.m_Random.NextFloat4();
                float4 cp;
                const float4 sp = FastSinCos(Mul(Mul(rpsi, math::Splat(kTwoPi)), math::Splat(kRadiansToTurns)), cp);
                const float4 sigma = FastSqrt(Add(Mul(math::Splat(0.001f), rsigma), Sub(math::Splat(1.0f), rsigma)));
                const float4 a = math::Splat(amount);
                x = Lerp(x, Mul(sigma, cp), a);
                y = Lerp(y, Mul(sigma, sp), a);
            }
            Place(index, p, ShapeVector4{Mul(sinA, x), Mul(sinA, y), cosA}, 0.0f, flags, u, v);
        });
    }

    template<int Mode>
    void EmitCircle()
    {
        const float f = (1.0f - module.radiusThickness) * (1.0f - module.radiusThickness);
        const float radius = module.radius.value;
        EmitArc<Mode>(false, [&](size_t index, float4 turns) {
            const float4 rq = module.m_Random.NextFloat4();
            const float4 w = Add(math::Splat(f), Mul(math::Splat(1.0f - f), rq));
            const float4 r = Mul(math::Splat(radius), FastSqrt(w));
            float4 c;
            const float4 s = FastSinCos(turns, c);
            const float4 half = math::Splat(0.5f), rootW = FastSqrt(w);
            Place(index, ShapeVector4{Mul(r, c), Mul(r, s), math::Zero()}, ShapeVector4{c, s, math::Zero()}, module.randomDirectionAmount, flags,
                Add(Mul(Mul(rootW, c), half), half), Add(Mul(Mul(rootW, s), half), half));
        });
    }

    template<int Mode>
    void EmitDonut()
    {
        const float k = std::max(1.0f - module.radiusThickness, 0.001f);
        const float radius = module.radius.value;
        const float tube = module.donutRadius;
        EmitArc<Mode>(false, [&](size_t index, float4 turns) {
            const float4 rtheta = module.m_Random.NextFloat4();
            const float4 re = module.m_Random.NextFloat4();
            float4 ct;
            const float4 st = FastSinCos(Mul(Mul(rtheta, math::Splat(kTwoPi)), math::Splat(kRadiansToTurns)), ct);
            const float4 e = Add(math::Splat(k), Mul(math::Splat(1.0f - k), re));
            const float4 distance = Mul(e, math::Splat(tube));
            const float4 rho = Add(math::Splat(radius), Mul(distance, ct));
            float4 c;
            const float4 s = FastSinCos(turns, c);
            const float4 half = math::Splat(0.5f);
            Place(index, ShapeVector4{Mul(rho, c), Mul(rho, s), Mul(distance, st)}, ShapeVector4{Mul(c, ct), Mul(s, ct), st},
                module.randomDirectionAmount, flags, Add(Mul(Mul(e, ct), half), half), Add(Mul(Mul(e, st), half), half));
        });
    }

    template<int Mode>
    void EmitEdge()
    {
        const float radius = module.radius.value;
        const float divisor = newCount <= 1 ? 1.0f : float(newCount - 1);
        for (size_t index = first; index < end; index += 4)
        {
            const float4 m = ModeValue<Mode>(module.radius, radius, 1.0f, module.m_RadiusProgress, module.m_PrevRadiusProgress, divisor, index);
            const ShapeVector4 p{Sub(Mul(math::Splat(2.0f), m), math::Splat(radius)), math::Zero(), math::Zero()};
            Place(index, p, ShapeVector4{math::Zero(), math::Splat(1.0f), math::Zero()}, module.randomDirectionAmount, flags,
                Mul(m, math::Recip(math::Splat(radius))), math::Zero());
        }
    }

    void EmitBox() { EmitBoxKind(ShapeType::Box); }
    void EmitBoxShell() { EmitBoxKind(ShapeType::BoxShell); }
    void EmitBoxEdge() { EmitBoxKind(ShapeType::BoxEdge); }
    void EmitRectangle() { EmitBoxKind(ShapeType::Rectangle); }
    // The unit box's kinds and the unit square: their draws share the first two steps.
    void EmitBoxKind(int shape)
    {
        const ShapeVector4 forward{math::Zero(), math::Zero(), math::Splat(1.0f)};
        const float4 half = math::Splat(0.5f);
        for (size_t index = first; index < end; index += 4)
        {
            const float4 r1 = module.m_Random.NextFloat4();
            const float4 r2 = module.m_Random.NextFloat4();
            if (shape == ShapeType::Rectangle)
            {
                // Rectangles never write rotation axes.
                Place(index, ShapeVector4{Sub(r1, half), Sub(r2, half), math::Zero()}, forward, module.randomDirectionAmount, flags & 0xFF, r1, r2);
                continue;
            }
            const float4 r3 = module.m_Random.NextFloat4();
            if (shape == ShapeType::Box)
            {
                Place(index, ShapeVector4{Sub(r1, half), Sub(r2, half), Sub(r3, half)}, forward, module.randomDirectionAmount, flags, r1, r2);
                continue;
            }
            alignas(16) uint32_t raw[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(raw), module.m_Random.Next());
            const float4 scales[3] = {module.m_Random.NextFloat4(), module.m_Random.NextFloat4(), module.m_Random.NextFloat4()};
            alignas(16) float c[3][4];
            _mm_store_ps(c[0], r1);
            _mm_store_ps(c[1], r2);
            _mm_store_ps(c[2], r3);
            for (int lane = 0; lane < 4; ++lane)
            {
                const uint32_t axis = raw[lane] % 3u;
                for (uint32_t j = 0; j < 3; ++j)
                {
                    const bool snapped = shape == ShapeType::BoxShell ? j == axis : j != axis;
                    if (snapped)
                        c[j][lane] = c[j][lane] >= 0.5f ? 1.0f : 0.0f;
                }
            }
            float4 coordinates[3];
            for (int j = 0; j < 3; ++j)
            {
                const float4 s = scales[j];
                const float4 g = Add(Mul(math::Splat(1.0f - module.boxThickness[j]), s), Sub(math::Splat(1.0f), s));
                coordinates[j] = Mul(_mm_load_ps(c[j]), g);
            }
            Place(index, ShapeVector4{Sub(coordinates[0], half), Sub(coordinates[1], half), Sub(coordinates[2], half)}, forward,
                module.randomDirectionAmount, flags, coordinates[0], coordinates[1]);
        }
    }

    template<int Mode>
    void EmitByShape()
    {
        switch (module.type)
        {
            case ShapeType::Sphere: EmitSphere<Mode>(); break;
            case ShapeType::Hemisphere: EmitHemisphere<Mode>(); break;
            case ShapeType::Cone: EmitCone<Mode>(); break;
            case ShapeType::ConeVolume: EmitConeVolume<Mode>(); break;
            case ShapeType::Circle: EmitCircle<Mode>(); break;
            case ShapeType::Donut: EmitDonut<Mode>(); break;
            default: break;
        }
    }

    // What a mesh kernel produces for a group of four: per lane a position, a normal (the
    // direction), a packed colour and, with the shape texture, texture coordinates.
    struct MeshGroup
    {
        alignas(16) float px[4], py[4], pz[4], nx[4], ny[4], nz[4], u[4], v[4];
        uint32_t colors[4];
        // The edge and triangle kernels' primitive and corner weights per lane.
        const MeshPrimitive* chosen[4];
        float weights[4][3];

        void Store(int lane, const Vector3f& p, const Vector3f& n, uint32_t color, float s, float t, float normalOffset)
        {
            px[lane] = p.x + n.x * normalOffset;
            py[lane] = p.y + n.y * normalOffset;
            pz[lane] = p.z + n.z * normalOffset;
            nx[lane] = n.x;
            ny[lane] = n.y;
            nz[lane] = n.z;
            colors[lane] = color;
            u[lane] = s;
            v[lane] = t;
        }
    };

    // The set-up of one mesh emission: channels (or their substitutes) and the broadcast values.
    struct MeshSource
    {
        MeshChannels channels;
        const SkinnedPose* pose;
        bool withUV, substituteColor;
        uint32_t primitiveCount, cornerCount;
        float normalOffset;
    };

    // Each lane's chosen primitive's corners, blended by its weights.
    void BlendCorners(const MeshSource& source, MeshGroup& group)
    {
        MeshVertex corners[3][4];
        for (int k = 0; k < 3; ++k)
        {
            uint32_t indices[4];
            for (int lane = 0; lane < 4; ++lane)
                indices[lane] = k == 0 ? group.chosen[lane]->index0 : k == 1 ? group.chosen[lane]->index1 : group.chosen[lane]->index2;
            SampleMeshVertex(source.channels, source.pose, indices, source.withUV, corners[k]);
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            const float (&w)[3] = group.weights[lane];
            const MeshVertex c[3] = {corners[0][lane], corners[1][lane], corners[2][lane]};
            const Vector3f p = c[0].position * w[0] + c[1].position * w[1] + c[2].position * w[2];
            const Vector3f n = c[0].normal * w[0] + c[1].normal * w[1] + c[2].normal * w[2];
            const uint32_t color = source.substituteColor ? SubMeshColor(*group.chosen[lane]) : BlendCornerColors(c, w);
            group.Store(lane, p, n, color, c[0].u * w[0] + c[1].u * w[1] + c[2].u * w[2], c[0].v * w[0] + c[1].v * w[1] + c[2].v * w[2],
                source.normalOffset);
        }
    }

    // A vertex of a random primitive, uniform over the primitives (not weighted by size).
    void MeshVertexKernel(const MeshSource& source, MeshGroup& group)
    {
        alignas(16) uint32_t primitiveWords[4], cornerWords[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(primitiveWords), module.m_Random.Next());
        _mm_store_si128(reinterpret_cast<__m128i*>(cornerWords), module.m_Random.Next());
        uint32_t indices[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            group.chosen[lane] = &module.m_MeshPrimitives[primitiveWords[lane] % source.primitiveCount];
            const uint32_t corner = cornerWords[lane] % source.cornerCount;
            indices[lane] = corner == 0 ? group.chosen[lane]->index0 : corner == 1 ? group.chosen[lane]->index1 : group.chosen[lane]->index2;
        }
        MeshVertex v[4];
        SampleMeshVertex(source.channels, source.pose, indices, source.withUV, v);
        for (int lane = 0; lane < 4; ++lane)
            group.Store(lane, v[lane].position, v[lane].normal, source.substituteColor ? SubMeshColor(*group.chosen[lane]) : v[lane].color, v[lane].u,
                v[lane].v, source.normalOffset);
    }

    // The sequential form: vertex n mod V looping, or back and forth, n counting the mesh's
    // particles so far; the vertex colour as gathered.
    void MeshVertexKernel(const MeshSource& source, MeshGroup& group, size_t index, int32_t mode)
    {
        module.m_Random.Next(); // drawn and not used
        const uint64_t vertices = source.channels.vertexCount;
        uint32_t indices[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const uint64_t n = uint64_t(module.m_MeshEmitCount) + (index - first) + uint64_t(lane);
            uint64_t vertex = n % vertices;
            if (mode != MultiModeParameter::Loop)
            {
                const uint64_t q = n % (2 * vertices);
                vertex = q < vertices ? q : 2 * vertices - 1 - q;
            }
            indices[lane] = uint32_t(vertex);
        }
        MeshVertex v[4];
        SampleMeshVertex(source.channels, source.pose, indices, source.withUV, v);
        for (int lane = 0; lane < 4; ++lane)
            group.Store(lane, v[lane].position, v[lane].normal, v[lane].color, v[lane].u, v[lane].v, source.normalOffset);
    }

    // A point on an edge: a primitive by size, then a point on one of its edges (a triangle's
    // three edges take a third of its range each, whatever their lengths).
    void MeshEdgeKernel(const MeshSource& source, MeshGroup& group, size_t index, int32_t mode, float spread)
    {
        alignas(16) float r[4];
        if (mode == MultiModeParameter::Random)
        {
            float4 rv = module.m_Random.NextFloat4();
            if (spread > 0.0f)
                rv = Mul(math::Splat(spread), Floor(Mul(rv, math::Recip(math::Splat(spread)))));
            _mm_store_ps(r, rv);
        }
        else
        {
            const float4 p = InterpolatedProgress(spread, module.m_MeshSpawnProgress, module.m_PrevMeshSpawnProgress, BirthFractions(index));
            float4 b = p;
            if (mode != MultiModeParameter::Loop)
            {
                const float4 a = math::Abs(Sub(p, Mul(math::Splat(2.0f), Truncate(Mul(p, math::Splat(0.5f))))));
                b = math::Select(a, Sub(Sub(math::Splat(2.0f), a), FloatFromBits(0x358637BD)), _mm_cmpge_ps(a, math::Splat(1.0f)));
            }
            _mm_store_ps(r, Sub(b, Floor(b)));
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            float t;
            const MeshPrimitive& primitive = module.m_MeshPrimitives[ChooseMeshPrimitive(module, r[lane], t)];
            const float m = module.m_PrimitiveVertexCount == 3 ? 3.0f * t : t;
            auto c01 = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
            group.chosen[lane] = &primitive;
            group.weights[lane][0] = c01(1.0f - m) + c01(m - 2.0f);
            group.weights[lane][1] = c01(m) - c01(m - 1.0f);
            group.weights[lane][2] = c01(m - 1.0f) - c01(m - 2.0f);
        }
        BlendCorners(source, group);
    }

    // A point inside a triangle chosen by size (on the segment of a segment primitive).
    void MeshTriangleKernel(const MeshSource& source, MeshGroup& group)
    {
        alignas(16) float r[4], a[4], b[4];
        _mm_store_ps(r, module.m_Random.NextFloat4());
        _mm_store_ps(a, module.m_Random.NextFloat4());
        _mm_store_ps(b, module.m_Random.NextFloat4());
        for (int lane = 0; lane < 4; ++lane)
        {
            float unused;
            const MeshPrimitive& primitive = module.m_MeshPrimitives[ChooseMeshPrimitive(module, r[lane], unused)];
            float wa = a[lane], wb = b[lane];
            if (wa + wb > 1.0f)
            {
                wa = 1.0f - wa;
                wb = 1.0f - wb;
            }
            group.chosen[lane] = &primitive;
            group.weights[lane][0] = wa;
            group.weights[lane][1] = wb;
            group.weights[lane][2] = 1.0f - wa - wb;
        }
        BlendCorners(source, group);
    }

    // The mesh kinds: vertices, points on edges or inside triangles of the cached primitives.
    // False, with nothing placed, without held mesh data, primitives or readable positions.
    bool EmitFromMesh()
    {
        const VertexData* vertices = module.m_MeshData.vertices;
        if (vertices == nullptr || module.m_MeshPrimitives.empty())
            return false;
        MeshSource source;
        source.channels = GetMeshChannels(*vertices, module.m_UseMeshColors, module.m_TextureUVChannel);
        // The primitives' indices were checked against the vertices they were read from.
        if (source.channels.position == nullptr || source.channels.vertexCount == 0 || source.channels.vertexCount < module.m_CachedVertexCount)
            return false;
        source.pose = module.m_SkinningData.pose;
        source.withUV = sampler.pixels != nullptr;
        source.substituteColor = source.channels.colorStride == 0;
        source.primitiveCount = uint32_t(module.m_MeshPrimitives.size());
        source.cornerCount = std::max(module.m_PrimitiveVertexCount, 1u);
        source.normalOffset = module.m_MeshNormalOffset;
        const int32_t mode = module.m_MeshSpawn.mode;
        for (size_t index = first; index < end; index += 4)
        {
            MeshGroup group;
            if (module.placementMode == MeshPlacementMode::Vertex && mode == MultiModeParameter::Random)
                MeshVertexKernel(source, group);
            else if (module.placementMode == MeshPlacementMode::Vertex)
                MeshVertexKernel(source, group, index, mode);
            else if (module.placementMode == MeshPlacementMode::Edge)
                MeshEdgeKernel(source, group, index, mode, module.m_MeshSpawn.spread);
            else
                MeshTriangleKernel(source, group);
            if (source.withUV)
            {
                const float4 scale = math::Splat(0.9999f);
                const float4 u = Mul(_mm_loadu_ps(group.u), scale), v = Mul(_mm_loadu_ps(group.v), scale);
                uint32_t texels[4];
                SampleShapeTexture(sampler, Sub(u, Floor(u)), Sub(v, Floor(v)), texels);
                for (int lane = 0; lane < 4; ++lane)
                    group.colors[lane] = MultiplyColors(group.colors[lane], texels[lane]);
            }
            ShapeVector4 p{_mm_load_ps(group.px), _mm_load_ps(group.py), _mm_load_ps(group.pz)};
            ShapeVector4 d{_mm_load_ps(group.nx), _mm_load_ps(group.ny), _mm_load_ps(group.nz)};
            ApplyPlacement(matrices, particles, index, p, d, module.m_Random, module.randomDirectionAmount, module.sphericalDirectionAmount,
                module.randomPositionAmount, flags);
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const uint32_t color = MultiplyColors(particles.color[index + lane], group.colors[lane]);
                particles.color[index + lane] = color;
                if ((color >> 24) == 0 && index + lane < end)
                {
                    const uint32_t dead = 0x42C80001u; // just above 100
                    std::memcpy(&particles.agePercent[index + lane], &dead, sizeof(dead));
                }
            }
        }
        return true;
    }

    uint32_t SubMeshColor(const MeshPrimitive& primitive) const
    {
        return primitive.subMeshOrdinal < module.m_SubMeshColors.size() ? PackColor(module.m_SubMeshColors[primitive.subMeshOrdinal]) : 0xFFFFFFFFu;
    }

    void Dispatch(int32_t mode, bool edge)
    {
        switch (mode)
        {
            case MultiModeParameter::Random: edge ? EmitEdge<MultiModeParameter::Random>() : EmitByShape<MultiModeParameter::Random>(); break;
            case MultiModeParameter::Loop: edge ? EmitEdge<MultiModeParameter::Loop>() : EmitByShape<MultiModeParameter::Loop>(); break;
            case MultiModeParameter::PingPong: edge ? EmitEdge<MultiModeParameter::PingPong>() : EmitByShape<MultiModeParameter::PingPong>(); break;
            default: edge ? EmitEdge<MultiModeParameter::BurstSpread>() : EmitByShape<MultiModeParameter::BurstSpread>(); break;
        }
    }
};
}

void ShapeModule::EmitParticles(const Vector3f& shapeScale, ParticleSystemParticles& particles, const EmissionTimeStep& timeStep,
    const Matrix4x4f& emitterMatrix, size_t first, bool writeAxes, uint32_t newCount)
{
    if (newCount == 0)
        return;
#if KESTU_ASSERTS_ENABLED
    const bool wasEmitting = emitting.set.exchange(true, std::memory_order_acquire);
    AssertMsg(!wasEmitting, "two emissions of one particle system at once");
    struct Release
    {
        ShapeModule::BusyFlag& flag;
        ~Release() { flag.set.store(false, std::memory_order_release); }
    } release{emitting};
#endif
    ShapeEmission emission{*this, particles, timeStep, emitterMatrix, BuildShapeMatrix(m_Position, m_Rotation, m_Scale, shapeScale), first,
        first + newCount, newCount, uint16_t((alignToDirection ? 1 : 0) | (writeAxes ? 0x100 : 0)), PrepareTextureSampler(*this)};
    switch (type)
    {
        case ShapeType::Sphere:
        case ShapeType::Hemisphere:
        case ShapeType::Cone:
        case ShapeType::ConeVolume:
        case ShapeType::Circle:
        case ShapeType::Donut: emission.Dispatch(arc.mode, false); break;
        case ShapeType::Edge: emission.Dispatch(radius.mode, true); break;
        case ShapeType::Box: emission.EmitBox(); break;
        case ShapeType::BoxShell: emission.EmitBoxShell(); break;
        case ShapeType::BoxEdge: emission.EmitBoxEdge(); break;
        case ShapeType::Rectangle: emission.EmitRectangle(); break;
        case ShapeType::Mesh:
        case ShapeType::MeshRenderer:
        case ShapeType::SkinnedMeshRenderer:
        case ShapeType::Sprite:
        case ShapeType::SpriteRenderer:
            // Without mesh data nothing is placed and the count stays, so that a mesh that
            // appears later starts its loop or ping-pong at its beginning.
            if (emission.EmitFromMesh())
                m_MeshEmitCount += newCount;
            break;
        default: break; // the legacy kinds place nothing
    }
}
