#include "Runtime/ParticleSystem/Curves/PolynomialCurve.h"
#include <cmath>
#include <cstring>
#include "Runtime/ParticleSystem/Curves/CurveRanges.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"

using math::float4;

namespace
{
// The cubic between keys left and right as the curve's evaluation cache computes it, x measured
// from the left key.
void SegmentBetweenKeys(const AnimationCurve& curve, int left, float (&out)[4])
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, left, left + 1, 0.0f);
    std::memcpy(out, cache.coeff, sizeof(out));
}

void SetConstant(float (&segment)[4], float value)
{
    segment[0] = segment[1] = segment[2] = 0.0f;
    segment[3] = value;
}

void Scale(float (&segment)[4], float s0, float s1, float s2, float s3)
{
    segment[0] *= s0;
    segment[1] *= s1;
    segment[2] *= s2;
    segment[3] *= s3;
}

// x (c3 + x (c2 + x (c1 + x c0))), as the integrated forms are evaluated.
inline float IntegratedAt(const float (&c)[4], float x)
{
    return x * (c[3] + x * (c[2] + x * (c[1] + x * c[0])));
}

inline float4 HornerTimesX(const float (&c)[4], float4 x)
{
    float4 p = _mm_add_ps(_mm_mul_ps(math::Splat(c[0]), x), math::Splat(c[1]));
    p = _mm_add_ps(_mm_mul_ps(p, x), math::Splat(c[2]));
    p = _mm_add_ps(_mm_mul_ps(p, x), math::Splat(c[3]));
    return _mm_mul_ps(p, x);
}

// The range of a double-integrated form sampled at 0.05, 0.10, ... 1.00, (0, 0) included.
template<class Form>
Vector2f SampleDoubleIntegral(const Form& form)
{
    Vector2f range(0.0f, 0.0f);
    for (int i = 0; i < 20; i += 4)
    {
        const float4 times = _mm_mul_ps(math::Set(float(i + 1), float(i + 2), float(i + 3), float(i + 4)), math::Splat(0.05f));
        alignas(16) float values[4];
        _mm_store_ps(values, form.EvaluateDoubleIntegral(times));
        for (float v : values)
            WidenRange(range, v);
    }
    return range;
}
}

// ---- two segments ----

TwoSegmentCubic::TwoSegmentCubic() : segments{}, split(1.0f), integralAtSplit(0.0f)
{
}

bool TwoSegmentCubic::IsBuildable(const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count > 3 || curve.IsWeighted())
        return false;
    if (count < 2)
        return true;
    return std::fabs(curve.GetKey(0).time) <= 0.0001f && std::fabs(curve.GetKey(count - 1).time - 1.0f) <= 0.0001f;
}

bool TwoSegmentCubic::Build(const AnimationCurve& curve, float multiplier)
{
    if (!IsBuildable(curve))
        return false;
    *this = TwoSegmentCubic();
    const int count = curve.GetKeyCount();
    if (count == 0)
        return true;
    if (count == 1)
    {
        SetConstant(segments[0], curve.GetKey(0).value * multiplier);
        SetConstant(segments[1], curve.GetKey(0).value * multiplier);
        return true;
    }
    SegmentBetweenKeys(curve, 0, segments[0]);
    if (count == 3)
    {
        SegmentBetweenKeys(curve, 1, segments[1]);
        split = curve.GetKey(1).time;
    }
    else
        std::memcpy(segments[1], segments[0], sizeof(segments[1]));
    for (float(&segment)[4] : segments)
        Scale(segment, multiplier, multiplier, multiplier, multiplier);
    return true;
}

