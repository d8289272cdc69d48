// Shared by the curve tests: keys and curves written out in a line.
#pragma once
#include <vector>
#include "Runtime/Math/AnimationCurve.h"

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
}
