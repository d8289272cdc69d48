#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Math/AngleUnits.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/CurveUtilities.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/FormatString.h"

IMPLEMENT_REGISTER_CLASS(AnimationClip, 74);
IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr size_t kRuntimeBlockSize = 4096;
} // namespace

AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : Motion(label, mode), m_Legacy(false), m_Compressed(false), m_UseHighQualityCurve(true), m_RotationCurves(label), m_EulerCurves(label),
      m_PositionCurves(label), m_ScaleCurves(label), m_FloatCurves(label), m_PPtrCurves(label), m_SampleRate(60.0f), m_WrapMode(0),
      m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), m_MuscleClip(nullptr), m_MuscleClipSize(0), m_GenericBindings(label), m_PPtrCurveMapping(label), m_HasGenericRootTransform(false),
      m_HasMotionFloatCurves(false), m_Events(label), m_RangeBegin(kInfinity), m_RangeEnd(-kInfinity), m_RuntimeAllocator(kRuntimeBlockSize, label)
{
}

AnimationClip::~AnimationClip()
{
    ClearRuntimeData();
}

void AnimationClip::CleanupBeforeDestroy()
{
    NotifyUsers(kOnDidDeleteMotion);
    CleanupMotion();
    Motion::CleanupBeforeDestroy();
}

void AnimationClip::PostLoad(int32_t mode)
{
    Motion::PostLoad(mode);
    NotifyUsers(kOnDidModifyMotion);
    m_RangeBegin = kInfinity;
    m_RangeEnd = -kInfinity;
}

void AnimationClip::Reset()
{
    Motion::Reset();
    m_WrapMode = 0;
}

void AnimationClip::SetName(const char* name)
{
    const bool changed = std::strcmp(GetName(), name != nullptr ? name : "") != 0;
    Motion::SetName(name);
    if (changed)
        NotifyUsers(kOnDidModifyMotion);
}

float AnimationClip::GetDuration()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(m_MuscleClip->m_AverageSpeed.x, m_MuscleClip->m_AverageSpeed.y, m_MuscleClip->m_AverageSpeed.z);
}

float AnimationClip::GetApparentSpeed()
{
    const Vector3f v = GetAverageSpeed();
    const double s = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    const double a = GetAverageAngularSpeed() * 0.5;
    return float(s * (1.0 + a * a));
}

bool AnimationClip::IsHumanMotion()
{
    if (m_MuscleClip != nullptr)
        return sorvel::ClipHasHumanCurves(*m_MuscleClip);
    return HasFloatCurveWithHumanIndexAbove(sorvel::kHumanRootCurveEnd - 1);
}

bool AnimationClip::IsLooping()
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

sorvel::ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::EnsureMuscleClip()
{
    if (m_MuscleClip == nullptr)
        BuildMuscleClip();
}

bool AnimationClip::HasFloatCurveWithHumanIndexAbove(int32_t index) const
{
    for (const FloatCurve& curve : m_FloatCurves)
        if (curve.classType != nullptr && curve.classType->classID == kAnimatorClassID &&
            sorvel::FindHumanCurveAttribute(CRC32OfText(curve.attribute.c_str())) > index)
            return true;
    return false;
}

bool AnimationClip::FloatCurveHasMotion() const
{
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classType == nullptr || curve.classType->classID != kAnimatorClassID)
            continue;
        const int32_t index = sorvel::FindHumanCurveAttribute(CRC32OfText(curve.attribute.c_str()));
        if (index >= 0 && index < sorvel::kHumanMotionCurveCount)
            return true;
    }
    return false;
}

namespace
{
// The curve itself, or a copy whose weighted segments are baked to whole frames.
template<class T>
AnimationCurveTpl<T>& Unweighted(AnimationCurveTpl<T>& curve, float sampleRate, std::deque<AnimationCurveTpl<T>>& temporaries)
{
    if (!curve.IsWeighted())
        return curve;
    temporaries.emplace_back(MemLabelIdentifier::TempAlloc);
    if (!BakeWeightedSegments(curve, temporaries.back(), sampleRate))
    {
        temporaries.pop_back();
        return curve;
    }
    return temporaries.back();
}
} // namespace

