// Human poses: the humanoid tables, masked copies and clears, mirroring, and the blend
// arithmetic (compose, difference, weight, accumulation, override and additive layers).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Animation/Sorvel/HumanCurveAttributes.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"

using namespace sorvel;
using recordtest::QuatProduct;

namespace
{
void AppendXform(std::vector<float>& values, const xform& x)
{
    values.insert(values.end(), &x.t.x, &x.t.x + 4);
    values.insert(values.end(), &x.q.x, &x.q.x + 4);
    values.insert(values.end(), &x.s.x, &x.s.x + 4);
}

// Every field of the pose in order (the records' padding left out).
std::vector<float> PoseValues(const HumanPose& pose)
{
    std::vector<float> values;
    AppendXform(values, pose.m_RootX);
    values.insert(values.end(), &pose.m_LookAtPosition.x, &pose.m_LookAtPosition.x + 4);
    values.insert(values.end(), &pose.m_LookAtWeight.x, &pose.m_LookAtWeight.x + 4);
    for (const HumanGoal& goal : pose.m_GoalArray)
    {
        AppendXform(values, goal.m_X);
        values.insert(values.end(), {goal.m_WeightT, goal.m_WeightR, goal.m_HintT.x, goal.m_HintT.y, goal.m_HintT.z, goal.m_HintWeightT});
    }
    for (const HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        AppendXform(values, hand->m_GrabX);
        values.insert(values.end(), hand->m_DoFArray, hand->m_DoFArray + kHandMuscleCount);
        values.insert(values.end(), {hand->m_Override, hand->m_CloseOpen, hand->m_InOut, hand->m_Grab});
    }
    values.insert(values.end(), pose.m_DoFArray, pose.m_DoFArray + kHumanMuscleCount);
    for (const float3& offset : pose.m_TDoFArray)
        values.insert(values.end(), &offset.x, &offset.x + 4);
    return values;
}

// Bit for bit (so -0 differs from 0 and NaN equals itself).
bool SameBits(const HumanPose& a, const HumanPose& b)
{
    const std::vector<float> va = PoseValues(a);
    const std::vector<float> vb = PoseValues(b);
    return std::memcmp(va.data(), vb.data(), va.size() * sizeof(float)) == 0;
}

// Every value distinct: unit rotations, unit-free translations, scales of 1, muscles and offsets.
HumanPose SamplePose(float seed)
{
    HumanPose pose;
    pose.m_RootX = xform{MakeFloat3(1, 2, 3), recordtest::AxisAngle(0.6f, 0.0f, 0.8f, 0.7f + seed), MakeFloat3(1, 1, 1, 1)};
    pose.m_LookAtPosition = MakeFloat3(4, 5, 6);
    pose.m_LookAtWeight = MakeFloat4(0.1f, 0.2f, 0.3f, 0.4f);
    for (int i = 0; i < kHumanGoalCount; ++i)
    {
        HumanGoal& goal = pose.m_GoalArray[i];
        goal.m_X = xform{MakeFloat3(float(i + 1), 10.0f + seed, -float(i)), recordtest::AxisAngle(0.0f, 0.6f, 0.8f, 0.3f * float(i + 1) + seed),
            MakeFloat3(1, 1, 1, 1)};
        goal.m_WeightT = 0.25f * float(i);
        goal.m_WeightR = 0.5f;
        goal.m_HintT = MakeFloat3(7, 8, 9);
        goal.m_HintWeightT = 0.75f;
    }
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = 0.01f * float(i + 1) + seed;
        pose.m_RightHandPose.m_DoFArray[i] = -0.01f * float(i + 1) + seed;
    }
    pose.m_LeftHandPose.m_Grab = 0.3f;
    pose.m_RightHandPose.m_Grab = 0.6f;
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = float(i + 1) + seed;
    for (int i = 0; i < kHumanTDoFCount; ++i)
        pose.m_TDoFArray[i] = MakeFloat3(float(i + 1), float(-i), 0.5f + seed);
    return pose;
}

void ExpectNear4(const float4& expected, const float4& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    EXPECT_NEAR(expected.w, actual.w, tolerance) << what;
}

void ExpectPosesNear(const HumanPose& expected, const HumanPose& actual, float tolerance)
{
    const std::vector<float> e = PoseValues(expected);
    const std::vector<float> a = PoseValues(actual);
    for (size_t i = 0; i < e.size(); ++i)
        ASSERT_NEAR(e[i], a[i], tolerance) << "value " << i;
}

