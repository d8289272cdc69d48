// Shared by the curve tests: keys and curves written out in a line, and a constant curve's
// stored layout.
#pragma once
#include <vector>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

namespace curvetest
{
inline Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

inline AnimationCurve CurveOf(const std::vector<Keyframe>& keys)
{
    AnimationCurve curve;
    for (const Keyframe& k : keys)
        curve.m_Curve.push_back(k);
    return curve;
}

// A MinMaxCurve constant as laid out: mode, padding, scalar, minScalar, two empty curves.
inline transfertest::ByteLayout& PutConstant(transfertest::ByteLayout& layout, float value)
{
    layout.Put<uint16_t>(0).Pad(2).Put(value).Put(value);
    for (int curve = 0; curve < 2; ++curve)
        layout.Put<int32_t>(0).Put<int32_t>(2).Put<int32_t>(2).Put<int32_t>(4);
    return layout;
}
}
