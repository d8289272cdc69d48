// The force-over-lifetime module's settings: an acceleration (x, y, z curves over the particle's
// normalised age) in local or world space, its random choice made once per particle or every
// frame (randomizePerFrame, drawn from the random lanes). The three curves share the mode of x.
// Besides the per-step kernel it integrates the force in closed form for particles placed with
// part of their life elapsed, and says how far it can move a particle (for the bounds).
//
// Stored as "ForceModule" version 1: the base part, "x", "y", "z", "inWorldSpace",
// "randomizePerFrame", align.
//
// Main thread; the update job reads.
#pragma once
#include <cstddef>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

class ParticleSystemParticles;
struct ParticleSystemUpdateData;

class ForceModule : public ParticleSystemModule
{
public:
    explicit ForceModule(MemLabelId label);
    static const char* GetTypeString() { return "ForceModule"; }
    // Disabled; no force, local space, one choice per particle.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The random lanes reseeded from the system's random seed.
    void SeedRandom(uint32_t seed) { random.SetSeedPerLane(seed); }
    // velocity += M x force x dt for particles [first, end); groups of four start at first.
    void Update(const ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, float dt);
    // For particles [first, end) at their age: position += M x (double integral of the force
    // over the normalised age) x lifetime squared, velocity += M x (integral) x lifetime.
    void IntegrateForNewParticles(const ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end) const;
    // How far the force can move a particle living maxLifetime: the box of the double
    // integrals over [0, 1] times maxLifetime squared, through matrix when in world space.
    void GetBoundsOffset(float maxLifetime, const Matrix4x4f& matrix, Vector3f& outMin, Vector3f& outMax) const;
    // The space transform M from the simulation space to the force's.
    Matrix3x3f GetSpaceTransform(const ParticleSystemUpdateData& data) const;

    MinMaxCurve x, y, z;
    bool inWorldSpace;
    bool randomizePerFrame;
    RandomLanes random;
};

class ForceModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
