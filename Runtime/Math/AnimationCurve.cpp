#include "Runtime/Math/AnimationCurve.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
template<class T> using Comp = curve_detail::Components<T>;

inline bool IsFinite(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return (bits & 0x7F800000u) != 0x7F800000u;
}

template<class T>
inline T ZeroValue()
{
    T v;
    curve_detail::SetAllComponents(v, 0.0f);
    return v;
}

constexpr float kInfinity = __builtin_huge_valf();

// cbrt as exp(ln|v| / 3) with the sign of v: the logarithm in single precision, the division and
// the exponential in double.
inline float CubeRoot(float v)
{
    const float l = std::log(std::fabs(v));
    const float r = static_cast<float>(std::exp(static_cast<double>(l) / 3.0));
    return v < 0.0f ? -r : r;
}

inline bool InUnitRange(float u) { return u >= 0.0f && u <= 1.0f; }

// The Bezier parameter u whose time polynomial a3 u^3 + a2 u^2 + a1 u equals x.
float BezierParameter(float x, float w1, float w2)
{
    const float w2p = 1.0f - w2;
    const float a1 = 3.0f * w1;
    const float a2 = 3.0f * w2p - 6.0f * w1;
    const float a3 = 3.0f * w1 - 3.0f * w2p + 1.0f;
    const float fallback = x < 0.5f ? 0.0f : 1.0f;
    if (std::fabs(a3) > 0.001f)
    {
        const float e = -a2 / (3.0f * a3);
        const float p = a1 / (3.0f * a3) - e * e;
        const float q = e * e * e + (a1 * a2 + 3.0f * a3 * x) / (6.0f * a3 * a3);
        const float d = q * q + p * p * p;
        if (d >= 0.0f)
        {
            const float s = std::sqrt(d);
            const float u = e + CubeRoot(q + s) + CubeRoot(q - s);
            return InUnitRange(u) ? u : fallback;
        }
        const float phi = std::atan2(std::sqrt(-d), q) / 3.0f;
        const float r2 = 2.0f * CubeRoot(std::sqrt(q * q - d));
        const float candidates[3] = {phi, phi + 2.0943952f, phi - 2.0943952f};
        for (float angle : candidates)
        {
            const float u = e + r2 * std::cos(angle);
            if (InUnitRange(u))
                return u;
        }
        return fallback;
    }
    if (std::fabs(a2) > 0.001f)
    {
        const float s = std::sqrt(a1 * a1 + 4.0f * a2 * x);
        const float u0 = (-a1 - s) / (2.0f * a2);
        if (InUnitRange(u0))
            return u0;
        const float u1 = (s - a1) / (2.0f * a2);
        return InUnitRange(u1) ? u1 : fallback;
    }
    if (std::fabs(a1) > 0.001f)
        return x / a1;
    return 0.0f;
}

// Components whose left out-slope or right in-slope is +infinity hold the left value; a
// rotation steps as a whole. Returns whether every component steps.
template<class T>
inline bool StepMask(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, bool (&steps)[4])
{
    const float* out = Comp<T>::Get(left.outSlope);
    const float* in = Comp<T>::Get(right.inSlope);
    bool any = false, all = true;
    for (int i = 0; i < Comp<T>::kCount; ++i)
    {
        steps[i] = out[i] == kInfinity || in[i] == kInfinity;
        any |= steps[i];
        all &= steps[i];
    }
    if (std::is_same_v<T, Quaternionf> && any)
    {
        for (bool& s : steps)
            s = true;
        return true;
    }
    return all;
}
} // namespace

