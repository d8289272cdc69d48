// A module curve's value for one particle with the mode fixed at compile time, so that the
// particle loops of the module kernels test no mode; WithCurveMode picks the instance once per
// curve. A mode above 3 reads as the constant, as the readers keep it.
#pragma once
#include <type_traits>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"

// Modes 1 and 2 read curves.
inline bool IsCurveMode(uint16_t mode)
{
    return mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves;
}

template<int Mode>
inline float ModuleCurveValue(const MinMaxCurve& curve, float t, float r)
{
    if constexpr (Mode == kMinMaxCurveScalar)
        return curve.scalar;
    else if constexpr (Mode == kMinMaxCurveTwoScalars)
        return curve.minScalar + r * (curve.scalar - curve.minScalar);
    else
        return curve.Evaluate(t, r);
}

template<class Function>
inline void WithCurveMode(uint16_t mode, Function&& function)
{
    switch (mode)
    {
        case kMinMaxCurveCurve: function(std::integral_constant<int, kMinMaxCurveCurve>()); break;
        case kMinMaxCurveTwoCurves: function(std::integral_constant<int, kMinMaxCurveTwoCurves>()); break;
        case kMinMaxCurveTwoScalars: function(std::integral_constant<int, kMinMaxCurveTwoScalars>()); break;
        default: function(std::integral_constant<int, kMinMaxCurveScalar>()); break;
    }
}

// A size factor: negative values and NaN give 0.
inline float NonNegativeSizeFactor(float value)
{
    return value > 0.0f ? value : 0.0f;
}
