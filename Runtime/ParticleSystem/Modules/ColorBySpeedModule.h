// The colour-by-speed module's settings: particle colours multiplied by a gradient over their
// speed, mapped from range (x to 0, y to 1). The kernels come with the colour modules' update.
//
// Stored as "ColorBySpeedModule" version 1: the base part, "gradient", "range" (each end raised
// to at least 0).
//
// Main thread; the update job and the renderer read.
#pragma once
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    explicit ColorBySpeedModule(MemLabelId label);
    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    // Disabled; the default gradient, white; range (0, 1).
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxGradient gradient;
    Vector2f range; // each >= 0
};

class ColorBySpeedModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