void AnimationClip::BuildMuscleClip()
{
    ClearRuntimeData();
    if (IsLegacy())
        return;
    m_RangeBegin = kInfinity;
    m_RangeEnd = -kInfinity;
    float begin, end;
    GetRange(begin, end);
    const bool hasEvents = !m_Events.empty();
    m_HasGenericRootTransform = false;
    m_HasMotionFloatCurves = FloatCurveHasMotion();

    ClipBuilder builder(m_SampleRate, m_UseHighQualityCurve, begin, end);
    std::deque<AnimationCurveTpl<Vector3f>> vectorTemporaries;
    std::deque<AnimationCurveTpl<Quaternionf>> rotationTemporaries;
    std::deque<AnimationCurve> floatTemporaries;
    for (Vector3Curve& c : m_PositionCurves)
    {
        m_HasGenericRootTransform |= c.path.empty();
        builder.AddPositionCurve(Unweighted(c.curve, m_SampleRate, vectorTemporaries), c.path.c_str());
    }
    for (QuaternionCurve& c : m_RotationCurves)
    {
        m_HasGenericRootTransform |= c.path.empty();
        builder.AddRotationCurve(Unweighted(c.curve, m_SampleRate, rotationTemporaries), c.path.c_str());
    }
    for (Vector3Curve& c : m_EulerCurves)
    {
        m_HasGenericRootTransform |= c.path.empty();
        builder.AddEulerCurve(Unweighted(c.curve, m_SampleRate, vectorTemporaries), c.path.c_str());
    }
    for (Vector3Curve& c : m_ScaleCurves)
        builder.AddScaleCurve(Unweighted(c.curve, m_SampleRate, vectorTemporaries), c.path.c_str());
    for (FloatCurve& c : m_FloatCurves)
    {
        if (c.classType == nullptr)
        {
            basic_string path(MemLabelIdentifier::TempAlloc);
            if (!c.path.empty())
                path = FormatString(" (%s)", c.path.c_str());
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Can't use curve '%s'%s in clip '%s', because curve type is invalid.",
                c.attribute.c_str(), path.c_str(), GetName());
            continue;
        }
        GenericBinding binding;
        CreateGenericBinding(GetAnimationBindingRegistry(), c.path.c_str(), c.classType, c.script.GetInstanceID(), c.attribute.c_str(), false, binding);
        builder.AddFloatCurve(Unweighted(c.curve, m_SampleRate, floatTemporaries), binding);
    }
    for (PPtrCurve& c : m_PPtrCurves)
    {
        if (c.classType == nullptr)
        {
            basic_string path(MemLabelIdentifier::TempAlloc);
            if (!c.path.empty())
                path = FormatString("(%s)", c.path.c_str());
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Can't use curve '%s' %s in clip '%s', because curve type is invalid.",
                c.attribute.c_str(), path.c_str(), GetName());
            continue;
        }
        GenericBinding binding;
        CreateGenericBinding(GetAnimationBindingRegistry(), c.path.c_str(), c.classType, c.script.GetInstanceID(), c.attribute.c_str(), true, binding);
        builder.AddPPtrCurve(c.curve.data(), uint32_t(c.curve.size()), binding);
    }

    if (builder.GetCurveCount() == 0 && !hasEvents)
    {
        m_MuscleClip = sorvel::CreateClipMuscleConstant(nullptr, m_RuntimeAllocator);
        return;
    }
    int32_t indexArray[sorvel::kHumanCurveAttributeCount];
    sorvel::Clip* clip = builder.CreateClip(m_RuntimeAllocator, m_GenericBindings, m_PPtrCurveMapping, indexArray);
    m_MuscleClip = clip != nullptr ? sorvel::CreateClipMuscleConstant(clip, m_RuntimeAllocator) : nullptr;
    if (m_MuscleClip == nullptr)
    {
        ErrorStringObject("The run-time data of an animation clip could not be allocated", GetInstanceID());
        return;
    }
    std::copy(std::begin(indexArray), std::end(indexArray), m_MuscleClip->m_IndexArray);
    dynamic_array<uint8_t> blob(MemLabelIdentifier::TempAlloc);
    BlobWriter writer(blob, kNoTransferFlags, sorvel::kBlobTargetCode);
    writer.Transfer(*m_MuscleClip, "Base");
    m_MuscleClipSize = uint32_t(blob.size());

    // The settings, the start and stop values and the speeds.
    sorvel::ClipMuscleConstant& constant = *m_MuscleClip;
    constant.m_StartTime = m_Settings.m_StartTime;
    constant.m_StopTime = m_Settings.m_StopTime;
    constant.m_OrientationOffsetY = m_Settings.m_OrientationOffsetY;
    constant.m_Level = m_Settings.m_Level;
    constant.m_CycleOffset = m_Settings.m_CycleOffset;
    constant.m_LoopTime = m_Settings.m_LoopTime;
    constant.m_LoopBlend = m_Settings.m_LoopBlend;
    constant.m_LoopBlendOrientation = m_Settings.m_LoopBlendOrientation;
    constant.m_LoopBlendPositionY = m_Settings.m_LoopBlendPositionY;
    constant.m_LoopBlendPositionXZ = m_Settings.m_LoopBlendPositionXZ;
    constant.m_KeepOriginalOrientation = m_Settings.m_KeepOriginalOrientation;
    constant.m_KeepOriginalPositionY = m_Settings.m_KeepOriginalPositionY;
    constant.m_KeepOriginalPositionXZ = m_Settings.m_KeepOriginalPositionXZ;
    constant.m_HeightFromFeet = m_Settings.m_HeightFromFeet;
    constant.m_Mirror = m_Settings.m_Mirror;
    sorvel::ComputeClipMuscleStartStop(constant, IsHumanMotion());
    sorvel::ComputeClipMuscleAverages(constant, 20);
    if (m_Settings.m_HasReferencePose)
    {
        AnimationClip* reference = dynamic_cast<AnimationClip*>(InstanceIDMapFind(m_Settings.m_ReferencePoseClip.GetInstanceID()));
        if (reference != nullptr && reference != this)
        {
            reference->EnsureMuscleClip();
            if (reference->GetMuscleClip() != nullptr)
                ComputeReferencePose(*reference, m_Settings.m_ReferencePoseTime);
        }
    }
}

