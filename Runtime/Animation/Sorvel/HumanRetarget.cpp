#include "Runtime/Animation/Sorvel/HumanRetarget.h"
#include <bit>
#include "Runtime/Animation/Sorvel/HumanLimbSolver.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"
#include "Runtime/Logging/LogAssert.h"

namespace sorvel
{

const int32_t HumanBoneParent[kHumanBoneCount] = {
    -1, kBoneHips, kBoneHips, kBoneLeftUpperLeg, kBoneRightUpperLeg, kBoneLeftLowerLeg, kBoneRightLowerLeg, kBoneHips, kBoneSpine, kBoneChest, kBoneUpperChest, kBoneNeck,
    kBoneUpperChest, kBoneUpperChest, kBoneLeftShoulder, kBoneRightShoulder, kBoneLeftUpperArm, kBoneRightUpperArm, kBoneLeftLowerArm, kBoneRightLowerArm, kBoneLeftFoot,
    kBoneRightFoot, kBoneHead, kBoneHead, kBoneHead};

const int32_t HumanBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {23, 22, 21}, {31, 30, 29}, {25, -1, 24}, {33, -1, 32}, {-1, 27, 26}, {-1, 35, 34}, {2, 1, 0}, {5, 4, 3},
    {8, 7, 6}, {11, 10, 9}, {14, 13, 12}, {-1, 38, 37}, {-1, 47, 46}, {41, 40, 39}, {50, 49, 48}, {43, -1, 42}, {52, -1, 51},
    {-1, 45, 44}, {-1, 54, 53}, {-1, -1, 28}, {-1, -1, 36}, {-1, 16, 15}, {-1, 18, 17}, {-1, 20, 19}};

const float HumanBoneDefaultMass[kHumanBoneCount] = {
    12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 12.0f, 12.0f, 1.0f, 4.0f, 0.5f, 0.5f, 2.0f, 2.0f, 1.5f, 1.5f, 0.5f, 0.5f,
    0.2f, 0.2f, 0.0f, 0.0f, 0.0f};

const HumanBoneChildrenRow HumanBoneChildren[kHumanBoneChildrenCount] = {
    {3, {kBoneLeftUpperLeg, kBoneRightUpperLeg, kBoneSpine}}, {1, {kBoneLeftLowerLeg}}, {1, {kBoneRightLowerLeg}}, {1, {kBoneLeftFoot}}, {1, {kBoneRightFoot}},
    {1, {kBoneLeftToes}}, {1, {kBoneRightToes}}, {1, {kBoneChest}}, {1, {kBoneUpperChest}}, {3, {kBoneNeck, kBoneLeftShoulder, kBoneRightShoulder}}, {1, {kBoneHead}},
    {3, {kBoneLeftEye, kBoneRightEye, kBoneJaw}}, {1, {kBoneLeftUpperArm}}, {1, {kBoneRightUpperArm}}, {1, {kBoneLeftLowerArm}}, {1, {kBoneRightLowerArm}},
    {1, {kBoneLeftHand}}, {1, {kBoneRightHand}}};

namespace humanretarget
{
constexpr float kHalfSqrt2 = std::bit_cast<float>(0x3F3504F7u);
constexpr float kThird = 0.33333334f;

int32_t NodeOf(const Human& human, int32_t bone)
{
    return human.HumanBoneIndex[bone];
}

bool Mapped(const Human& human, int32_t bone)
{
    return NodeOf(human, bone) >= 0;
}

// A bone's global position; an unmapped one reads the fallback bone's.
math::float4 BonePosition(const Human& human, const SkeletonPose& global, int32_t bone, int32_t fallback)
{
    const int32_t node = Mapped(human, bone) ? NodeOf(human, bone) : NodeOf(human, fallback);
    return math::BlendW(Load(global.m_X[node].t), math::Zero());
}

math::float4 TimesScalar(math::float4 v, float k)
{
    return _mm_mul_ps(v, math::Splat(k));
}

math::float4 Normalize3(math::float4 v)
{
    return _mm_mul_ps(v, math::Rsqrt(math::Dot3(v, v)));
}

// The frame a node's muscles are measured in; the identity without an axes record.
math::float4 BoneFrameOf(const Skeleton& skeleton, int32_t node)
{
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    return axes != nullptr ? Load(axes->boneFrame) : math::Set(0.0f, 0.0f, 0.0f, 1.0f);
}

// R composed with x whose translation is scaled by k.
xform IntoAvatarSpace(const xform& r, const xform& x, float k)
{
    xform scaled = x;
    Store(scaled.t, TimesScalar(Load(x.t), k));
    return XformMul(r, scaled);
}

float FootLength(const Human& human, int32_t bone)
{
    const int32_t node = NodeOf(human, bone);
    const SkeletonAxes* axes = node >= 0 ? SkeletonNodeAxes(*human.skeleton, node) : nullptr;
    return axes != nullptr ? axes->length : 0.0f;
}

void Fold(float* dof, int32_t into, int32_t from, float factor)
{
    dof[into] += factor * dof[from];
    dof[from] = 0.0f;
}

// The muscle passes shared by the pose and the goal pose.
void ApplyMuscles(const Human& human, HumanPose& work, SkeletonPose& local, SkeletonPose& global)
{
    FoldMissingBoneMuscles(human, work);
    SetSkeletonRotationsFromMuscles(human, work, local);
    if (human.hasTDoF)
        ApplyTranslationDoF(human, work, *human.humanDefaultPose, local, global);
}
} // namespace humanretarget

