#include "Runtime/Animation/Sorvel/HumanIK.h"
#include <cmath>
#include "Runtime/Animation/Sorvel/HumanLimbSolver.h"
#include "Runtime/Animation/Sorvel/HumanLookAt.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"
#include "Runtime/Logging/LogAssert.h"

namespace sorvel
{
// Helpers named apart: unity builds join this file with its neighbours.
namespace humanik
{
constexpr int32_t kHipsBone = 0;
constexpr float kHintEpsilon = 0.05f;

bool Finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

bool Finite(const float3& v)
{
    return Finite(&v.x, 3);
}

bool Finite(const float4& v)
{
    return Finite(&v.x, 4);
}
} // namespace humanik

using namespace humanik;

bool HumanPoseWantsIK(const HumanPose& pose)
{
    const float4& w = pose.m_LookAtWeight;
    if (w.x > 0.0f || w.y > 0.0f || w.z > 0.0f || w.w > 0.0f)
        return true;
    for (const HumanGoal& goal : pose.m_GoalArray)
    {
        if (goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f)
            return true;
    }
    return false;
}

void HumanApplyIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& work)
{
    const Skeleton& skeleton = *human.skeleton;
    if (Finite(pose.m_LookAtPosition) && Finite(pose.m_LookAtWeight))
        HumanLookAt(human, pose.m_LookAtPosition, pose.m_LookAtWeight, local, global);

    const int32_t hips = human.HumanBoneIndex[kHipsBone];
    for (int32_t i = 0; i < kHumanGoalCount; ++i)
    {
        const LimbTableRow& row = LimbTable[i];
        const int32_t top = human.HumanBoneIndex[row.upper];
        const int32_t middle = human.HumanBoneIndex[row.lower];
        const int32_t end = human.HumanBoneIndex[row.end];
        if (top < 0 || middle < 0 || end < 0)
            continue;
        const HumanGoal& goal = pose.m_GoalArray[i];
        if (goal.m_WeightT > 0.0f && Finite(goal.m_X.t))
        {
            SkeletonChainLocalToGlobal(skeleton, local, global, end, hips);
            const float d = std::fmin(goal.m_WeightT, 1.0f);
            const float3& at = global.m_X[end].t;
            const float3 halfWay = MakeFloat3(at.x + (goal.m_X.t.x - at.x) * d, at.y + (goal.m_X.t.y - at.y) * d, at.z + (goal.m_X.t.z - at.z) * d);
            const float stretch = i < 2 ? human.legMaxStretch : human.armMaxStretch;
            HumanStretchLimb(skeleton, top, middle, end, halfWay, d * stretch, local, global);
            SkeletonChainLocalToGlobal(skeleton, local, global, end, top);
            HumanSolveLimb(skeleton, top, middle, end, goal.m_X, local, global, d);
        }
        if (goal.m_HintWeightT > 0.0f && Finite(goal.m_HintT))
        {
            SkeletonChainLocalToGlobal(skeleton, local, global, end, top);
            HumanApplyLimbHint(skeleton, top, middle, end, goal.m_HintT, local, global, std::fmin(goal.m_HintWeightT, 1.0f), kHintEpsilon);
        }
    }

    for (int32_t j = 0; j < kHumanGoalCount; ++j)
    {
        const HumanGoal& goal = pose.m_GoalArray[j];
        const int32_t n = human.HumanBoneIndex[LimbTable[j].end];
        if (!(goal.m_WeightR > 0.0f) || n < 0 || !Finite(goal.m_X.q))
            continue;
        const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, n);
        if (axes == nullptr)
            continue;
        const float t = std::fmin(goal.m_WeightR, 1.0f);
        SkeletonChainLocalToGlobal(skeleton, local, global, n, hips);
        const math::float4 bone = Load(axes->boneFrame);
        math::float4 c = math::QuatNormalize(math::QuatMul(Load(global.m_X[n].q), bone));
        const math::float4 u = _mm_xor_ps(Load(goal.m_X.q), _mm_and_ps(math::Dot4(Load(goal.m_X.q), c), math::SignMask()));
        c = math::QuatNormalize(_mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(u, c), math::Splat(t))));
        float4 q;
        Store(q, math::QuatNormalize(math::QuatMul(c, math::QuatConjugate(bone))));
        HumanSetGoalRotation(human, q, j, local, global, work);
    }
}

bool EvaluateHumanIK(const Human* human, HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& work, xform& leftFootX,
    xform& rightFootX)
{
    const Skeleton* skeleton = human != nullptr ? human->skeleton.Get() : nullptr;
    if (skeleton == nullptr || skeleton->m_NodeCount == 0 || !HumanPoseWantsIK(pose))
        return false;
    if (local.m_Count < skeleton->m_NodeCount || global.m_Count < skeleton->m_NodeCount || work.m_Count < skeleton->m_NodeCount)
    {
        ErrorString("Humanoid IK skipped: a pose holds fewer transforms than the human skeleton has nodes.");
        return false;
    }
    SkeletonPoseLocalToGlobal(*skeleton, local, global);
    HumanApplyIK(*human, pose, local, global, work);
    leftFootX = pose.m_GoalArray[0].m_X;
    rightFootX = pose.m_GoalArray[1].m_X;
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
    return true;
}
} // namespace sorvel