HumanPoseMask WithoutBit(HumanPoseMask mask, int bit)
{
    uint32_t* words[] = {&mask.word0, &mask.word1, &mask.word2};
    *words[bit / 32] &= ~(1u << (bit % 32));
    return mask;
}
} // namespace

TEST(HumanPose, TablesAndTranslationOffsetBones)
{
    EXPECT_STREQ("Hips", GetHumanBoneName(0));
    EXPECT_STREQ("UpperChest", GetHumanBoneName(9));
    EXPECT_STREQ("Jaw", GetHumanBoneName(24));
    for (int i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_STREQ(GetHumanCurveAttributeName(42 + i), GetMuscleName(i)) << i;

    struct Case
    {
        int32_t index;
        int32_t bone;
    };
    const Case cases[] = {{0, 7}, {4, 11}, {5, 1}, {8, 20}, {12, 21}, {13, 12}, {20, 19}, {21, -1}, {-1, -1}, {INT32_MIN, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bone, GetTDoFBoneIndex(c.index)) << c.index;
    EXPECT_STREQ("LeftToes", GetHumanBoneName(GetTDoFBoneIndex(8)));

    EXPECT_TRUE(HumanPoseMaskHasLeftFootGoal(HumanPoseMask{0, 1u << 24, 0}));
    EXPECT_FALSE(HumanPoseMaskHasRightFootGoal(HumanPoseMask{0, 1u << 24, 0}));
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(HumanPoseMask{0, 1u << 25, 0}));
}

TEST(HumanPose, MirrorTwiceRestoresAndFlipsTheRoot)
{
    HumanPose constructed;
    HumanPoseMirror(constructed);
    HumanPoseMirror(constructed);
    ExpectPosesNear(HumanPose(), constructed, 1e-6f);

    const HumanPose sample = SamplePose(0.0f);
    HumanPose twice = sample;
    HumanPoseMirror(twice);
    HumanPoseMirror(twice);
    ExpectPosesNear(sample, twice, 1e-5f);

    HumanPose root;
    root.m_RootX = xform{MakeFloat3(1, 2, 3), MakeFloat4(0.1f, 0.2f, 0.3f, 0.9f), MakeFloat3(2, 2, 2, 2)};
    HumanPoseMirror(root);
    ExpectNear4(MakeFloat4(-1, 2, 3, 0), float4{root.m_RootX.t.x, root.m_RootX.t.y, root.m_RootX.t.z, root.m_RootX.t.w}, 0.0f, "t");
    ExpectNear4(MakeFloat4(0.1f, -0.2f, -0.3f, 0.9f), root.m_RootX.q, 0.0f, "q");
    EXPECT_EQ(2.0f, root.m_RootX.s.x);
}

TEST(HumanPose, MirrorExchangesAndNegatesByTheTable)
{
    const HumanPose source = SamplePose(0.0f);
    HumanPose mirrored = source;
    HumanPoseMirror(mirrored);

    const float factors[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(factors[i] * source.m_DoFArray[i], mirrored.m_DoFArray[i]) << "muscle " << i;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(source.m_DoFArray[29 + i], mirrored.m_DoFArray[21 + i]) << "leg " << i;
        EXPECT_EQ(source.m_DoFArray[21 + i], mirrored.m_DoFArray[29 + i]) << "leg " << i;
    }
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(source.m_DoFArray[46 + i], mirrored.m_DoFArray[37 + i]) << "arm " << i;
        EXPECT_EQ(source.m_DoFArray[37 + i], mirrored.m_DoFArray[46 + i]) << "arm " << i;
    }

    // Goal transforms swap sides, mirror, then turn half a turn about y (feet) or z (hands);
    // weights and hints stay in their slots.
    const int other[4] = {1, 0, 3, 2};
    const float4 turns[4] = {MakeFloat4(0, 1, 0, 0), MakeFloat4(0, 1, 0, 0), MakeFloat4(0, 0, 1, 0), MakeFloat4(0, 0, 1, 0)};
    for (int i = 0; i < 4; ++i)
    {
        const xform& from = source.m_GoalArray[other[i]].m_X;
        const HumanGoal& goal = mirrored.m_GoalArray[i];
        EXPECT_EQ(-from.t.x, goal.m_X.t.x) << i;
        EXPECT_EQ(from.t.y, goal.m_X.t.y) << i;
        EXPECT_EQ(from.t.z, goal.m_X.t.z) << i;
        const float4 flipped = MakeFloat4(from.q.x, -from.q.y, -from.q.z, from.q.w);
        ExpectNear4(QuatProduct(flipped, turns[i]), goal.m_X.q, 1e-6f, "goal q");
        EXPECT_EQ(source.m_GoalArray[i].m_WeightT, goal.m_WeightT) << i;
        EXPECT_EQ(source.m_GoalArray[i].m_HintT.x, goal.m_HintT.x) << i;
    }

    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        EXPECT_EQ(source.m_RightHandPose.m_DoFArray[i], mirrored.m_LeftHandPose.m_DoFArray[i]) << i;
        EXPECT_EQ(source.m_LeftHandPose.m_DoFArray[i], mirrored.m_RightHandPose.m_DoFArray[i]) << i;
    }
    EXPECT_EQ(0.3f, mirrored.m_LeftHandPose.m_Grab);
    EXPECT_EQ(0.6f, mirrored.m_RightHandPose.m_Grab);

    int from[kHumanTDoFCount];
    for (int i = 0; i < kHumanTDoFCount; ++i)
        from[i] = i;
    for (int i = 0; i < 4; ++i)
    {
        from[5 + i] = 9 + i;
        from[9 + i] = 5 + i;
        from[13 + i] = 17 + i;
        from[17 + i] = 13 + i;
    }
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        EXPECT_EQ(-source.m_TDoFArray[from[i]].x, mirrored.m_TDoFArray[i].x) << "offset " << i;
        EXPECT_EQ(source.m_TDoFArray[from[i]].y, mirrored.m_TDoFArray[i].y) << "offset " << i;
        EXPECT_EQ(source.m_TDoFArray[from[i]].z, mirrored.m_TDoFArray[i].z) << "offset " << i;
    }
    EXPECT_EQ(source.m_LookAtPosition.x, mirrored.m_LookAtPosition.x);
    EXPECT_EQ(source.m_LookAtWeight.w, mirrored.m_LookAtWeight.w);
}

