#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"
#include <algorithm>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include <cstdio>

CustomDataModule::CustomDataModule(MemLabelId label)
    : ParticleSystemModule(false)
    , vectors{{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)},
          {MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}}
    , colors{MinMaxGradient(label), MinMaxGradient(label)}
{
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = false;
    for (int stream = 0; stream < kStreams; ++stream)
    {
        modes[stream] = 0;
        vectorComponentCounts[stream] = kComponents;
    }
    for (auto& stream : vectors)
        for (MinMaxCurve& component : stream)
            component.Initialize(kMinMaxCurveScalar, 0.0f);
    for (MinMaxGradient& color : colors)
        color.SetDefaults(kMinMaxGradientColor);
}

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    for (int stream = 0; stream < kStreams; ++stream)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "mode%d", stream);
        ParticleSystemModule::WriteAndClampRange(transfer, modes[stream], 0, 2, name);
        std::snprintf(name, sizeof(name), "vectorComponentCount%d", stream);
        ParticleSystemModule::WriteAndClamp1To4(transfer, vectorComponentCounts[stream], name);
        std::snprintf(name, sizeof(name), "color%d", stream);
        transfer.Transfer(colors[stream], name);
        for (int component = 0; component < kComponents; ++component)
        {
            std::snprintf(name, sizeof(name), "vector%d_%d", stream, component);
            transfer.Transfer(vectors[stream][component], name);
        }
    }
}
KESTU_PARTICLE_TRANSFER_INSTANCES(CustomDataModule)

namespace
{
// A gradient that was never made evaluates as the default, white.
const Gradient& GradientOrWhite(const Gradient* gradient)
{
    static const Gradient white;
    return gradient != nullptr ? *gradient : white;
}

template<bool kFixed>
ColorRGBAf4 EvaluateGradient(const Gradient& gradient, math::float4 times)
{
    return kFixed ? gradient.Evaluate4Fixed(times) : gradient.Evaluate4(times);
}

using math::Lerp;

// Calls group(i, times, count) for the particles [from, to) four at a time; count is below 4
// only in the last group, whose times and seeds past the end are copies of its first lane.
template<class Group>
void ForEachGroup(const ParticleSystemParticles& particles, size_t from, size_t to, Group group)
{
    const float* age = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    const math::float4 toTime = math::Splat(0.01f);
    size_t i = from;
    for (; i + 4 <= to; i += 4)
        group(i, _mm_mul_ps(_mm_loadu_ps(age + i), toTime), seeds + i, size_t(4));
    if (i == to)
        return;
    float tailAge[4];
    uint32_t tailSeeds[4];
    for (size_t k = 0; k < 4; ++k)
    {
        const size_t source = i + k < to ? i + k : i;
        tailAge[k] = age[source];
        tailSeeds[k] = seeds[source];
    }
    group(i, _mm_mul_ps(_mm_loadu_ps(tailAge), toTime), tailSeeds, to - i);
}

inline void Store(float* out, math::float4 values, size_t count)
{
    if (count == 4)
    {
        _mm_storeu_ps(out, values);
        return;
    }
    float lanes[4];
    _mm_storeu_ps(lanes, values);
    std::copy(lanes, lanes + count, out);
}

void UpdateComponent(const MinMaxCurve& curve, uint32_t salt, const ParticleSystemParticles& particles, float* out, size_t from, size_t to)
{
    switch (curve.minMaxState)
    {
        case kMinMaxCurveScalar:
            // Constants are stored as they are: custom data has no range.
            std::fill(out + from, out + to, curve.scalar);
            return;
        case kMinMaxCurveTwoScalars:
        {
            const math::float4 low = math::Splat(curve.minScalar);
            const math::float4 span = math::Splat(curve.scalar - curve.minScalar);
            ForEachGroup(particles, from, to, [&](size_t i, math::float4, const uint32_t* seeds, size_t count) {
                Store(out + i, _mm_add_ps(low, _mm_mul_ps(ParticleRandom01x4(seeds, salt), span)), count);
            });
            return;
        }
        default:
        {
            const float* age = particles.agePercent.data();
            const uint32_t* seeds = particles.randomSeed.data();
            for (size_t i = from; i < to; ++i)
                out[i] = curve.Evaluate(age[i] * 0.01f, ParticleRandom01(seeds[i], salt));
        }
    }
}

template<bool kMinFixed, bool kMaxFixed>
void UpdateColor(const MinMaxGradient& color, uint32_t salt, const ParticleSystemParticles& particles, ParticleFloatStream (&out)[4], size_t from, size_t to)
{
    const Gradient& max = GradientOrWhite(color.FindMaxGradient());
    const Gradient& min = GradientOrWhite(color.FindMinGradient());
    const uint16_t state = color.minMaxState;
    const ColorRGBAf low = color.minColor, high = color.maxColor;
    ForEachGroup(particles, from, to, [&](size_t i, math::float4 times, const uint32_t* seeds, size_t count) {
        ColorRGBAf4 value;
        switch (state)
        {
            case kMinMaxGradientColor:
                value = {math::Splat(high.r), math::Splat(high.g), math::Splat(high.b), math::Splat(high.a)};
                break;
            case kMinMaxGradientGradient:
                value = EvaluateGradient<kMaxFixed>(max, times);
                break;
            case kMinMaxGradientTwoColors:
            {
                const math::float4 r = ParticleRandom01x4(seeds, salt);
                value = {Lerp(math::Splat(low.r), math::Splat(high.r), r), Lerp(math::Splat(low.g), math::Splat(high.g), r),
                    Lerp(math::Splat(low.b), math::Splat(high.b), r), Lerp(math::Splat(low.a), math::Splat(high.a), r)};
                break;
            }
            case kMinMaxGradientTwoGradients:
            {
                const math::float4 r = ParticleRandom01x4(seeds, salt);
                const ColorRGBAf4 a = EvaluateGradient<kMinFixed>(min, times);
                const ColorRGBAf4 b = EvaluateGradient<kMaxFixed>(max, times);
                value = {Lerp(a.r, b.r, r), Lerp(a.g, b.g, r), Lerp(a.b, b.b, r), Lerp(a.a, b.a, r)};
                break;
            }
            default:
                value = EvaluateGradient<kMaxFixed>(max, ParticleRandom01x4(seeds, salt));
        }
        Store(out[0].data() + i, value.r, count);
        Store(out[1].data() + i, value.g, count);
        Store(out[2].data() + i, value.b, count);
        Store(out[3].data() + i, value.a, count);
    });
}
} // namespace

