// A humanoid avatar built in test code: a Human blob (laid out by the blob writer) whose skeleton
// holds a root node and the 25 human bones in a T-pose (y up, the avatar's left on +x, facing
// +z), node ids the CRC-32 of the bone names, one axes record per bone (frames whose x axis runs
// along the limb bones, identity elsewhere, the T-pose neutral; limits +-1 rad,
// positive signs, the chosen conversion), and optionally three phalanges per finger.
// Switches drop bones; a dropped bone's children hang from its parent.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include "Runtime/Animation/Sorvel/Human.h"
#include "Runtime/Animation/Sorvel/Memory.h"

namespace humanoidtest
{
struct SyntheticHumanoidOptions
{
    bool chest = true;
    bool upperChest = true;
    bool neck = true;
    bool leftShoulder = true;
    bool eyes = true;
    bool leftEyeOnly = false;
    bool leftHand = true;
    bool fingers = false;
    int32_t conversion = sorvel::HalfTangent;
    float limit = 1.0f;
    // Bones (human bone indices) whose node gets no axes record.
    std::vector<int32_t> withoutAxes;
};

class SyntheticHumanoid
{
public:
    explicit SyntheticHumanoid(const SyntheticHumanoidOptions& options = SyntheticHumanoidOptions());
    ~SyntheticHumanoid();
    SyntheticHumanoid(const SyntheticHumanoid&) = delete;
    SyntheticHumanoid& operator=(const SyntheticHumanoid&) = delete;

    const sorvel::Human& human() const { return *m_Human; }
    sorvel::Human& human() { return *m_Human; }
    const sorvel::Skeleton& skeleton() const { return *m_Human->skeleton; }
    const sorvel::SkeletonPose& defaultPose() const { return *m_Human->humanDefaultPose; }
    // The node of a human bone, -1 when dropped.
    int32_t Node(int32_t bone) const { return m_Human->HumanBoneIndex[bone]; }
    // The axes record of a bone's node (the blob's own, so tests may edit it).
    sorvel::SkeletonAxes& Axes(int32_t bone);
    const sorvel::SkeletonAxes& Axes(int32_t bone) const { return const_cast<SyntheticHumanoid*>(this)->Axes(bone); }

    // A pose of the skeleton from the fixture's allocator (freed with the fixture), holding the
    // default pose.
    sorvel::SkeletonPose& NewPose();
    // The global pose of a local one.
    sorvel::SkeletonPose& NewGlobalPose(const sorvel::SkeletonPose& local);

    uint32_t BlobSize() const { return m_BlobSize; }

private:
    sorvel::memory::HeapAllocator m_Allocator;
    sorvel::Human* m_Human = nullptr;
    size_t m_BlobSize = 0;
    std::vector<sorvel::SkeletonPose*> m_Poses;
};

// The human bone indices, in the humanoid order.
enum Bone : int32_t
{
    kHips, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, kSpine, kChest, kUpperChest,
    kNeck, kHead, kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand,
    kRightHand, kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw
};

constexpr float kPi = 3.14159265f;

// q or -q equals expected within tolerance.
inline void ExpectSameRotation(const sorvel::float4& expected, const sorvel::float4& q, float tolerance = 2e-5f)
{
    const float s = expected.x * q.x + expected.y * q.y + expected.z * q.z + expected.w * q.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(expected.x, s * q.x, tolerance);
    EXPECT_NEAR(expected.y, s * q.y, tolerance);
    EXPECT_NEAR(expected.z, s * q.z, tolerance);
    EXPECT_NEAR(expected.w, s * q.w, tolerance);
}

inline float Distance(const sorvel::float3& a, const sorvel::float3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

inline sorvel::float3 Offset(const sorvel::float3& p, float x, float y, float z)
{
    return sorvel::MakeFloat3(p.x + x, p.y + y, p.z + z);
}

// Every transform of the two poses bit for bit.
inline bool SamePose(const sorvel::SkeletonPose& a, const sorvel::SkeletonPose& b)
{
    return a.m_Count == b.m_Count && std::memcmp(a.m_X.Get(), b.m_X.Get(), sizeof(sorvel::xform) * a.m_Count) == 0;
}
} // namespace humanoidtest
