// The main module: the values every new particle starts with (lifetime, speed, colour, size,
// rotation), the limit on live particles and the gravity modifier. So far the data the property
// bindings and the start-colour script binding read and write; the stored form and the kernels
// belong to the module kernels.
//
// Main thread; the update job reads.
#pragma once
#include <cstdint>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class InitialModule : public ParticleSystemModule
{
public:
    explicit InitialModule(MemLabelId label);
    static const char* GetTypeString() { return "InitialModule"; }
    // Enabled; lifetime 5, speed 5, white, size 1, no rotation or gravity, 1000 particles.
    void Reset() override;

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
