#include "Runtime/Animation/Sorvel/HumanoidSteps.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/Sorvel/FastMath.h"
#include "Runtime/Animation/Sorvel/HumanIK.h"
#include "Runtime/Animation/Sorvel/HumanRetarget.h"
#include "Runtime/Animation/Sorvel/HumanTwist.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"

namespace sorvel
{
// Helpers named apart: unity builds join this file with its neighbours.
namespace humanoidsteps
{
constexpr float kMinimumFootSpeed = 0.1f;
constexpr float kMinimumFootAngularSpeed = 0.17453292f;
constexpr float kFootAngularSpeedDoubling = 1.7453293f;
constexpr float kHalfAngleLimit = 1.5707954f;

math::float4 Scaled(math::float4 v, float k)
{
    return _mm_mul_ps(v, math::Splat(k));
}

math::float4 Lerp(math::float4 a, math::float4 b, float w)
{
    return _mm_add_ps(a, Scaled(_mm_sub_ps(b, a), w));
}

// The x, y, z lanes with w 0.
math::float4 Vector3Of(math::float4 v)
{
    return math::BlendW(v, math::Zero());
}

// Where the foot lands after the root delta: its transform under the delta, moved back by its
// own delta (lanes of a vanishing scale dropped).
math::float4 PredictedFoot(const xform& delta, const xform& foot, const xform& footDelta)
{
    const xform a = XformMul(delta, foot);
    math::float4 v = _mm_sub_ps(math::Zero(), math::QuatMulVec(math::QuatConjugate(Load(footDelta.q)), Load(footDelta.t)));
    const math::float4 tiny = _mm_cmplt_ps(math::Abs(Load(a.s)), math::Splat(1e-9f));
    v = Vector3Of(_mm_andnot_ps(tiny, v));
    return _mm_add_ps(Load(a.t), math::QuatMulVec(Load(a.q), v));
}

// The rotation's angle vector: twice the arc tangents of x, y, z over w.
math::float4 AngleVector(math::float4 q)
{
    alignas(16) float r[4];
    _mm_store_ps(r, q);
    const float w = ScalarPartDivisor(r[3]);
    return math::Set(2.0f * std::atan(r[0] / w), 2.0f * std::atan(r[1] / w), 2.0f * std::atan(r[2] / w), 0.0f);
}

// The speed a foot may move at: below the floor nothing, above the doubling point twice.
float FootLimit(float speed, float floor, float doubling)
{
    if (!(speed > floor))
        return 0.0f;
    return speed > doubling ? 2.0f * speed : speed;
}

HumanGoal& GoalOf(AvatarOutput& output, int32_t goal)
{
    return output.m_HumanGoalPose->m_GoalArray[goal];
}

void ClearGoalWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
}

// The human skeleton's working poses are all there.
bool HasHumanWorkspace(const AvatarConstant& constant, const AvatarWorkspace& workspace)
{
    if (!HasHumanSkeleton(constant))
        return false;
    const uint32_t count = constant.m_Human->skeleton->m_NodeCount;
    for (const OffsetPtr<SkeletonPose>& pose : workspace.m_HumanSkeletonPose)
    {
        if (pose.IsNull() || pose->m_Count < count)
            return false;
    }
    return true;
}

bool HasHumanOutput(const AvatarOutput& output)
{
    return !output.m_Motion.IsNull() && !output.m_HumanPose.IsNull() && !output.m_HumanPoseBase.IsNull() && !output.m_HumanGoalPose.IsNull();
}
} // namespace humanoidsteps

using namespace humanoidsteps;

void ComputeAvatarPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!HasHumanSkeleton(constant) || output.m_Motion.IsNull())
        return;
    RootMotionDelta& motion = *output.m_Motion;
    xform delta = motion.GetDeltaX();
    const float gain = motion.horizontalMotionWeight;
    if (!memory.m_FirstFrame)
    {
        const math::float4 left = PredictedFoot(delta, motion.leftFootX, motion.leftFootDeltaX);
        const math::float4 right = PredictedFoot(delta, motion.rightFootX, motion.rightFootDeltaX);
        alignas(16) float pivot[4];
        _mm_store_ps(pivot, Lerp(left, right, memory.m_PivotWeight));
        const float k = input.m_PivotCorrectionScale * gain;
        const math::float4 correction = math::Set(k * (memory.m_Pivot.x - pivot[0]), 0.0f, k * (memory.m_Pivot.z - pivot[2]), 0.0f);
        Store(delta.t, _mm_add_ps(Load(delta.t), math::QuatMulVec(Load(delta.q), _mm_mul_ps(Load(delta.s), correction))));
        float4 position = motion.GetDeltaPosition();
        position.x = delta.t.x;
        position.y = delta.t.y;
        position.z = delta.t.z;
        motion.SetDeltaPosition(position);
    }
    float w = memory.m_PivotWeight;
    if (motion.deltaTime != 0.0f)
    {
        const float a = Length3(Load(motion.leftFootDeltaX.t));
        const float b = Length3(Load(motion.rightFootDeltaX.t));
        w = a + b > 0.0f ? 0.5f + (std::clamp(a / (a + b), 0.0f, 1.0f) - 0.5f) * gain : 0.5f;
        memory.m_PivotWeight = w;
    }
    Store(memory.m_Pivot, Lerp(Load(motion.leftFootX.t), Load(motion.rightFootX.t), w));
    xform scaled = delta;
    Store(scaled.t, Scaled(Load(delta.t), constant.m_Human->humanScale));
    workspace.m_X = XformMul(memory.m_AvatarX, scaled);
}

