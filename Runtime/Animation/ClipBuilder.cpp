#include "Runtime/Animation/ClipBuilder.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/ClipDataBuilders.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint32_t kKindComponents[] = {3, 4, 3, 3, 1, 1};
constexpr float kVectorTolerance = 1e-12f;
constexpr float kFloatTolerance = 0.000001f;

float SquaredLength(const float* v, int count)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += v[i] * v[i];
    return sum;
}

float SquaredDistance(const float* a, const float* b, int count, float sign)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float d = a[i] - sign * b[i];
        sum += d * d;
    }
    return sum;
}

template<class T>
bool IsConstant(const AnimationCurveTpl<T>& curve)
{
    constexpr int kCount = curve_detail::Components<T>::kCount;
    const float* first = curve_detail::Components<T>::Get(curve.GetKey(0).value);
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const KeyframeTpl<T>& key = curve.GetKey(i);
        const float* value = curve_detail::Components<T>::Get(key.value);
        const float* in = curve_detail::Components<T>::Get(key.inSlope);
        const float* out = curve_detail::Components<T>::Get(key.outSlope);
        if constexpr (kCount == 1)
        {
            if (!(std::fabs(*value - *first) <= kFloatTolerance && std::fabs(*in) <= kFloatTolerance && std::fabs(*out) <= kFloatTolerance))
                return false;
        }
        else
        {
            float distance = SquaredDistance(value, first, kCount, 1.0f);
            if constexpr (kCount == 4)
                distance = std::min(distance, SquaredDistance(value, first, kCount, -1.0f)); // q and -q are one rotation
            if (!(distance <= kVectorTolerance && SquaredLength(in, kCount) <= kVectorTolerance && SquaredLength(out, kCount) <= kVectorTolerance))
                return false;
        }
    }
    return true;
}

template<class T>
bool HasNonFiniteSlope(const KeyframeTpl<T>& key)
{
    constexpr int kCount = curve_detail::Components<T>::kCount;
    const float* in = curve_detail::Components<T>::Get(key.inSlope);
    const float* out = curve_detail::Components<T>::Get(key.outSlope);
    for (int i = 0; i < kCount; ++i)
        if (!std::isfinite(in[i]) || !std::isfinite(out[i]))
            return true;
    return false;
}

template<class T>
ClipPart Choose(const AnimationCurveTpl<T>& curve, float sampleRate, bool highQuality)
{
    constexpr int kCount = curve_detail::Components<T>::kCount;
    // Bytes per key in the stream and per frame in the table.
    constexpr float kStreamKeyBytes = kCount == 1 ? 28.0f : (kCount == 3 ? 60.0f : 76.0f);
    constexpr float kDenseFrameBytes = 4.0f * kCount;
    const int n = curve.GetKeyCount();
    if (n == 0)
        return kClipPartLeftOut;
    const float first = curve.GetKey(0).time;
    const float last = curve.GetKey(n - 1).time;
    if (!std::isfinite(first) || !std::isfinite(last))
        return kClipPartLeftOut;
    if (IsConstant(curve))
        return kClipPartConstant;
    const float range = last - first;
    if (highQuality || HasNonFiniteSlope(curve.GetKey(0)) || float(n) * kStreamKeyBytes < range * sampleRate * kDenseFrameBytes)
        return kClipPartStreamed;
    if (n == 1)
        return kClipPartDense;
    const float minimumSpacing = 1.0f / sampleRate - 0.0005f;
    for (int i = 1; i < n; ++i)
        if (HasNonFiniteSlope(curve.GetKey(i)) || !(curve.GetKey(i).time - curve.GetKey(i - 1).time >= minimumSpacing))
            return kClipPartStreamed;
    return kClipPartDense;
}
} // namespace

ClipPart ChooseClipPart(const AnimationCurveTpl<float>& curve, float sampleRate, bool highQuality)
{
    return Choose(curve, sampleRate, highQuality);
}
ClipPart ChooseClipPart(const AnimationCurveTpl<Vector3f>& curve, float sampleRate, bool highQuality)
{
    return Choose(curve, sampleRate, highQuality);
}
ClipPart ChooseClipPart(const AnimationCurveTpl<Quaternionf>& curve, float sampleRate, bool highQuality)
{
    return Choose(curve, sampleRate, highQuality);
}

