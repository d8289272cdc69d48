#include "Runtime/Math/CurveUtilities.h"
#include <cmath>
#include <cstdint>

namespace
{
template<class T> using Comp = curve_detail::Components<T>;

// The frame nearest to a time: floor(time * rate + 0.5), the floor of a negative x taken as the
// truncation of x - 0.99999994. False for a time that gives no frame number.
bool NearestFrame(float time, float rate, int64_t& frame)
{
    const float x = time * rate + 0.5f;
    if (!(std::fabs(x) < 9.0e18f))
        return false;
    frame = x >= 0.0f ? int64_t(x) : int64_t(x - 0.99999994f);
    return true;
}

// The segment that ends at the last key made linear.
template<class T>
void MakeLastSegmentLinear(AnimationCurveTpl<T>& curve)
{
    SetSegmentTangentsLinear(curve, curve.GetKeyCount() - 2);
}
} // namespace

template<class T>
void SetSegmentTangentsLinear(AnimationCurveTpl<T>& curve, int segment)
{
    if (segment < 0 || segment + 1 >= curve.GetKeyCount())
        return;
    KeyframeTpl<T>& left = curve.m_Curve[size_t(segment)];
    KeyframeTpl<T>& right = curve.m_Curve[size_t(segment) + 1];
    const float dt = left.time - right.time;
    const float* lv = Comp<T>::Get(left.value);
    const float* rv = Comp<T>::Get(right.value);
    float* out = Comp<T>::Get(left.outSlope);
    float* in = Comp<T>::Get(right.inSlope);
    for (int c = 0; c < Comp<T>::kCount; ++c)
        out[c] = in[c] = (lv[c] - rv[c]) / dt;
}

void SetAllTangentsLinear(AnimationCurve& curve)
{
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
        SetSegmentTangentsLinear(curve, i);
}

template<class T>
bool BakeWeightedSegments(AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float sampleRate)
{
    const int count = source.GetKeyCount();
    if (count < 2)
        return false;
    bool baked = false;
    for (int j = 0; j + 1 < count; ++j)
    {
        const KeyframeTpl<T>& start = source.m_Curve[size_t(j)];
        const KeyframeTpl<T>& end = source.m_Curve[size_t(j) + 1];
        if (!IsSegmentWeighted(start, end))
        {
            if (baked)
                destination.m_Curve.push_back(end);
            continue;
        }

        // Zero but for weights of a third.
        KeyframeTpl<T> key;
        if (!baked)
        {
            for (int i = 0; i < j; ++i)
                destination.m_Curve.push_back(source.m_Curve[size_t(i)]);
            key.time = start.time;
            key.value = start.value;
            key.inSlope = start.inSlope;
            destination.m_Curve.push_back(key);
        }

        int64_t a, b;
        if (NearestFrame(start.time, sampleRate, a) && NearestFrame(end.time, sampleRate, b))
        {
            for (int64_t frame = a + 1; frame < b; ++frame)
            {
                key.time = float(frame) / sampleRate;
                key.value = source.Evaluate(key.time);
                destination.m_Curve.push_back(key);
                MakeLastSegmentLinear(destination);
            }
        }
        key.time = end.time;
        key.value = end.value;
        key.outSlope = end.outSlope;
        destination.m_Curve.push_back(key);
        MakeLastSegmentLinear(destination);
        baked = true;
    }
    return baked;
}

template void SetSegmentTangentsLinear(AnimationCurveTpl<float>&, int);
template void SetSegmentTangentsLinear(AnimationCurveTpl<Vector3f>&, int);
template void SetSegmentTangentsLinear(AnimationCurveTpl<Quaternionf>&, int);
template bool BakeWeightedSegments(AnimationCurveTpl<float>&, AnimationCurveTpl<float>&, float);
template bool BakeWeightedSegments(AnimationCurveTpl<Vector3f>&, AnimationCurveTpl<Vector3f>&, float);
template bool BakeWeightedSegments(AnimationCurveTpl<Quaternionf>&, AnimationCurveTpl<Quaternionf>&, float);