TEST(HumanPose, OnlyTheFullMaskCopiesTheUnselectableFields)
{
    const HumanPose source = SamplePose(0.0f);
    HumanPose full;
    HumanPoseMaskedCopy(full, source, HumanPoseMaskFull());
    EXPECT_EQ(source.m_LookAtPosition.y, full.m_LookAtPosition.y);
    EXPECT_EQ(source.m_LookAtWeight.z, full.m_LookAtWeight.z);
    EXPECT_EQ(source.m_GoalArray[3].m_WeightT, full.m_GoalArray[3].m_WeightT);

    // Every mask one bit short of full: the look-at fields and goal weights stay, and the missing
    // part takes its neutral value.
    const HumanPose neutral;
    for (int bit = 0; bit < 83; ++bit)
    {
        HumanPose destination;
        HumanPoseMaskedCopy(destination, source, WithoutBit(HumanPoseMaskFull(), bit));
        ASSERT_EQ(0.0f, destination.m_LookAtPosition.y) << bit;
        ASSERT_EQ(0.0f, destination.m_LookAtWeight.z) << bit;
        ASSERT_EQ(0.0f, destination.m_GoalArray[3].m_WeightT) << bit;
        if (bit == 0)
            EXPECT_EQ(0, std::memcmp(&neutral.m_RootX, &destination.m_RootX, sizeof(xform)));
        else if (bit < 56)
            EXPECT_EQ(0.0f, destination.m_DoFArray[bit - 1]) << bit;
        else if (bit < 60)
            EXPECT_EQ(0, std::memcmp(&neutral.m_GoalArray[bit - 56].m_X, &destination.m_GoalArray[bit - 56].m_X, sizeof(xform))) << bit;
        else if (bit == 60)
            EXPECT_EQ(0.0f, destination.m_LeftHandPose.m_DoFArray[19]);
        else if (bit == 61)
            EXPECT_EQ(0.0f, destination.m_RightHandPose.m_DoFArray[0]);
        else
            EXPECT_EQ(0.0f, destination.m_TDoFArray[bit - 62].x) << bit;
    }

    HumanPose empty = SamplePose(1.0f);
    HumanPoseMaskedCopy(empty, source, HumanPoseMask{0, 0, 0});
    EXPECT_EQ(0, std::memcmp(&neutral.m_RootX, &empty.m_RootX, sizeof(xform)));
    for (const HumanGoal& goal : empty.m_GoalArray)
        EXPECT_EQ(0, std::memcmp(&neutral.m_GoalArray[0].m_X, &goal.m_X, sizeof(xform)));
    for (float muscle : empty.m_DoFArray)
        EXPECT_EQ(0.0f, muscle);
    for (const float3& offset : empty.m_TDoFArray)
        EXPECT_EQ(0.0f, offset.x);
}

