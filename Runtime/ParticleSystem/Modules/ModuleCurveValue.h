// What the module kernels share:
// - MinMaxCurveVariant::Value: how a kernel forms a curve's value, picked once per curve
//   (GetMinMaxCurveVariant, WithCurveVariant), so that the particle loops test no mode;
// - ModuleCurveLanes: that value for four particles at once or for one, the polynomial forms
//   four-wide, the keys lane by lane;
// - ForEachParticleGroup: a range four particles at a time. The lanes of a short last group past
//   the range repeat its first particle and are never stored, so that a kernel writes its own
//   range only (ranges of one store may be updated one after the other, or side by side).
// A mode above 3 reads as the constant, as the readers keep it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <type_traits>
#include "Runtime/Math/SimdMath.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/PolynomialCurve.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

// How a kernel evaluates a curve, chosen once per call from its mode word: two constants mixed by
// the random value, a constant, the optimised polynomial forms (two mixed, or the max one), or
// the keys of the generic curve.
struct MinMaxCurveVariant
{
    enum Value : int32_t
    {
        TwoConstants = 0,
        Constant = 1,
        TwoOptimizedCurves = 2,
        OptimizedCurve = 3,
        GenericCurve = 4,
    };
};

inline MinMaxCurveVariant::Value GetMinMaxCurveVariant(const MinMaxCurve& curve)
{
    const uint16_t state = curve.minMaxState;
    if (state == kMinMaxCurveTwoScalars)
        return MinMaxCurveVariant::TwoConstants;
    if (state == kMinMaxCurveScalar || state > kMinMaxCurveTwoScalars)
        return MinMaxCurveVariant::Constant;
    if (!curve.IsOptimized())
        return MinMaxCurveVariant::GenericCurve;
    return state == kMinMaxCurveTwoCurves ? MinMaxCurveVariant::TwoOptimizedCurves : MinMaxCurveVariant::OptimizedCurve;
}

template<class Function>
inline void WithCurveVariant(MinMaxCurveVariant::Value variant, Function&& function)
{
    switch (variant)
    {
        case MinMaxCurveVariant::TwoConstants: function(std::integral_constant<MinMaxCurveVariant::Value, MinMaxCurveVariant::TwoConstants>()); break;
        case MinMaxCurveVariant::TwoOptimizedCurves: function(std::integral_constant<MinMaxCurveVariant::Value, MinMaxCurveVariant::TwoOptimizedCurves>()); break;
        case MinMaxCurveVariant::OptimizedCurve: function(std::integral_constant<MinMaxCurveVariant::Value, MinMaxCurveVariant::OptimizedCurve>()); break;
        case MinMaxCurveVariant::GenericCurve: function(std::integral_constant<MinMaxCurveVariant::Value, MinMaxCurveVariant::GenericCurve>()); break;
        default: function(std::integral_constant<MinMaxCurveVariant::Value, MinMaxCurveVariant::Constant>()); break;
    }
}

// Four particles from index on; count is below 4 in a short last group only.
struct ParticleGroup
{
    size_t index;
    size_t count;

    // The lanes of a stream; a short group repeats its first particle past its end.
    math::float4 Load(const float* stream) const
    {
        if (count == 4)
            return _mm_loadu_ps(stream + index);
        alignas(16) float lanes[4];
        for (size_t k = 0; k < 4; ++k)
            lanes[k] = stream[index + (k < count ? k : 0)];
        return _mm_load_ps(lanes);
    }
    // agePercent x 0.01.
    math::float4 NormalisedAges(const float* agePercent) const { return math::Mul(Load(agePercent), math::Splat(0.01f)); }
    // The group's seeds, with the same repetition, in four words.
    const uint32_t* Seeds(const uint32_t* seeds, uint32_t (&lanes)[4]) const
    {
        if (count == 4)
            return seeds + index;
        for (size_t k = 0; k < 4; ++k)
            lanes[k] = seeds[index + (k < count ? k : 0)];
        return lanes;
    }
    // ParticleRandom01 of the group's seeds with the salt.
    math::float4 Random01(const uint32_t* seeds, uint32_t salt) const
    {
        uint32_t lanes[4];
        return ParticleRandom01x4(Seeds(seeds, lanes), salt);
    }
    // Only the group's own particles.
    void Store(float* stream, math::float4 values) const
    {
        if (count == 4)
        {
            _mm_storeu_ps(stream + index, values);
            return;
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, values);
        std::copy(lanes, lanes + count, stream + index);
    }
};

