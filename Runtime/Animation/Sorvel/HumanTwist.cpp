#include "Runtime/Animation/Sorvel/HumanTwist.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"
#include "Runtime/Logging/LogAssert.h"

namespace sorvel
{
void HumanScaleBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t topBone, int32_t bottomBone, float factor)
{
    const Skeleton& skeleton = *human.skeleton;
    const int32_t e = human.HumanBoneIndex[topBone];
    const int32_t f = human.HumanBoneIndex[bottomBone];
    if (e < 0 || f < 0 || SkeletonNodeAxes(skeleton, e) == nullptr)
        return;
    const int32_t parent = skeleton.m_Node[e].m_ParentId;
    if (parent < 0)
        return;
    work.m_X[parent].q = IdentityQuaternion();
    SkeletonChainLocalToGlobalRotation(skeleton, local, work, f, e);
    const float4 former = local.m_X[e].q;
    const float4 kept = work.m_X[f].q;
    float4 muscles = SkeletonNodeRotationToMuscles(skeleton, local, e);
    muscles.x *= factor;
    SkeletonNodeMusclesToRotation(skeleton, local, muscles, e);
    SkeletonKeepBoneAxis(skeleton, former, local.m_X[e].q, e);
    SkeletonChainLocalToGlobalRotation(skeleton, local, work, f, e);
    work.m_X[f].q = kept;
    SkeletonChainGlobalToLocalRotation(skeleton, work, local, f, f);
}

void HumanDistributeTwist(const Human& human, SkeletonPose& local, SkeletonPose& work)
{
    HumanScaleBoneTwist(human, local, work, kBoneLeftLowerArm, kBoneLeftHand, human.lowerArmTwistScale);
    HumanScaleBoneTwist(human, local, work, kBoneLeftUpperArm, kBoneLeftLowerArm, human.upperArmTwistScale);
    HumanScaleBoneTwist(human, local, work, kBoneRightLowerArm, kBoneRightHand, human.lowerArmTwistScale);
    HumanScaleBoneTwist(human, local, work, kBoneRightUpperArm, kBoneRightLowerArm, human.upperArmTwistScale);
    HumanScaleBoneTwist(human, local, work, kBoneLeftLowerLeg, kBoneLeftFoot, human.lowerLegTwistScale);
    HumanScaleBoneTwist(human, local, work, kBoneLeftUpperLeg, kBoneLeftLowerLeg, human.upperLegTwistScale);
    HumanScaleBoneTwist(human, local, work, kBoneRightLowerLeg, kBoneRightFoot, human.lowerLegTwistScale);
    HumanScaleBoneTwist(human, local, work, kBoneRightUpperLeg, kBoneRightLowerLeg, human.upperLegTwistScale);
}

bool EvaluateHumanTwist(const AvatarConstant& constant, const SkeletonPose& humanLocal, SkeletonPose& twisted, SkeletonPose& work,
    SkeletonPose& avatarPose)
{
    if (!HasHumanSkeleton(constant) || constant.m_AvatarSkeleton.IsNull())
        return false;
    const Human& human = *constant.m_Human;
    const uint32_t count = human.skeleton->m_NodeCount;
    if (humanLocal.m_Count < count || twisted.m_Count < count || work.m_Count < count || constant.m_HumanSkeletonIndexCount < count ||
        avatarPose.m_Count < constant.m_AvatarSkeleton->m_NodeCount)
    {
        ErrorString("Humanoid twist skipped: a pose holds fewer transforms than the human skeleton has nodes.");
        return false;
    }
    SkeletonPoseCopy(humanLocal, twisted);
    HumanDistributeTwist(human, twisted, work);
    SkeletonPoseCopyMapped(twisted, avatarPose, count, constant.m_HumanSkeletonIndexArray.Get());
    return true;
}
} // namespace sorvel
