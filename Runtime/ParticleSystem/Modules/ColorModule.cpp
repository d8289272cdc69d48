#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include <algorithm>
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

ColorModule::ColorModule(MemLabelId label)
    : ParticleSystemModule(false)
    , gradient(label)
{
    Reset();
}

void ColorModule::Reset()
{
    enabled = false;
    gradient.SetDefaults(kMinMaxGradientGradient);
}

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ColorModule)

namespace
{
const ModulePropertyInfo kColorModuleProperties[] = {
    {"ColorModule.enabled", &NonObjectTypes::Bool, 0},
    {"ColorModule.gradient.minColor.r", &NonObjectTypes::Float, 1},
    {"ColorModule.gradient.minColor.g", &NonObjectTypes::Float, 2},
    {"ColorModule.gradient.minColor.b", &NonObjectTypes::Float, 3},
    {"ColorModule.gradient.minColor.a", &NonObjectTypes::Float, 4},
    {"ColorModule.gradient.maxColor.r", &NonObjectTypes::Float, 5},
    {"ColorModule.gradient.maxColor.g", &NonObjectTypes::Float, 6},
    {"ColorModule.gradient.maxColor.b", &NonObjectTypes::Float, 7},
    {"ColorModule.gradient.maxColor.a", &NonObjectTypes::Float, 8},
};
}

void ColorModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kColorModuleProperties, ModulePropertyCount(kColorModuleProperties));
}

float ColorModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ColorModule& module = system.GetModules().color;
    if (index >= 1 && index <= 8)
        return MinMaxGradientChannel(module.gradient, index - 1);
    return index == 0 ? ModulePropertyFlagValue(module.enabled) : 0.0f;
}

void ColorModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    // The renderer reads the colours while it builds the particles' geometry.
    if (!BeginModulePropertyWrite(system, kColorModuleProperties, ModulePropertyCount(kColorModuleProperties), index, value, true))
        return;
    ColorModule& module = system.GetModules().color;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        MinMaxGradientChannel(module.gradient, index - 1) = value;
}

namespace
{
uint32_t RoundedProduct(uint32_t c, uint32_t g)
{
    const uint32_t x = c * g + 128u;
    return (x + (x >> 8)) >> 8;
}
}

ColorRGBA32 MultiplyColor32Rounded(ColorRGBA32 color, ColorRGBA32 gradient)
{
    return ColorRGBA32(uint8_t(RoundedProduct(color.r, gradient.r)), uint8_t(RoundedProduct(color.g, gradient.g)),
        uint8_t(RoundedProduct(color.b, gradient.b)), uint8_t(RoundedProduct(color.a, gradient.a)));
}

namespace
{
inline __m128i AsInt(math::float4 v)
{
    return _mm_castps_si128(v);
}
inline __m128i Select(__m128i mask, __m128i whenSet, __m128i otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}
inline math::float4 Select(math::float4 mask, math::float4 whenSet, math::float4 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}
inline __m128i LoadColors(const uint32_t* colors)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors));
}
inline bool AllPastLastTime(const OptimizedGradient& gradient, int last, math::float4 times)
{
    return _mm_movemask_ps(_mm_cmpgt_ps(times, _mm_set1_ps(gradient.times[last]))) == 0xF;
}

// Runs kernel(times, seeds) -> factor colours over the particles four at a time and multiplies
// the colours by them. A last group of fewer than four works on copies, since the caller's
// colour buffer need not have room for a whole group; its unused lanes lie past every time.
template<class Kernel>
void ForEachGroup(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count, Kernel kernel)
{
    count = std::min(count, particles.GetParticleCount());
    const float* age = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    const math::float4 toTime = _mm_set1_ps(0.01f);
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i factor = kernel(_mm_mul_ps(_mm_loadu_ps(age + i), toTime), seeds + i);
        __m128i* out = reinterpret_cast<__m128i*>(colors + i);
        _mm_storeu_si128(out, MultiplyColor32(_mm_loadu_si128(out), factor));
    }
    if (i == count)
        return;
    float tailAge[4] = {1e30f, 1e30f, 1e30f, 1e30f};
    uint32_t tailSeeds[4] = {};
    ColorRGBA32 tailColors[4];
    const size_t rest = count - i;
    for (size_t k = 0; k < rest; ++k)
    {
        tailAge[k] = age[i + k];
        tailSeeds[k] = seeds[i + k];
        tailColors[k] = colors[i + k];
    }
    const __m128i factor = kernel(_mm_mul_ps(_mm_loadu_ps(tailAge), toTime), tailSeeds);
    __m128i* out = reinterpret_cast<__m128i*>(tailColors);
    _mm_storeu_si128(out, MultiplyColor32(_mm_loadu_si128(out), factor));
    for (size_t k = 0; k < rest; ++k)
        colors[i + k] = tailColors[k];
}
} // namespace

