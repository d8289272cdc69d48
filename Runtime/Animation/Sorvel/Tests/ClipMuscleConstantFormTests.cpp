// The clip muscle constant's file forms: fixed-capacity arrays cut on reading with the stream kept
// in step, and the fix-ups of constants and poses stored by older versions (written here by the
// builder from records of the older shapes).
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace sorvel;
using namespace transfertest;

namespace
{
// A pose of an older shape: the fixed arrays as growable ones of any count.
template<int kVersion>
struct StoredPose
{
    xform m_RootX = IdentityXform();
    float3 m_LookAtPosition = MakeFloat3(1, 2, 3);
    float4 m_LookAtWeight = MakeFloat4(0.5f, 0, 0, 0);
    dynamic_array<HumanGoal> m_GoalArray;
    HandPose m_LeftHandPose{};
    HandPose m_RightHandPose{};
    dynamic_array<float> m_DoFArray;
    dynamic_array<float3> m_TDoFArray;
    int32_t m_Tail = 0x12345678;

    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        TRANSFER(m_RootX);
        TRANSFER(m_LookAtPosition);
        TRANSFER(m_LookAtWeight);
        transfer.TransferWithTypeString(m_GoalArray, "m_GoalArray", "staticvector");
        TRANSFER(m_LeftHandPose);
        TRANSFER(m_RightHandPose);
        transfer.TransferWithTypeString(m_DoFArray, "m_DoFArray", "staticvector");
        transfer.TransferWithTypeString(m_TDoFArray, "m_TDoFArray", "staticvector");
    }
};

// The pose followed by a field, so that a reader out of step shows.
template<class Pose>
struct PoseHolder
{
    Pose pose;
    int32_t tail = 0;
    static const char* GetTypeString() { return "PoseHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(pose);
        TRANSFER(tail);
    }
};

template<int kVersion>
PoseHolder<StoredPose<kVersion>> StoredPoseWith(int goals, int offsets)
{
    PoseHolder<StoredPose<kVersion>> stored;
    stored.tail = 0x12345678;
    for (int i = 0; i < goals; ++i)
    {
        HumanGoal goal{};
        goal.m_X = IdentityXform();
        goal.m_WeightT = float(i + 1);
        stored.pose.m_GoalArray.push_back(goal);
    }
    stored.pose.m_LeftHandPose.m_GrabX = IdentityXform();
    stored.pose.m_LeftHandPose.m_Override = 7.0f;
    stored.pose.m_RightHandPose.m_GrabX = IdentityXform();
    for (int i = 0; i < kHumanMuscleCount; ++i)
        stored.pose.m_DoFArray.push_back(float(i) * 0.5f);
    for (int i = 0; i < offsets; ++i)
        stored.pose.m_TDoFArray.push_back(MakeFloat3(float(i + 1), 0, 0));
    return stored;
}

// A constant of an older version: only the fields its fix-ups touch (the tolerant reader leaves
// the others at their defaults).
template<int kVersion>
struct StoredConstant
{
    dynamic_array<int32_t> m_IndexArray;
    bool m_LoopTime = false;
    bool m_LoopBlend = true;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.TransferWithTypeString(m_IndexArray, "m_IndexArray", "staticvector");
        TRANSFER(m_LoopTime);
        TRANSFER(m_LoopBlend);
        transfer.Align();
    }
};

template<int kVersion>
void ReadStoredConstant(ClipMuscleConstant& constant, memory::ChainedAllocator& chain)
{
    StoredConstant<kVersion> stored;
    for (int i = 0; i < kHumanCurveAttributeCount; ++i)
        stored.m_IndexArray.push_back(i);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(stored, tree);
    ReadTolerant(tree, bytes, constant, kNoTransferFlags, &chain);
}
} // namespace

TEST(ClipForm, StoredGoalCountAboveTheCapacityIsCut)
{
    auto stored = StoredPoseWith<2>(6, kHumanTDoFCount);
    for (bool layout : {true, false})
    {
        SCOPED_TRACE(layout ? "layout" : "type tree");
        PoseHolder<HumanPose> read;
        if (layout)
        {
            const Bytes bytes = Write(stored);
            EXPECT_EQ(bytes.size(), ReadLayout(bytes, read));
        }
        else
        {
            TypeTree tree(MemLabelIdentifier::TypeTree);
            const Bytes bytes = WriteWithTree(stored, tree);
            ReadTolerant(tree, bytes, read);
        }
        for (int i = 0; i < kHumanGoalCount; ++i)
            EXPECT_EQ(float(i + 1), read.pose.m_GoalArray[i].m_WeightT);
        EXPECT_EQ(7.0f, read.pose.m_LeftHandPose.m_Override);
        EXPECT_EQ(27.0f, read.pose.m_DoFArray[54]);
        EXPECT_EQ(21.0f, read.pose.m_TDoFArray[20].x);
        EXPECT_EQ(0x12345678, read.tail);
    }
}

TEST(ClipForm, Version1PoseTranslationOffsetsMove)
{
    // Eight offsets stored (x = 1..8): 8..20 are zeroed, then 17 <- 7, 13 <- 6, 9 <- 5, 5 <- 4.
    auto stored = StoredPoseWith<1>(4, 8);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(stored, tree);
    PoseHolder<HumanPose> read;
    for (float3& offset : read.pose.m_TDoFArray)
        offset = MakeFloat3(-1, -1, -1);
    ReadTolerant(tree, bytes, read);
    std::vector<float> x;
    for (const float3& offset : read.pose.m_TDoFArray)
        x.push_back(offset.x);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 5, 7, 8, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}), x);
    EXPECT_EQ(0x12345678, read.tail);

    // The current version keeps what it reads.
    auto current = StoredPoseWith<2>(4, 8);
    TypeTree currentTree(MemLabelIdentifier::TypeTree);
    const Bytes currentBytes = WriteWithTree(current, currentTree);
    PoseHolder<HumanPose> kept;
    ReadTolerant(currentTree, currentBytes, kept);
    EXPECT_EQ(0.0f, kept.pose.m_TDoFArray[17].x);
    EXPECT_EQ(5.0f, kept.pose.m_TDoFArray[4].x);
}

TEST(ClipForm, OlderConstantFixUps)
{
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    ClipMuscleConstant v3, v2, v1;
    ReadStoredConstant<3>(v3, chain);
    ReadStoredConstant<2>(v2, chain);
    ReadStoredConstant<1>(v1, chain);
    for (int i : {0, 47, 48, 50, 51, 199})
        EXPECT_EQ(i, v3.m_IndexArray[i]) << i;
    // Version 2: entries 48-196 move to 51-199; 48-50 keep theirs.
    for (int i : {47, 48, 49, 50})
        EXPECT_EQ(i, v2.m_IndexArray[i]) << i;
    for (int i : {51, 100, 199})
        EXPECT_EQ(i - 3, v2.m_IndexArray[i]) << i;
    EXPECT_EQ(48, v1.m_IndexArray[51]);
    // Version 1: the loop flag read from the blend flag.
    EXPECT_FALSE(v3.m_LoopTime);
    EXPECT_FALSE(v2.m_LoopTime);
    EXPECT_TRUE(v1.m_LoopTime);
}
