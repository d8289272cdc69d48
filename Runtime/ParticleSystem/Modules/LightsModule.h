// The lights module's settings: real-time lights, copies of a template light, follow a share
// (ratio) of the particles, taking the particles' colour, alpha and size into their colour,
// intensity and range, scaled by two curves over the particle's life; at most maxLights per
// camera. The light records and their update belong to the lights kernels.
//
// Stored as "LightsModule" version 1: the base part, "ratio" ([0, 1]), "light",
// "randomDistribution", "color", "range", "intensity", align, "rangeCurve" and "intensityCurve"
// (scalars >= 0), "maxLights" (>= 0).
//
// Main thread; the update job reads.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/Random.h"

class Light;

// Lights are referenced by their class name: the class has no record of its own here.
template<>
inline PPtrTypeString MakePPtrTypeString<Light>()
{
    return PPtrTypeString("Light");
}

class LightsModule : public ParticleSystemModule
{
public:
    explicit LightsModule(MemLabelId label);

    static const char* GetTypeString() { return "LightsModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;

    float ratio;
    PPtr<Light> light;
    bool randomDistribution;
    bool useParticleColor;      // "color"
    bool sizeAffectsRange;      // "range"
    bool alphaAffectsIntensity; // "intensity"
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights;
    // Not stored: the generator that picks the lit particles and the share accumulated between
    // emissions when they are picked evenly.
    Rand random;
    float ratioAccumulator;
};

class LightsModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
