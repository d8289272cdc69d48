#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include <algorithm>
#include <cmath>
#include <iterator>
#include "Runtime/Animation/Sorvel/ClipRootMotion.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Math/Quaternion.h"

namespace sorvel
{
ClipMuscleConstant::ClipMuscleConstant()
    : m_StartX(IdentityXform()), m_StopX(IdentityXform()), m_LeftFootStartX(IdentityXform()), m_RightFootStartX(IdentityXform()),
      m_AverageSpeed(MakeFloat3(0.0f, 0.0f, 0.0f)), m_StartTime(0.0f), m_StopTime(1.0f), m_OrientationOffsetY(0.0f), m_Level(0.0f),
      m_CycleOffset(0.0f), m_AverageAngularSpeed(0.0f), m_ValueArrayCount(0), m_ValueArrayReferencePoseCount(0), m_Mirror(false),
      m_LoopTime(false), m_LoopBlend(false), m_LoopBlendOrientation(false), m_LoopBlendPositionY(false), m_LoopBlendPositionXZ(false),
      m_StartAtOrigin(true), m_KeepOriginalOrientation(false), m_KeepOriginalPositionY(true), m_KeepOriginalPositionXZ(false),
      m_HeightFromFeet(false)
{
    std::fill(std::begin(m_IndexArray), std::end(m_IndexArray), -1);
}

ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, RuntimeBaseAllocator& allocator)
{
    ClipMuscleConstant* constant = NewRuntimeRecord<ClipMuscleConstant>(&allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_Clip.Set(clip);
    const uint32_t count = clip != nullptr ? GetClipComponentCount(*clip) : 0;
    constant->m_ValueArrayDelta.Set(NewRuntimeRecordArray<ValueDelta>(&allocator, count));
    constant->m_ValueArrayCount = constant->m_ValueArrayDelta.IsNull() ? 0 : count;
    return constant;
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    return constant.m_Clip.IsNull() ? 0 : GetClipComponentCount(*constant.m_Clip);
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    for (int32_t i = 0; i < kHumanMotionCurveCount; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    for (int32_t i = kHumanMotionCurveCount; i < kHumanRootCurveEnd; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

bool ClipHasHumanCurves(const ClipMuscleConstant& constant)
{
    for (int32_t i = kHumanRootCurveEnd; i < kHumanCurveAttributeCount; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

namespace
{
// The clip's values at one time, through a sampler of its own.
class ClipSampler
{
public:
    explicit ClipSampler(const Clip& clip) : m_Clip(clip), m_Allocator(MemLabelIdentifier::TempAlloc)
    {
        m_Count = GetClipComponentCount(clip);
        m_Memory = CreateClipMemory(clip, m_Allocator);
        m_Output = CreateClipOutputForCount(m_Count, m_Allocator);
    }
    ~ClipSampler()
    {
        DestroyClipMemory(m_Memory, m_Allocator);
        DestroyClipOutput(m_Output, m_Allocator);
    }
    // Null when nothing could be allocated.
    const float* At(float time)
    {
        if (m_Memory == nullptr || m_Output == nullptr || (m_Count != 0 && m_Output->m_Values.IsNull()))
            return nullptr;
        EvaluateClip(m_Clip, time, *m_Memory, *m_Output);
        return m_Output->m_Values.Get();
    }
    uint32_t Count() const { return m_Count; }

private:
    const Clip& m_Clip;
    memory::HeapAllocator m_Allocator;
    ClipMemory* m_Memory;
    ClipOutput* m_Output;
    uint32_t m_Count;
};

// The value of entry through the index table; unbound (or beyond the constant's values) reads as
// the default.
template<class Read>
float EntryValue(const ClipMuscleConstant& constant, int32_t entry, float unbound, const Read& read)
{
    const int32_t index = constant.m_IndexArray[entry];
    return index >= 0 && uint32_t(index) < constant.m_ValueArrayCount ? read(uint32_t(index)) : unbound;
}

template<class Read>
xform ReadXformOf(const ClipMuscleConstant& constant, int32_t first, const Read& read)
{
    xform x = IdentityXform();
    x.t = MakeFloat3(EntryValue(constant, first, 0.0f, read), EntryValue(constant, first + 1, 0.0f, read),
        EntryValue(constant, first + 2, 0.0f, read));
    Store(x.q, math::QuatNormalize(math::Set(EntryValue(constant, first + 3, 0.0f, read), EntryValue(constant, first + 4, 0.0f, read),
                  EntryValue(constant, first + 5, 0.0f, read), EntryValue(constant, first + 6, 1.0f, read))));
    return x;
}

template<class Read>
void ReadHumanPoseOf(const ClipMuscleConstant& constant, HumanPose& pose, const Read& read)
{
    pose.m_RootX = ReadXformOf(constant, kRootBlock, read);
    for (int32_t g = 0; g < kHumanGoalCount; ++g)
    {
        const xform goal = ReadXformOf(constant, kLeftFootBlock + 7 * g, read);
        pose.m_GoalArray[g].m_X.t = goal.t;
        pose.m_GoalArray[g].m_X.q = goal.q;
    }
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        pose.m_DoFArray[m] = EntryValue(constant, 42 + m, 0.0f, read);
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = EntryValue(constant, 97 + i, 0.0f, read);
        pose.m_RightHandPose.m_DoFArray[i] = EntryValue(constant, 117 + i, 0.0f, read);
    }
    for (int32_t i = 0; i < kHumanTDoFCount; ++i)
        pose.m_TDoFArray[i] = MakeFloat3(EntryValue(constant, 137 + 3 * i, 0.0f, read), EntryValue(constant, 138 + 3 * i, 0.0f, read),
            EntryValue(constant, 139 + 3 * i, 0.0f, read));
}

Quaternionf ToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

float Reciprocal(float x)
{
    return std::fabs(x) < 1e-9f ? 0.0f : 1.0f / x;
}
} // namespace

xform ReadValuesXform(const ClipMuscleConstant& constant, const float* values, int32_t block)
{
    return ReadXformOf(constant, block, [values](uint32_t i) { return values[i]; });
}

xform ReadStartXform(const ClipMuscleConstant& constant, int32_t block)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return ReadXformOf(constant, block, [deltas](uint32_t i) { return deltas[i].m_Start; });
}

xform ReadStopXform(const ClipMuscleConstant& constant, int32_t block)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return ReadXformOf(constant, block, [deltas](uint32_t i) { return deltas[i].m_Stop; });
}

void ReadValuesHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    ReadHumanPoseOf(constant, pose, [values](uint32_t i) { return values[i]; });
}

void ReadStartHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    ReadHumanPoseOf(constant, pose, [deltas](uint32_t i) { return deltas[i].m_Start; });
}

void ComputeClipMuscleStartStop(ClipMuscleConstant& constant, bool humanoid)
{
    if (constant.m_Clip.IsNull())
        return;
    ClipSampler start(*constant.m_Clip);
    ClipSampler stop(*constant.m_Clip);
    const float* startValues = start.At(constant.m_StartTime);
    const float* stopValues = stop.At(constant.m_StopTime);
    const uint32_t count = start.Count();
    if (startValues == nullptr || stopValues == nullptr)
        return;
    ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    const uint32_t deltaCount = deltas != nullptr ? std::min(constant.m_ValueArrayCount, count) : 0;
    for (uint32_t i = 0; i < deltaCount; ++i)
        deltas[i] = ValueDelta{startValues[i], stopValues[i]};
    // The readers index the values by the constant's count.
    if (constant.m_ValueArrayCount > count)
        return;
    constant.m_StartX = ReadValuesXform(constant, startValues, kRootBlock);
    constant.m_StopX = ReadValuesXform(constant, stopValues, kRootBlock);
    if (!humanoid)
        return;
    HumanPose startPose, stopPose;
    ReadValuesHumanPose(constant, startValues, startPose);
    ReadValuesHumanPose(constant, stopValues, stopPose);
    HumanPoseSub(constant.m_DeltaPose, startPose, stopPose);
    constant.m_LeftFootStartX = startPose.m_GoalArray[0].m_X;
    constant.m_RightFootStartX = startPose.m_GoalArray[1].m_X;
}

void ComputeClipMuscleAverages(ClipMuscleConstant& constant, int32_t sampleCount)
{
    constant.m_AverageSpeed = MakeFloat3(0.0f, 0.0f, 0.0f);
    constant.m_AverageAngularSpeed = 0.0f;
    if (constant.m_Clip.IsNull() || sampleCount <= 0)
        return;
    const float dt = (constant.m_StopTime - constant.m_StartTime) / float(sampleCount);
    if (!(dt != 0.0f) || !std::isfinite(dt))
        return;
    ClipSampler sampler(*constant.m_Clip);
    if (constant.m_ValueArrayCount > sampler.Count())
        return;
    const bool motion = HasMotionCurves(constant);

    Quaternionf offset = ToQuaternion(RotationAboutY(constant.m_OrientationOffsetY));
    if (constant.m_KeepOriginalOrientation)
        offset = Normalize(offset * Conjugate(ToQuaternion(constant.m_StartX.q)));

    Vector3f velocity(0.0f, 0.0f, 0.0f);
    float angular = 0.0f;
    Vector3f previousT(0.0f, 0.0f, 0.0f), previousS(1.0f, 1.0f, 1.0f);
    Quaternionf previousQ(0.0f, 0.0f, 0.0f, 1.0f);
    float time = constant.m_StartTime;
    for (int32_t sample = 0; sample <= sampleCount; ++sample, time += dt)
    {
        const float* values = sampler.At(time);
        if (values == nullptr)
            return;
        const xform x = ReadValuesXform(constant, values, motion ? kMotionBlock : kRootBlock);
        Quaternionf q = ToQuaternion(x.q);
        if (!motion)
            q = Normalize(offset * ToQuaternion(HeadingOf(constant.m_LoopBlendOrientation ? constant.m_StartX.q : x.q)));
        const Vector3f t(x.t.x, x.t.y, x.t.z);
        const Vector3f s(x.s.x, x.s.y, x.s.z);
        if (sample > 0)
        {
            Vector3f d = RotateVectorByQuat(Conjugate(previousQ), t - previousT);
            d = Vector3f(d.x * Reciprocal(previousS.x), d.y * Reciprocal(previousS.y), d.z * Reciprocal(previousS.z));
            Quaternionf e = Conjugate(previousQ) * q;
            if (constant.m_Mirror)
            {
                d.x = -d.x;
                e = Quaternionf(e.x, -e.y, -e.z, e.w);
            }
            const float ew = std::fabs(e.w) < 1e-6f ? 1e-6f : e.w;
            velocity = velocity + d * (1.0f / dt);
            angular += 2.0f * std::atan(e.y / ew) / dt;
        }
        previousT = t;
        previousQ = q;
        previousS = s;
    }
    Vector3f average = velocity * (1.0f / float(sampleCount));
    if (constant.m_LoopBlendPositionXZ)
        average.x = average.z = 0.0f;
    if (constant.m_LoopBlendPositionY)
        average.y = 0.0f;
    constant.m_AverageSpeed = MakeFloat3(average.x, average.y, average.z);
    constant.m_AverageAngularSpeed = angular / float(sampleCount);
}

void EvaluateMuscleClipPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, const RootMotionRecord& record,
    HumanPose& pose)
{
    ReadValuesHumanPose(constant, values, pose);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        const float shifted = constant.m_CycleOffset + input.cycleOffset + input.normalizedTime;
        float f = shifted - std::trunc(shifted);
        if (input.normalizedTime < 0.0f)
            f += 1.0f;
        const float weight = std::signbit(input.speed) ? 1.0f - f : f;
        HumanPose weighted;
        HumanPoseWeight(weighted, constant.m_DeltaPose, weight);
        HumanPoseAdd(pose, pose, weighted);
    }
    if (constant.m_Mirror != input.mirror)
        HumanPoseMirror(pose);
    pose.m_RootX = record.rootInMotionX;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = XformMul(pose.m_RootX, goal.m_X);
}

void ClipMuscleConstant::MoveVersion2IndexArray()
{
    for (int i = 196; i >= 48; --i)
        m_IndexArray[i + 3] = m_IndexArray[i];
}
} // namespace sorvel
