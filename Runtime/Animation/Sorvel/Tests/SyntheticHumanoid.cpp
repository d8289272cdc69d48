#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"
#include <algorithm>
#include <cstdlib>
#include <string>
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Utilities/CRC32.h"

using namespace sorvel;

namespace humanoidtest
{
namespace
{
struct BoneLayout
{
    int32_t parent; // human bone, -1 for the root node
    float x, y, z;  // T-pose position
    float mass;
};

// Left on +x; the right side mirrors it.
const BoneLayout kLayout[kHumanBoneCount] = {
    {-1, 0.0f, 1.0f, 0.0f, 0.15f},          // Hips
    {kHips, 0.1f, 0.95f, 0.0f, 0.1f},       // LeftUpperLeg
    {kHips, -0.1f, 0.95f, 0.0f, 0.1f},      // RightUpperLeg
    {kLeftUpperLeg, 0.1f, 0.5f, 0.0f, 0.05f},
    {kRightUpperLeg, -0.1f, 0.5f, 0.0f, 0.05f},
    {kLeftLowerLeg, 0.1f, 0.08f, 0.0f, 0.01f},
    {kRightLowerLeg, -0.1f, 0.08f, 0.0f, 0.01f},
    {kHips, 0.0f, 1.1f, 0.0f, 0.1f},        // Spine
    {kSpine, 0.0f, 1.25f, 0.0f, 0.1f},      // Chest
    {kChest, 0.0f, 1.38f, 0.0f, 0.1f},      // UpperChest
    {kUpperChest, 0.0f, 1.5f, 0.0f, 0.01f}, // Neck
    {kNeck, 0.0f, 1.6f, 0.0f, 0.06f},       // Head
    {kUpperChest, 0.03f, 1.45f, 0.0f, 0.01f},
    {kUpperChest, -0.03f, 1.45f, 0.0f, 0.01f},
    {kLeftShoulder, 0.15f, 1.45f, 0.0f, 0.03f},
    {kRightShoulder, -0.15f, 1.45f, 0.0f, 0.03f},
    {kLeftUpperArm, 0.45f, 1.45f, 0.0f, 0.02f},
    {kRightUpperArm, -0.45f, 1.45f, 0.0f, 0.02f},
    {kLeftLowerArm, 0.72f, 1.45f, 0.0f, 0.005f},
    {kRightLowerArm, -0.72f, 1.45f, 0.0f, 0.005f},
    {kLeftFoot, 0.1f, 0.0f, 0.12f, 0.0f},
    {kRightFoot, -0.1f, 0.0f, 0.12f, 0.0f},
    {kHead, 0.03f, 1.68f, 0.08f, 0.0f},
    {kHead, -0.03f, 1.68f, 0.08f, 0.0f},
    {kHead, 0.0f, 1.62f, 0.05f, 0.0f},
};

const char* const kFingerNames[kHandFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};

bool Kept(int32_t bone, const SyntheticHumanoidOptions& o)
{
    switch (bone)
    {
        case kChest: return o.chest;
        case kUpperChest: return o.upperChest;
        case kNeck: return o.neck;
        case kLeftShoulder: return o.leftShoulder;
        case kLeftEye: return o.eyes;
        case kRightEye: return o.eyes && !o.leftEyeOnly;
        case kLeftHand: return o.leftHand;
        default: return true;
    }
}

// Limb bones point their x axis at the next bone of the limb and their z axis along the hinge of
// elbows and knees (world z for the arms, world x for the legs): the right arm by a half turn
// about y, the legs x onto -y and z onto x; every other frame is the identity. The parent
// frame equals the bone frame, so the T-pose is every bone's neutral rotation.
float4 BoneFrame(int32_t bone)
{
    switch (bone)
    {
        case kLeftUpperLeg: case kRightUpperLeg: case kLeftLowerLeg: case kRightLowerLeg: return MakeFloat4(-0.5f, 0.5f, -0.5f, 0.5f);
        case kRightShoulder: case kRightUpperArm: case kRightLowerArm: case kRightHand: return MakeFloat4(0, 1, 0, 0);
        default: return IdentityQuaternion();
    }
}

uint32_t NameID(const std::string& name)
{
    return CRC32OfText(name.c_str());
}
} // namespace

SyntheticHumanoid::SyntheticHumanoid(const SyntheticHumanoidOptions& options) : m_Allocator(MemLabelIdentifier::Animation)
{
    std::vector<SkeletonNode> nodes{SkeletonNode{-1, -1}};
    std::vector<uint32_t> ids{0};
    std::vector<float3> positions{MakeFloat3(0, 0, 0)};
    std::vector<SkeletonAxes> axes;
    int32_t boneNode[kHumanBoneCount];
    SkeletonAxes record{IdentityQuaternion(), IdentityQuaternion(), MakeFloat4(1, 1, 1, 1),
        MakeFloat4(-options.limit, -options.limit, -options.limit, 0), MakeFloat4(options.limit, options.limit, options.limit, 0), 0.0f,
        options.conversion};
    auto addNode = [&](int32_t parent, const std::string& name, float3 position, bool withAxes, float4 boneFrame) {
        nodes.push_back(SkeletonNode{parent, withAxes ? int32_t(axes.size()) : -1});
        if (withAxes)
        {
            record.parentFrame = boneFrame;
            record.boneFrame = boneFrame;
            axes.push_back(record);
        }
        ids.push_back(NameID(name));
        positions.push_back(position);
        return int32_t(nodes.size() - 1);
    };
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        boneNode[bone] = -1;
        if (!Kept(bone, options))
            continue;
        int32_t parent = kLayout[bone].parent;
        while (parent >= 0 && boneNode[parent] < 0)
            parent = kLayout[parent].parent;
        const bool withAxes = std::find(options.withoutAxes.begin(), options.withoutAxes.end(), bone) == options.withoutAxes.end();
        const BoneLayout& b = kLayout[bone];
        boneNode[bone] = addNode(parent < 0 ? 0 : boneNode[parent], GetHumanBoneName(bone), MakeFloat3(b.x, b.y, b.z), withAxes, BoneFrame(bone));
    }
    HandRecord hands[2];
    for (int side = 0; side < 2; ++side)
    {
        const int32_t hand = boneNode[side == 0 ? kLeftHand : kRightHand];
        const float direction = side == 0 ? 1.0f : -1.0f;
        for (int f = 0; f < kHandFingerCount; ++f)
        {
            int32_t parent = hand;
            for (int p = 0; p < kHandPhalangeCount; ++p)
            {
                int32_t& slot = hands[side].m_HandBoneIndex[f * kHandPhalangeCount + p];
                slot = -1;
                if (!options.fingers || hand < 0)
                    continue;
                const float3& base = positions[size_t(hand)];
                const std::string name = std::string(side == 0 ? "Left" : "Right") + kFingerNames[f] + std::to_string(p + 1);
                slot = addNode(parent, name, MakeFloat3(base.x + direction * 0.03f * float(p + 1), base.y, base.z + 0.02f * float(f - 2)), true,
                    side == 0 ? IdentityQuaternion() : MakeFloat4(0, 1, 0, 0));
                parent = slot;
            }
        }
    }