namespace
{
bool IsRotation(const GenericBinding& binding)
{
    return IsTransformBinding(binding) && (binding.attribute == kBindTransformRotation || binding.attribute == kBindTransformEuler);
}

bool SameValue(const GenericBinding& a, const GenericBinding& b)
{
    if (a.path != b.path || a.typeID != b.typeID || a.script != b.script || a.isPPtrCurve != b.isPPtrCurve)
        return false;
    if (IsRotation(a) && IsRotation(b))
        return true;
    return a.attribute == b.attribute && (IsTransformBinding(a) || a.customType == b.customType);
}
} // namespace

void AnimationClip::ComputeReferencePose(AnimationClip& reference, float time)
{
    sorvel::ClipMuscleConstant* constant = GetMuscleClip();
    sorvel::ClipMuscleConstant* referenceConstant = reference.GetMuscleClip();
    if (constant == nullptr || referenceConstant == nullptr || referenceConstant->m_Clip.IsNull())
        return;
    const sorvel::Clip& referenceClip = *referenceConstant->m_Clip;
    sorvel::memory::HeapAllocator temp(MemLabelIdentifier::TempAlloc);
    sorvel::ClipMemory* memory = sorvel::CreateClipMemory(referenceClip, temp);
    sorvel::ClipOutput* output = sorvel::CreateClipOutput(referenceClip, temp);
    const uint32_t referenceCount = sorvel::GetClipComponentCount(referenceClip);
    const uint32_t count = constant->m_ValueArrayCount;
    float* pose = NewRuntimeRecordArray<float>(&m_RuntimeAllocator, count);
    if (memory != nullptr && output != nullptr && pose != nullptr && (referenceCount == 0 || !output->m_Values.IsNull()))
    {
        sorvel::EvaluateClip(referenceClip, time, *memory, *output);
        const float* values = output->m_Values.Get();
        const dynamic_array<GenericBinding>& other = reference.m_GenericBindings;
        uint32_t offset = 0;
        for (const GenericBinding& binding : m_GenericBindings)
        {
            const uint32_t n = uint32_t(GetBindingValueCount(binding));
            uint32_t otherOffset = 0;
            for (const GenericBinding& candidate : other)
            {
                const uint32_t m = uint32_t(GetBindingValueCount(candidate));
                if (SameValue(binding, candidate) && offset + n <= count && otherOffset + m <= referenceCount)
                {
                    const float* source = values + otherOffset;
                    float* destination = pose + offset;
                    if (n == m)
                        std::copy_n(source, n, destination);
                    else if (n == 3) // Euler here, quaternion there
                    {
                        const Vector3f euler = QuaternionToEulerScalar(Quaternionf(source[0], source[1], source[2], source[3]),
                                                   RotationOrder(binding.customType % kRotationOrderCount)) * kRadToDeg;
                        destination[0] = euler.x, destination[1] = euler.y, destination[2] = euler.z;
                    }
                    else // quaternion here, Euler there
                    {
                        const Quaternionf q = EulerToQuaternion(Vector3f(source[0], source[1], source[2]) * kDegToRad,
                            RotationOrder(candidate.customType % kRotationOrderCount));
                        destination[0] = q.x, destination[1] = q.y, destination[2] = q.z, destination[3] = q.w;
                    }
                    break;
                }
                otherOffset += m;
            }
            offset += n;
        }
        for (int32_t h = 0; h < sorvel::kHumanCurveAttributeCount; ++h)
        {
            const int32_t mine = constant->m_IndexArray[h];
            const int32_t theirs = referenceConstant->m_IndexArray[h];
            if (mine >= 0 && theirs >= 0 && uint32_t(mine) < count && uint32_t(theirs) < referenceCount)
                pose[mine] = values[theirs];
        }
        constant->m_ValueArrayReferencePose.Set(pose);
        constant->m_ValueArrayReferencePoseCount = count;
    }
    sorvel::DestroyClipMemory(memory, temp);
    sorvel::DestroyClipOutput(output, temp);
}

