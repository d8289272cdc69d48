// Hand poses: the neutral hand, the finger muscles onto the finger bones of the synthetic
// humanoid's left hand, a hand without a thumb, and the finger name tables.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/HumanRetarget.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"

using namespace sorvel;
using namespace humanoidtest;

namespace
{
SyntheticHumanoidOptions WithFingers()
{
    SyntheticHumanoidOptions options;
    options.fingers = true;
    return options;
}

// Every finger node of the pose turned far off so that a write shows.
void Disturb(const SyntheticHumanoid& h, SkeletonPose& pose)
{
    for (const int32_t node : h.human().leftHand->m_HandBoneIndex)
        pose.m_X[node].q = MakeFloat4(0.0f, 0.0f, 1.0f, 0.0f);
}

// The rotation the muscles give the node, through the axes conversion.
float4 Expected(const SyntheticHumanoid& h, int32_t node, float x, float y, float z)
{
    SkeletonPose& pose = const_cast<SyntheticHumanoid&>(h).NewPose();
    SkeletonNodeMusclesToRotation(h.skeleton(), pose, MakeFloat4(x, y, z, 0.0f), node);
    return pose.m_X[node].q;
}
} // namespace

TEST(HandPose, InitGivesANeutralHand)
{
    HandPose hand;
    std::memset(&hand, 0x3f, sizeof(hand));
    InitHandPose(hand);
    EXPECT_EQ(0, std::memcmp(&hand.m_GrabX, &static_cast<const xform&>(IdentityXform()), sizeof(xform)));
    for (const float value : hand.m_DoFArray)
        EXPECT_EQ(0.0f, value);
    EXPECT_EQ(0.0f, hand.m_Override);
    EXPECT_EQ(0.0f, hand.m_CloseOpen);
    EXPECT_EQ(0.0f, hand.m_InOut);
    EXPECT_EQ(0.0f, hand.m_Grab);

    HandPose copy;
    InitHandPose(copy);
    copy.m_Grab = 0.5f;
    hand.m_DoFArray[7] = 0.25f;
    hand.m_Grab = 0.75f;
    CopyHandPoseDoF(hand, copy);
    EXPECT_EQ(0.25f, copy.m_DoFArray[7]);
    EXPECT_EQ(0.5f, copy.m_Grab) << "only the finger muscles";
}

TEST(HandPose, NeutralHandGivesEveryFingerBoneZeroMuscles)
{
    SyntheticHumanoid h(WithFingers());
    SkeletonPose& pose = h.NewPose();
    Disturb(h, pose);
    HandPose hand;
    InitHandPose(hand);
    HandPoseToSkeletonPose(h.human().leftHand->m_HandBoneIndex, h.skeleton(), hand, pose);
    for (const int32_t node : h.human().leftHand->m_HandBoneIndex)
        ExpectSameRotation(Expected(h, node, 0.0f, 0.0f, 0.0f), pose.m_X[node].q);
}

TEST(HandPose, MusclesGoToTheirPhalanges)
{
    SyntheticHumanoid h(WithFingers());
    SkeletonPose& pose = h.NewPose();
    HandPose hand;
    InitHandPose(hand);
    // The index finger: "1 Stretched", "Spread", "2 Stretched", "3 Stretched".
    hand.m_DoFArray[4] = -0.3f;
    hand.m_DoFArray[5] = 0.5f;
    hand.m_DoFArray[6] = 0.7f;
    hand.m_DoFArray[7] = -0.6f;
    const int32_t* bones = h.human().leftHand->m_HandBoneIndex;
    HandPoseToSkeletonPose(bones, h.skeleton(), hand, pose);
    ExpectSameRotation(Expected(h, bones[3], 0.0f, 0.5f, -0.3f), pose.m_X[bones[3]].q);
    ExpectSameRotation(Expected(h, bones[4], 0.0f, 0.0f, 0.7f), pose.m_X[bones[4]].q);
    ExpectSameRotation(Expected(h, bones[5], 0.0f, 0.0f, -0.6f), pose.m_X[bones[5]].q);
}

TEST(HandPose, MissingThumbLeavesItsEntriesAlone)
{
    SyntheticHumanoid h(WithFingers());
    SkeletonPose& pose = h.NewPose();
    Disturb(h, pose);
    int32_t bones[kHandBoneCount];
    std::memcpy(bones, h.human().leftHand->m_HandBoneIndex, sizeof(bones));
    const int32_t thumb[3] = {bones[0], bones[1], bones[2]};
    bones[0] = bones[1] = bones[2] = -1;
    HandPose hand;
    InitHandPose(hand);
    hand.m_DoFArray[0] = 0.9f;
    HandPoseToSkeletonPose(bones, h.skeleton(), hand, pose);
    for (const int32_t node : thumb)
    {
        EXPECT_EQ(1.0f, pose.m_X[node].q.z) << node;
        EXPECT_EQ(0.0f, pose.m_X[node].q.w) << node;
    }
    ExpectSameRotation(Expected(h, bones[3], 0.0f, 0.0f, 0.0f), pose.m_X[bones[3]].q);
}

TEST(HandPose, FingerNames)
{
    EXPECT_STREQ("Thumb", GetFingerName(0));
    EXPECT_STREQ("Little", GetFingerName(4));
    EXPECT_STREQ("Proximal", GetPhalangeName(0));
    EXPECT_STREQ("Distal", GetPhalangeName(2));
    EXPECT_STREQ("1 Stretched", GetFingerDoFName(0));
    EXPECT_STREQ("Spread", GetFingerDoFName(1));
    EXPECT_STREQ("3 Stretched", GetFingerDoFName(3));
    EXPECT_STREQ("", GetFingerName(5));
    EXPECT_STREQ("", GetPhalangeName(-1));
    EXPECT_STREQ("", GetFingerDoFName(4));
}