using namespace humanretarget;

float4 GetHumanBoneCenter(const Human& human, const SkeletonPose& global, int32_t bone)
{
    Assert(bone >= 0 && bone < kHumanBoneCount && Mapped(human, bone));
    auto p = [&](int32_t b) { return BonePosition(human, global, b, bone); };
    auto mid = [&](int32_t a, int32_t b) { return TimesScalar(_mm_add_ps(p(a), p(b)), 0.5f); };
    const bool shoulders = Mapped(human, kBoneNeck) && Mapped(human, kBoneLeftShoulder) && Mapped(human, kBoneRightShoulder);
    math::float4 c;
    switch (bone)
    {
        case kBoneHips: c = TimesScalar(_mm_add_ps(_mm_add_ps(p(kBoneLeftUpperLeg), p(kBoneRightUpperLeg)), p(kBoneSpine)), kThird); break;
        case kBoneLeftUpperLeg: c = mid(kBoneLeftUpperLeg, kBoneLeftLowerLeg); break;
        case kBoneRightUpperLeg: c = mid(kBoneRightUpperLeg, kBoneRightLowerLeg); break;
        case kBoneLeftLowerLeg: c = mid(kBoneLeftLowerLeg, kBoneLeftFoot); break;
        case kBoneRightLowerLeg: c = mid(kBoneRightLowerLeg, kBoneRightFoot); break;
        case kBoneSpine:
            c = Mapped(human, kBoneChest) ? mid(kBoneSpine, kBoneChest)
                                      : _mm_add_ps(TimesScalar(p(kBoneSpine), 0.1f), TimesScalar(_mm_add_ps(p(kBoneLeftUpperArm), p(kBoneRightUpperArm)), 0.45f));
            break;
        case kBoneChest:
        case kBoneUpperChest:
            if (bone == kBoneChest && Mapped(human, kBoneUpperChest))
                c = mid(kBoneChest, kBoneUpperChest);
            else if (shoulders)
                c = TimesScalar(_mm_add_ps(_mm_add_ps(p(bone), p(kBoneNeck)), _mm_add_ps(p(kBoneLeftShoulder), p(kBoneRightShoulder))), 0.25f);
            else
                c = TimesScalar(_mm_add_ps(_mm_add_ps(p(bone), p(kBoneLeftUpperArm)), p(kBoneRightUpperArm)), kThird);
            break;
        case kBoneNeck: c = mid(kBoneNeck, kBoneHead); break;
        case kBoneLeftShoulder: c = mid(kBoneLeftShoulder, kBoneLeftUpperArm); break;
        case kBoneRightShoulder: c = mid(kBoneRightShoulder, kBoneRightUpperArm); break;
        case kBoneLeftUpperArm: c = mid(kBoneLeftUpperArm, kBoneLeftLowerArm); break;
        case kBoneRightUpperArm: c = mid(kBoneRightUpperArm, kBoneRightLowerArm); break;
        // From the upper arm on the left but the lower arm on the right, as avatars were measured.
        case kBoneLeftLowerArm: c = mid(kBoneLeftUpperArm, kBoneLeftHand); break;
        case kBoneRightLowerArm: c = mid(kBoneRightLowerArm, kBoneRightHand); break;
        default: c = p(bone); break;
    }
    float4 result;
    Store(result, c);
    return result;
}

