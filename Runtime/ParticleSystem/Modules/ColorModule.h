// The colour-over-lifetime module's settings: particle colours multiplied by a gradient over
// their normalised age. The kernels come with the colour modules' update.
//
// Stored as "ColorModule" version 1: the base part, "gradient".
//
// Main thread; the update job and the renderer read.
#pragma once
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ColorModule : public ParticleSystemModule
{
public:
    explicit ColorModule(MemLabelId label);
    static const char* GetTypeString() { return "ColorModule"; }
    // Disabled; the default gradient, white.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxGradient gradient;
};

class ColorModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
