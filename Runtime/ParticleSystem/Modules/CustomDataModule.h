// The custom-data module's settings: two extra per-particle streams of four values for the
// renderer to pass to shaders, each off, a vector of up to four curves over the particle's
// normalised age, or a colour. So far the data the property bindings read and write; the stored
// form and the kernel belong to the module kernels.
//
// Main thread; the update job reads.
#pragma once
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class CustomDataModule : public ParticleSystemModule
{
public:
    static constexpr int kStreams = 2;
    static constexpr int kComponents = 4;

    explicit CustomDataModule(MemLabelId label);
    static const char* GetTypeString() { return "CustomDataModule"; }
    // Disabled; every vector curve the constant 0, both colours white.
    void Reset() override;

    MinMaxCurve vectors[kStreams][kComponents]; // "vector0_0" ... "vector1_3"
    MinMaxGradient colors[kStreams];            // "color0", "color1"
};

class CustomDataModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