template<class T>
T InterpolateKeyframe(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t)
{
    const float dx = right.time - left.time;
    T result = left.value;
    if (dx == 0.0f)
        return result;

    bool steps[4] = {};
    if (StepMask(left, right, steps))
        return result;

    float* r = Comp<T>::Get(result);
    const float* lv = Comp<T>::Get(left.value);
    const float* rv = Comp<T>::Get(right.value);
    const float* out = Comp<T>::Get(left.outSlope);
    const float* in = Comp<T>::Get(right.inSlope);
    if (!IsSegmentWeighted(left, right))
    {
        const float u = (t - left.time) / dx;
        const float u2 = u * u;
        const float u3 = u2 * u;
        const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
        const float h10 = u3 - 2.0f * u2 + u;
        const float h01 = 3.0f * u2 - 2.0f * u3;
        const float h11 = u3 - u2;
        for (int i = 0; i < Comp<T>::kCount; ++i)
        {
            if (!steps[i])
                r[i] = h00 * lv[i] + h10 * dx * out[i] + h11 * dx * in[i] + h01 * rv[i];
        }
        return result;
    }

    const float x = (t - left.time) / dx;
    const float* outWeight = Comp<T>::Get(left.outWeight);
    const float* inWeight = Comp<T>::Get(right.inWeight);
    const bool outWeighted = (left.weightedMode & kKeyframeWeightedOut) != 0;
    const bool inWeighted = (right.weightedMode & kKeyframeWeightedIn) != 0;
    for (int i = 0; i < Comp<T>::kCount; ++i)
    {
        if (steps[i])
            continue;
        const float w1 = outWeighted ? outWeight[i] : kDefaultTangentWeight;
        const float w2 = inWeighted ? inWeight[i] : kDefaultTangentWeight;
        const float m1 = dx * out[i];
        const float m2 = dx * in[i];
        const float u = BezierParameter(x, w1, w2);
        const float v = 1.0f - u;
        r[i] = v * v * v * lv[i] + 3.0f * u * v * v * (lv[i] + m1 * w1) + 3.0f * u * u * v * (rv[i] - m2 * w2) + u * u * u * rv[i];
    }
    return result;
}

