// The main module: the values every new particle starts with (lifetime, speed, colour, size,
// rotation), the limit on live particles and the gravity modifier, and the random lanes that
// deal out the new particles' seeds. The kernels belong to the module kernels.
//
// Stored as "InitialModule" version 3: the base part (always written enabled), "startLifetime"
// (scalars >= 0.0001), "startSpeed" ([-100000, 100000]), "startColor", "startSize",
// "startSizeY", "startSizeZ" ([0, 100000]), "startRotationX", "startRotationY", "startRotation"
// ([-1745.3292, 1745.3292]), "randomizeRotationDirection" ([0, 1]), "maxNumParticles" (>= 0),
// "size3D", "rotation3D", align, "gravityModifier" ([-100000, 100000]). Version 2 data kept the
// gravity modifier as a plain number; version 1 data also kept a start inherit velocity
// ("inheritVelocity"), read into legacyInheritVelocity for the system's upgrade.
//
// Main thread; the update job reads.
#pragma once
#include <cstdint>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

class InitialModule : public ParticleSystemModule
{
public:
    explicit InitialModule(MemLabelId label);
    static const char* GetTypeString() { return "InitialModule"; }
    // Enabled; lifetime 5, speed 5, white, size 1, no rotation or gravity, 1000 particles.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Lane i of the seed lanes as a generator seeded with seed + 367 i.
    void ReseedRandom(uint32_t seed) { random.SetSeedPerLane(seed); }

    MinMaxCurve startLifetime;  // >= 0.0001
    MinMaxCurve startSpeed;     // [-100000, 100000]
    MinMaxGradient startColor;
    MinMaxCurve startSize[3];     // "startSize", "startSizeY", "startSizeZ": [0, 100000]
    MinMaxCurve startRotation[3]; // "startRotationX", "startRotationY", "startRotation" (z): radians
    MinMaxCurve gravityModifier;  // [-100000, 100000]
    float randomizeRotationDirection; // [0, 1]
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    float legacyInheritVelocity; // of version 1 data, else 0
    RandomLanes random;          // not touched by Reset
};

// Its first three rows are main settings the system keeps outside the module: "looping",
// "simulationSpeed" and "startDelay".
class InitialModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
