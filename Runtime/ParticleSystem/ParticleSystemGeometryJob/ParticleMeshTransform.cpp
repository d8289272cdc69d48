#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshTransform.h"
#include <cmath>
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Utilities/Random.h"

namespace
{
struct MeshQuat
{
    float x, y, z, w;
};

MeshQuat MeshQuatProduct(const MeshQuat& a, const MeshQuat& b)
{
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
        a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

// v / |v|, or the fallback for a vector too short to have a direction.
Vector3f MeshNormaliseOr(const Vector3f& v, const Vector3f& fallback)
{
    const float lengthSquared = Dot(v, v);
    return lengthSquared > 1e-30f ? v * (1.0f / std::sqrt(lengthSquared)) : fallback;
}

Vector3f MeshColumn(const Matrix4x4f& m, int k)
{
    return Vector3f(m.Get(0, k), m.Get(1, k), m.Get(2, k));
}

Vector3f MeshApplyBasis(const Vector3f basis[3], const Vector3f& v)
{
    return basis[0] * v.x + basis[1] * v.y + basis[2] * v.z;
}
} // namespace

Vector3f MeshParticleMirrorSigns(uint32_t randomSeed, const Vector3f& flip)
{
    Rand random(randomSeed + kMeshParticleFlipSeedOffset);
    const float flips[3] = {flip.x, flip.y, flip.z};
    float signs[3];
    for (int k = 0; k < 3; ++k)
        signs[k] = flips[k] > random.GetFloat() ? -1.0f : 1.0f;
    return Vector3f(signs[0], signs[1], signs[2]);
}

void MeshParticleHalfAngleSinCos(float angle, float& s, float& c)
{
    TurnSinCos(angle * 0.5f, s, c);
}

void BuildMeshParticleBasis(const Vector3f& d, const Vector3f& up, Vector3f basis[3])
{
    const Vector3f forward = MeshNormaliseOr(d, Vector3f(0, 0, 1));
    const Vector3f right = MeshNormaliseOr(Cross(up, forward), Vector3f(1, 0, 0));
    basis[0] = right;
    basis[1] = Cross(forward, right);
    basis[2] = forward;
}

void BuildMeshParticleTransform(MeshParticleTransform& out, const MeshParticleTransformInputs& inputs, const ParticleSystemParticles& particles,
    size_t i, float rollOffset)
{
    const Vector3f signs = MeshParticleMirrorSigns(particles.randomSeed[i], inputs.flip);
    const bool size3D = particles.Uses3DSize();
    const float sx = inputs.sizes[0][i];
    Vector3f size(sx, size3D ? inputs.sizes[1][i] : sx, size3D ? inputs.sizes[2][i] : sx);
    size = Vector3f(size.x * signs.x, size.y * signs.y, size.z * signs.z);
    // A dead particle collapses to its translation point.
    if (!(particles.agePercent[i] < 100.0f))
        size = Vector3f(0, 0, 0);

    const Matrix4x4f& m = inputs.simulationToWorld;
    const Vector3f position(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
    const Vector3f world = MeshColumn(m, 3) + MeshColumn(m, 0) * position.x + MeshColumn(m, 1) * position.y + MeshColumn(m, 2) * position.z;

    MeshQuat q;
    if (particles.Uses3DRotation())
    {
        float ax = particles.rotation[0][i], ay = particles.rotation[1][i], az = particles.rotation[2][i] - rollOffset;
        if (inputs.negate)
        {
            ax = -ax;
            ay = -ay;
            az = -az;
        }
        float s, c;
        MeshParticleHalfAngleSinCos(ax, s, c);
        const MeshQuat qx{s, 0, 0, c};
        MeshParticleHalfAngleSinCos(ay, s, c);
        const MeshQuat qy{0, s, 0, c};
        MeshParticleHalfAngleSinCos(az, s, c);
        const MeshQuat qz{0, 0, s, c};
        q = MeshQuatProduct(MeshQuatProduct(qy, qx), qz);
    }
    else
    {
        Vector3f axis(0, 1, 0);
        if (particles.UsesAxisOfRotation())
            axis = MeshNormaliseOr(Vector3f(particles.axisOfRotation[0][i], particles.axisOfRotation[1][i], particles.axisOfRotation[2][i]), Vector3f(0, 1, 0));
        float s, c;
        MeshParticleHalfAngleSinCos(particles.rotation[2][i], s, c);
        const MeshQuat turn{axis.x * s, axis.y * s, axis.z * s, c};
        MeshParticleHalfAngleSinCos(-rollOffset, s, c);
        q = MeshQuatProduct(turn, MeshQuat{0, 0, s, c});
    }

    Vector3f basis[3] = {inputs.basis[0], inputs.basis[1], inputs.basis[2]};
    if (inputs.form == kMeshParticleBasisVelocity)
    {
        const Vector3f v(particles.velocity[0][i] + particles.animatedVelocity[0][i], particles.velocity[1][i] + particles.animatedVelocity[1][i],
            particles.velocity[2][i] + particles.animatedVelocity[2][i]);
        BuildMeshParticleBasis(MeshColumn(m, 0) * v.x + MeshColumn(m, 1) * v.y + MeshColumn(m, 2) * v.z, Vector3f(0, 1, 0), basis);
    }
    else if (inputs.form == kMeshParticleBasisFacing)
        BuildMeshParticleBasis(world - MeshColumn(inputs.cameraToWorld, 3), MeshColumn(inputs.cameraToWorld, 1), basis);

    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const Vector3f r[3] = {
        Vector3f(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y),
        Vector3f(2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x),
        Vector3f(2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y),
    };
    const float sizes[3] = {size.x, size.y, size.z};
    const Vector3f& scale = inputs.scale;
    for (int k = 0; k < 3; ++k)
    {
        out.axes[k] = MeshApplyBasis(basis, Vector3f(scale.x * r[k].x, scale.y * r[k].y, scale.z * r[k].z)) * sizes[k];
        out.rotation[k] = MeshApplyBasis(basis, r[k]);
    }
    const Vector3f& p = inputs.pivotOffset;
    out.translation = world + out.axes[0] * p.x + out.axes[1] * p.y + out.axes[2] * p.z;
}