float4 GetBodyOrientation(const Human& human, const SkeletonPose& global)
{
    auto p = [&](int32_t b) { return BonePosition(human, global, b, kBoneHips); };
    const math::float4 up = Normalize3(_mm_sub_ps(TimesScalar(_mm_add_ps(p(kBoneLeftUpperArm), p(kBoneRightUpperArm)), 0.5f),
        TimesScalar(_mm_add_ps(p(kBoneLeftUpperLeg), p(kBoneRightUpperLeg)), 0.5f)));
    const math::float4 right =
        Normalize3(_mm_add_ps(_mm_sub_ps(p(kBoneRightUpperLeg), p(kBoneLeftUpperLeg)), _mm_sub_ps(p(kBoneRightUpperArm), p(kBoneLeftUpperArm))));
    const math::float4 forward = math::Cross3(right, up);
    const math::float4 x = math::Cross3(up, forward);
    alignas(16) float c0[4], c1[4], c2[4];
    _mm_store_ps(c0, x);
    _mm_store_ps(c1, up);
    _mm_store_ps(c2, forward);
    // mij: row i of column j.
    const float m00 = c0[0], m10 = c0[1], m20 = c0[2];
    const float m01 = c1[0], m11 = c1[1], m21 = c1[2];
    const float m02 = c2[0], m12 = c2[1], m22 = c2[2];
    math::float4 q;
    if (m00 >= 0.0f && m11 + m22 >= 0.0f)
        q = math::Set(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
    else if (m00 >= 0.0f)
        q = math::Set(1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12);
    else if (m11 - m22 < 0.0f)
        q = math::Set(m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01);
    else
        q = math::Set(m01 + m10, 1.0f - m00 + m11 - m22, m21 + m12, m02 - m20);
    q = math::QuatNormalize(q);
    float4 result;
    Store(result, math::QuatNormalize(math::QuatMul(q, math::QuatConjugate(Load(human.humanReferenceX.q)))));
    return result;
}

xform GetBodyCenterX(const Human& human, const SkeletonPose& global)
{
    math::float4 sum = math::Zero();
    float mass = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!Mapped(human, bone))
            continue;
        const float m = human.humanBoneMass[bone];
        sum = _mm_add_ps(sum, TimesScalar(Load(GetHumanBoneCenter(human, global, bone)), m));
        mass += m;
    }
    xform center = IdentityXform();
    // No mass at all: the hips stand for the body.
    if (mass != 0.0f)
        Store(center.t, TimesScalar(sum, 1.0f / mass));
    else
        Store(center.t, BonePosition(human, global, kBoneHips, kBoneHips));
    center.q = GetBodyOrientation(human, global);
    return center;
}

void FoldMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    float* dof = pose.m_DoFArray;
    if (!Mapped(human, kBoneNeck))
    {
        Fold(dof, 12, 9, 1.0f);
        Fold(dof, 13, 10, 1.0f);
        Fold(dof, 14, 11, 1.0f);
    }
    if (!Mapped(human, kBoneUpperChest))
    {
        Fold(dof, 3, 6, 0.5f);
        Fold(dof, 4, 7, 0.5f);
        Fold(dof, 5, 8, 0.5f);
    }
    if (!Mapped(human, kBoneChest))
    {
        Fold(dof, 0, 3, 1.0f);
        Fold(dof, 1, 4, 1.0f);
        Fold(dof, 2, 5, 1.0f);
    }
    if (!Mapped(human, kBoneLeftShoulder))
    {
        Fold(dof, 39, 37, 0.15f);
        Fold(dof, 40, 38, 0.28125f);
    }
    if (!Mapped(human, kBoneRightShoulder))
    {
        Fold(dof, 48, 46, 0.15f);
        Fold(dof, 49, 47, 0.28125f);
    }
}

void SetBoneRotationFromMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone)
{
    const int32_t node = NodeOf(human, bone);
    if (node < 0)
        return;
    float4 muscles{0.0f, 0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = HumanBoneMuscles[bone][axis];
        (&muscles.x)[axis] = muscle >= 0 ? pose.m_DoFArray[muscle] : 0.0f;
    }
    SkeletonNodeMusclesToRotation(*human.skeleton, local, muscles, node);
}

