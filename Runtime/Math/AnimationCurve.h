// Keyframed functions of time over float, Vector3f or Quaternionf values: the keys sorted by
// time, the wrap modes before the first and after the last key, the Euler rotation order of the
// owner, and two evaluation caches (derived data, never serialized).
//
// Evaluation never reads outside the key array, whatever the keys hold: an empty curve gives
// zero, non-finite or unordered key times only change the value, never the index range.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector3.h"

namespace curve_detail
{
// The value types as arrays of float components.
template<class T> struct Components;
template<> struct Components<float>
{
    static constexpr int kCount = 1;
    static float* Get(float& v) { return &v; }
    static const float* Get(const float& v) { return &v; }
};
template<> struct Components<Vector3f>
{
    static constexpr int kCount = 3;
    static float* Get(Vector3f& v) { return v.GetPtr(); }
    static const float* Get(const Vector3f& v) { return v.GetPtr(); }
};
template<> struct Components<Quaternionf>
{
    static constexpr int kCount = 4;
    static float* Get(Quaternionf& v) { return v.GetPtr(); }
    static const float* Get(const Quaternionf& v) { return v.GetPtr(); }
};

template<class T>
inline void SetAllComponents(T& value, float s)
{
    float* c = Components<T>::Get(value);
    for (int i = 0; i < Components<T>::kCount; ++i)
        c[i] = s;
}
} // namespace curve_detail

// The weight of a tangent that is not weighted: a third of the segment (0x3EAAAAAB).
constexpr float kDefaultTangentWeight = 1.0f / 3.0f;

// Wrap modes as the curve stores them.
enum CurveWrapMode : int32_t
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
};

// Bits of Keyframe::weightedMode.
enum KeyframeWeightedMode : int32_t
{
    kKeyframeWeightedIn = 1,
    kKeyframeWeightedOut = 2,
};

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;  // +infinity in a component marks a step
    T outSlope;
    int32_t weightedMode; // bit 0: in-tangent weighted, bit 1: out-tangent weighted
    T inWeight;
    T outWeight;

    // Time and value 0, flat, unweighted.
    KeyframeTpl() : KeyframeTpl(0.0f, T()) { curve_detail::SetAllComponents(value, 0.0f); }
    KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue), weightedMode(0)
    {
        curve_detail::SetAllComponents(inSlope, 0.0f);
        curve_detail::SetAllComponents(outSlope, 0.0f);
        curve_detail::SetAllComponents(inWeight, kDefaultTangentWeight);
        curve_detail::SetAllComponents(outWeight, kDefaultTangentWeight);
    }
};

