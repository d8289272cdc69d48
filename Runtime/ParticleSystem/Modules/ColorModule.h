// The colour-over-lifetime module's settings: particle colours multiplied by a gradient over
// their normalised age, applied to the renderer's copy of the colours (the stored particle
// colours do not change).
//
// Stored as "ColorModule" version 1: the base part, "gradient".
//
// Main thread; the update job and the renderer read.
#pragma once
#include <cstddef>
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ParticleSystemParticles;
struct ParticleSystemParticle;

class ColorModule : public ParticleSystemModule
{
public:
    explicit ColorModule(MemLabelId label);
    static const char* GetTypeString() { return "ColorModule"; }
    // Disabled; the default gradient, white.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // colors[i] (the first count of the particles) multiplied by the gradient at each
    // particle's normalised age, every channel c x g / 255 rounded.
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count) const;

    // The kernels Update picks, over count particles four at a time: the colours tinted by the
    // baked gradient (blend or fixed lookup), by two baked gradients mixed by each particle's
    // random value (max record first), or by the module's gradient evaluated directly.
    static void UpdateGradientBlend(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count, const OptimizedGradient& max);
    static void UpdateGradientFixed(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count, const OptimizedGradient& max);
    template<bool kMinFixed, bool kMaxFixed>
    static void UpdateTwoGradients(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count, const OptimizedGradient gradients[2]);
    void UpdateGeneric(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count) const;

    // Every colour evaluation's per-particle random value uses this stream.
    static constexpr uint32_t kColorStream = 1494990940u;

    MinMaxGradient gradient;
};

class ColorModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};

// One particle's colour tinted by the gradient at its normalised age ((start - remaining) /
// start, 0 for a start lifetime of 0): every channel c x (g + 1) >> 8. Returns the gradient's
// colour g.
ColorRGBA32 ApplyMinMaxGradientToColor32(const MinMaxGradient& gradient, const ParticleSystemParticle& particle, ColorRGBA32& color);
// c x g / 255 rounded, per channel: (x + 128 + ((x + 128) >> 8)) >> 8 with x = c x g.
ColorRGBA32 MultiplyColor32Rounded(ColorRGBA32 color, ColorRGBA32 gradient);

// The lookups in baked gradients, four times at once; a group whose four times all lie past
// the last baked time gets white.
__m128i LookupOptimizedGradientBlend(const OptimizedGradient& gradient, math::float4 times);
__m128i LookupOptimizedGradientFixed(const OptimizedGradient& gradient, math::float4 times);
// Two baked gradients (max first, then min) at four times, mixed per particle by the random
// values: min + floor((w x (max - min) + 128) / 256) per byte, w = random x 255 truncated.
template<bool kMinFixed, bool kMaxFixed>
__m128i EvaluateOptimizedGradients(const OptimizedGradient gradients[2], math::float4 times, math::float4 randoms);
