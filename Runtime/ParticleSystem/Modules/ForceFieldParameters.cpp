#include "Runtime/ParticleSystem/Modules/ForceFieldParameters.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Matrix4x4.h"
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
struct FieldVector
{
    float x, y, z;
};

FieldVector Apply3x3(const Matrix4x4f& m, FieldVector v)
{
    return {m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z};
}

FieldVector ApplyPoint(const Matrix4x4f& m, FieldVector v)
{
    FieldVector r = Apply3x3(m, v);
    return {r.x + m.Get(0, 3), r.y + m.Get(1, 3), r.z + m.Get(2, 3)};
}

float Length(FieldVector v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The unit vector, or zero when the squared length is not above 1e-30.
FieldVector Normalized(FieldVector v)
{
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(squared > 1e-30f))
        return {0.0f, 0.0f, 0.0f};
    const float inverse = 1.0f / std::sqrt(squared);
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

// A curve is off when its scalar is exactly 0, whatever its mode.
bool IsOff(const MinMaxCurve& curve)
{
    return curve.scalar == 0.0f;
}

// A constant draws nothing.
float CurveValue(const MinMaxCurve& curve, float t, uint32_t seed, uint32_t stream)
{
    if (curve.minMaxState == kMinMaxCurveScalar)
        return curve.scalar;
    return curve.Evaluate(t, ParticleRandom01(seed, stream));
}

// The voxel coordinate of one axis: clamped as a float first, so NaN and huge positions convert
// safely (NaN reads as 0).
int32_t VoxelCoordinate(float p, float outer, int32_t width)
{
    float c = (p * 0.5f / outer + 0.5f) * float(width);
    c = c >= 0.0f ? c : 0.0f;
    const float last = float(width - 1);
    c = c <= last ? c : last;
    return int32_t(c);
}
}

