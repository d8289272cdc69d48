#include "Runtime/ParticleSystem/Modules/ForceFieldParameters.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

ForceFieldParameters::ForceFieldParameters(MemLabelId label)
    : memLabel(label)
    , refCount(1)
    , forceX(label), forceY(label), forceZ(label)
    , gravity(label)
    , spinSpeed(label)
    , spinAttraction(label)
    , drag(label)
    , flowSpeed(label)
    , flowAttraction(label)
    , voxels(label)
{
    for (MinMaxCurve* curve : {&forceX, &forceY, &forceZ, &gravity, &spinSpeed, &spinAttraction, &drag, &flowSpeed, &flowAttraction})
        curve->Initialize(kMinMaxCurveScalar, 0.0f);
}

ForceFieldParameters::ForceFieldParameters(const ForceFieldParameters& other)
    : memLabel(other.memLabel)
    , refCount(1)
    , shape(other.shape)
    , innerDistance(other.innerDistance)
    , outerDistance(other.outerDistance)
    , length(other.length)
    , focus(other.focus)
    , randomTiltX(other.randomTiltX)
    , randomTiltZ(other.randomTiltZ)
    , forceX(other.forceX), forceY(other.forceY), forceZ(other.forceZ)
    , gravity(other.gravity)
    , spinSpeed(other.spinSpeed)
    , spinAttraction(other.spinAttraction)
    , drag(other.drag)
    , dragBySize(other.dragBySize)
    , dragBySpeed(other.dragBySpeed)
    , vectorTexture(other.vectorTexture)
    , flowSpeed(other.flowSpeed)
    , flowAttraction(other.flowAttraction)
    , cachedTextureID(other.cachedTextureID)
    , voxels(other.memLabel)
    , voxelWidth(other.voxelWidth)
    , voxelHeight(other.voxelHeight)
    , voxelDepth(other.voxelDepth)
{
    voxels.assign(other.voxels.begin(), other.voxels.end());
}

ForceFieldParameters* ForceFieldParameters::Create(MemLabelId label)
{
    return KESTU_NEW(ForceFieldParameters, label, label);
}

void ForceFieldParameters::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KESTU_DELETE(this, memLabel);
}

ForceFieldParameters* ForceFieldParameters::MakeUnique(ForceFieldParameters* parameters)
{
    if (parameters->GetRefCount() == 1)
        return parameters;
    ForceFieldParameters* copy = KESTU_NEW(ForceFieldParameters, parameters->memLabel, *parameters);
    parameters->Release();
    return copy;
}