__m128i LookupOptimizedGradientBlend(const OptimizedGradient& gradient, math::float4 times)
{
    const int last = std::min<int>(gradient.count, kOptimizedGradientMaxNumKeys) - 1;
    if (last < 1 || AllPastLastTime(gradient, last, times))
        return _mm_set1_epi32(-1);
    // Lanes without a later time use the last segment.
    __m128i from = _mm_set1_epi32(int32_t(gradient.colors[last - 1]));
    __m128i to = _mm_set1_epi32(int32_t(gradient.colors[last]));
    math::float4 start = _mm_set1_ps(gradient.times[last - 1]);
    math::float4 scale = _mm_set1_ps(gradient.inverseSegmentLengths[last]);
    math::float4 placed = _mm_setzero_ps();
    for (int j = 1; j <= last; ++j)
    {
        const math::float4 found = _mm_andnot_ps(placed, _mm_cmpgt_ps(_mm_set1_ps(gradient.times[j]), times));
        const int bits = _mm_movemask_ps(found);
        if (bits == 0)
            continue;
        from = Select(AsInt(found), _mm_set1_epi32(int32_t(gradient.colors[j - 1])), from);
        to = Select(AsInt(found), _mm_set1_epi32(int32_t(gradient.colors[j])), to);
        start = Select(found, _mm_set1_ps(gradient.times[j - 1]), start);
        scale = Select(found, _mm_set1_ps(gradient.inverseSegmentLengths[j]), scale);
        placed = _mm_or_ps(placed, found);
        if (_mm_movemask_ps(placed) == 0xF)
            break;
    }
    const math::float4 offset = _mm_min_ps(_mm_max_ps(_mm_sub_ps(times, start), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return MixColor32(from, to, ColorMixWeights(_mm_mul_ps(offset, scale)));
}

__m128i LookupOptimizedGradientFixed(const OptimizedGradient& gradient, math::float4 times)
{
    const int last = std::min<int>(gradient.count, kOptimizedGradientMaxNumKeys) - 1;
    if (last < 0 || AllPastLastTime(gradient, last, times))
        return _mm_set1_epi32(-1);
    __m128i result = _mm_set1_epi32(int32_t(gradient.colors[last]));
    math::float4 placed = _mm_setzero_ps();
    for (int j = 0; j <= last; ++j)
    {
        const math::float4 found = _mm_andnot_ps(placed, _mm_cmpgt_ps(_mm_set1_ps(gradient.times[j]), times));
        if (_mm_movemask_ps(found) == 0)
            continue;
        result = Select(AsInt(found), _mm_set1_epi32(int32_t(gradient.colors[j])), result);
        placed = _mm_or_ps(placed, found);
        if (_mm_movemask_ps(placed) == 0xF)
            break;
    }
    return result;
}

template<bool kMinFixed, bool kMaxFixed>
__m128i EvaluateOptimizedGradients(const OptimizedGradient gradients[2], math::float4 times, math::float4 randoms)
{
    const __m128i max = kMaxFixed ? LookupOptimizedGradientFixed(gradients[0], times) : LookupOptimizedGradientBlend(gradients[0], times);
    const __m128i min = kMinFixed ? LookupOptimizedGradientFixed(gradients[1], times) : LookupOptimizedGradientBlend(gradients[1], times);
    return MixColor32(min, max, ColorMixWeights(randoms));
}
template __m128i EvaluateOptimizedGradients<false, false>(const OptimizedGradient[2], math::float4, math::float4);
template __m128i EvaluateOptimizedGradients<false, true>(const OptimizedGradient[2], math::float4, math::float4);
template __m128i EvaluateOptimizedGradients<true, false>(const OptimizedGradient[2], math::float4, math::float4);
template __m128i EvaluateOptimizedGradients<true, true>(const OptimizedGradient[2], math::float4, math::float4);

void ColorModule::UpdateGradientBlend(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count, const OptimizedGradient& max)
{
    ForEachGroup(particles, colors, count, [&](math::float4 times, const uint32_t*) { return LookupOptimizedGradientBlend(max, times); });
}

void ColorModule::UpdateGradientFixed(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count, const OptimizedGradient& max)
{
    ForEachGroup(particles, colors, count, [&](math::float4 times, const uint32_t*) { return LookupOptimizedGradientFixed(max, times); });
}

template<bool kMinFixed, bool kMaxFixed>
void ColorModule::UpdateTwoGradients(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count, const OptimizedGradient gradients[2])
{
    ForEachGroup(particles, colors, count, [&](math::float4 times, const uint32_t* seeds) {
        return EvaluateOptimizedGradients<kMinFixed, kMaxFixed>(gradients, times, ParticleRandom01x4(seeds, kColorStream));
    });
}
template void ColorModule::UpdateTwoGradients<false, false>(const ParticleSystemParticles&, ColorRGBA32*, size_t, const OptimizedGradient[2]);
template void ColorModule::UpdateTwoGradients<false, true>(const ParticleSystemParticles&, ColorRGBA32*, size_t, const OptimizedGradient[2]);
template void ColorModule::UpdateTwoGradients<true, false>(const ParticleSystemParticles&, ColorRGBA32*, size_t, const OptimizedGradient[2]);
template void ColorModule::UpdateTwoGradients<true, true>(const ParticleSystemParticles&, ColorRGBA32*, size_t, const OptimizedGradient[2]);

void ColorModule::UpdateGeneric(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count) const
{
    ForEachGroup(particles, colors, count, [&](math::float4 times, const uint32_t* seeds) {
        return gradient.EvaluateColor32<false, false>(times, ParticleRandom01x4(seeds, kColorStream));
    });
}

void ColorModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count) const
{
    OptimizedGradient baked[2];
    switch (gradient.minMaxState)
    {
        case kMinMaxGradientGradient:
            gradient.BuildOptimizedGradients(baked[0], baked[1]);
            if (gradient.UsesFixedMaxGradient())
                UpdateGradientFixed(particles, colors, count, baked[0]);
            else
                UpdateGradientBlend(particles, colors, count, baked[0]);
            return;
        case kMinMaxGradientTwoGradients:
        {
            gradient.BuildOptimizedGradients(baked[0], baked[1]);
            const bool minFixed = gradient.UsesFixedMinGradient();
            const bool maxFixed = gradient.UsesFixedMaxGradient();
            if (minFixed)
                maxFixed ? UpdateTwoGradients<true, true>(particles, colors, count, baked) : UpdateTwoGradients<true, false>(particles, colors, count, baked);
            else
                maxFixed ? UpdateTwoGradients<false, true>(particles, colors, count, baked) : UpdateTwoGradients<false, false>(particles, colors, count, baked);
            return;
        }
        default:
            UpdateGeneric(particles, colors, count);
    }
}

ColorRGBA32 ApplyMinMaxGradientToColor32(const MinMaxGradient& gradient, const ParticleSystemParticle& particle, ColorRGBA32& color)
{
    const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const ColorRGBA32 g = ConvertToColorRGBA32(gradient.Evaluate(t, ParticleRandom01(particle.randomSeed, ColorModule::kColorStream)));
    color = ColorRGBA32(uint8_t((uint32_t(color.r) * (g.r + 1u)) >> 8), uint8_t((uint32_t(color.g) * (g.g + 1u)) >> 8),
        uint8_t((uint32_t(color.b) * (g.b + 1u)) >> 8), uint8_t((uint32_t(color.a) * (g.a + 1u)) >> 8));
    return g;
}