void AnimationClip::GetRange(float& begin, float& end)
{
    if (!(m_RangeBegin == kInfinity && m_RangeEnd == -kInfinity))
    {
        begin = m_RangeBegin;
        end = m_RangeEnd;
        return;
    }
    begin = kInfinity;
    end = -kInfinity;
    if (!m_Legacy && m_MuscleClip != nullptr)
    {
        begin = m_MuscleClip->m_StartTime;
        end = m_MuscleClip->m_StopTime;
    }
    auto widen = [&](const auto& curve) {
        if (curve.GetKeyCount() == 0)
            return;
        begin = std::min(begin, curve.GetKey(0).time);
        end = std::max(end, curve.GetKey(curve.GetKeyCount() - 1).time);
    };
    for (const QuaternionCurve& c : m_RotationCurves)
        widen(c.curve);
    for (const Vector3Curve& c : m_EulerCurves)
        widen(c.curve);
    for (const Vector3Curve& c : m_PositionCurves)
        widen(c.curve);
    for (const Vector3Curve& c : m_ScaleCurves)
        widen(c.curve);
    for (const FloatCurve& c : m_FloatCurves)
        widen(c.curve);
    for (const PPtrCurve& c : m_PPtrCurves)
        if (!c.curve.empty())
        {
            begin = std::min(begin, c.curve[0].time);
            end = std::max(end, c.curve.back().time + 1.0f / m_SampleRate);
        }
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.back().time))
            end = std::max(end, m_Events.back().time);
        if (std::isfinite(m_Events[0].time))
            begin = std::min(begin, m_Events[0].time);
    }
    if (begin == kInfinity && end == -kInfinity)
    {
        begin = 0.0f;
        end = 1.0f;
    }
    m_RangeBegin = begin;
    m_RangeEnd = end;
}