namespace
{
using math::float4;

// A curve is off when its scalar is exactly 0, whatever its mode.
bool IsOff(const MinMaxCurve& curve)
{
    return curve.scalar == 0.0f;
}

// Four particles' values of a curve at their t; a constant draws nothing.
float4 CurveValue4(const MinMaxCurve& curve, float4 t, const uint32_t seeds[4], uint32_t stream)
{
    if (curve.minMaxState == kMinMaxCurveScalar)
        return math::Splat(curve.scalar);
    alignas(16) float ts[4], rs[4];
    math::Store(ts, t);
    math::Store(rs, ParticleRandom01x4(seeds, stream));
    for (int lane = 0; lane < 4; ++lane)
        ts[lane] = curve.Evaluate(ts[lane], rs[lane]);
    return math::Load(ts);
}

// Matrix elements and per-call switches, splatted once per call.
struct FieldSetup
{
    float4 a[3][4]; // simulation point into field space, row by row
    float4 b[3][3]; // field vector into simulation space
    float4 inner, outer, inverseSpan, focusRadius, halfLength, dt, m;
    float4 forceConstant[3]; // B f times dt m, when the force is constant
    float tiltX, tiltZ;
    int32_t shape;
    bool tilt, force, forceIsConstant, gravity, spin, flow, drag, size3D;
};

struct Vector4x3
{
    float4 x, y, z;
};

Vector4x3 Apply3x3(const float4 (&m)[3][3], Vector4x3 v)
{
    return {math::Add(math::Add(math::Mul(m[0][0], v.x), math::Mul(m[0][1], v.y)), math::Mul(m[0][2], v.z)),
        math::Add(math::Add(math::Mul(m[1][0], v.x), math::Mul(m[1][1], v.y)), math::Mul(m[1][2], v.z)),
        math::Add(math::Add(math::Mul(m[2][0], v.x), math::Mul(m[2][1], v.y)), math::Mul(m[2][2], v.z))};
}

// The unit vector, or zero where the squared length is not above 1e-30.
Vector4x3 Normalized(Vector4x3 v)
{
    const float4 squared = math::Add(math::Add(math::Mul(v.x, v.x), math::Mul(v.y, v.y)), math::Mul(v.z, v.z));
    const float4 inverse = _mm_and_ps(_mm_cmpgt_ps(squared, math::Splat(1e-30f)), math::Rsqrt(squared));
    return {math::Mul(v.x, inverse), math::Mul(v.y, inverse), math::Mul(v.z, inverse)};
}

// The voxel coordinates of one axis: clamped as floats first, so NaN and huge positions convert
// safely (NaN reads as 0).
__m128i VoxelCoordinate(float4 p, float4 outer, int32_t width)
{
    float4 c = math::Mul(math::Add(_mm_div_ps(math::Mul(p, math::Splat(0.5f)), outer), math::Splat(0.5f)), math::Splat(float(width)));
    c = _mm_min_ps(_mm_max_ps(c, math::Zero()), math::Splat(float(width - 1)));
    return _mm_cvttps_epi32(c);
}

// Four particles, each stream four floats from its pointer; the new velocities go to out (which
// may be the velocity streams themselves). Lanes outside the field keep their velocity.
void ApplyForceFieldGroup(const FieldSetup& s, const ForceFieldParameters& field, const float* const position[3], const float* const velocity[3],
    const float* const animated[3], const float* const size[3], const uint32_t seeds[4], float* const out[3])
{
    const float4 wx = math::Load(position[0]), wy = math::Load(position[1]), wz = math::Load(position[2]);
    Vector4x3 p;
    p.x = math::Add(math::Add(math::Add(math::Mul(s.a[0][0], wx), math::Mul(s.a[0][1], wy)), math::Mul(s.a[0][2], wz)), s.a[0][3]);
    p.y = math::Add(math::Add(math::Add(math::Mul(s.a[1][0], wx), math::Mul(s.a[1][1], wy)), math::Mul(s.a[1][2], wz)), s.a[1][3]);
    p.z = math::Add(math::Add(math::Add(math::Mul(s.a[2][0], wx), math::Mul(s.a[2][1], wy)), math::Mul(s.a[2][2], wz)), s.a[2][3]);

    // R = Rx(a) Rz(b), row by row; its transpose turns tilted directions back.
    float4 r[3][3];
    if (s.tilt)
    {
        alignas(16) float ca[4], sa[4], cb[4], sb[4];
        alignas(16) float ra[4], rb[4];
        math::Store(ra, ParticleRandom01x4(seeds, kForceFieldTiltXStream));
        math::Store(rb, ParticleRandom01x4(seeds, kForceFieldTiltZStream));
        for (int lane = 0; lane < 4; ++lane)
        {
            const float a = s.tiltX * (ra[lane] - 0.5f);
            const float b = s.tiltZ * (rb[lane] - 0.5f);
            ca[lane] = std::cos(a), sa[lane] = std::sin(a), cb[lane] = std::cos(b), sb[lane] = std::sin(b);
        }
        const float4 cA = math::Load(ca), sA = math::Load(sa), cB = math::Load(cb), sB = math::Load(sb);
        r[0][0] = cB, r[0][1] = math::Sub(math::Zero(), sB), r[0][2] = math::Zero();
        r[1][0] = math::Mul(cA, sB), r[1][1] = math::Mul(cA, cB), r[1][2] = math::Sub(math::Zero(), sA);
        r[2][0] = math::Mul(sA, sB), r[2][1] = math::Mul(sA, cB), r[2][2] = cA;
        p = Apply3x3(r, p);
    }
    auto untilt = [&](Vector4x3 v) {
        if (!s.tilt)
            return v;
        return Vector4x3{math::Add(math::Add(math::Mul(r[0][0], v.x), math::Mul(r[1][0], v.y)), math::Mul(r[2][0], v.z)),
            math::Add(math::Add(math::Mul(r[0][1], v.x), math::Mul(r[1][1], v.y)), math::Mul(r[2][1], v.z)),
            math::Add(math::Add(math::Mul(r[0][2], v.x), math::Mul(r[1][2], v.y)), math::Mul(r[2][2], v.z))};
    };

    float4 d;
    float4 inside = math::AsFloat(_mm_set1_epi32(-1));
    switch (s.shape)
    {
        case 1:
            d = math::Sqrt(math::Add(math::Add(math::Mul(p.x, p.x), math::Mul(p.y, p.y)), math::Mul(p.z, p.z)));
            inside = _mm_cmpnlt_ps(p.y, math::Zero());
            break;
        case 2:
            d = math::Sqrt(math::Add(math::Mul(p.x, p.x), math::Mul(p.z, p.z)));
            inside = _mm_cmpnge_ps(math::Abs(p.y), s.halfLength);
            break;
        case 3:
            d = _mm_max_ps(math::Abs(p.x), _mm_max_ps(math::Abs(p.y), math::Abs(p.z)));
            // max passes NaN over; a lane with no number is outside.
            inside = _mm_and_ps(_mm_cmpord_ps(p.x, p.y), _mm_cmpord_ps(p.z, p.z));
            break;
        default: d = math::Sqrt(math::Add(math::Add(math::Mul(p.x, p.x), math::Mul(p.y, p.y)), math::Mul(p.z, p.z))); break;
    }
    // NaN distances fail both comparisons and count as outside.
    inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmple_ps(d, s.outer), _mm_cmpge_ps(d, s.inner)));
    if (_mm_movemask_ps(inside) == 0)
        return;
    const float4 t = _mm_max_ps(math::Mul(math::Sub(_mm_min_ps(d, s.outer), s.inner), s.inverseSpan), math::Zero());

    const Vector4x3 start = {math::Load(velocity[0]), math::Load(velocity[1]), math::Load(velocity[2])};
    Vector4x3 v = start;
    if (s.force)
    {
        Vector4x3 f = {s.forceConstant[0], s.forceConstant[1], s.forceConstant[2]};
        if (!s.forceIsConstant)
        {
            RandomLanes generator;
            generator.SetSeeds(seeds, kForceFieldForceStream);
            const float4 rx = generator.NextFloat4();
            const float4 ry = generator.NextFloat4();
            const float4 rz = generator.NextFloat4();
            alignas(16) float ts[4], fx[4], fy[4], fz[4], rxs[4], rys[4], rzs[4];
            math::Store(ts, t), math::Store(rxs, rx), math::Store(rys, ry), math::Store(rzs, rz);
            for (int lane = 0; lane < 4; ++lane)
            {
                fx[lane] = field.forceX.Evaluate(ts[lane], rxs[lane]);
                fy[lane] = field.forceY.Evaluate(ts[lane], rys[lane]);
                fz[lane] = field.forceZ.Evaluate(ts[lane], rzs[lane]);
            }
            f = Apply3x3(s.b, {math::Load(fx), math::Load(fy), math::Load(fz)});
            const float4 k = math::Mul(s.dt, s.m);
            f = {math::Mul(k, f.x), math::Mul(k, f.y), math::Mul(k, f.z)};
        }
        v = {math::Add(v.x, f.x), math::Add(v.y, f.y), math::Add(v.z, f.z)};
    }
    if (s.gravity)
    {
        const float4 gm = math::Mul(CurveValue4(field.gravity, t, seeds, kForceFieldGravityStream), s.m);
        const Vector4x3 u = Normalized(Apply3x3(s.b, untilt({p.x, s.shape == 2 ? math::Zero() : p.y, p.z})));
        const float4 k = math::Select(math::Sub(math::Zero(), gm), gm, _mm_cmpgt_ps(s.focusRadius, d));
        v = {math::Add(v.x, math::Mul(k, u.x)), math::Add(v.y, math::Mul(k, u.y)), math::Add(v.z, math::Mul(k, u.z))};
    }
    if (s.spin)
    {
        const float4 sigma = math::Mul(CurveValue4(field.spinSpeed, t, seeds, kForceFieldSpinSpeedStream), s.m);
        const float4 kappa = math::Mul(CurveValue4(field.spinAttraction, t, seeds, kForceFieldSpinAttractionStream), s.m);
        const Vector4x3 tau = Normalized(Apply3x3(s.b, untilt({p.z, math::Zero(), math::Sub(math::Zero(), p.x)})));
        v = {math::Add(v.x, math::Mul(kappa, math::Sub(math::Mul(sigma, tau.x), v.x))), math::Add(v.y, math::Mul(kappa, math::Sub(math::Mul(sigma, tau.y), v.y))),
            math::Add(v.z, math::Mul(kappa, math::Sub(math::Mul(sigma, tau.z), v.z)))};
    }
    if (s.flow)
    {
        alignas(16) int32_t ix[4], iy[4], iz[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ix), VoxelCoordinate(p.x, s.outer, field.voxelWidth));
        _mm_store_si128(reinterpret_cast<__m128i*>(iy), VoxelCoordinate(p.y, s.outer, field.voxelHeight));
        _mm_store_si128(reinterpret_cast<__m128i*>(iz), VoxelCoordinate(p.z, s.outer, field.voxelDepth));
        alignas(16) float qx[4], qy[4], qz[4];
        const size_t width = size_t(field.voxelWidth), layer = width * size_t(field.voxelHeight);
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vector4f& voxel = field.voxels[size_t(ix[lane]) + size_t(iy[lane]) * width + size_t(iz[lane]) * layer];
            qx[lane] = voxel.x, qy[lane] = voxel.y, qz[lane] = voxel.z;
        }
        const float4 phi = CurveValue4(field.flowSpeed, t, seeds, kForceFieldFlowSpeedStream);
        const float4 lambda = math::Mul(CurveValue4(field.flowAttraction, t, seeds, kForceFieldFlowAttractionStream), s.m);
        const Vector4x3 q = Apply3x3(s.b, {math::Load(qx), math::Load(qy), math::Load(qz)});
        v = {math::Add(v.x, math::Mul(lambda, math::Sub(math::Mul(phi, q.x), v.x))), math::Add(v.y, math::Mul(lambda, math::Sub(math::Mul(phi, q.y), v.y))),
            math::Add(v.z, math::Mul(lambda, math::Sub(math::Mul(phi, q.z), v.z)))};
    }
    if (s.drag)
    {
        const float4 c = CurveValue4(field.drag, t, seeds, kForceFieldDragStream);
        float4 extent = math::Load(size[0]);
        if (s.size3D)
            extent = _mm_max_ps(extent, _mm_max_ps(math::Load(size[1]), math::Load(size[2])));
        const Vector4x3 a = {math::Load(animated[0]), math::Load(animated[1]), math::Load(animated[2])};
        const Vector4x3 total = {math::Add(v.x, a.x), math::Add(v.y, a.y), math::Add(v.z, a.z)};
        const float4 speed = math::Sqrt(math::Add(math::Add(math::Mul(total.x, total.x), math::Mul(total.y, total.y)), math::Mul(total.z, total.z)));
        float4 factor = c;
        if (field.dragBySpeed)
            factor = math::Mul(factor, math::Mul(speed, speed));
        if (field.dragBySize)
        {
            const float4 half = math::Mul(extent, math::Splat(0.5f));
            factor = math::Mul(factor, math::Mul(math::Splat(float(M_PI)), math::Mul(half, half)));
        }
        const float4 reduced = _mm_max_ps(math::Sub(speed, math::Mul(math::Mul(s.m, s.dt), factor)), math::Zero());
        const float4 scale = _mm_and_ps(_mm_cmpgt_ps(speed, math::Splat(1e-15f)), _mm_div_ps(reduced, speed));
        v = {math::Sub(math::Mul(total.x, scale), a.x), math::Sub(math::Mul(total.y, scale), a.y), math::Sub(math::Mul(total.z, scale), a.z)};
    }
    math::Store(out[0], math::Select(start.x, v.x, inside));
    math::Store(out[1], math::Select(start.y, v.y, inside));
    math::Store(out[2], math::Select(start.z, v.z, inside));
}
}