template<class T>
T AnimationCurveTpl<T>::CacheConstant(Cache& cache, float time, float timeEnd, const T& value)
{
    cache.time = time;
    cache.timeEnd = timeEnd;
    curve_detail::SetAllComponents(cache.coeff[0], 0.0f);
    curve_detail::SetAllComponents(cache.coeff[1], 0.0f);
    curve_detail::SetAllComponents(cache.coeff[2], 0.0f);
    cache.coeff[3] = value;
    return value;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateMiss(float t, Cache& cache)
{
    const size_t count = m_Curve.size();
    if (count == 0)
        return ZeroValue<T>();
    const Keyframe& firstKey = m_Curve[0];
    const Keyframe& lastKey = m_Curve[count - 1];
    const float first = firstKey.time;
    const float last = lastKey.time;
    if (!IsFinite(first) || !IsFinite(last))
        return ZeroValue<T>();

    const float range = last - first;
    float lookup = t;
    float offset = 0.0f;
    if (t >= last || t < first)
    {
        const bool after = t >= last;
        int32_t mode = after ? m_PostInfinity : m_PreInfinity;
        // Keys that all share one time leave nothing to repeat: they clamp.
        if (range == 0.0f && (mode == kCurveWrapRepeat || mode == kCurveWrapPingPong))
            mode = kCurveWrapClamp;
        if (mode == kCurveWrapClamp)
            return after ? CacheConstant(cache, last, kInfinity, lastKey.value) : CacheConstant(cache, t - 1000.0f, first, firstKey.value);
        if (mode != kCurveWrapRepeat)
            return EvaluateWithoutCache(t);
        const float d = t - first;
        const float wrapped = first + (d - range * std::floor(d / range));
        lookup = wrapped;
        if (after)
            lookup = wrapped < first ? first : (wrapped > last ? last : wrapped);
        offset = t - lookup;
    }

    int left, right;
    FindIndexForSampling(cache, lookup, left, right);
    if (IsSegmentWeighted(m_Curve[size_t(left)], m_Curve[size_t(right)]))
        return EvaluateWithoutCache(t);
    CalculateCacheData(cache, left, right, offset);
    return cache.Polynomial(t);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClampMiss(float t, Cache& cache)
{
    const size_t count = m_Curve.size();
    if (count == 0)
        return ZeroValue<T>();
    const Keyframe& firstKey = m_Curve[0];
    const Keyframe& lastKey = m_Curve[count - 1];
    if (t > lastKey.time)
        return CacheConstant(cache, lastKey.time, kInfinity, lastKey.value);
    if (t < firstKey.time)
        return CacheConstant(cache, t - 1000.0f, firstKey.time, firstKey.value);

    int left, right;
    FindIndexForSampling(cache, t, left, right);
    if (IsSegmentWeighted(m_Curve[size_t(left)], m_Curve[size_t(right)]))
        return EvaluateWithoutCache(t);
    CalculateCacheData(cache, left, right, 0.0f);
    return cache.Polynomial(t);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float t) const
{
    const size_t count = m_Curve.size();
    if (count == 0)
        return ZeroValue<T>();
    if (count == 1)
        return m_Curve[0].value;
    const float wrapped = WrapTime(t);
    int left, right;
    FindIndexForSampling(m_Cache, wrapped, left, right);
    return InterpolateKeyframe(m_Curve[size_t(left)], m_Curve[size_t(right)], wrapped);
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int left, int right, float offset) const
{
    Assert(left >= 0 && right >= left && size_t(right) < m_Curve.size());
    const Keyframe& l = m_Curve[size_t(left)];
    const Keyframe& r = m_Curve[size_t(right)];
    cache.index = left;
    cache.time = l.time + offset;
    cache.timeEnd = r.time + offset;

    const float dx = std::max(r.time - l.time, 0.0001f);
    const float invDx2 = 1.0f / (dx * dx);
    bool steps[4] = {};
    StepMask(l, r, steps);
    const float* lv = Comp<T>::Get(l.value);
    const float* rv = Comp<T>::Get(r.value);
    const float* out = Comp<T>::Get(l.outSlope);
    const float* in = Comp<T>::Get(r.inSlope);
    float* c0 = Comp<T>::Get(cache.coeff[0]);
    float* c1 = Comp<T>::Get(cache.coeff[1]);
    float* c2 = Comp<T>::Get(cache.coeff[2]);
    float* c3 = Comp<T>::Get(cache.coeff[3]);
    for (int i = 0; i < Comp<T>::kCount; ++i)
    {
        if (steps[i])
        {
            c0[i] = c1[i] = c2[i] = 0.0f;
            c3[i] = lv[i];
            continue;
        }
        const float dv = rv[i] - lv[i];
        const float m1 = out[i];
        const float m2 = in[i];
        c0[i] = invDx2 * (m1 * dx + dx * m2 - dv - dv) / dx;
        c1[i] = invDx2 * (3.0f * dv - 2.0f * m1 * dx - dx * m2);
        c2[i] = m1;
        c3[i] = lv[i];
    }
}

template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& left, int& right) const
{
    const int count = int(m_Curve.size());
    const Keyframe* keys = m_Curve.data();
    if (count == 0)
    {
        left = right = 0;
        return;
    }
    const int hint = cache.index;
    if (hint >= 0 && hint < count)
    {
        if (keys[hint].time < t)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (hint + 1 + i < count && keys[hint + 1 + i].time > t)
                {
                    left = hint + i;
                    right = std::min(hint + i + 1, count - 1);
                    return;
                }
            }
        }
        else if (keys[hint].time >= t)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (hint - i >= 0 && keys[hint - i].time <= t)
                {
                    left = hint - i;
                    right = std::min(hint - i + 1, count - 1);
                    return;
                }
            }
        }
    }

    // The first key later than t (upper bound); a bounded search whatever the key times hold.
    int low = 0, high = count;
    while (low < high)
    {
        const int mid = low + (high - low) / 2;
        if (t < keys[mid].time)
            high = mid;
        else
            low = mid + 1;
    }
    // A time before the first key (a wrapped time rounded below it, or keys out of order) uses
    // the first segment rather than a key before the array.
    if (low == 0)
    {
        left = 0;
        right = std::min(1, count - 1);
        return;
    }
    left = low - 1;
    right = std::min(low, count - 1);
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const size_t count = m_Curve.size();
    if (count == 0)
        return t;
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    const float range = last - first;
    int32_t mode;
    if (t < first)
        mode = m_PreInfinity;
    else if (t <= last)
        return t;
    else
        mode = m_PostInfinity;

    if (mode == kCurveWrapClamp || range == 0.0f)
        return t < first ? first : last;
    const float d = t - first;
    if (mode == kCurveWrapPingPong)
        return first + (range - std::fabs(d - 2.0f * range * std::floor(d / (2.0f * range)) - range));
    return first + (d - range * std::floor(d / range));
}

