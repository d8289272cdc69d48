// Polynomial forms of a keyframe curve over a particle's normalised age, for the kernels that
// evaluate a curve for many particles or need its first or second integral (a velocity curve
// integrated once is a displacement, a force curve integrated twice too):
//
// - TwoSegmentCubic: at most two cubics, split at the middle key; the fast form every curve-mode
//   MinMaxCurve keeps beside its AnimationCurve when the curve fits (at most three keys at 0, the
//   split and 1, no weighted tangents). Its coefficients include the curve's multiplier.
// - SegmentedCubic: up to eight cubics with running integrals at the segment starts, for
//   integrable curves that the two-segment form cannot hold; evaluated four times at once.
//
// Coefficients are (c0, c1, c2, c3) for c0 x^3 + c1 x^2 + c2 x + c3, x measured from the segment
// start. Integrate and DoubleIntegrate rescale them in place, after which only the matching
// integral evaluations apply. Ranges are over normalised time [0, 1], as (min, max) in (x, y).
//
// Plain values: any thread may build and evaluate its own copies.
#pragma once
#include <cstdint>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Math/Vector2.h"

class MinMaxCurve;

struct TwoSegmentCubic
{
    float segments[2][4]; // segment 0 on [0, split] in x = t; segment 1 on (split, 1] in x = t - split
    float split;
    float integralAtSplit; // of segment 0 over [0, split]; set by DoubleIntegrate only

    // Zero coefficients, split 1.
    TwoSegmentCubic();

    // At most three keys, none weighted; with two or three, the first at 0 and the last at 1
    // (within 0.0001).
    static bool IsBuildable(const AnimationCurve& curve);
    // The curve times multiplier; false, and the form left as it was, when it is not buildable.
    bool Build(const AnimationCurve& curve, float multiplier);

    float Evaluate(float t) const;
    // Four times at once, each lane computed as the single form computes it.
    math::float4 Evaluate(math::float4 t) const;

    void Integrate();
    // Integral from 0 to t (after Integrate); the four-wide form lane for lane the same.
    float EvaluateIntegral(float t) const;
    math::float4 EvaluateIntegral(math::float4 t) const;
    void DoubleIntegrate();
    // Double integral from 0 to t (after DoubleIntegrate), four times at once.
    math::float4 EvaluateDoubleIntegral(math::float4 t) const;

    // (after Integrate) the range of the integral over [0, 1], 0 included.
    Vector2f FindIntegralRange() const;
    // (after DoubleIntegrate) the range of the double integral sampled at 0.05, 0.10, ... 1.00, 0
    // included.
    Vector2f FindDoubleIntegralRange() const;
};

// The two-segment forms of a MinMaxCurve whose optimized flag is set; outside the two-curve mode
// the min member repeats the max member.
struct MinMaxTwoSegmentCubics
{
    TwoSegmentCubic max;
    TwoSegmentCubic min;

    void Build(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

enum SegmentedCubicBuildResult : int32_t
{
    kSegmentedCubicBuildable = 0,
    kSegmentedCubicPreInfinityWraps = 1,  // first key after 0, and the curve repeats or ping-pongs before it
    kSegmentedCubicPostInfinityWraps = 2, // last key before 1, and the curve repeats or ping-pongs after it
    kSegmentedCubicTooManySegments = 3,   // more than kMaxSegments needed
};

struct SegmentedCubic
{
    static constexpr int kMaxSegments = 8;
    // The last segment's end, so that t = 1 always falls inside.
    static constexpr float kLastSegmentEnd = 1.01f;

    float segments[kMaxSegments][4];
    float integralCache[kMaxSegments];       // integral from 0 to each segment's start
    float doubleIntegralCache[kMaxSegments]; // double integral from 0 to each segment's start
    float endTimes[kMaxSegments];            // segment b starts at end b - 1 (segment 0 at 0)
    int32_t segmentCount;

    // One zero segment to kLastSegmentEnd.
    SegmentedCubic();

    static SegmentedCubicBuildResult CheckBuildable(const AnimationCurve& curve);
    // The curve times multiplier: constants before the first key and after the last, a cubic
    // between each two keys. A curve that needs more than kMaxSegments (it changed after
    // CheckBuildable passed) fills only what fits and gives false: its integrals are wrong.
    bool Build(const AnimationCurve& curve, float multiplier);

    void Integrate();
    void DoubleIntegrate();
    // Integral (after Integrate) and double integral (after DoubleIntegrate) from 0 to each of
    // four times; every result is 1 when all four lie beyond the last segment's end.
    math::float4 EvaluateIntegral(math::float4 t) const;
    math::float4 EvaluateDoubleIntegral(math::float4 t) const;

    // (after Integrate) the range of the integral over [0, kLastSegmentEnd], 0 included.
    Vector2f FindIntegralRange() const;
    // (after DoubleIntegrate) the range sampled at 0.05, 0.10, ... 1.00, 0 included.
    Vector2f FindDoubleIntegralRange() const;

private:
    float SegmentStart(int b) const { return b == 0 ? 0.0f : endTimes[b - 1]; }
    // The integral of each un-integrated segment up to its start.
    void ComputeIntegralCache();
};

// The general forms of a MinMaxCurve (multiplier scalar); outside the two-curve mode the min
// member repeats the max member.
struct MinMaxSegmentedCubics
{
    SegmentedCubic max;
    SegmentedCubic min;

    // False when a curve needed more segments than the form holds.
    bool Build(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
    // (after Integrate) the lower minimum and the higher maximum of the two members.
    Vector2f FindIntegralRange() const;
    // (after DoubleIntegrate) the same for the sampled double integrals.
    Vector2f FindDoubleIntegralRange() const;
};

// The range grown to hold value; a NaN leaves it as it was.
inline void WidenRange(Vector2f& range, float value)
{
    if (value < range.x)
        range.x = value;
    if (value > range.y)
        range.y = value;
}

// The lower minimum and the higher maximum.
inline Vector2f CombineRanges(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x < b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
}

inline float TwoSegmentCubic::Evaluate(float t) const
{
    const bool second = t > split;
    const float* c = segments[second ? 1 : 0];
    const float x = second ? t - split : t;
    return c[3] + x * (c[2] + x * (c[1] + x * c[0]));
}

inline math::float4 TwoSegmentCubic::Evaluate(math::float4 t) const
{
    const math::float4 s = math::Splat(split);
    const math::float4 second = _mm_cmpgt_ps(t, s);
    const math::float4 x = math::Select(t, _mm_sub_ps(t, s), second);
    math::float4 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = math::Select(math::Splat(segments[0][i]), math::Splat(segments[1][i]), second);
    return _mm_add_ps(c[3], _mm_mul_ps(x, _mm_add_ps(c[2], _mm_mul_ps(x, _mm_add_ps(c[1], _mm_mul_ps(x, c[0]))))));
}
