#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/SerializeUtility.h"

ColorBySpeedModule::ColorBySpeedModule(MemLabelId label)
    : ParticleSystemModule(false)
    , gradient(label)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    enabled = false;
    gradient.SetDefaults(kMinMaxGradientGradient);
    range = Vector2f(0.0f, 1.0f);
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
    ClampSpeedRange(range);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ColorBySpeedModule)

namespace
{
const ModulePropertyInfo kColorBySpeedModuleProperties[] = {
    {"ColorBySpeedModule.enabled", &NonObjectTypes::Bool, 0},
    {"ColorBySpeedModule.gradient.minColor.r", &NonObjectTypes::Float, 1},
    {"ColorBySpeedModule.gradient.minColor.g", &NonObjectTypes::Float, 2},
    {"ColorBySpeedModule.gradient.minColor.b", &NonObjectTypes::Float, 3},
    {"ColorBySpeedModule.gradient.minColor.a", &NonObjectTypes::Float, 4},
    {"ColorBySpeedModule.gradient.maxColor.r", &NonObjectTypes::Float, 5},
    {"ColorBySpeedModule.gradient.maxColor.g", &NonObjectTypes::Float, 6},
    {"ColorBySpeedModule.gradient.maxColor.b", &NonObjectTypes::Float, 7},
    {"ColorBySpeedModule.gradient.maxColor.a", &NonObjectTypes::Float, 8},
    {"ColorBySpeedModule.range.x", &NonObjectTypes::Float, 9},
    {"ColorBySpeedModule.range.y", &NonObjectTypes::Float, 10},
};
}

void ColorBySpeedModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kColorBySpeedModuleProperties, ModulePropertyCount(kColorBySpeedModuleProperties));
}

float ColorBySpeedModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ColorBySpeedModule& module = system.GetModules().colorBySpeed;
    if (index >= 1 && index <= 8)
        return MinMaxGradientChannel(module.gradient, index - 1);
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 9: return module.range.x;
        case 10: return module.range.y;
        default: return 0.0f;
    }
}

void ColorBySpeedModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    // The renderer reads the colours while it builds the particles' geometry.
    if (!BeginModulePropertyWrite(system, kColorBySpeedModuleProperties, ModulePropertyCount(kColorBySpeedModuleProperties), index, value, true))
        return;
    ColorBySpeedModule& module = system.GetModules().colorBySpeed;
    if (index >= 1 && index <= 8)
        MinMaxGradientChannel(module.gradient, index - 1) = value;
    else if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
    {
        (index == 9 ? module.range.x : module.range.y) = value;
        ClampSpeedRange(module.range);
    }
}

ParticleSpeedRange::ParticleSpeedRange(const Vector2f& range)
{
    const float width = range.y - range.x;
    scale = std::fabs(width) > 1e-9f ? 1.0f / width : range.x;
    offset = -range.x * scale;
}

float ParticleSpeedRange::Map(float speed) const
{
    return std::clamp(speed * scale + offset, 0.0f, 1.0f);
}

namespace
{
// speed^2 x rsqrt(speed^2), the estimate refined by two Newton steps; 0 at rest.
inline math::float4 Speed4(math::float4 squared)
{
    math::float4 y = _mm_rsqrt_ps(squared);
    const math::float4 half = _mm_mul_ps(squared, _mm_set1_ps(0.5f));
    for (int step = 0; step < 2; ++step)
        y = _mm_mul_ps(y, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(half, _mm_mul_ps(y, y))));
    return _mm_and_ps(_mm_mul_ps(squared, y), _mm_cmpgt_ps(squared, _mm_setzero_ps()));
}

inline math::float4 SquaredSpeed4(const ParticleSystemParticles& particles, size_t i)
{
    math::float4 sum = _mm_setzero_ps();
    for (int axis = 0; axis < 3; ++axis)
    {
        const math::float4 v = _mm_add_ps(_mm_loadu_ps(particles.velocity[axis].data() + i), _mm_loadu_ps(particles.animatedVelocity[axis].data() + i));
        sum = _mm_add_ps(sum, _mm_mul_ps(v, v));
    }
    return sum;
}