void ApplyForceField(int32_t shape, const Matrix4x4f& toField, const Matrix4x4f& toSimulation, const ForceFieldParameters& field,
    float dt, float m, ParticleSystemParticles& particles, size_t first, size_t end)
{
    if (shape < 0 || shape > 3 || field.outerDistance == 0.0f || m == 0.0f)
        return;
    const float inner = field.innerDistance;
    const float outer = field.outerDistance;
    const float span = outer - inner;
    const float focusRadius = inner + span * field.focus;
    const float tiltX = field.randomTiltX * 2.0f * float(M_PI);
    const float tiltZ = field.randomTiltZ * 2.0f * float(M_PI);
    const bool tilt = tiltX > 1e-6f || tiltZ > 1e-6f;
    const float halfLength = field.length * 0.5f;
    const bool force = !(IsOff(field.forceX) && IsOff(field.forceY) && IsOff(field.forceZ));
    const bool forceConstant = field.forceX.minMaxState == kMinMaxCurveScalar && field.forceY.minMaxState == kMinMaxCurveScalar &&
        field.forceZ.minMaxState == kMinMaxCurveScalar;
    const bool gravity = !IsOff(field.gravity);
    const bool spin = !IsOff(field.spinSpeed) && !IsOff(field.spinAttraction);
    const bool flow = !field.voxels.empty() && field.flowAttraction.scalar > 0.0f && field.voxelWidth > 0 && field.voxelHeight > 0 &&
        field.voxelDepth > 0 && size_t(field.voxelWidth) * size_t(field.voxelHeight) * size_t(field.voxelDepth) <= field.voxels.size();
    const bool drag = !IsOff(field.drag);
    const bool size3D = particles.Uses3DSize();

    for (size_t i = first; i < end; ++i)
    {
        const uint32_t seed = particles.randomSeed[i];
        FieldVector p = ApplyPoint(toField, {particles.position[0][i], particles.position[1][i], particles.position[2][i]});
        // R = Rx(a) Rz(b); its rows give the transposed rotation for the untilted directions.
        float rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        if (tilt)
        {
            const float a = tiltX * (ParticleRandom01(seed, kForceFieldTiltXStream) - 0.5f);
            const float b = tiltZ * (ParticleRandom01(seed, kForceFieldTiltZStream) - 0.5f);
            const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
            const float rz[3][3] = {{cb, -sb, 0}, {sb, cb, 0}, {0, 0, 1}};
            const float rx[3][3] = {{1, 0, 0}, {0, ca, -sa}, {0, sa, ca}};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    rotation[r][c] = rx[r][0] * rz[0][c] + rx[r][1] * rz[1][c] + rx[r][2] * rz[2][c];
            p = {rotation[0][0] * p.x + rotation[0][1] * p.y + rotation[0][2] * p.z, rotation[1][0] * p.x + rotation[1][1] * p.y + rotation[1][2] * p.z,
                rotation[2][0] * p.x + rotation[2][1] * p.y + rotation[2][2] * p.z};
        }
        auto untilt = [&](FieldVector v) {
            return FieldVector{rotation[0][0] * v.x + rotation[1][0] * v.y + rotation[2][0] * v.z, rotation[0][1] * v.x + rotation[1][1] * v.y + rotation[2][1] * v.z,
                rotation[0][2] * v.x + rotation[1][2] * v.y + rotation[2][2] * v.z};
        };

        float d;
        bool outside = false;
        switch (shape)
        {
            case 1: d = Length(p); outside = p.y < 0.0f; break;
            case 2: d = std::sqrt(p.x * p.x + p.z * p.z); outside = std::fabs(p.y) >= halfLength; break;
            case 3: d = std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z))); break;
            default: d = Length(p); break;
        }
        // NaN distances fail both comparisons and count as outside.
        if (outside || !(d <= outer && d >= inner))
            continue;
        // Equal distances would divide by zero: t is 0.
        const float t = span > 0.0f ? std::max(0.0f, (std::min(d, outer) - inner) / span) : 0.0f;

        FieldVector v = {particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]};
        if (force)
        {
            FieldVector local = {field.forceX.scalar, field.forceY.scalar, field.forceZ.scalar};
            if (!forceConstant)
            {
                Rand generator(seed + kForceFieldForceStream);
                const float rx = ParticleRandomFloat(generator.Get());
                const float ry = ParticleRandomFloat(generator.Get());
                const float rz = ParticleRandomFloat(generator.Get());
                local = {field.forceX.Evaluate(t, rx), field.forceY.Evaluate(t, ry), field.forceZ.Evaluate(t, rz)};
            }
            const FieldVector f = Apply3x3(toSimulation, local);
            const float k = dt * m;
            v = {v.x + k * f.x, v.y + k * f.y, v.z + k * f.z};
        }
        if (gravity)
        {
            const float g = CurveValue(field.gravity, t, seed, kForceFieldGravityStream);
            FieldVector u = Normalized(Apply3x3(toSimulation, untilt({p.x, shape == 2 ? 0.0f : p.y, p.z})));
            const float k = focusRadius > d ? g * m : -(g * m);
            v = {v.x + k * u.x, v.y + k * u.y, v.z + k * u.z};
        }
        if (spin)
        {
            const float sigma = CurveValue(field.spinSpeed, t, seed, kForceFieldSpinSpeedStream) * m;
            const float kappa = CurveValue(field.spinAttraction, t, seed, kForceFieldSpinAttractionStream) * m;
            const FieldVector tau = Normalized(Apply3x3(toSimulation, untilt({p.z, 0.0f, -p.x})));
            v = {v.x + kappa * (sigma * tau.x - v.x), v.y + kappa * (sigma * tau.y - v.y), v.z + kappa * (sigma * tau.z - v.z)};
        }
        if (flow)
        {
            const int32_t vx = VoxelCoordinate(p.x, outer, field.voxelWidth);
            const int32_t vy = VoxelCoordinate(p.y, outer, field.voxelHeight);
            const int32_t vz = VoxelCoordinate(p.z, outer, field.voxelDepth);
            const Vector4f& voxel = field.voxels[size_t(vx) + size_t(vy) * size_t(field.voxelWidth) + size_t(vz) * size_t(field.voxelWidth) * size_t(field.voxelHeight)];
            const float phi = CurveValue(field.flowSpeed, t, seed, kForceFieldFlowSpeedStream);
            const float lambda = CurveValue(field.flowAttraction, t, seed, kForceFieldFlowAttractionStream) * m;
            const FieldVector q = Apply3x3(toSimulation, {voxel.x, voxel.y, voxel.z});
            v = {v.x + lambda * (phi * q.x - v.x), v.y + lambda * (phi * q.y - v.y), v.z + lambda * (phi * q.z - v.z)};
        }
        if (drag)
        {
            const float c = CurveValue(field.drag, t, seed, kForceFieldDragStream);
            float size = particles.size[0][i];
            if (size3D)
                size = std::max(size, std::max(particles.size[1][i], particles.size[2][i]));
            const FieldVector a = {particles.animatedVelocity[0][i], particles.animatedVelocity[1][i], particles.animatedVelocity[2][i]};
            const FieldVector total = {v.x + a.x, v.y + a.y, v.z + a.z};
            const float s = Length(total);
            const float half = size * 0.5f;
            const float factor = (field.dragBySpeed ? s * s : 1.0f) * c * (field.dragBySize ? float(M_PI) * half * half : 1.0f);
            const float reduced = std::max(s - m * dt * factor, 0.0f);
            const float scale = s > 1e-15f ? reduced / s : 0.0f;
            v = {total.x * scale - a.x, total.y * scale - a.y, total.z * scale - a.z};
        }
        particles.velocity[0][i] = v.x;
        particles.velocity[1][i] = v.y;
        particles.velocity[2][i] = v.z;
    }
}