void AccumulateAvatarX(const AvatarConstant& constant, const AvatarInput& input, const AvatarOutput& output, AvatarMemory& memory)
{
    if (output.m_Motion.IsNull())
        return;
    xform delta = output.m_Motion->GetDeltaX();
    if (!constant.m_Human.IsNull())
        Store(delta.t, Scaled(Load(delta.t), constant.m_Human->humanScale));
    memory.m_AvatarX = XformMul(memory.m_AvatarX, delta);
}

void PrepareHumanGoals(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
    AvatarWorkspace& workspace, bool copyBase)
{
    if (!HasHumanWorkspace(constant, workspace) || !HasHumanOutput(output))
        return;
    const xform avatarX = memory.m_AvatarX;
    HumanPose extra;
    const HumanPose* extraPose = nullptr;
    if (copyBase)
        HumanPoseCopy(*output.m_HumanPose, *output.m_HumanPoseBase, false);
    else
    {
        HumanPoseCopy(extra, *output.m_HumanPoseBase, false);
        extraPose = &extra;
    }
    HumanPose& goalPose = *output.m_HumanGoalPose;
    ComputeHumanGoals(*constant.m_Human, *output.m_HumanPose, extraPose, avatarX, goalPose, *workspace.m_HumanSkeletonPose[0],
        *workspace.m_HumanSkeletonPose[1]);
    ClearGoalWeights(goalPose);
    if (input.m_FeetPivotActive)
    {
        LimitFootGoal(0, constant, input, memory, workspace, output);
        LimitFootGoal(1, constant, input, memory, workspace, output);
    }
}

void LimitFootGoal(int32_t foot, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, const AvatarWorkspace& workspace,
    AvatarOutput& output)
{
    if (!HasHumanSkeleton(constant) || !HasHumanOutput(output) || (foot != 0 && foot != 1))
        return;
    const Human& human = *constant.m_Human;
    HumanGoal& goal = GoalOf(output, foot);
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    xform& previous = foot == 0 ? memory.m_LeftFootX : memory.m_RightFootX;
    const float dt = input.m_DeltaTime;
    if (input.m_LimitFeetSpeed && !memory.m_FirstFrame && dt > 0.0f)
    {
        const RootMotionDelta& motion = *output.m_Motion;
        const xform& avatarX = memory.m_AvatarX;
        const math::float4 inverseP = math::QuatConjugate(Load(previous.q));
        const math::float4 inverseAvatar = math::QuatConjugate(Load(avatarX.q));

        math::float4 d = Vector3Of(math::QuatMulVec(inverseP, _mm_sub_ps(Load(goal.m_X.t), Load(previous.t))));
        const float distance = Length3(d);
        if (distance > 0.0f)
        {
            const float body = Length3(math::QuatMulVec(inverseAvatar, _mm_sub_ps(Load(workspace.m_X.t), Load(avatarX.t)))) / dt;
            const float clip = foot == 0 ? motion.leftFootSpeed : motion.rightFootSpeed;
            const float limit = FootLimit(body + clip, kMinimumFootSpeed, 1.0f);
            const float v = distance / dt;
            d = Scaled(d, std::fmin(limit, v) / v);
        }

        math::float4 r = math::QuatMul(inverseP, Load(goal.m_X.q));
        alignas(16) float e[4];
        _mm_store_ps(e, AngleVector(r));
        const float turn = Length3(_mm_load_ps(e));
        if (turn > 0.0f)
        {
            const float body = Length3(AngleVector(math::QuatMul(inverseAvatar, Load(workspace.m_X.q))));
            const float clip = foot == 0 ? motion.leftFootAngularSpeed : motion.rightFootAngularSpeed;
            const float limit = FootLimit(body / dt + clip, kMinimumFootAngularSpeed, kFootAngularSpeedDoubling);
            const float u = turn / dt;
            const float factor = std::fmin(limit, u) / u;
            float tangent[3];
            for (int i = 0; i < 3; ++i)
            {
                const float half = std::clamp(WrapAngle(e[i] * factor) * 0.5f, -kHalfAngleLimit, kHalfAngleLimit);
                float s, c;
                FastSinCos(half, s, c);
                tangent[i] = s / c;
            }
            r = math::QuatNormalize(math::Set(tangent[0], tangent[1], tangent[2], 1.0f));
        }

        xform next;
        Store(next.t, _mm_add_ps(Load(previous.t), math::QuatMulVec(Load(previous.q), _mm_mul_ps(Load(previous.s), d))));
        Store(next.q, math::QuatMul(Load(previous.q), r));
        next.s = previous.s;
        previous = next;
        goal.m_X = next;
    }
    // The feet stand apart by the spacing, across the foot's direction on the ground.
    const float spacing = human.humanScale * human.feetSpacing;
    math::float4 out = math::QuatMulVec(Load(goal.m_X.q), math::Set(0.0f, 0.0f, foot == 0 ? -spacing : spacing, 0.0f));
    out = Vector3Of(_mm_mul_ps(out, math::Set(1.0f, 0.0f, 1.0f, 0.0f)));
    Store(goal.m_X.t, _mm_add_ps(Load(goal.m_X.t), _mm_mul_ps(Load(memory.m_AvatarX.s), out)));
}