template<class T>
void AnimationCurveTpl<T>::GetRange(float& first, float& last) const
{
    if (m_Curve.empty())
    {
        first = kInfinity;
        last = -kInfinity;
        return;
    }
    first = m_Curve[0].time;
    last = m_Curve[m_Curve.size() - 1].time;
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    // The first key whose time is not less than the new one.
    size_t low = 0, high = m_Curve.size();
    while (low < high)
    {
        const size_t mid = low + (high - low) / 2;
        if (m_Curve[mid].time < key.time)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < m_Curve.size() && m_Curve[low].time <= key.time)
        return -1;
    m_Curve.insert(m_Curve.begin() + low, key);
    return int(low);
}

template<class T>
void AnimationCurveTpl<T>::SetKeys(const Keyframe* keys, size_t count)
{
    m_Curve.resize_uninitialized(count, true);
    if (count != 0)
        std::memcpy(static_cast<void*>(m_Curve.data()), keys, count * sizeof(Keyframe));
    RemoveInvalidKeys();
    InvalidateCache();
    std::sort(m_Curve.begin(), m_Curve.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    const int count = int(m_Curve.size());
    first = std::max(first, 0);
    last = std::min(last, count);
    if (first < last)
        m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Keyframe& key = m_Curve[i];
        bool valid = IsFinite(key.time);
        const float* value = Comp<T>::Get(key.value);
        for (int c = 0; c < Comp<T>::kCount; ++c)
            valid &= IsFinite(value[c]);
        if (valid)
        {
            if (kept != i)
                m_Curve[kept] = key;
            ++kept;
        }
    }
    m_Curve.erase(m_Curve.begin() + kept, m_Curve.end());
}

template<class T>
void AnimationCurveTpl<T>::ScaleTime(float s)
{
    for (Keyframe& key : m_Curve)
    {
        key.time *= s;
        float* in = Comp<T>::Get(key.inSlope);
        float* out = Comp<T>::Get(key.outSlope);
        for (int c = 0; c < Comp<T>::kCount; ++c)
        {
            in[c] /= s;
            out[c] /= s;
        }
    }
    InvalidateCache();
}

template<class T>
typename AnimationCurveTpl<T>::KeyframeContainer AnimationCurveTpl<T>::GetKeys(MemLabelId label) const
{
    KeyframeContainer keys(label);
    keys.assign(m_Curve.begin(), m_Curve.end());
    return keys;
}

template<class T>
bool AnimationCurveTpl<T>::Equals(const AnimationCurveTpl* a, const AnimationCurveTpl* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    if (a->m_Curve.size() != b->m_Curve.size())
        return false;
    auto same = [](const T& x, const T& y) {
        const float* px = Comp<T>::Get(x);
        const float* py = Comp<T>::Get(y);
        for (int c = 0; c < Comp<T>::kCount; ++c)
        {
            if (px[c] != py[c])
                return false;
        }
        return true;
    };
    for (size_t i = 0; i < a->m_Curve.size(); ++i)
    {
        const Keyframe& x = a->m_Curve[i];
        const Keyframe& y = b->m_Curve[i];
        if (x.time != y.time || !same(x.value, y.value) || !same(x.inSlope, y.inSlope) || !same(x.outSlope, y.outSlope) ||
            x.weightedMode != y.weightedMode || !same(x.inWeight, y.inWeight) || !same(x.outWeight, y.outWeight))
            return false;
    }
    return a->m_PreInfinity == b->m_PreInfinity && a->m_PostInfinity == b->m_PostInfinity && a->m_RotationOrder == b->m_RotationOrder;
}

template<class T>
bool AnimationCurveTpl<T>::IsWeighted() const
{
    if (m_Curve.size() < 2)
        return false;
    for (const Keyframe& key : m_Curve)
    {
        if (key.weightedMode != 0)
            return true;
    }
    return false;
}

template<class T>
int AnimationCurveTpl<T>::ScriptWrapMode(int32_t mode)
{
    switch (mode)
    {
        case kCurveWrapPingPong: return 4;
        case kCurveWrapRepeat: return 2;
        case kCurveWrapClamp: return 8;
        case 3: return 0;
        default: return 8;
    }
}

template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
template float InterpolateKeyframe(const KeyframeTpl<float>&, const KeyframeTpl<float>&, float);
template Vector3f InterpolateKeyframe(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, float);
template Quaternionf InterpolateKeyframe(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&, float);