void HandPoseToSkeletonPose(const int32_t* boneIndices, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local)
{
    // Per finger: "1 Stretched", "Spread", "2 Stretched", "3 Stretched".
    for (int f = 0; f < kHandFingerCount; ++f)
    {
        const float* m = &pose.m_DoFArray[4 * f];
        const float4 phalanges[kHandPhalangeCount] = {{0.0f, m[1], m[0], 0.0f}, {0.0f, 0.0f, m[2], 0.0f}, {0.0f, 0.0f, m[3], 0.0f}};
        for (int p = 0; p < kHandPhalangeCount; ++p)
        {
            const int32_t node = boneIndices[f * kHandPhalangeCount + p];
            if (node >= 0 && uint32_t(node) < skeleton.m_NodeCount && uint32_t(node) < local.m_Count)
                SkeletonNodeMusclesToRotation(skeleton, local, phalanges[p], node);
        }
    }
}

void SetSkeletonRotationsFromMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        SetBoneRotationFromMuscles(human, pose, local, bone);
    if (human.hasLeftHand && !human.leftHand.IsNull())
        HandPoseToSkeletonPose(human.leftHand->m_HandBoneIndex, *human.skeleton, pose.m_LeftHandPose, local);
    if (human.hasRightHand && !human.rightHand.IsNull())
        HandPoseToSkeletonPose(human.rightHand->m_HandBoneIndex, *human.skeleton, pose.m_RightHandPose, local);
}

void ApplyTranslationDoF(const Human& human, const HumanPose& pose, const SkeletonPose& defaultPose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.skeleton;
    for (int32_t i = 0; i < kHumanTDoFCount; ++i)
    {
        const int32_t bone = GetTDoFBoneIndex(i);
        int32_t ancestor = HumanBoneParent[bone];
        while (ancestor >= 0 && !Mapped(human, ancestor))
            ancestor = HumanBoneParent[ancestor];
        const int32_t b = NodeOf(human, bone);
        if (ancestor < 0 || b < 0)
            continue;
        const int32_t a = NodeOf(human, ancestor);
        const int32_t parent = skeleton.m_Node[a].m_ParentId;
        if (parent < 0)
            continue;
        global.m_X[parent] = IdentityXform();
        local.m_X[b].t = defaultPose.m_X[b].t;
        SkeletonChainLocalToGlobal(skeleton, local, global, b, a);
        const math::float4 offset = math::BlendW(TimesScalar(Load(pose.m_TDoFArray[i]), human.humanScale), math::Zero());
        const math::float4 d = _mm_mul_ps(Load(global.m_X[a].s), offset);
        const math::float4 f = math::QuatNormalize(math::QuatMul(Load(global.m_X[a].q), BoneFrameOf(skeleton, a)));
        Store(global.m_X[b].t, _mm_add_ps(Load(global.m_X[b].t), math::QuatMulVec(f, d)));
        SkeletonChainGlobalToLocal(skeleton, global, local, b, b);
    }
}

float3 GetGoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal)
{
    Assert(goal >= 0 && goal < kHumanGoalCount);
    const LimbTableRow& row = LimbTable[goal];
    const int32_t middle = NodeOf(human, row.lower);
    if (middle < 0)
        return MakeFloat3(0.0f, 0.0f, 0.0f);
    float3 hint = global.m_X[middle].t;
    const int32_t end = NodeOf(human, row.end);
    if (goal >= 2 || end < 0)
        return hint;
    alignas(16) float q[4];
    _mm_store_ps(q, math::QuatNormalize(math::QuatMul(Load(global.m_X[end].q), BoneFrameOf(*human.skeleton, end))));
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const math::float4 yAxis = math::Set(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f);
    Store(hint, _mm_sub_ps(Load(hint), TimesScalar(yAxis, 0.25f * human.humanScale)));
    return hint;
}

float4 GetGoalAxisRotation(int32_t goal)
{
    switch (goal)
    {
        case 0:
        case 1: return MakeFloat4(0.5f, -0.5f, 0.5f, 0.5f);
        case 2: return MakeFloat4(kHalfSqrt2, 0.0f, kHalfSqrt2, 0.0f);
        case 3: return MakeFloat4(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2);
        default: return IdentityQuaternion();
    }
}

float ComputeBoneMassSums(int32_t bone, float* values)
{
    Assert(bone >= 0 && bone < kHumanBoneCount);
    float sum = HumanBoneDefaultMass[bone];
    if (bone < kHumanBoneChildrenCount)
    {
        const HumanBoneChildrenRow& row = HumanBoneChildren[bone];
        for (int32_t i = 0; i < row.count; ++i)
            sum += ComputeBoneMassSums(row.children[i], values);
    }
    values[bone] = sum;
    return sum;
}