void CustomDataModule::Update(ParticleSystemParticles& particles, size_t from, size_t to) const
{
    to = std::min(to, particles.GetParticleCount());
    if (from >= to)
        return;
    for (int stream = 0; stream < kStreams; ++stream)
    {
        if (!particles.UsesCustomData(stream))
            continue;
        ParticleFloatStream(&out)[kComponents] = particles.customData[stream];
        if (modes[stream] == 1)
        {
            const int count = std::clamp(vectorComponentCounts[stream], 1, kComponents);
            for (int component = 0; component < count; ++component)
                UpdateComponent(vectors[stream][component], VectorStream(stream, component), particles, out[component].data(), from, to);
        }
        else if (modes[stream] == 2)
        {
            const MinMaxGradient& color = colors[stream];
            // Only the gradients the state reads pick the instance.
            const bool maxFixed = color.UsesFixedMaxGradient();
            const bool minFixed = color.UsesFixedMinGradient();
            const uint32_t salt = ColorStream(stream);
            if (minFixed)
                maxFixed ? UpdateColor<true, true>(color, salt, particles, out, from, to) : UpdateColor<true, false>(color, salt, particles, out, from, to);
            else
                maxFixed ? UpdateColor<false, true>(color, salt, particles, out, from, to) : UpdateColor<false, false>(color, salt, particles, out, from, to);
        }
    }
}