TEST(HumanPose, ClearMaskedKeepsSelectedPartsAndUnselectableFields)
{
    const HumanPose source = SamplePose(0.0f);
    HumanPose pose = source;
    // Root, muscle 2, the right hand goal, the left hand's fingers and offset 20.
    HumanPoseMask mask{1u | (1u << 3), (1u << (59 - 32)) | (1u << (60 - 32)), 1u << (82 - 64)};
    HumanPoseClearMasked(pose, mask);
    EXPECT_EQ(0, std::memcmp(&source.m_RootX, &pose.m_RootX, sizeof(xform)));
    EXPECT_EQ(source.m_DoFArray[2], pose.m_DoFArray[2]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[1]);
    EXPECT_EQ(source.m_GoalArray[3].m_X.t.x, pose.m_GoalArray[3].m_X.t.x);
    EXPECT_EQ(1.0f, pose.m_GoalArray[2].m_X.q.w);
    EXPECT_EQ(source.m_LeftHandPose.m_DoFArray[7], pose.m_LeftHandPose.m_DoFArray[7]);
    EXPECT_EQ(0.0f, pose.m_RightHandPose.m_DoFArray[7]);
    EXPECT_EQ(source.m_TDoFArray[20].x, pose.m_TDoFArray[20].x);
    EXPECT_EQ(0.0f, pose.m_TDoFArray[19].x);
    EXPECT_EQ(source.m_LookAtWeight.x, pose.m_LookAtWeight.x);
    EXPECT_EQ(source.m_GoalArray[2].m_WeightT, pose.m_GoalArray[2].m_WeightT);
    EXPECT_EQ(source.m_RightHandPose.m_Grab, pose.m_RightHandPose.m_Grab);

    HumanPose unchanged = source;
    HumanPoseClearMasked(unchanged, HumanPoseMaskFull());
    EXPECT_TRUE(SameBits(source, unchanged));
}

TEST(HumanPoseArithmetic, AddSubAndWeightOfRestPoses)
{
    const HumanPose sample = SamplePose(0.0f);
    const HumanPose rest;
    HumanPose sum = sample;
    HumanPoseAdd(sum, sum, rest);
    ExpectPosesNear(sample, sum, 0.0f);

    HumanPose difference = sample;
    HumanPoseSub(difference, difference, sample);
    const xform identity = IdentityXform();
    for (const xform* x : {&difference.m_RootX, &difference.m_GoalArray[0].m_X, &difference.m_GoalArray[3].m_X})
    {
        ExpectNear4(identity.q, x->q, 1e-6f, "q");
        EXPECT_NEAR(0.0f, x->t.x, 1e-6f);
        EXPECT_NEAR(0.0f, x->t.z, 1e-6f);
        EXPECT_EQ(1.0f, x->s.y);
    }
    EXPECT_EQ(0.0f, difference.m_DoFArray[54]);
    EXPECT_EQ(0.0f, difference.m_RightHandPose.m_DoFArray[3]);
    EXPECT_EQ(0.0f, difference.m_TDoFArray[7].x);

    // A difference added back onto its reference gives the source again.
    const HumanPose other = SamplePose(0.4f);
    HumanPose delta;
    HumanPoseSub(delta, sample, other);
    HumanPose back;
    HumanPoseAdd(back, other, delta);
    ExpectNear4(sample.m_GoalArray[2].m_X.q, back.m_GoalArray[2].m_X.q, 1e-5f, "goal q");
    EXPECT_NEAR(sample.m_GoalArray[2].m_X.t.x, back.m_GoalArray[2].m_X.t.x, 1e-5f);
    EXPECT_NEAR(sample.m_RootX.t.z, back.m_RootX.t.z, 1e-5f);
    EXPECT_NEAR(sample.m_DoFArray[10], back.m_DoFArray[10], 1e-5f);

    HumanPose none;
    HumanPoseWeight(none, sample, 0.0f);
    for (const HumanGoal& goal : none.m_GoalArray)
    {
        ExpectNear4(identity.q, goal.m_X.q, 1e-6f, "weight 0 q");
        EXPECT_EQ(0.0f, goal.m_X.t.y);
    }
    EXPECT_EQ(0.0f, none.m_RootX.t.x);
    EXPECT_EQ(0.0f, none.m_DoFArray[30]);
    EXPECT_EQ(0.0f, none.m_LeftHandPose.m_DoFArray[0]);
    EXPECT_EQ(0.0f, none.m_TDoFArray[3].x);

    HumanPose whole = sample;
    whole.m_GoalArray[1].m_X.s = MakeFloat3(2, 3, 4, 5);
    HumanPoseWeight(whole, whole, 1.0f);
    ExpectPosesNear(sample, whole, 1e-6f);
}

