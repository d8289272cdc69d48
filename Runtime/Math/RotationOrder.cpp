#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Quaternion.h"

using namespace math;

namespace
{
// Below this s^2 (0x3F7FFFBC) the pose is regular; NaN fails the test and counts as singular.
const float kRegularLimit = 0.99999595f;

// Axes A (acts last), B (middle), C (acts first) of an order as component indices, and its
// parity; the result lanes are (A, B, C, -) before they are moved to x, y, z.
template<int A, int B, int C, int Parity>
inline float4 EulerAnglesABC(const Quaternionf& q)
{
    const float* v = &q.x;
    const float qa = v[A], qb = v[B], qc = v[C], w = q.w;
    const float p = static_cast<float>(Parity);
    const float s = 2.0f * (w * qb + p * qa * qc);
    const float ww = w * w, aa = qa * qa, bb = qb * qb, cc = qc * qc;

    float4 y, x;
    if (s * s < kRegularLimit)
    {
        const float tangent = s * _mm_cvtss_f32(Rsqrt(_mm_set_ss(1.0f - s * s)));
        y = Set(2.0f * (w * qa - p * qb * qc), tangent, 2.0f * (w * qc - p * qa * qb), 0.0f);
        x = Set(ww + cc - aa - bb, 1.0f, ww + aa - bb - cc, 1.0f);
    }
    else
    {
        // The angle about A is 0 and C takes the whole remaining rotation.
        const float clamped = _mm_cvtss_f32(_mm_max_ss(_mm_min_ss(_mm_set_ss(s), _mm_set_ss(1.0f)), _mm_set_ss(-1.0f)));
        const float tangent = clamped * _mm_cvtss_f32(Rsqrt(_mm_set_ss(1.0f - clamped * clamped)));
        y = Set(0.0f, tangent, 2.0f * (w * qc + p * qa * qb), 0.0f);
        x = Set(1.0f, 1.0f, ww - aa + bb - cc, 1.0f);
    }
    // Lane B is atan2(tangent, 1) = asin(s).
    return Atan2(y, x);
}

template<int X, int Y, int Z>
inline float4 ToXYZ(float4 abc)
{
    return _mm_shuffle_ps(abc, abc, _MM_SHUFFLE(3, Z, Y, X));
}
} // namespace

float4 QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    switch (order)
    {
        // Lane of (A, B, C) that holds each of x, y, z.
        case kOrderXYZ: return ToXYZ<2, 1, 0>(EulerAnglesABC<2, 1, 0, -1>(q));
        case kOrderXZY: return ToXYZ<2, 0, 1>(EulerAnglesABC<1, 2, 0, 1>(q));
        case kOrderYZX: return ToXYZ<0, 2, 1>(EulerAnglesABC<0, 2, 1, -1>(q));
        case kOrderYXZ: return ToXYZ<1, 2, 0>(EulerAnglesABC<2, 0, 1, 1>(q));
        case kOrderZXY: return ToXYZ<1, 0, 2>(EulerAnglesABC<1, 0, 2, -1>(q));
        case kOrderZYX: return ToXYZ<0, 1, 2>(EulerAnglesABC<0, 1, 2, 1>(q));
        default: return Zero();
    }
}
