#include "Runtime/Geometry/CompressedAnimationCurve.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr uint32_t kSlopeBits = 6;
constexpr float kTimeUnitsPerSecond = 100.0f;
constexpr double kSecondsPerTimeUnit = 0.01;

// Hundredths of a second after origin, truncated; values outside the 32 bits stop at their ends.
uint32_t TimeUnits(float time, float origin)
{
    const float units = (time - origin) * kTimeUnitsPerSecond;
    if (!(units > 0.0f))
        return 0;
    if (units >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(units);
}
} // namespace

void CompressedAnimationCurve::CompressQuatCurve(const basic_string& path, const AnimationCurveTpl<Quaternionf>& curve)
{
    const size_t n = curve.m_Curve.size();
    const KeyframeTpl<Quaternionf>* keys = curve.m_Curve.data();

    float origin = 0.0f;
    for (size_t i = 0; i < n; ++i)
        origin = std::min(origin, keys[i].time);
    dynamic_array<uint32_t> deltas(n, MemLabelIdentifier::TempAlloc);
    uint32_t previous = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t units = TimeUnits(keys[i].time, origin);
        deltas[i] = units - previous;
        previous = units;
    }
    m_Times.PackInts(deltas.data(), n);

    dynamic_array<Quaternionf> values(n, MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < n; ++i)
        values[i] = keys[i].value;
    m_Values.PackQuats(values.data(), n);

    // In-slopes of every key, then out-slopes; the out-slopes only when some key's differ (a NaN
    // never equals itself, so its key keeps both).
    dynamic_array<float> slopes(8 * n, MemLabelIdentifier::TempAlloc);
    bool split = false;
    for (size_t i = 0; i < n; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            const float in = keys[i].inSlope.GetPtr()[c];
            const float out = keys[i].outSlope.GetPtr()[c];
            slopes[4 * i + c] = in;
            slopes[4 * (n + i) + c] = out;
            split |= !(in == out);
        }
    }
    m_Slopes.PackFloats(slopes.data(), 1, sizeof(float), int((split ? 8 : 4) * n), kSlopeBits, false);

    m_PreInfinity = curve.m_PreInfinity;
    m_PostInfinity = curve.m_PostInfinity;
    m_Path = path;
}

namespace
{
const char* StructuralDamage(const CompressedAnimationCurve& record)
{
    if (!record.m_Times.IsIntact())
        return "its key times are damaged";
    const uint64_t n = record.m_Times.m_NumItems;
    if (record.m_Values.m_NumItems != n || !record.m_Values.IsIntact())
        return "its key values do not match its key times";
    const uint64_t slopes = record.m_Slopes.m_NumItems;
    if ((slopes != 4 * n && slopes != 8 * n) || !record.m_Slopes.IsIntact())
        return "its key slopes do not match its key times";
    return nullptr;
}
} // namespace

bool CompressedAnimationCurve::DecompressQuatCurve(basic_string& path, AnimationCurveTpl<Quaternionf>& curve, DecodeReport* report) const
{
    DecodeReport ignored;
    if (report == nullptr)
        report = &ignored;
    *report = DecodeReport();
    curve.m_Curve.clear();
    curve.InvalidateCache();
    path = m_Path;
    report->damage = StructuralDamage(*this);
    if (report->damage != nullptr)
        return false;

    const size_t n = m_Times.m_NumItems;
    dynamic_array<uint32_t> deltas(n, MemLabelIdentifier::TempAlloc);
    m_Times.UnpackInts(deltas.data());
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i)
    {
        sum += deltas[i];
        if (sum > std::numeric_limits<uint32_t>::max())
        {
            // The stored sum is unsigned 32-bit: wrapping would make the times run backwards.
            report->damage = "its key times run backwards";
            return false;
        }
    }
    dynamic_array<Quaternionf> values(n, MemLabelIdentifier::TempAlloc);
    m_Values.UnpackQuats(values.data());
    dynamic_array<float> slopes(m_Slopes.m_NumItems, MemLabelIdentifier::TempAlloc);
    m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float));
    const bool split = m_Slopes.m_NumItems == 8 * n;

    curve.m_Curve.reserve(n);
    sum = 0;
    for (size_t i = 0; i < n; ++i)
    {
        sum += deltas[i];
        KeyframeTpl<Quaternionf> key;
        key.time = float(double(sum) * kSecondsPerTimeUnit);
        key.value = values[i];
        for (int c = 0; c < 4; ++c)
        {
            key.inSlope.GetPtr()[c] = slopes[4 * i + c];
            key.outSlope.GetPtr()[c] = slopes[(split ? 4 * (n + i) : 4 * i) + c];
        }
        // Keys closer than a hundredth of a second come back at one time: a segment of length 0
        // cannot be evaluated, so the later key replaces the earlier.
        if (!curve.m_Curve.empty() && curve.m_Curve.back().time == key.time)
        {
            curve.m_Curve.back() = key;
            ++report->collapsedKeys;
            continue;
        }
        curve.m_Curve.push_back(key);
    }
    curve.m_PreInfinity = m_PreInfinity;
    curve.InvalidateCache();
    curve.m_PostInfinity = m_PostInfinity;
    curve.InvalidateCache();
    return true;
}