ClipBuilder::ClipBuilder(float sampleRate, bool highQuality, float rangeBegin, float rangeEnd)
    : m_Entries(MemLabelIdentifier::TempAlloc), m_ComponentCounts{0, 0, 0}, m_SampleRate(sampleRate), m_RangeBegin(rangeBegin),
      m_RangeEnd(rangeEnd), m_HighQuality(highQuality)
{
}

void ClipBuilder::Append(ClipPart part, ClipCurveKind kind, void* curve, const PPtrKeyframe* keys, uint32_t keyCount, const GenericBinding& binding)
{
    // A table over the clip's range that would be too large to hold goes to the stream instead.
    if (part == kClipPartDense && DenseClipBuilder::FrameCount(m_RangeBegin, m_RangeEnd, m_SampleRate) == 0)
        part = kClipPartStreamed;
    m_Entries.push_back(Entry{part, kind, curve, keys, keyCount, binding});
    m_ComponentCounts[part] += kKindComponents[kind];
}

template<class T>
ClipPart ClipBuilder::AddTransformCurve(ClipCurveKind kind, AnimationCurveTpl<T>& curve, const char* path, uint32_t attribute)
{
    const ClipPart part = Choose(curve, m_SampleRate, m_HighQuality);
    if (part == kClipPartLeftOut)
        return part;
    GenericBinding binding;
    MakeTransformBinding(path, attribute, binding);
    if (kind == kClipCurveEuler)
        binding.customType = uint8_t(curve.m_RotationOrder);
    Append(part, kind, &curve, nullptr, uint32_t(curve.GetKeyCount()), binding);
    return m_Entries.back().part;
}

ClipPart ClipBuilder::AddPositionCurve(AnimationCurveTpl<Vector3f>& curve, const char* path)
{
    return AddTransformCurve(kClipCurvePosition, curve, path, kBindTransformPosition);
}
ClipPart ClipBuilder::AddRotationCurve(AnimationCurveTpl<Quaternionf>& curve, const char* path)
{
    return AddTransformCurve(kClipCurveRotation, curve, path, kBindTransformRotation);
}
ClipPart ClipBuilder::AddEulerCurve(AnimationCurveTpl<Vector3f>& curve, const char* path)
{
    return AddTransformCurve(kClipCurveEuler, curve, path, kBindTransformEuler);
}
ClipPart ClipBuilder::AddScaleCurve(AnimationCurveTpl<Vector3f>& curve, const char* path)
{
    return AddTransformCurve(kClipCurveScale, curve, path, kBindTransformScale);
}

ClipPart ClipBuilder::AddFloatCurve(AnimationCurveTpl<float>& curve, const GenericBinding& binding)
{
    const ClipPart part = Choose(curve, m_SampleRate, m_HighQuality);
    if (IsTransformBinding(binding))
    {
        DebugStringToFile("Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.",
            kLogModeScriptingWarning, __FILE__, __LINE__);
        return kClipPartLeftOut;
    }
    if (part == kClipPartLeftOut)
        return part;
    Append(part, kClipCurveFloat, &curve, nullptr, uint32_t(curve.GetKeyCount()), binding);
    return m_Entries.back().part;
}

ClipPart ClipBuilder::AddPPtrCurve(const PPtrKeyframe* keys, uint32_t keyCount, const GenericBinding& binding)
{
    if (keyCount == 0 || IsTransformBinding(binding))
        return kClipPartLeftOut;
    Append(kClipPartStreamed, kClipCurvePPtr, nullptr, keys, keyCount, binding);
    return kClipPartStreamed;
}