void AnimationClip::FireAnimationEvents(const AnimationEventWindow& window, Object& receiver)
{
    const float c = window.currentTime;
    const float p = window.previousTime;
    if (c == p || m_Events.empty())
        return;
    auto fire = [&](AnimationEvent& event) { FireAnimationEvent(event, receiver, nullptr, &window.stateInfo, &window.clipInfo); };
    if (p < c)
    {
        if (window.direction < 0.0f)
            return;
        const float duration = GetDuration();
        int64_t loops = 1;
        if (c >= duration && duration != 0.0f && IsLooping())
        {
            const double n = std::floor(double(c) / double(duration)) + 1.0;
            loops = n < 1e6 ? int64_t(n) : int64_t(1e6); // a bound on the work of one window
        }
        for (int64_t i = 0; i < loops; ++i)
        {
            const bool lastOfSeveral = loops >= 2 && i == loops - 1;
            for (size_t e = 0; e < m_Events.size(); ++e)
            {
                AnimationEvent& event = m_Events[e];
                const float t = duration * float(i) + event.time;
                if (lastOfSeveral && event.time == 0.0f && !window.fireLoopedStart)
                    continue;
                if (t > c)
                    break;
                if (p < t)
                    fire(event);
            }
        }
        return;
    }
    for (size_t e = m_Events.size(); e-- > 0;)
    {
        AnimationEvent& event = m_Events[e];
        const float t = event.time;
        if (c <= t && t < p)
            fire(event);
        if (t <= c)
            break;
    }
}

void AnimationClip::ClearRuntimeData()
{
    GetConnections().Notify(0);
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_RuntimeAllocator.Reset();
    m_GenericBindings.clear();
    m_PPtrCurveMapping.clear();
}

void AnimationClip::ClipWasModified(bool clearRuntimeData)
{
    if (clearRuntimeData)
        ClearRuntimeData();
    NotifyUsers(kOnDidModifyMotion);
    m_RangeBegin = kInfinity;
    m_RangeEnd = -kInfinity;
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ClipWasModified(true);
}

namespace
{
template<class T>
void AppendTransformCurve(dynamic_array<AnimationClip::TransformCurve<T>>& list, const AnimationCurveTpl<T>& curve, const char* path)
{
    list.push_back(AnimationClip::TransformCurve<T>());
    AnimationClip::TransformCurve<T>& added = list.back();
    added.path = path != nullptr ? path : "";
    added.curve.m_Curve = curve.m_Curve;
    added.curve.m_PreInfinity = curve.m_PreInfinity;
    added.curve.m_PostInfinity = curve.m_PostInfinity;
    added.curve.m_RotationOrder = curve.m_RotationOrder;
    added.curve.InvalidateCache();
}
} // namespace

void AnimationClip::BeginReadingMuscleClip(uint64_t objectSize)
{
    // A re-read starts over; the stored size is kept, it says how usable the form is.
    const uint32_t storedSize = m_MuscleClipSize;
    ClearRuntimeData();
    m_MuscleClipSize = storedSize;
    const uint64_t cap = std::min(kReservationFactor * objectSize, kMaxReservation);
    m_RuntimeAllocator.SetCapacityLimit(size_t(cap + kReadSlack));
    if (storedSize <= cap)
        m_RuntimeAllocator.Reserve(storedSize);
    m_MuscleClip = NewRuntimeRecord<sorvel::ClipMuscleConstant>(&m_RuntimeAllocator);
}

