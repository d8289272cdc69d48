#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include <algorithm>
#include <cmath>
#include <iterator>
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

float ValueAt(const ClipMuscleConstant& constant, const float* values, uint32_t count, int32_t entry, float unbound)
{
    const int32_t index = constant.m_IndexArray[entry];
    return index >= 0 && uint32_t(index) < count ? values[index] : unbound;
}

// The xform read through entries first .. first + 6 (translation, then rotation), rotation
// normalised.
xform ReadXform(const ClipMuscleConstant& constant, const float* values, uint32_t count, int32_t first)
{
    xform x = IdentityXform();
    x.t = MakeFloat3(ValueAt(constant, values, count, first, 0.0f), ValueAt(constant, values, count, first + 1, 0.0f),
        ValueAt(constant, values, count, first + 2, 0.0f));
    Quaternionf q(ValueAt(constant, values, count, first + 3, 0.0f), ValueAt(constant, values, count, first + 4, 0.0f),
        ValueAt(constant, values, count, first + 5, 0.0f), ValueAt(constant, values, count, first + 6, 1.0f));
    const float length = Magnitude(q);
    if (length > 0.0f)
        q = q * (1.0f / length);
    x.q = MakeFloat4(q.x, q.y, q.z, q.w);
    return x;
}

Quaternionf ToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    for (int32_t i = 0; i < kHumanMotionCurveCount; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

float Reciprocal(float x)
{
    return std::fabs(x) < 1e-9f ? 0.0f : 1.0f / x;
}
} // namespace

void ComputeClipMuscleStartStop(ClipMuscleConstant& constant, bool)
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
    constant.m_StartX = ReadXform(constant, startValues, count, kHumanMotionCurveCount);
    constant.m_StopX = ReadXform(constant, stopValues, count, kHumanMotionCurveCount);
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
    const bool motion = HasMotionCurves(constant);

    // The heading offset: m_OrientationOffsetY degrees about y, wrapped into [-pi, pi).
    float angle = constant.m_OrientationOffsetY * 0.017453292f;
    angle = angle - 6.2831855f * std::floor((angle + 3.1415927f) / 6.2831855f);
    const float half = std::clamp(angle * 0.5f, -1.5707954f, 1.5707954f);
    Quaternionf offset(0.0f, std::sin(half), 0.0f, std::cos(half));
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
        const xform x = ReadXform(constant, values, sampler.Count(), motion ? 0 : kHumanMotionCurveCount);
        Quaternionf q = ToQuaternion(x.q);
        if (!motion)
        {
            const Quaternionf w = constant.m_LoopBlendOrientation ? ToQuaternion(constant.m_StartX.q) : q;
            Quaternionf heading(0.0f, 0.0f, 0.0f, 1.0f);
            if (w.y * w.y + w.w * w.w > 1e-30f)
                heading = Normalize(Quaternionf(0.0f, w.y, 0.0f, w.w));
            q = Normalize(offset * heading);
        }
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

void ClipMuscleConstant::MoveVersion2IndexArray()
{
    for (int i = 196; i >= 48; --i)
        m_IndexArray[i + 3] = m_IndexArray[i];
}
} // namespace sorvel