TEST(HumanPoseArithmetic, AccumulationFillsTheMissingWeightWithIdentity)
{
    const HumanPose sample = SamplePose(0.0f);
    HumanPose accumulator;
    HumanPoseAccumulateBegin(accumulator);
    HumanPoseAccumulate(accumulator, sample, 0.5f);
    HumanPoseAccumulateEnd(accumulator, 0.5f);
    const float4 q = sample.m_GoalArray[1].m_X.q;
    const float4 half = MakeFloat4(0.5f * q.x, 0.5f * q.y, 0.5f * q.z, 0.5f * q.w + 0.5f);
    const float length = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z + half.w * half.w);
    ExpectNear4(MakeFloat4(half.x / length, half.y / length, half.z / length, half.w / length), accumulator.m_GoalArray[1].m_X.q, 1e-6f,
        "half way");
    EXPECT_FLOAT_EQ(0.5f * sample.m_DoFArray[20], accumulator.m_DoFArray[20]);
    EXPECT_FLOAT_EQ(0.5f * sample.m_RightHandPose.m_DoFArray[5], accumulator.m_RightHandPose.m_DoFArray[5]);
    EXPECT_FLOAT_EQ(0.5f * sample.m_TDoFArray[2].x, accumulator.m_TDoFArray[2].x);
    EXPECT_FLOAT_EQ(0.5f * sample.m_RootX.t.y, accumulator.m_RootX.t.y);

    // q and -q are one rotation: they add up instead of cancelling.
    HumanPose negated = sample;
    for (HumanGoal& goal : negated.m_GoalArray)
        goal.m_X.q = MakeFloat4(-goal.m_X.q.x, -goal.m_X.q.y, -goal.m_X.q.z, -goal.m_X.q.w);
    HumanPoseAccumulateBegin(accumulator);
    HumanPoseAccumulate(accumulator, sample, 0.5f);
    HumanPoseAccumulate(accumulator, negated, 0.5f);
    HumanPoseAccumulateEnd(accumulator, 1.0f);
    for (int i = 0; i < kHumanGoalCount; ++i)
        ExpectNear4(sample.m_GoalArray[i].m_X.q, accumulator.m_GoalArray[i].m_X.q, 1e-6f, "q and -q");

    // Nothing accumulated and no weight: the identity, not a zero quaternion.
    HumanPoseAccumulateBegin(accumulator);
    HumanPoseAccumulateEnd(accumulator, 1.0f);
    ExpectNear4(IdentityQuaternion(), accumulator.m_RootX.q, 0.0f, "cancelled");
}

