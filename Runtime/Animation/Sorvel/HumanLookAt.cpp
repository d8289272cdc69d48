#include "Runtime/Animation/Sorvel/HumanLookAt.h"
#include <cmath>
#include "Runtime/Animation/Sorvel/FastMath.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"

namespace sorvel
{
// Helpers named apart: unity builds join this file with its neighbours.
namespace lookat
{
float Clamp01(float v)
{
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

math::float4 Point(const float3& p)
{
    return math::BlendW(Load(p), math::Zero());
}


struct Stage
{
    const Human& human;
    const Skeleton& skeleton;
    SkeletonPose& local;
    SkeletonPose& global;

    int32_t Node(int32_t bone) const { return human.HumanBoneIndex[bone]; }

    math::float4 Frame(int32_t node, const SkeletonAxes& axes) const
    {
        return math::QuatNormalize(math::QuatMul(Load(global.m_X[node].q), Load(axes.boneFrame)));
    }

    // The head position, or the point between the eyes when both are mapped.
    math::float4 EyeCentre(int32_t head, int32_t leftEye, int32_t rightEye) const
    {
        const xform& h = global.m_X[head];
        if (leftEye < 0 || rightEye < 0)
            return Point(h.t);
        const SkeletonPose& rest = *human.humanDefaultPose;
        const math::float4 middle = _mm_mul_ps(_mm_add_ps(Point(rest.m_X[leftEye].t), Point(rest.m_X[rightEye].t)), math::Splat(0.5f));
        return _mm_add_ps(Point(h.t), math::QuatMulVec(Load(h.q), _mm_mul_ps(Load(h.s), middle)));
    }

    void Turn(int32_t node, math::float4 rotation)
    {
        Store(global.m_X[node].q, math::QuatNormalize(math::QuatMul(rotation, Load(global.m_X[node].q))));
        SkeletonChainGlobalToLocalRotation(skeleton, global, local, node, node);
    }
};

constexpr int32_t kSpine = 7, kChest = 8, kUpperChest = 9, kNeck = 10, kHead = 11, kLeftEye = 22, kRightEye = 23;
} // namespace lookat

using namespace lookat;

math::float4 ComputeAimRotation(const xform& bone, math::float4 origin, math::float4 frame, math::float4 axis, math::float4 target, float k)
{
    const float distance = Length3(_mm_sub_ps(target, origin));
    const math::float4 look = _mm_sub_ps(origin, math::QuatMulVec(frame, _mm_mul_ps(math::BlendW(axis, math::Zero()), math::Splat(distance))));
    const math::float4 position = Point(bone.t);
    const math::float4 r = ShortestArc(_mm_sub_ps(look, position), _mm_sub_ps(target, position));
    return math::QuatNormalize(_mm_mul_ps(r, math::Set(k, k, k, 1.0f)));
}

math::float4 LookAtClampTarget(math::float4 eyeCentre, math::float4 headFrame, math::float4 target, float c)
{
    const math::float4 v = _mm_sub_ps(target, eyeCentre);
    const math::float4 sight = math::QuatMulVec(headFrame, math::Set(0.0f, -Length3(v), 0.0f, 0.0f));
    float4 r;
    Store(r, ShortestArc(sight, v));
    if (r.w < 0.0f)
        r = MakeFloat4(-r.x, -r.y, -r.z, -r.w);
    // The largest turn allowed is (1 - c) half turns; a larger one is pulled back, not renormalised.
    float s, h;
    FastSinCos((1.0f - c) * 180.0f * 0.017453292f * 0.5f, s, h);
    if (h > r.w)
    {
        const float f = (h - r.w) / h;
        r = MakeFloat4(r.x * (1.0f - f), r.y * (1.0f - f), r.z * (1.0f - f), h + (1.0f - h) * f);
    }
    const math::float4 q = math::Set(r.x, r.y, r.z, 0.0f);
    const math::float4 qc = math::Cross3(q, sight);
    return _mm_add_ps(_mm_add_ps(eyeCentre, sight),
        _mm_add_ps(_mm_mul_ps(math::Splat(2.0f * r.w), qc), _mm_mul_ps(math::Splat(2.0f), math::Cross3(q, qc))));
}

void HumanLookAt(const Human& human, const float3& target, const float4& weights, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.skeleton;
    Stage stage{human, skeleton, local, global};
    const int32_t spine = stage.Node(kSpine);
    const int32_t head = stage.Node(kHead);
    const SkeletonAxes* headAxes = head >= 0 ? SkeletonNodeAxes(skeleton, head) : nullptr;
    if (spine < 0 || headAxes == nullptr)
        return;
    const int32_t chest = stage.Node(kChest);
    const int32_t upperChest = stage.Node(kUpperChest);
    const int32_t neck = stage.Node(kNeck);
    const int32_t leftEye = stage.Node(kLeftEye);
    const int32_t rightEye = stage.Node(kRightEye);
    const float clamp = Clamp01(weights.x), body = Clamp01(weights.y), headWeight = Clamp01(weights.z), eyes = Clamp01(weights.w);
    const math::float4 up = math::Set(0.0f, 1.0f, 0.0f, 0.0f);
    math::float4 t = Point(target);

    if (clamp > 0.0f)
        t = LookAtClampTarget(stage.EyeCentre(head, leftEye, rightEye), stage.Frame(head, *headAxes), t, clamp);

    if (body > 0.0f)
    {
        int32_t chain[3] = {spine, -1, -1};
        int32_t count = 1;
        if (chest >= 0)
        {
            chain[count++] = chest;
            if (upperChest >= 0)
                chain[count++] = upperChest;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            if (i > 0)
                SkeletonChainLocalToGlobal(skeleton, local, global, head, chain[i - 1]);
            const float w = i + 1 < count ? body * 0.5f : body;
            stage.Turn(chain[i], ComputeAimRotation(global.m_X[chain[i]], Point(global.m_X[head].t), stage.Frame(head, *headAxes), up, t, w));
        }
    }

    if (headWeight > 0.0f)
    {
        SkeletonChainLocalToGlobal(skeleton, local, global, head, spine);
        if (neck >= 0)
            stage.Turn(neck, ComputeAimRotation(global.m_X[neck], stage.EyeCentre(head, leftEye, rightEye), stage.Frame(head, *headAxes), up, t,
                headWeight * 0.5f));
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            stage.Turn(head, ComputeAimRotation(global.m_X[head], stage.EyeCentre(head, leftEye, rightEye), stage.Frame(head, *headAxes), up, t,
                headWeight * headWeight));
            SkeletonChainLocalToGlobal(skeleton, local, global, head, head);
        }
    }

    if (eyes > 0.0f)
    {
        for (const int32_t eye : {leftEye, rightEye})
        {
            const SkeletonAxes* eyeAxes = eye >= 0 ? SkeletonNodeAxes(skeleton, eye) : nullptr;
            if (eyeAxes == nullptr)
                continue;
            SkeletonChainLocalToGlobal(skeleton, local, global, eye, spine);
            stage.Turn(eye, ComputeAimRotation(global.m_X[eye], Point(global.m_X[eye].t), stage.Frame(eye, *eyeAxes), math::Set(-1.0f, 0.0f, 0.0f, 0.0f),
                t, eyes));
        }
    }
}
} // namespace sorvel