// group(ParticleGroup) for the particles [first, end), four at a time from first.
template<class Group>
inline void ForEachParticleGroup(size_t first, size_t end, Group&& group)
{
    for (size_t i = first; i < end; i += 4)
        group(ParticleGroup{i, std::min<size_t>(4, end - i)});
}

// Modes 1 and 2 read curves.
inline bool IsCurveMode(uint16_t mode)
{
    return mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves;
}

// A curve's value at normalised times t with random values r, by the variant hard-wired in. The
// polynomial variants read forms the curve holds: pick them through GetMinMaxCurveVariant.
template<MinMaxCurveVariant::Value kVariant>
struct ModuleCurveLanes
{
    static constexpr bool kUsesTime = kVariant != MinMaxCurveVariant::Constant && kVariant != MinMaxCurveVariant::TwoConstants;
    static constexpr bool kUsesRandom = kVariant != MinMaxCurveVariant::Constant && kVariant != MinMaxCurveVariant::OptimizedCurve;

    explicit ModuleCurveLanes(const MinMaxCurve& curve)
        : curve(curve)
    {
        if constexpr (kVariant == MinMaxCurveVariant::OptimizedCurve || kVariant == MinMaxCurveVariant::TwoOptimizedCurves)
            max = curve.GetMaxPolynomial();
        if constexpr (kVariant == MinMaxCurveVariant::TwoOptimizedCurves)
            min = curve.GetMinPolynomial();
    }

    float Evaluate(float t, float r) const
    {
        if constexpr (kVariant == MinMaxCurveVariant::Constant)
            return curve.scalar;
        else if constexpr (kVariant == MinMaxCurveVariant::TwoConstants)
            return curve.minScalar + r * (curve.scalar - curve.minScalar);
        else if constexpr (kVariant == MinMaxCurveVariant::OptimizedCurve)
            return max.Evaluate(t);
        else if constexpr (kVariant == MinMaxCurveVariant::TwoOptimizedCurves)
        {
            const float low = min.Evaluate(t);
            return low + r * (max.Evaluate(t) - low);
        }
        else
            return curve.Evaluate(t, r);
    }

    math::float4 Evaluate(math::float4 t, math::float4 r) const
    {
        if constexpr (kVariant == MinMaxCurveVariant::Constant)
            return math::Splat(curve.scalar);
        else if constexpr (kVariant == MinMaxCurveVariant::TwoConstants)
            return math::Add(math::Splat(curve.minScalar), math::Mul(r, math::Splat(curve.scalar - curve.minScalar)));
        else if constexpr (kVariant == MinMaxCurveVariant::OptimizedCurve)
            return max.Evaluate(t);
        else if constexpr (kVariant == MinMaxCurveVariant::TwoOptimizedCurves)
            return math::Lerp(min.Evaluate(t), max.Evaluate(t), r);
        else
        {
            // The keys one particle at a time.
            alignas(16) float times[4], randoms[4], values[4];
            _mm_store_ps(times, t);
            _mm_store_ps(randoms, r);
            for (int lane = 0; lane < 4; ++lane)
                values[lane] = curve.Evaluate(times[lane], randoms[lane]);
            return _mm_load_ps(values);
        }
    }

    // The value for a group at its particles' normalised ages, read only when the variant uses them.
    math::float4 EvaluateAtAges(const ParticleGroup& group, const float* agePercent, const uint32_t* seeds, uint32_t salt) const
    {
        if constexpr (kUsesTime)
            return Evaluate(group, group.NormalisedAges(agePercent), seeds, salt);
        else
            return Evaluate(group, math::Zero(), seeds, salt);
    }

    // The value for a group, drawing its random values from seeds with the salt when the variant
    // uses them.
    math::float4 Evaluate(const ParticleGroup& group, math::float4 t, const uint32_t* seeds, uint32_t salt) const
    {
        if constexpr (kUsesRandom)
            return Evaluate(t, group.Random01(seeds, salt));
        else
            return Evaluate(t, math::Zero());
    }

    const MinMaxCurve& curve;
    TwoSegmentCubic max;
    TwoSegmentCubic min;
};

// Size factors: negative values and NaN give 0 (max returns its second operand for NaN).
inline float NonNegativeSizeFactor(float value)
{
    return value > 0.0f ? value : 0.0f;
}

inline math::float4 NonNegativeSizeFactor(math::float4 value)
{
    return _mm_max_ps(value, math::Zero());
}
