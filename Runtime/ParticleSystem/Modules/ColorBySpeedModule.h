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

// A speed range (x lower, y upper) as the scale and offset that map a speed to [0, 1]:
// clamp(speed x scale + offset, 0, 1). An empty range (|y - x| <= 1e-9) takes x as the scale.
struct ParticleSpeedRange
{
    explicit ParticleSpeedRange(const Vector2f& range);
    float Map(float speed) const;
    float scale;
    float offset;
};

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