void ApplyForceField(int32_t shape, const Matrix4x4f& toField, const Matrix4x4f& toSimulation, const ForceFieldParameters& field,
    float dt, float m, ParticleSystemParticles& particles, size_t first, size_t end)
{
    if (shape < 0 || shape > 3 || field.outerDistance == 0.0f || m == 0.0f || first >= end)
        return;
    FieldSetup s;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
            s.a[row][column] = math::Splat(toField.Get(row, column));
        for (int column = 0; column < 3; ++column)
            s.b[row][column] = math::Splat(toSimulation.Get(row, column));
    }
    const float span = field.outerDistance - field.innerDistance;
    s.inner = math::Splat(field.innerDistance);
    s.outer = math::Splat(field.outerDistance);
    // Equal distances would divide by zero: t is 0.
    s.inverseSpan = math::Splat(span > 0.0f ? 1.0f / span : 0.0f);
    s.focusRadius = math::Splat(field.innerDistance + span * field.focus);
    s.halfLength = math::Splat(field.length * 0.5f);
    s.dt = math::Splat(dt);
    s.m = math::Splat(m);
    s.tiltX = field.randomTiltX * 2.0f * float(M_PI);
    s.tiltZ = field.randomTiltZ * 2.0f * float(M_PI);
    s.shape = shape;
    s.tilt = s.tiltX > 1e-6f || s.tiltZ > 1e-6f;
    s.force = !(IsOff(field.forceX) && IsOff(field.forceY) && IsOff(field.forceZ));
    s.forceIsConstant = field.forceX.minMaxState == kMinMaxCurveScalar && field.forceY.minMaxState == kMinMaxCurveScalar &&
        field.forceZ.minMaxState == kMinMaxCurveScalar;
    if (s.force && s.forceIsConstant)
    {
        const float k = dt * m;
        for (int row = 0; row < 3; ++row)
            s.forceConstant[row] = math::Splat(k * (toSimulation.Get(row, 0) * field.forceX.scalar + toSimulation.Get(row, 1) * field.forceY.scalar +
                toSimulation.Get(row, 2) * field.forceZ.scalar));
    }
    s.gravity = !IsOff(field.gravity);
    s.spin = !IsOff(field.spinSpeed) && !IsOff(field.spinAttraction);
    s.flow = !field.voxels.empty() && field.flowAttraction.scalar > 0.0f && field.voxelWidth > 0 && field.voxelHeight > 0 && field.voxelDepth > 0 &&
        size_t(field.voxelWidth) * size_t(field.voxelHeight) * size_t(field.voxelDepth) <= field.voxels.size();
    s.drag = !IsOff(field.drag);
    s.size3D = particles.Uses3DSize();

    float* velocity[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    const float* position[3] = {particles.position[0].data(), particles.position[1].data(), particles.position[2].data()};
    const float* animated[3] = {particles.animatedVelocity[0].data(), particles.animatedVelocity[1].data(), particles.animatedVelocity[2].data()};
    const float* size[3] = {particles.size[0].data(), s.size3D ? particles.size[1].data() : nullptr, s.size3D ? particles.size[2].data() : nullptr};
    const uint32_t* seeds = particles.randomSeed.data();
    size_t i = first;
    for (; i + 4 <= end; i += 4)
    {
        const float* const p[3] = {position[0] + i, position[1] + i, position[2] + i};
        const float* const v[3] = {velocity[0] + i, velocity[1] + i, velocity[2] + i};
        const float* const a[3] = {animated[0] + i, animated[1] + i, animated[2] + i};
        const float* const z[3] = {size[0] + i, s.size3D ? size[1] + i : nullptr, s.size3D ? size[2] + i : nullptr};
        float* const out[3] = {velocity[0] + i, velocity[1] + i, velocity[2] + i};
        ApplyForceFieldGroup(s, field, p, v, a, z, seeds + i, out);
    }
    if (i == end)
        return;
    // The last one to three through the same lanes, so that a particle gets the same push
    // wherever its chunk ends.
    const size_t left = end - i;
    alignas(16) float lanes[12][4] = {};
    alignas(16) uint32_t laneSeeds[4] = {};
    for (size_t lane = 0; lane < left; ++lane)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            lanes[axis][lane] = position[axis][i + lane];
            lanes[3 + axis][lane] = velocity[axis][i + lane];
            lanes[6 + axis][lane] = animated[axis][i + lane];
            if (axis == 0 || s.size3D)
                lanes[9 + axis][lane] = size[axis][i + lane];
        }
        laneSeeds[lane] = seeds[i + lane];
    }
    const float* const p[3] = {lanes[0], lanes[1], lanes[2]};
    const float* const v[3] = {lanes[3], lanes[4], lanes[5]};
    const float* const a[3] = {lanes[6], lanes[7], lanes[8]};
    const float* const z[3] = {lanes[9], lanes[10], lanes[11]};
    float* const out[3] = {lanes[3], lanes[4], lanes[5]};
    ApplyForceFieldGroup(s, field, p, v, a, z, laneSeeds, out);
    for (int axis = 0; axis < 3; ++axis)
        for (size_t lane = 0; lane < left; ++lane)
            velocity[axis][i + lane] = lanes[3 + axis][lane];
}