namespace
{
const char* ValidateStream(const sorvel::StreamedClip& stream)
{
    const uint32_t* words = stream.data.Get();
    const uint64_t size = words != nullptr ? stream.dataSize : 0;
    if (size == 0 && stream.curveCount == 0)
        return nullptr;
    uint64_t at = 0;
    while (at + 2 <= size)
    {
        float time;
        std::memcpy(&time, &words[at], sizeof(float));
        const uint32_t keys = words[at + 1];
        at += 2;
        if (keys > (size - at) / 5)
            return "a key count runs past the key stream";
        for (uint64_t k = 0; k < keys; ++k)
            if (words[at + 5 * k] >= stream.curveCount)
                return "a key names a curve beyond the curve count";
        at += 5 * uint64_t(keys);
        if (time == kInfinity && keys == 0)
            return nullptr;
    }
    return "the key stream has no end frame";
}
} // namespace

const char* ValidateClipRuntimeForm(const sorvel::ClipMuscleConstant& constant, const GenericBinding* bindings, size_t bindingCount)
{
    if (!std::isfinite(constant.m_StartTime) || !std::isfinite(constant.m_StopTime))
        return "its start or stop time is not finite";
    uint64_t components = 0;
    if (const sorvel::Clip* clip = constant.m_Clip.Get())
    {
        if (const char* damage = ValidateStream(clip->m_StreamedClip))
            return damage;
        const sorvel::DenseClip& dense = clip->m_DenseClip;
        const uint64_t samples = dense.m_SampleArray.IsNull() ? 0 : dense.m_SampleArraySize;
        if (dense.m_FrameCount < 0 || (dense.m_CurveCount != 0 && dense.m_FrameCount < 2) ||
            uint64_t(dense.m_FrameCount) * dense.m_CurveCount != samples)
            return "its dense table is not frames times curves";
        const uint64_t constants = clip->m_ConstantClip.data.IsNull() ? 0 : clip->m_ConstantClip.curveCount;
        if (constants != clip->m_ConstantClip.curveCount)
            return "its constant values are missing";
        components = uint64_t(clip->m_StreamedClip.curveCount) + dense.m_CurveCount + constants;
    }
    for (int32_t index : constant.m_IndexArray)
        if (index < -1 || (index >= 0 && uint64_t(index) >= components))
            return "a humanoid index is beyond its values";
    const uint64_t deltas = constant.m_ValueArrayDelta.IsNull() ? 0 : constant.m_ValueArrayCount;
    if (deltas != components || deltas != constant.m_ValueArrayCount)
        return "its value deltas do not match its values";
    const uint64_t pose = constant.m_ValueArrayReferencePose.IsNull() ? 0 : constant.m_ValueArrayReferencePoseCount;
    if (pose != constant.m_ValueArrayReferencePoseCount || (pose != 0 && pose != deltas))
        return "its reference pose does not match its values";
    uint64_t bound = 0;
    for (size_t i = 0; i < bindingCount; ++i)
        bound += IsTransformBinding(bindings[i]) ? uint64_t(GetTransformBindingValueCount(bindings[i].attribute)) : 1u;
    if (bound != components)
        return "its bindings do not match its values";
    return nullptr;
}

void AnimationClip::EndReadingMuscleClip(uint64_t objectSize)
{
    m_RuntimeAllocator.SetCapacityLimit(0);
    if (m_MuscleClip == nullptr)
        return;
    const char* damage = nullptr;
    if (m_MuscleClipSize > std::min(kReservationFactor * objectSize, kMaxReservation))
        damage = "its stored run-time form size is larger than its data allows";
    else
        damage = ValidateClipRuntimeForm(*m_MuscleClip, m_GenericBindings.data(), m_GenericBindings.size());
    if (damage == nullptr)
        return;
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "The Animation Clip '%s' is damaged and plays nothing: %s.", GetName(), damage);
    // The default form of size 0: sampling and the motion queries see an empty clip, and no
    // rebuild from the curves replaces it.
    ClearRuntimeData();
    m_MuscleClip = NewRuntimeRecord<sorvel::ClipMuscleConstant>(&m_RuntimeAllocator);
}