void TwoSegmentCubic::Integrate()
{
    for (float(&segment)[4] : segments)
        Scale(segment, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
}

float TwoSegmentCubic::EvaluateIntegral(float t) const
{
    const float first = t < split ? t : split;
    const float second = t - split > 0.0f ? t - split : 0.0f;
    return IntegratedAt(segments[0], first) + IntegratedAt(segments[1], second);
}

float4 TwoSegmentCubic::EvaluateIntegral(float4 t) const
{
    // min and max give split and 0 for NaN, as the comparisons of the single form do.
    const float4 s = math::Splat(split);
    const float4 first = _mm_min_ps(t, s);
    const float4 second = _mm_max_ps(_mm_sub_ps(t, s), _mm_setzero_ps());
    return _mm_add_ps(HornerTimesX(segments[0], first), HornerTimesX(segments[1], second));
}

void TwoSegmentCubic::DoubleIntegrate()
{
    const float s = split;
    const float(&c)[4] = segments[0];
    integralAtSplit = s * (c[3] + s * (c[2] / 2.0f + s * (c[1] / 3.0f + s * c[0] / 4.0f)));
    for (float(&segment)[4] : segments)
        Scale(segment, 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
}

float4 TwoSegmentCubic::EvaluateDoubleIntegral(float4 t) const
{
    const float4 s = math::Splat(split);
    const float4 g = _mm_min_ps(t, s);
    const float4 f = _mm_max_ps(_mm_sub_ps(t, s), math::Zero());
    // g^2 (c3 + g (...)) = g (g (c3 + ...)): HornerTimesX gives the inner x (c3 + ...).
    float4 result = _mm_mul_ps(g, HornerTimesX(segments[0], g));
    result = _mm_add_ps(result, _mm_mul_ps(f, math::Splat(integralAtSplit)));
    return _mm_add_ps(result, _mm_mul_ps(f, HornerTimesX(segments[1], f)));
}

Vector2f TwoSegmentCubic::FindIntegralRange() const
{
    Vector2f range(0.0f, 0.0f);
    const float starts[2] = {0.0f, split};
    const float ends[2] = {split, 1.0f};
    for (int b = 0; b < 2; ++b)
    {
        const float(&c)[4] = segments[b];
        float roots[3];
        const int count = SolveCubicRoots(4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3], roots);
        for (int i = 0; i < count; ++i)
        {
            const float t = roots[i] + starts[b];
            if (t >= starts[b] && t < ends[b])
                WidenRange(range, EvaluateIntegral(t));
        }
        WidenRange(range, EvaluateIntegral(ends[b]));
    }
    return range;
}

Vector2f TwoSegmentCubic::FindDoubleIntegralRange() const
{
    return SampleDoubleIntegral(*this);
}

void MinMaxTwoSegmentCubics::Build(const MinMaxCurve& curve)
{
    max = curve.GetMaxPolynomial();
    min = curve.minMaxState == kMinMaxCurveTwoCurves ? curve.GetMinPolynomial() : max;
}

void MinMaxTwoSegmentCubics::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxTwoSegmentCubics::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

// ---- up to eight segments ----

SegmentedCubic::SegmentedCubic() : segments{}, integralCache{}, doubleIntegralCache{}, endTimes{}, segmentCount(1)
{
    endTimes[0] = kLastSegmentEnd;
}

SegmentedCubicBuildResult SegmentedCubic::CheckBuildable(const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return kSegmentedCubicBuildable;
    int needed;
    if (curve.GetKey(0).time == 0.0f)
        needed = count - 1;
    else
    {
        const int wrap = curve.GetPreWrapMode();
        if (wrap == 4 || wrap == 2)
            return kSegmentedCubicPreInfinityWraps;
        needed = count;
    }
    if (curve.GetKey(count - 1).time != 1.0f)
    {
        const int wrap = curve.GetPostWrapMode();
        if (wrap == 4 || wrap == 2)
            return kSegmentedCubicPostInfinityWraps;
        ++needed;
    }
    return needed <= kMaxSegments ? kSegmentedCubicBuildable : kSegmentedCubicTooManySegments;
}

bool SegmentedCubic::Build(const AnimationCurve& curve, float multiplier)
{
    *this = SegmentedCubic();
    const int count = curve.GetKeyCount();
    if (count == 0)
    {
        SetConstant(segments[0], multiplier);
        return true;
    }
    if (count == 1)
    {
        SetConstant(segments[0], curve.GetKey(0).value * multiplier);
        return true;
    }

    // Segments past the eighth are dropped (the curve changed after its check).
    bool fits = true;
    int written = 0;
    const auto next = [&](float endTime) -> int {
        if (written == kMaxSegments)
        {
            fits = false;
            return -1;
        }
        endTimes[written] = endTime;
        return written++;
    };
    const Keyframe& first = curve.GetKey(0);
    const Keyframe& last = curve.GetKey(count - 1);
    if (first.time != 0.0f)
        SetConstant(segments[next(first.time)], first.value);
    for (int i = 0; i + 1 < count && fits; ++i)
    {
        const int b = next(curve.GetKey(i + 1).time);
        if (b >= 0)
            SegmentBetweenKeys(curve, i, segments[b]);
    }
    if (fits && last.time != 1.0f)
    {
        const int b = next(kLastSegmentEnd);
        if (b >= 0)
            SetConstant(segments[b], last.value);
    }
    segmentCount = written;
    endTimes[written - 1] = kLastSegmentEnd;
    for (int b = 0; b < written; ++b)
        Scale(segments[b], multiplier, multiplier, multiplier, multiplier);
    return fits;
}

void SegmentedCubic::ComputeIntegralCache()
{
    float sum = 0.0f;
    for (int b = 0; b < segmentCount; ++b)
    {
        integralCache[b] = sum;
        if (b + 1 == segmentCount)
            break;
        const float(&c)[4] = segments[b];
        const float d = endTimes[b] - SegmentStart(b);
        sum += d * (c[3] + d * (c[2] / 2.0f + d * (c[1] / 3.0f + d * c[0] / 4.0f)));
    }
}

void SegmentedCubic::Integrate()
{
    ComputeIntegralCache();
    for (int b = 0; b < segmentCount; ++b)
        Scale(segments[b], 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
}

void SegmentedCubic::DoubleIntegrate()
{
    ComputeIntegralCache();
    for (int b = 0; b < segmentCount; ++b)
        Scale(segments[b], 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
    float sum = 0.0f;
    for (int b = 0; b < segmentCount; ++b)
    {
        doubleIntegralCache[b] = sum;
        const float length = endTimes[b] - SegmentStart(b);
        const float d = length > 0.0f ? length : 0.0f;
        sum += integralCache[b] * d + d * IntegratedAt(segments[b], d);
    }
}

namespace
{
// Walks the segments from the first that ends at or after one of the times; each time takes the
// value of every segment until one ends at or after it. value(b, x) is the lanes' value in
// segment b at x = t - start b.
template<class Value>
float4 EvaluateSegments(const float* endTimes, int count, float4 t, Value value)
{
    int b = 0;
    while (b < count && _mm_movemask_ps(_mm_cmpge_ps(math::Splat(endTimes[b]), t)) == 0)
        ++b;
    if (b == count)
        return math::Splat(1.0f);
    float4 result = math::Zero();
    float4 settled = math::Zero();
    for (; b < count; ++b)
    {
        const float4 start = math::Splat(b == 0 ? 0.0f : endTimes[b - 1]);
        result = math::Select(value(b, _mm_sub_ps(t, start)), result, settled);
        settled = _mm_or_ps(settled, _mm_cmpge_ps(math::Splat(endTimes[b]), t));
        if (_mm_movemask_ps(settled) == 0xF)
            break;
    }
    return result;
}
}

float4 SegmentedCubic::EvaluateIntegral(float4 t) const
{
    return EvaluateSegments(endTimes, segmentCount, t, [this](int b, float4 x) {
        return _mm_add_ps(math::Splat(integralCache[b]), HornerTimesX(segments[b], x));
    });
}

float4 SegmentedCubic::EvaluateDoubleIntegral(float4 t) const
{
    return EvaluateSegments(endTimes, segmentCount, t, [this](int b, float4 x) {
        const float4 linear = _mm_add_ps(math::Splat(doubleIntegralCache[b]), _mm_mul_ps(x, math::Splat(integralCache[b])));
        return _mm_add_ps(linear, _mm_mul_ps(x, HornerTimesX(segments[b], x)));
    });
}

Vector2f SegmentedCubic::FindIntegralRange() const
{
    Vector2f range(0.0f, 0.0f);
    const auto integralAt = [this](float t) { return _mm_cvtss_f32(EvaluateIntegral(math::Splat(t))); };
    for (int b = 0; b < segmentCount; ++b)
    {
        const float(&c)[4] = segments[b];
        const float start = SegmentStart(b);
        const float end = endTimes[b];
        float roots[3];
        const int count = SolveCubicRoots(4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3], roots);
        for (int i = 0; i < count; ++i)
        {
            const float t = start + roots[i];
            if (t >= start && t < end)
                WidenRange(range, integralAt(t));
        }
        WidenRange(range, integralAt(end));
    }
    return range;
}

Vector2f SegmentedCubic::FindDoubleIntegralRange() const
{
    return SampleDoubleIntegral(*this);
}

namespace
{
// A curve storage not made yet evaluates as the flat default line it would be made with.
bool BuildSegments(SegmentedCubic& target, const AnimationCurve* curve, float lineScalar, float multiplier, MemLabelId label)
{
    if (curve != nullptr)
        return target.Build(*curve, multiplier);
    AnimationCurve flat(label);
    MinMaxCurve::SetFlatLine(flat, lineScalar);
    return target.Build(flat, multiplier);
}
}

bool MinMaxSegmentedCubics::Build(const MinMaxCurve& curve)
{
    const bool maxFits = BuildSegments(max, curve.FindMaxCurve(), curve.scalar, curve.scalar, curve.GetMemLabel());
    if (curve.minMaxState != kMinMaxCurveTwoCurves)
    {
        min = max;
        return maxFits;
    }
    const bool minFits = BuildSegments(min, curve.FindMinCurve(), curve.minScalar, curve.scalar, curve.GetMemLabel());
    return maxFits && minFits;
}

void MinMaxSegmentedCubics::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxSegmentedCubics::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

Vector2f MinMaxSegmentedCubics::FindIntegralRange() const
{
    return CombineRanges(min.FindIntegralRange(), max.FindIntegralRange());
}

Vector2f MinMaxSegmentedCubics::FindDoubleIntegralRange() const
{
    return CombineRanges(min.FindDoubleIntegralRange(), max.FindDoubleIntegralRange());
}