TEST(HumanPoseArithmetic, OverrideBlendByWeight)
{
    const HumanPose layer = SamplePose(0.3f);
    const HumanPose base = SamplePose(-0.2f);
    // Root, muscle 0, the left foot goal and the right hand's fingers.
    const HumanPoseMask mask{1u | 2u, (1u << (56 - 32)) | (1u << (61 - 32)), 0};
    struct Case
    {
        float weight;
        bool changes;
    };
    const Case cases[] = {{0.0f, false}, {-1.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false}, {1.0f, true}, {7.0f, true}};
    for (const Case& c : cases)
    {
        HumanPose pose = base;
        HumanPoseBlendOverride(pose, layer, mask, c.weight);
        if (!c.changes)
        {
            EXPECT_TRUE(SameBits(base, pose)) << c.weight;
            continue;
        }
        EXPECT_EQ(0, std::memcmp(&layer.m_RootX, &pose.m_RootX, sizeof(xform))) << c.weight;
        EXPECT_EQ(0, std::memcmp(&layer.m_GoalArray[0].m_X, &pose.m_GoalArray[0].m_X, sizeof(xform))) << c.weight;
        EXPECT_EQ(layer.m_DoFArray[0], pose.m_DoFArray[0]);
        EXPECT_EQ(layer.m_RightHandPose.m_DoFArray[11], pose.m_RightHandPose.m_DoFArray[11]);
        EXPECT_EQ(base.m_DoFArray[1], pose.m_DoFArray[1]);
        EXPECT_EQ(0, std::memcmp(&base.m_GoalArray[1].m_X, &pose.m_GoalArray[1].m_X, sizeof(xform)));
        EXPECT_EQ(base.m_LeftHandPose.m_DoFArray[11], pose.m_LeftHandPose.m_DoFArray[11]);
        EXPECT_EQ(base.m_TDoFArray[0].x, pose.m_TDoFArray[0].x);
        EXPECT_EQ(base.m_GoalArray[0].m_WeightT, pose.m_GoalArray[0].m_WeightT);
    }

    // Half way: values mid-way, and a layer rotation given as -q blends as q.
    HumanPose pose = base;
    HumanPose flipped = layer;
    const float4 lq = layer.m_RootX.q;
    flipped.m_RootX.q = MakeFloat4(-lq.x, -lq.y, -lq.z, -lq.w);
    HumanPoseBlendOverride(pose, flipped, mask, 0.5f);
    EXPECT_FLOAT_EQ(0.5f * (base.m_DoFArray[0] + layer.m_DoFArray[0]), pose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.5f * (base.m_RootX.t.x + layer.m_RootX.t.x), pose.m_RootX.t.x);
    const float4 bq = base.m_RootX.q;
    const float4 mid = MakeFloat4(bq.x + lq.x, bq.y + lq.y, bq.z + lq.z, bq.w + lq.w);
    const float length = std::sqrt(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w);
    ExpectNear4(MakeFloat4(mid.x / length, mid.y / length, mid.z / length, mid.w / length), pose.m_RootX.q, 1e-6f, "half way");
}

TEST(HumanPoseArithmetic, AdditiveBlendOfARestLayerKeepsTransforms)
{
    const HumanPose base = SamplePose(0.1f);
    HumanPose layer;
    layer.m_DoFArray[5] = 2.0f;
    for (float weight : {0.25f, 1.0f, 3.0f})
    {
        HumanPose pose = base;
        HumanPoseBlendAdditive(pose, layer, HumanPoseMaskFull(), weight);
        for (int i = 0; i < kHumanGoalCount; ++i)
        {
            ExpectNear4(base.m_GoalArray[i].m_X.q, pose.m_GoalArray[i].m_X.q, 1e-6f, "goal q");
            EXPECT_EQ(base.m_GoalArray[i].m_X.t.x, pose.m_GoalArray[i].m_X.t.x);
            EXPECT_EQ(base.m_GoalArray[i].m_X.t.y, pose.m_GoalArray[i].m_X.t.y);
        }
        EXPECT_FLOAT_EQ(base.m_DoFArray[5] + 2.0f * weight, pose.m_DoFArray[5]);
    }

    // A layer delta is rotated into the pose's frame and scaled by its scale; unselected parts
    // and weights that are not above 0 change nothing.
    HumanPose pose = base;
    pose.m_RootX = xform{MakeFloat3(1, 0, 0), recordtest::AxisAngle(0, 0, 1, float(M_PI / 2)), MakeFloat3(2, 2, 2, 2)};
    HumanPose delta;
    delta.m_RootX = xform{MakeFloat3(1, 0, 0), recordtest::AxisAngle(0, 0, 1, 0.5f), MakeFloat3(1, 1, 1, 1)};
    delta.m_DoFArray[0] = 1.0f;
    HumanPoseBlendAdditive(pose, delta, HumanPoseMask{1u, 0, 0}, 0.5f);
    EXPECT_NEAR(1.0f, pose.m_RootX.t.x, 1e-6f);
    EXPECT_NEAR(1.0f, pose.m_RootX.t.y, 1e-6f);
    EXPECT_EQ(2.0f, pose.m_RootX.s.x);
    EXPECT_EQ(base.m_DoFArray[0], pose.m_DoFArray[0]);
    const HumanPose before = pose;
    HumanPoseBlendAdditive(pose, delta, HumanPoseMaskFull(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(SameBits(before, pose));
}
