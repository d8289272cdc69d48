// The colour-by-speed module's settings: particle colours multiplied by a gradient over their
// speed, mapped from range (x to 0, y to 1), in the render colours (the stored particle colours
// do not change).
//
// Stored as "ColorBySpeedModule" version 1: the base part, "gradient", "range" (each end raised
// to at least 0).
//
// Main thread; the update job and the renderer read.
#pragma once
#include <cstddef>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

// A speed range (x lower, y upper) as the scale and offset that map a speed to [0, 1]:
// clamp(speed x scale + offset, 0, 1). An empty range (|y - x| <= 1e-9) takes x as the scale.
class ParticleSystemParticles;
struct ParticleSystemParticle;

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

    // colors[i] (the first count of the particles) multiplied by the gradient at each particle's
    // mapped speed (velocity plus animated velocity), every channel c x g / 255 rounded: one
    // kernel per gradient mode and table kinds, four particles at a time.
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count) const;
    // One particle's colour tinted the same way (exact square root), every channel
    // (c x (g + 1)) >> 8; returns the gradient's colour g.
    ColorRGBA32 EvaluateParticleColor(const ParticleSystemParticle& particle, ColorRGBA32& color) const;

    // The per-particle random value of the two-gradient and random-colour modes.
    static constexpr uint32_t kColorBySpeedStream = 1089181156u;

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
