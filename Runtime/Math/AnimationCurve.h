// Keyframed functions of time over float, Vector3f or Quaternionf values: the keys sorted by
// time, the wrap modes before the first and after the last key, the Euler rotation order of the
// owner, and two evaluation caches (derived data, never serialized).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace curve_detail
{
inline void SetAllComponents(float& value, float s) { value = s; }
inline void SetAllComponents(Vector3f& value, float s) { value = Vector3f(s, s, s); }
inline void SetAllComponents(Quaternionf& value, float s) { value = Quaternionf(s, s, s, s); }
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
        int32_t index; // left key of the segment; also the search hint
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
    };

    // No keys, both caches invalid, clamped at both ends, rotation order 4.
    explicit AnimationCurveTpl(MemLabelId label = MemLabelIdentifier::DynamicArray)
        : m_Curve(label)
        , m_PreInfinity(kCurveWrapClamp)
        , m_PostInfinity(kCurveWrapClamp)
        , m_RotationOrder(4)
    {
    }

    // Every change of the keys (edits, reads from data) leaves both caches invalid.
    void InvalidateCache()
    {
        m_Cache.Invalidate();
        m_ClampCache.Invalidate();
    }

    int GetKeyCount() const { return int(m_Curve.size()); }

    Cache m_Cache;      // used by evaluation without a caller's cache
    Cache m_ClampCache; // used by clamped evaluation without a caller's cache
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder; // of the owner; the curve never reads it
};

typedef KeyframeTpl<float> Keyframe;
typedef AnimationCurveTpl<float> AnimationCurve;

static_assert(sizeof(Keyframe) == 28, "the stored size of a float key");