bool HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* goalPose, const xform& rootX, HumanPose& work,
    SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton* skeleton = human.skeleton.Get();
    const SkeletonPose* defaultPose = human.humanDefaultPose.Get();
    if (skeleton == nullptr || defaultPose == nullptr || local.m_Count < skeleton->m_NodeCount || global.m_Count < skeleton->m_NodeCount ||
        defaultPose->m_Count < skeleton->m_NodeCount)
    {
        ErrorString("Human pose retargeting skipped: a pose holds fewer transforms than the human skeleton has nodes.");
        return false;
    }
    for (const int32_t bone : {kBoneHips, kBoneLeftUpperLeg, kBoneRightUpperLeg, kBoneLeftUpperArm, kBoneRightUpperArm})
    {
        if (!Mapped(human, bone) || skeleton->m_Node[NodeOf(human, bone)].m_ParentId < 0)
        {
            ErrorString("Human pose retargeting skipped: the avatar lacks its hips, an upper arm or an upper leg.");
            return false;
        }
    }
    const float k = human.humanScale;
    HumanPoseCopy(work, pose, false);
    work.m_RootX = IntoAvatarSpace(rootX, pose.m_RootX, k);
    const HumanPose& goals = goalPose != nullptr ? *goalPose : pose;
    for (int32_t i = 0; i < kHumanGoalCount; ++i)
    {
        xform& x = work.m_GoalArray[i].m_X;
        x = IntoAvatarSpace(rootX, goals.m_GoalArray[i].m_X, k);
        if (i >= 2)
            continue;
        // The foot goal names the sole; the foot node sits its length back along the foot.
        const float length = FootLength(human, i == 0 ? kBoneLeftFoot : kBoneRightFoot);
        Store(x.t, _mm_add_ps(Load(x.t), math::QuatMulVec(Load(x.q), math::Set(-length * x.s.x, 0.0f, 0.0f, 0.0f))));
    }

    SkeletonPoseCopy(*defaultPose, local);
    ApplyMuscles(human, work, local, global);
    SkeletonPoseLocalToGlobal(*skeleton, local, global);

    const xform center = GetBodyCenterX(human, global);
    const int32_t hips = NodeOf(human, kBoneHips);
    const math::float4 inverse = math::QuatConjugate(Load(center.q));
    Store(local.m_X[hips].t, math::QuatMulVec(inverse, _mm_sub_ps(Load(global.m_X[hips].t), Load(center.t))));
    Store(local.m_X[hips].q, math::QuatMul(inverse, Load(global.m_X[hips].q)));
    local.m_X[hips].s = global.m_X[hips].s;

    if (goalPose != nullptr)
    {
        HumanPoseCopy(work, *goalPose, true);
        ApplyMuscles(human, work, local, global);
    }
    local.m_X[0] = work.m_RootX;
    return true;
}

bool ComputeHumanGoals(const Human& human, const HumanPose& pose, const HumanPose* extra, const xform& avatarX, HumanPose& goalPose,
    SkeletonPose& local, SkeletonPose& global)
{
    if (!HumanPoseToSkeletonPose(human, pose, extra, avatarX, goalPose, local, global))
        return false;
    const Skeleton& skeleton = *human.skeleton;
    SkeletonPoseLocalToGlobal(skeleton, local, global);
    for (int32_t i = 0; i < kHumanGoalCount; ++i)
    {
        const int32_t end = NodeOf(human, LimbTable[i].end);
        if (end < 0)
            continue;
        const xform& node = global.m_X[end];
        xform& x = goalPose.m_GoalArray[i].m_X;
        Store(x.q, math::QuatNormalize(math::QuatMul(Load(node.q), BoneFrameOf(skeleton, end))));
        x.s = node.s;
        x.t = node.t;
        if (i >= 2)
            continue;
        // The foot goal names the sole, a foot length ahead of the foot node.
        const float length = FootLength(human, i == 0 ? kBoneLeftFoot : kBoneRightFoot);
        Store(x.t, _mm_add_ps(Load(x.t), math::QuatMulVec(Load(x.q), math::Set(length * x.s.x, 0.0f, 0.0f, 0.0f))));
    }
    return true;
}
} // namespace sorvel