void SolveHumanIK(const AvatarConstant& constant, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace, bool recomputeHints)
{
    if (!HasHumanWorkspace(constant, workspace) || !HasHumanOutput(output))
        return;
    const Human& human = *constant.m_Human;
    HumanPose& goalPose = *output.m_HumanGoalPose;
    SkeletonPose& local = *workspace.m_HumanSkeletonPose[0];
    SkeletonPose& global = *workspace.m_HumanSkeletonPose[1];
    local.m_X[0] = goalPose.m_RootX;
    if (recomputeHints)
    {
        SkeletonPoseLocalToGlobal(*human.skeleton, local, global);
        for (int32_t i = 0; i < kHumanGoalCount; ++i)
            goalPose.m_GoalArray[i].m_HintT = GetGoalHintPosition(human, global, i);
    }
    // The IK step copies the feet and clears the weights itself when it runs.
    if (!EvaluateHumanIK(&human, goalPose, local, global, IKWorkPose(workspace), memory.m_LeftFootX, memory.m_RightFootX))
    {
        memory.m_LeftFootX = goalPose.m_GoalArray[0].m_X;
        memory.m_RightFootX = goalPose.m_GoalArray[1].m_X;
        ClearGoalWeights(goalPose);
    }
}

void WriteHumanPoseToSkeleton(const AvatarConstant& constant, AvatarOutput& output, const AvatarMemory& memory, AvatarWorkspace& workspace)
{
    if (!HasHumanWorkspace(constant, workspace) || output.m_SkeletonPose.IsNull() || constant.m_AvatarSkeleton.IsNull() ||
        constant.m_AvatarSkeletonPose.IsNull())
        return;
    const Human& human = *constant.m_Human;
    const Skeleton& humanSkeleton = *human.skeleton;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    SkeletonPose& pose = *workspace.m_HumanSkeletonPose[1];
    SkeletonPose& avatarPose = *output.m_SkeletonPose;
    const uint32_t count = humanSkeleton.m_NodeCount;
    if (constant.m_HumanSkeletonIndexCount < count || avatarPose.m_Count < avatarSkeleton.m_NodeCount || count < 2)
        return;
    SkeletonPoseCopy(*workspace.m_HumanSkeletonPose[0], pose);
    HumanDistributeTwist(human, pose, IKWorkPose(workspace));

    SkeletonPoseCopy(*constant.m_AvatarSkeletonPose, avatarPose);
    avatarPose.m_X[0] = memory.m_AvatarX;
    // The human root takes the place of the avatar node it maps to, with node 1 kept where it
    // was in the world.
    const int32_t k = constant.m_HumanSkeletonIndexArray[0];
    if (k >= 0 && uint32_t(k) < avatarSkeleton.m_NodeCount)
    {
        SkeletonChainLocalToGlobal(humanSkeleton, pose, pose, 1, 1);
        SkeletonChainLocalToGlobal(avatarSkeleton, avatarPose, avatarPose, k, 0);
        pose.m_X[0] = avatarPose.m_X[k];
        SkeletonChainGlobalToLocal(avatarSkeleton, avatarPose, avatarPose, k, 0);
        SkeletonChainGlobalToLocal(humanSkeleton, pose, pose, 1, 1);
        pose.m_X[0] = avatarPose.m_X[k];
    }
    SkeletonPoseCopyMapped(pose, avatarPose, count, constant.m_HumanSkeletonIndexArray.Get());
}
} // namespace sorvel