// Whether the segment from left to right is drawn with weighted tangents.
template<class T>
inline bool IsSegmentWeighted(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    return (left.weightedMode & kKeyframeWeightedOut) != 0 || (right.weightedMode & kKeyframeWeightedIn) != 0;
}

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    // One cached segment as a cubic: value(t) = c3 + d (c2 + d (c1 + d c0)), d = t - time,
    // for time <= t < timeEnd.
    struct Cache
    {
        int32_t index; // left key of the segment; also the search hint (-1: none)
        float time;
        float timeEnd;
        T coeff[4];

        Cache() { Invalidate(); }
        // No time hits an invalid cache.
        void Invalidate()
        {
            index = 0;
            time = __builtin_huge_valf();
            timeEnd = -__builtin_huge_valf();
            for (T& c : coeff)
                curve_detail::SetAllComponents(c, 0.0f);
        }
        T Polynomial(float t) const
        {
            const float d = t - time;
            return EvaluatePolynomial(coeff, d);
        }
    };

    // No keys, both caches invalid, clamped at both ends, rotation order 4.
    explicit AnimationCurveTpl(MemLabelId label = MemLabelIdentifier::DynamicArray)
        : m_Curve(label)
        , m_PreInfinity(kCurveWrapClamp)
        , m_PostInfinity(kCurveWrapClamp)
        , m_RotationOrder(kRotationOrderDefault)
    {
    }

    // Value at t with the wrap modes. Uses and updates the given cache, else the curve's own:
    // evaluations of one curve that may overlap on several threads pass caches of their own.
    T Evaluate(float t, Cache* cache = nullptr)
    {
        return EvaluateCached(t, cache != nullptr ? *cache : m_Cache, &AnimationCurveTpl::EvaluateMiss);
    }
    // Value at t, clamping outside the keys whatever the wrap modes; the clamp cache unless one
    // is given. An empty curve gives zero.
    T EvaluateClamp(float t, Cache* cache = nullptr)
    {
        return EvaluateCached(t, cache != nullptr ? *cache : m_ClampCache, &AnimationCurveTpl::EvaluateClampMiss);
    }
    // Value at t with the wrap modes; reads the evaluation cache's index as a hint only.
    T EvaluateWithoutCache(float t) const;

    // The polynomial of the segment between two keys, its time range moved by offset.
    void CalculateCacheData(Cache& cache, int left, int right, float offset) const;
    // The segment (left, right) that holds t; the cache's index is the search hint.
    void FindIndexForSampling(const Cache& cache, float t, int& left, int& right) const;
    // t mapped into the key range by the wrap modes.
    float WrapTime(float t) const;
    // (first key time, last key time); (+infinity, -infinity) without keys.
    void GetRange(float& first, float& last) const;

    // Inserts in time order and returns the new index; -1, nothing inserted, when a key has an
    // equal time.
    int AddKey(const Keyframe& key);
    // Replaces every key: copies, drops non-finite keys, sorts by time.
    void SetKeys(const Keyframe* keys, size_t count);
    // Erases the keys at positions [first, last) (cut to the keys there are).
    void RemoveKeys(int first, int last);
    // Erases every key whose time or value is not finite; the caches are the caller's concern.
    void RemoveInvalidKeys();
    // Every key: time * s, slopes / s.
    void ScaleTime(float s);
    KeyframeContainer GetKeys(MemLabelId label = MemLabelIdentifier::DynamicArray) const;
    // Identical pointers are equal, a null curve equals nothing else; otherwise every key's
    // fields, the wrap modes and the rotation order.
    static bool Equals(const AnimationCurveTpl* a, const AnimationCurveTpl* b);
    // At least two keys and a key with a weighted tangent.
    bool IsWeighted() const;

    // The stored wrap modes as the scripting interface numbers them.
    int GetPreWrapMode() const { return ScriptWrapMode(m_PreInfinity); }
    int GetPostWrapMode() const { return ScriptWrapMode(m_PostInfinity); }

    // Every change of the keys (edits, reads from data) leaves both caches invalid.
    void InvalidateCache()
    {
        m_Cache.Invalidate();
        m_ClampCache.Invalidate();
    }

    int GetKeyCount() const { return int(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[size_t(index)]; }

    Cache m_Cache;      // used by evaluation without a caller's cache
    Cache m_ClampCache; // used by clamped evaluation without a caller's cache
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder; // of the owner; the curve never reads it

private:
    // One key gives its value, a hit the cached polynomial, anything else the miss path.
    T EvaluateCached(float t, Cache& cache, T (AnimationCurveTpl::*miss)(float, Cache&))
    {
        if (m_Curve.size() == 1)
            return m_Curve[0].value;
        if (cache.time <= t && t < cache.timeEnd)
            return cache.Polynomial(t);
        return (this->*miss)(t, cache);
    }
    static T EvaluatePolynomial(const T (&c)[4], float d);
    static int ScriptWrapMode(int32_t mode);
    T EvaluateMiss(float t, Cache& cache);
    T EvaluateClampMiss(float t, Cache& cache);
    // The cache holds the constant value from time to timeEnd.
    static T CacheConstant(Cache& cache, float time, float timeEnd, const T& value);
};

template<class T>
inline T AnimationCurveTpl<T>::EvaluatePolynomial(const T (&c)[4], float d)
{
    T result;
    float* r = curve_detail::Components<T>::Get(result);
    const float* c0 = curve_detail::Components<T>::Get(c[0]);
    const float* c1 = curve_detail::Components<T>::Get(c[1]);
    const float* c2 = curve_detail::Components<T>::Get(c[2]);
    const float* c3 = curve_detail::Components<T>::Get(c[3]);
    for (int i = 0; i < curve_detail::Components<T>::kCount; ++i)
        r[i] = c3[i] + d * (c2[i] + d * (c1[i] + d * c0[i]));
    return result;
}

// Key interpolation between L and R at t: Hermite, or the Bezier form when a tangent of the
// segment is weighted; +infinity slopes hold L's value.
template<class T>
T InterpolateKeyframe(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t);

typedef KeyframeTpl<float> Keyframe;
typedef AnimationCurveTpl<float> AnimationCurve;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

static_assert(sizeof(Keyframe) == 28, "the stored size of a float key");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 68, "the stored size of a Vector3f key");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 88, "the stored size of a Quaternionf key");