namespace
{
const ModulePropertyInfo kCustomDataModuleProperties[] = {
    {"CustomDataModule.enabled", &NonObjectTypes::Bool, 0},
    {"CustomDataModule.vector0_0.scalar", &NonObjectTypes::Float, 1},
    {"CustomDataModule.vector0_0.minScalar", &NonObjectTypes::Float, 2},
    {"CustomDataModule.vector0_1.scalar", &NonObjectTypes::Float, 3},
    {"CustomDataModule.vector0_1.minScalar", &NonObjectTypes::Float, 4},
    {"CustomDataModule.vector0_2.scalar", &NonObjectTypes::Float, 5},
    {"CustomDataModule.vector0_2.minScalar", &NonObjectTypes::Float, 6},
    {"CustomDataModule.vector0_3.scalar", &NonObjectTypes::Float, 7},
    {"CustomDataModule.vector0_3.minScalar", &NonObjectTypes::Float, 8},
    {"CustomDataModule.vector1_0.scalar", &NonObjectTypes::Float, 9},
    {"CustomDataModule.vector1_0.minScalar", &NonObjectTypes::Float, 10},
    {"CustomDataModule.vector1_1.scalar", &NonObjectTypes::Float, 11},
    {"CustomDataModule.vector1_1.minScalar", &NonObjectTypes::Float, 12},
    {"CustomDataModule.vector1_2.scalar", &NonObjectTypes::Float, 13},
    {"CustomDataModule.vector1_2.minScalar", &NonObjectTypes::Float, 14},
    {"CustomDataModule.vector1_3.scalar", &NonObjectTypes::Float, 15},
    {"CustomDataModule.vector1_3.minScalar", &NonObjectTypes::Float, 16},
    {"CustomDataModule.color0.minColor.r", &NonObjectTypes::Float, 17},
    {"CustomDataModule.color0.minColor.g", &NonObjectTypes::Float, 18},
    {"CustomDataModule.color0.minColor.b", &NonObjectTypes::Float, 19},
    {"CustomDataModule.color0.minColor.a", &NonObjectTypes::Float, 20},
    {"CustomDataModule.color0.maxColor.r", &NonObjectTypes::Float, 21},
    {"CustomDataModule.color0.maxColor.g", &NonObjectTypes::Float, 22},
    {"CustomDataModule.color0.maxColor.b", &NonObjectTypes::Float, 23},
    {"CustomDataModule.color0.maxColor.a", &NonObjectTypes::Float, 24},
    {"CustomDataModule.color1.minColor.r", &NonObjectTypes::Float, 25},
    {"CustomDataModule.color1.minColor.g", &NonObjectTypes::Float, 26},
    {"CustomDataModule.color1.minColor.b", &NonObjectTypes::Float, 27},
    {"CustomDataModule.color1.minColor.a", &NonObjectTypes::Float, 28},
    {"CustomDataModule.color1.maxColor.r", &NonObjectTypes::Float, 29},
    {"CustomDataModule.color1.maxColor.g", &NonObjectTypes::Float, 30},
    {"CustomDataModule.color1.maxColor.b", &NonObjectTypes::Float, 31},
    {"CustomDataModule.color1.maxColor.a", &NonObjectTypes::Float, 32},
};

// Rows 1-16: the eight vector curves' scalar and minScalar; 17-24 and 25-32 the two colours.
constexpr int32_t kCustomDataFirstColorRow = 17;
}

void CustomDataModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kCustomDataModuleProperties, ModulePropertyCount(kCustomDataModuleProperties));
}

float CustomDataModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const CustomDataModule& module = system.GetModules().customData;
    if (index == 0)
        return ModulePropertyFlagValue(module.enabled);
    if (index >= 1 && index < kCustomDataFirstColorRow)
    {
        const MinMaxCurve& curve = module.vectors[(index - 1) / 8][((index - 1) / 2) % 4];
        return index % 2 == 1 ? curve.scalar : curve.minScalar;
    }
    if (index >= kCustomDataFirstColorRow && index < ModulePropertyCount(kCustomDataModuleProperties))
        return MinMaxGradientChannel(module.colors[(index - kCustomDataFirstColorRow) / 8], (index - kCustomDataFirstColorRow) % 8);
    return 0.0f;
}

void CustomDataModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kCustomDataModuleProperties, ModulePropertyCount(kCustomDataModuleProperties), index, value, false))
        return;
    CustomDataModule& module = system.GetModules().customData;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else if (index < kCustomDataFirstColorRow)
        WriteMinMaxCurveScalar(module.vectors[(index - 1) / 8][((index - 1) / 2) % 4], index % 2 == 0, value);
    else
        MinMaxGradientChannel(module.colors[(index - kCustomDataFirstColorRow) / 8], (index - kCustomDataFirstColorRow) % 8) = value;
}