// Runs kernel(times, seeds) -> factor colours over the particles four at a time, the times their
// mapped speeds, and multiplies the colours by them. The last group of fewer than four works on
// copies: the caller's colour buffer need not reach a whole group.
template<class Kernel>
void ForEachSpeedGroup(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count, const ParticleSpeedRange& mapping, Kernel kernel)
{
    count = std::min(count, particles.GetParticleCount());
    const math::float4 scale = _mm_set1_ps(mapping.scale);
    const math::float4 offset = _mm_set1_ps(mapping.offset);
    auto times = [&](math::float4 squared) {
        return _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(Speed4(squared), scale), offset), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    };
    const uint32_t* seeds = particles.randomSeed.data();
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i factor = kernel(times(SquaredSpeed4(particles, i)), seeds + i);
        __m128i* out = reinterpret_cast<__m128i*>(colors + i);
        _mm_storeu_si128(out, MultiplyColor32(_mm_loadu_si128(out), factor));
    }
    if (i == count)
        return;
    float squared[4] = {};
    uint32_t tailSeeds[4] = {};
    ColorRGBA32 tailColors[4];
    for (size_t k = 0; i + k < count; ++k)
    {
        float sum = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float v = particles.velocity[axis][i + k] + particles.animatedVelocity[axis][i + k];
            sum += v * v;
        }
        squared[k] = sum;
        tailSeeds[k] = seeds[i + k];
        tailColors[k] = colors[i + k];
    }
    const __m128i factor = kernel(times(_mm_loadu_ps(squared)), tailSeeds);
    __m128i* out = reinterpret_cast<__m128i*>(tailColors);
    _mm_storeu_si128(out, MultiplyColor32(_mm_loadu_si128(out), factor));
    for (size_t k = 0; i + k < count; ++k)
        colors[i + k] = tailColors[k];
}

template<bool kMinFixed, bool kMaxFixed>
void UpdateTwoTables(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count, const ParticleSpeedRange& mapping, const OptimizedGradient tables[2])
{
    ForEachSpeedGroup(particles, colors, count, mapping, [&](math::float4 times, const uint32_t* seeds) {
        return EvaluateOptimizedGradients<kMinFixed, kMaxFixed>(tables, times, ParticleRandom01x4(seeds, ColorBySpeedModule::kColorBySpeedStream));
    });
}
} // namespace

void ColorBySpeedModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count) const
{
    const ParticleSpeedRange mapping(range);
    OptimizedGradient tables[2];
    switch (gradient.minMaxState)
    {
        case kMinMaxGradientGradient:
            gradient.BuildOptimizedGradients(tables[0], tables[1]);
            if (gradient.UsesFixedMaxGradient())
                ForEachSpeedGroup(particles, colors, count, mapping, [&](math::float4 times, const uint32_t*) { return LookupOptimizedGradientFixed(tables[0], times); });
            else
                ForEachSpeedGroup(particles, colors, count, mapping, [&](math::float4 times, const uint32_t*) { return LookupOptimizedGradientBlend(tables[0], times); });
            return;
        case kMinMaxGradientTwoGradients:
        {
            gradient.BuildOptimizedGradients(tables[0], tables[1]);
            const bool minFixed = gradient.UsesFixedMinGradient();
            const bool maxFixed = gradient.UsesFixedMaxGradient();
            if (minFixed)
                maxFixed ? UpdateTwoTables<true, true>(particles, colors, count, mapping, tables) : UpdateTwoTables<true, false>(particles, colors, count, mapping, tables);
            else
                maxFixed ? UpdateTwoTables<false, true>(particles, colors, count, mapping, tables) : UpdateTwoTables<false, false>(particles, colors, count, mapping, tables);
            return;
        }
        case kMinMaxGradientColor:
        case kMinMaxGradientTwoColors:
        case kMinMaxGradientRandomColor:
            ForEachSpeedGroup(particles, colors, count, mapping, [&](math::float4 times, const uint32_t* seeds) {
                return gradient.EvaluateColor32ByModes(times, ParticleRandom01x4(seeds, kColorBySpeedStream));
            });
            return;
        default:
        {
            // A mode outside 0..4 reads as mode 0: the one colour.
            const ColorRGBA32 only = ConvertToColorRGBA32(gradient.maxColor);
            uint32_t packed;
            std::memcpy(&packed, &only, sizeof(packed));
            ForEachSpeedGroup(particles, colors, count, mapping, [&](math::float4, const uint32_t*) { return _mm_set1_epi32(int32_t(packed)); });
        }
    }
}

ColorRGBA32 ColorBySpeedModule::EvaluateParticleColor(const ParticleSystemParticle& particle, ColorRGBA32& color) const
{
    const Vector3f v = particle.velocity + particle.animatedVelocity;
    const float t = ParticleSpeedRange(range).Map(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    const float r = ParticleRandom01(particle.randomSeed, kColorBySpeedStream);
    const ColorRGBA32 g = gradient.minMaxState <= kMinMaxGradientRandomColor ? ConvertToColorRGBA32(gradient.Evaluate(t, r)) : ConvertToColorRGBA32(gradient.maxColor);
    color = ColorRGBA32(uint8_t((uint32_t(color.r) * (g.r + 1u)) >> 8), uint8_t((uint32_t(color.g) * (g.g + 1u)) >> 8),
        uint8_t((uint32_t(color.b) * (g.b + 1u)) >> 8), uint8_t((uint32_t(color.a) * (g.a + 1u)) >> 8));
    return g;
}