    // Local transforms of the T-pose: identity rotations, so offsets between positions.
    std::vector<xform> local(nodes.size(), IdentityXform());
    for (size_t i = 1; i < nodes.size(); ++i)
    {
        const float3& p = positions[size_t(nodes[i].m_ParentId)];
        local[i].t = MakeFloat3(positions[i].x - p.x, positions[i].y - p.y, positions[i].z - p.z);
    }

    Skeleton skeleton{};
    skeleton.m_NodeCount = uint32_t(nodes.size());
    skeleton.m_Node.Set(nodes.data());
    skeleton.m_IDCount = uint32_t(ids.size());
    skeleton.m_ID.Set(ids.data());
    skeleton.m_AxesCount = uint32_t(axes.size());
    skeleton.m_AxesArray.Set(axes.data());
    SkeletonPose pose{};
    pose.m_Count = uint32_t(local.size());
    pose.m_X.Set(local.data());

    Human human{};
    human.humanReferenceX = IdentityXform();
    human.skeleton.Set(&skeleton);
    human.humanDefaultPose.Set(&pose);
    human.leftHand.Set(&hands[0]);
    human.rightHand.Set(&hands[1]);
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        human.HumanBoneIndex[bone] = boneNode[bone];
        human.humanBoneMass[bone] = kLayout[bone].mass;
    }
    human.humanScale = 1.0f;
    human.upperArmTwistScale = 0.5f;
    human.lowerArmTwistScale = 0.5f;
    human.upperLegTwistScale = 0.5f;
    human.lowerLegTwistScale = 0.5f;
    human.armMaxStretch = 0.05f;
    human.legMaxStretch = 0.05f;
    human.hasLeftHand = options.leftHand && options.fingers;
    human.hasRightHand = options.fingers;
    human.hasTDoF = false;
    m_Human = CopyBlob(human, m_Allocator, m_BlobSize);
    if (m_Human == nullptr)
        std::abort(); // the heap gave nothing for a few kilobytes
}

SyntheticHumanoid::~SyntheticHumanoid()
{
    for (SkeletonPose* pose : m_Poses)
        DestroySkeletonPose(pose, m_Allocator);
    m_Allocator.Deallocate(m_Human);
}

SkeletonAxes& SyntheticHumanoid::Axes(int32_t bone)
{
    const int32_t node = Node(bone);
    return m_Human->skeleton->m_AxesArray[size_t(m_Human->skeleton->m_Node[node].m_AxesId)];
}

SkeletonPose& SyntheticHumanoid::NewPose()
{
    SkeletonPose* pose = CreateSkeletonPose(&skeleton(), m_Allocator);
    SkeletonPoseCopy(defaultPose(), *pose);
    m_Poses.push_back(pose);
    return *pose;
}

SkeletonPose& SyntheticHumanoid::NewGlobalPose(const SkeletonPose& local)
{
    SkeletonPose& global = NewPose();
    SkeletonPoseLocalToGlobal(skeleton(), local, global);
    return global;
}
} // namespace humanoidtest