sorvel::Clip* ClipBuilder::CreateClip(RuntimeBaseAllocator& allocator, dynamic_array<GenericBinding>& bindings,
    dynamic_array<PPtr<Object>>& objects, int32_t (&indexArray)[sorvel::kHumanCurveAttributeCount])
{
    std::fill(std::begin(indexArray), std::end(indexArray), -1);
    sorvel::Clip* clip = sorvel::CreateClip(allocator);
    if (clip == nullptr)
        return nullptr;
    // Value order: by part, then by kind, then as added.
    dynamic_array<Entry> ordered(m_Entries);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) {
        return a.part != b.part ? a.part < b.part : a.kind < b.kind;
    });

    uint32_t streamedKeys = 0;
    for (const Entry& entry : ordered)
        if (entry.part == kClipPartStreamed)
            streamedKeys += entry.kind == kClipCurvePPtr ? entry.keyCount : (entry.keyCount + 1) * kKindComponents[entry.kind];
    StreamedClipBuilder* streamed = StreamedClipBuilder::Create(m_ComponentCounts[kClipPartStreamed], streamedKeys);
    const bool dense = DenseClipBuilder::Initialize(clip->m_DenseClip, m_ComponentCounts[kClipPartDense], allocator, m_RangeBegin, m_RangeEnd, m_SampleRate);
    sorvel::AllocateFourByteArray(clip->m_ConstantClip.curveCount, clip->m_ConstantClip.data, m_ComponentCounts[kClipPartConstant], allocator);
    float* constants = clip->m_ConstantClip.data.Get();

    dynamic_array<float> times(MemLabelIdentifier::TempAlloc);
    dynamic_array<uint32_t> objectIndices(MemLabelIdentifier::TempAlloc);
    uint32_t index[3] = {0, 0, 0};
    const uint32_t partStart[3] = {0, m_ComponentCounts[kClipPartStreamed], m_ComponentCounts[kClipPartStreamed] + m_ComponentCounts[kClipPartDense]};
    for (const Entry& entry : ordered)
    {
        uint32_t& first = index[entry.part];
        bindings.push_back(entry.binding);
        if (entry.kind == kClipCurveFloat && IsHumanoidCurveBinding(entry.binding) && entry.binding.attribute < uint32_t(sorvel::kHumanCurveAttributeCount))
            indexArray[entry.binding.attribute] = int32_t(partStart[entry.part] + first);
        if (entry.kind == kClipCurvePPtr)
        {
            times.clear();
            objectIndices.clear();
            for (uint32_t j = 0; j < entry.keyCount; ++j)
            {
                times.push_back(entry.keys[j].time);
                objectIndices.push_back(uint32_t(objects.size()));
                objects.push_back(entry.keys[j].value);
            }
            streamed->AddPPtrKeys(first, times.data(), objectIndices.data(), entry.keyCount);
        }
        else if (entry.kind == kClipCurveFloat)
        {
            auto& curve = *static_cast<AnimationCurveTpl<float>*>(entry.curve);
            if (entry.part == kClipPartStreamed)
                streamed->AddFloatCurve(first, curve);
            else if (entry.part == kClipPartDense && dense)
                DenseClipBuilder::SampleFloat(clip->m_DenseClip, first, curve);
            else if (entry.part == kClipPartConstant && constants != nullptr)
                constants[first] = curve.GetKey(0).value;
        }
        else if (entry.kind == kClipCurveRotation)
        {
            auto& curve = *static_cast<AnimationCurveTpl<Quaternionf>*>(entry.curve);
            if (entry.part == kClipPartStreamed)
                streamed->AddQuaternionCurve(first, curve);
            else if (entry.part == kClipPartDense && dense)
                DenseClipBuilder::SampleQuaternion(clip->m_DenseClip, first, curve);
            else if (entry.part == kClipPartConstant && constants != nullptr)
                std::copy_n(curve.GetKey(0).value.GetPtr(), 4, constants + first);
        }
        else
        {
            auto& curve = *static_cast<AnimationCurveTpl<Vector3f>*>(entry.curve);
            if (entry.part == kClipPartStreamed)
                streamed->AddVector3Curve(first, curve);
            else if (entry.part == kClipPartDense && dense)
                DenseClipBuilder::SampleVector3(clip->m_DenseClip, first, curve);
            else if (entry.part == kClipPartConstant && constants != nullptr)
                std::copy_n(curve.GetKey(0).value.GetPtr(), 3, constants + first);
        }
        first += kKindComponents[entry.kind];
    }
    streamed->Finish(clip->m_StreamedClip, allocator);
    StreamedClipBuilder::Destroy(streamed);
    return clip;
}
