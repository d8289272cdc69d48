#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/Sorvel/FastMath.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"

namespace sorvel
{
// Helpers named apart: unity builds join this file with its neighbours.
namespace skeletonaxes
{
constexpr float kHalfTurnLimit = 1.5707954f;

float Lane(const float4& v, int i)
{
    return (&v.x)[i];
}

// An angle over its limit on its side: a lower limit of 0 or an upper limit of 0 locks the
// side, a limit of the wrong sign leaves the angle as it is.
float NormalizeAngle(float a, float lo, float hi)
{
    if (a < 0.0f)
        return lo < 0.0f ? a / std::fabs(lo) : lo > 0.0f ? a : 0.0f;
    return hi > 0.0f ? a / hi : hi < 0.0f ? a : 0.0f;
}

float DenormalizeMuscle(float m, float lo, float hi)
{
    if (m < 0.0f)
        return lo < 0.0f ? m * std::fabs(lo) : lo > 0.0f ? m : 0.0f;
    return hi > 0.0f ? m * hi : hi < 0.0f ? m : 0.0f;
}


bool Negative(float sign)
{
    return std::signbit(sign);
}

math::float4 Normalized(math::float4 q)
{
    return math::QuatNormalize(q);
}
} // namespace skeletonaxes

using namespace skeletonaxes;

math::float4 QuaternionXAxis(math::float4 q)
{
    alignas(16) float f[4];
    _mm_store_ps(f, q);
    const float x = f[0], y = f[1], z = f[2], w = f[3];
    return math::Set(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f);
}

math::float4 ShortestArc(math::float4 u, math::float4 v)
{
    const float uu = math::Lane<0>(math::Dot3(u, u));
    const float vv = math::Lane<0>(math::Dot3(v, v));
    const float w = math::Lane<0>(math::Dot3(u, v)) + std::sqrt(uu * vv);
    return Normalized(math::BlendW(math::Cross3(u, v), math::Splat(w)));
}

float4 AxesRotationToMuscles(const SkeletonAxes& axes, const float4& q)
{
    float4 k;
    Store(k, Normalized(math::QuatMul(math::QuatMul(math::QuatConjugate(Load(axes.parentFrame)), Load(q)), Load(axes.boneFrame))));
    float a[3];
    if (axes.conversion == Euler)
    {
        alignas(16) float e[4];
        _mm_store_ps(e, QuaternionToEuler(Quaternionf(k.x, k.y, k.z, k.w), kOrderXYZ));
        std::copy_n(e, 3, a);
    }
    else
    {
        const float d = ScalarPartDivisor(k.w);
        const float nx = k.x / d, ny = k.y / d, nz = k.z / d;
        const float n = 1.0f + nx * nx;
        float v[3] = {nx, ny, nz};
        if (axes.conversion == SwingTwist)
        {
            v[1] = (ny - nz * nx) / n;
            v[2] = (nz + ny * nx) / n;
        }
        else if (axes.conversion == TwistSwing)
        {
            v[1] = (ny + nz * nx) / n;
            v[2] = (nz - ny * nx) / n;
        }
        for (int i = 0; i < 3; ++i)
        {
            const float value = Negative(Lane(axes.signs, i)) ? -v[i] : v[i];
            a[i] = 2.0f * _mm_cvtss_f32(math::Atan(_mm_set_ss(value)));
        }
    }
    float4 muscles{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        (&muscles.x)[i] = NormalizeAngle(a[i], Lane(axes.lowerLimit, i), Lane(axes.upperLimit, i));
    return muscles;
}

float4 AxesMusclesToRotation(const SkeletonAxes& axes, const float4& muscles)
{
    float4 t;
    if (axes.conversion == Euler)
        t = EulerToQuaternion(muscles.x, muscles.y, muscles.z, 0);
    else
    {
        float tau[3];
        for (int i = 0; i < 3; ++i)
        {
            const float a = DenormalizeMuscle(Lane(muscles, i), Lane(axes.lowerLimit, i), Lane(axes.upperLimit, i));
            const float h = std::clamp(WrapAngle(a) * 0.5f, -kHalfTurnLimit, kHalfTurnLimit);
            float s, c;
            FastSinCos(h, s, c);
            tau[i] = Negative(Lane(axes.signs, i)) ? -(s / c) : s / c;
        }
        const float x = tau[0], y = tau[1], z = tau[2];
        if (axes.conversion == SwingTwist)
            t = float4{x, y + x * z, z - x * y, 1.0f};
        else if (axes.conversion == TwistSwing)
            t = float4{x, y - x * z, z + x * y, 1.0f};
        else
            t = float4{x, y, z, 1.0f};
        Store(t, Normalized(Load(t)));
    }
    float4 q;
    Store(q, Normalized(math::QuatMul(math::QuatMul(Load(axes.parentFrame), Load(t)), math::QuatConjugate(Load(axes.boneFrame)))));
    return q;
}

float4 SkeletonNodeRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    const float4& q = local.m_X[node].q;
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    if (axes == nullptr)
    {
        const float d = ScalarPartDivisor(q.w);
        return float4{q.x / d, q.y / d, q.z / d, q.w / d};
    }
    return AxesRotationToMuscles(*axes, q);
}

void SkeletonNodeMusclesToRotation(const Skeleton& skeleton, SkeletonPose& local, const float4& muscles, int32_t node)
{
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    if (axes == nullptr)
    {
        Store(local.m_X[node].q, Normalized(math::Set(muscles.x, muscles.y, muscles.z, 1.0f)));
        return;
    }
    local.m_X[node].q = AxesMusclesToRotation(*axes, muscles);
}

void SkeletonKeepBoneAxis(const Skeleton& skeleton, const float4& former, float4& slot, int32_t node)
{
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    if (axes == nullptr)
        return;
    const math::float4 bone = Load(axes->boneFrame);
    const math::float4 u = QuaternionXAxis(Normalized(math::QuatMul(Load(former), bone)));
    const math::float4 w = QuaternionXAxis(Normalized(math::QuatMul(Load(slot), bone)));
    Store(slot, math::QuatMul(ShortestArc(w, u), Load(slot)));
}
} // namespace sorvel