void AnimationClip::RenameVersion4MotionCurves()
{
    if (HasFloatCurveWithHumanIndexAbove(sorvel::kHumanRootCurveEnd - 1))
        return;
    static const char* const kRenames[][2] = {{"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
        {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"}};
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classType == nullptr || curve.classType->classID != kAnimatorClassID)
            continue;
        for (const auto& rename : kRenames)
            if (curve.attribute == rename[0])
            {
                curve.attribute = rename[1];
                break;
            }
    }
}

void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& records)
{
    constexpr float kNegativeTimeTolerance = -0.00001f;
    records.resize_initialized(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& curve = m_RotationCurves[i];
        if (!reported && curve.curve.GetKeyCount() != 0 && curve.curve.GetKey(0).time < kNegativeTimeTolerance)
        {
            DebugStringToFileFormat(kLogModeLog, __FILE__, __LINE__, GetInstanceID(),
                "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys are not "
                "supported in compressed animation clips!",
                GetName());
            reported = true;
        }
        records[i].CompressQuatCurve(curve.path, curve.curve);
    }
}

void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& records)
{
    m_RotationCurves.clear();
    m_RotationCurves.reserve(records.size());
    uint32_t collapsedKeys = 0;
    for (const CompressedAnimationCurve& record : records)
    {
        QuaternionCurve& curve = m_RotationCurves.push_back();
        CompressedAnimationCurve::DecodeReport report;
        if (!record.DecompressQuatCurve(curve.path, curve.curve, &report))
        {
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
                "Animation Clip %s: the compressed rotation curve '%s' is dropped because %s.", GetName(), record.m_Path.c_str(), report.damage);
            m_RotationCurves.pop_back();
            continue;
        }
        collapsedKeys += report.collapsedKeys;
    }
    if (collapsedKeys != 0)
        DebugStringToFileFormat(kLogModeWarning, __FILE__, __LINE__, GetInstanceID(),
            "Animation Clip %s: %u compressed rotation keys less than 0.01 s apart were merged into the keys after them.", GetName(), collapsedKeys);
}

void AnimationClip::AddRotationCurve(const AnimationCurveTpl<Quaternionf>& curve, const char* path)
{
    AppendTransformCurve(m_RotationCurves, curve, path);
}
void AnimationClip::AddPositionCurve(const AnimationCurveTpl<Vector3f>& curve, const char* path)
{
    AppendTransformCurve(m_PositionCurves, curve, path);
}
void AnimationClip::AddScaleCurve(const AnimationCurveTpl<Vector3f>& curve, const char* path)
{
    AppendTransformCurve(m_ScaleCurves, curve, path);
}
void AnimationClip::AddEulerCurve(const AnimationCurveTpl<Vector3f>& curve, const char* path)
{
    AppendTransformCurve(m_EulerCurves, curve, path);
}

void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const char* path, const TypeRecord* classType, const char* attribute, PPtr<Object> script)
{
    m_FloatCurves.push_back(FloatCurve());
    FloatCurve& added = m_FloatCurves.back();
    added.path = path != nullptr ? path : "";
    added.attribute = attribute != nullptr ? attribute : "";
    added.classType = classType;
    added.script = script;
    added.curve.m_Curve = curve.m_Curve;
    added.curve.m_PreInfinity = curve.m_PreInfinity;
    added.curve.m_PostInfinity = curve.m_PostInfinity;
    added.curve.m_RotationOrder = curve.m_RotationOrder;
    added.curve.InvalidateCache();
}

void AnimationClip::AddPPtrCurve(const PPtrKeyframe* keys, size_t count, const char* path, const TypeRecord* classType, const char* attribute,
    PPtr<Object> script)
{
    m_PPtrCurves.push_back(PPtrCurve());
    PPtrCurve& added = m_PPtrCurves.back();
    added.path = path != nullptr ? path : "";
    added.attribute = attribute != nullptr ? attribute : "";
    added.classType = classType;
    added.script = script;
    for (size_t i = 0; i < count; ++i)
        added.curve.push_back(keys[i]);
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    size_t at = m_Events.size();
    while (at > 0 && m_Events[at - 1].time > event.time)
        --at;
    m_Events.insert(m_Events.begin() + at, event);
}
