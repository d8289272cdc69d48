#include "Runtime/Animation/ClipDataBuilders.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Sorvel/Blob.h"

namespace DenseClipBuilder
{
namespace
{
// A table beyond this many samples is refused rather than allocated (64 MiB of floats).
constexpr uint64_t kMaxSamples = uint64_t(1) << 24;

template<class T>
void Sample(sorvel::DenseClip& clip, uint32_t firstIndex, AnimationCurveTpl<T>& curve)
{
    constexpr int kCount = curve_detail::Components<T>::kCount;
    float* samples = clip.m_SampleArray.Get();
    if (samples == nullptr || uint64_t(firstIndex) + kCount > clip.m_CurveCount)
        return;
    for (int32_t f = 0; f < clip.m_FrameCount; ++f)
    {
        const T value = curve.Evaluate(clip.m_BeginTime + float(f) / clip.m_SampleRate);
        const float* components = curve_detail::Components<T>::Get(value);
        for (int k = 0; k < kCount; ++k)
            samples[(firstIndex + uint32_t(k)) + size_t(clip.m_CurveCount) * size_t(f)] = components[k];
    }
}
} // namespace

int32_t FrameCount(float begin, float end, float sampleRate)
{
    const double x = (double(end) - double(begin)) * double(sampleRate);
    if (!(x < double(kMaxSamples)))
        return 0;
    const double frames = x > 0.0 ? std::ceil(x) + 1.0 : 1.0;
    return std::max(2, int32_t(frames));
}

bool Initialize(sorvel::DenseClip& clip, uint32_t componentCount, RuntimeBaseAllocator& allocator, float begin, float end, float sampleRate)
{
    clip.m_CurveCount = 0;
    clip.m_FrameCount = 0;
    clip.m_SampleArraySize = 0;
    clip.m_SampleArray.Set(nullptr);
    const int32_t frames = FrameCount(begin, end, sampleRate);
    if (frames == 0 || uint64_t(frames) * componentCount > kMaxSamples)
        return false;
    clip.m_FrameCount = frames;
    clip.m_CurveCount = componentCount;
    clip.m_SampleRate = sampleRate;
    clip.m_BeginTime = begin;
    sorvel::AllocateFourByteArray(clip.m_SampleArraySize, clip.m_SampleArray, uint32_t(frames) * componentCount, allocator);
    return componentCount == 0 || !clip.m_SampleArray.IsNull();
}

void SampleFloat(sorvel::DenseClip& clip, uint32_t firstIndex, AnimationCurveTpl<float>& curve)
{
    Sample(clip, firstIndex, curve);
}
void SampleVector3(sorvel::DenseClip& clip, uint32_t firstIndex, AnimationCurveTpl<Vector3f>& curve)
{
    Sample(clip, firstIndex, curve);
}
void SampleQuaternion(sorvel::DenseClip& clip, uint32_t firstIndex, AnimationCurveTpl<Quaternionf>& curve)
{
    Sample(clip, firstIndex, curve);
}
} // namespace DenseClipBuilder

namespace
{
constexpr float kLowestTime = -3.4028235e38f;
}

StreamedClipBuilder::StreamedClipBuilder(uint32_t componentCount)
    : m_Keys(MemLabelIdentifier::TempAlloc), m_ComponentCount(componentCount)
{
}

StreamedClipBuilder* StreamedClipBuilder::Create(uint32_t componentCount, uint32_t expectedKeyCount)
{
    StreamedClipBuilder* builder = KESTU_NEW(StreamedClipBuilder, MemLabelIdentifier::TempAlloc, componentCount);
    builder->m_Keys.reserve(expectedKeyCount);
    return builder;
}

void StreamedClipBuilder::Destroy(StreamedClipBuilder* builder)
{
    KESTU_DELETE(builder, MemLabelIdentifier::TempAlloc);
}

void StreamedClipBuilder::AddKey(float time, uint32_t index, float a, float b, float c, float d)
{
    m_Keys.push_back(Key{time, index, {a, b, c, d}});
}

template<class T>
void StreamedClipBuilder::AddCurve(uint32_t firstIndex, const AnimationCurveTpl<T>& curve)
{
    constexpr int kCount = curve_detail::Components<T>::kCount;
    const int keyCount = curve.GetKeyCount();
    if (keyCount == 0)
        return;
    const auto& first = curve.GetKey(0);
    if (first.time != kLowestTime)
        for (int k = 0; k < kCount; ++k)
            AddKey(kLowestTime, firstIndex + uint32_t(k), 0.0f, 0.0f, 0.0f, curve_detail::Components<T>::Get(first.value)[k]);
    typename AnimationCurveTpl<T>::Cache cache;
    for (int i = 0; i + 1 < keyCount; ++i)
    {
        curve.CalculateCacheData(cache, i, i + 1, 0.0f);
        for (int k = 0; k < kCount; ++k)
            AddKey(curve.GetKey(i).time, firstIndex + uint32_t(k), curve_detail::Components<T>::Get(cache.coeff[0])[k],
                curve_detail::Components<T>::Get(cache.coeff[1])[k], curve_detail::Components<T>::Get(cache.coeff[2])[k],
                curve_detail::Components<T>::Get(cache.coeff[3])[k]);
    }
    const auto& last = curve.GetKey(keyCount - 1);
    for (int k = 0; k < kCount; ++k)
        AddKey(last.time, firstIndex + uint32_t(k), 0.0f, 0.0f, 0.0f, curve_detail::Components<T>::Get(last.value)[k]);
}

void StreamedClipBuilder::AddFloatCurve(uint32_t firstIndex, const AnimationCurveTpl<float>& curve)
{
    AddCurve(firstIndex, curve);
}
void StreamedClipBuilder::AddVector3Curve(uint32_t firstIndex, const AnimationCurveTpl<Vector3f>& curve)
{
    AddCurve(firstIndex, curve);
}
void StreamedClipBuilder::AddQuaternionCurve(uint32_t firstIndex, const AnimationCurveTpl<Quaternionf>& curve)
{
    AddCurve(firstIndex, curve);
}

void StreamedClipBuilder::AddPPtrKeys(uint32_t index, const float* times, const uint32_t* objectIndices, uint32_t count)
{
    for (uint32_t j = 0; j < count; ++j)
        AddKey(j == 0 ? kLowestTime : times[j], index, 0.0f, 0.0f, 0.0f, float(objectIndices[j]));
}

bool StreamedClipBuilder::Finish(sorvel::StreamedClip& clip, RuntimeBaseAllocator& allocator)
{
    // Stable: two keys of one component at one time keep the order the curve gave them.
    std::stable_sort(m_Keys.begin(), m_Keys.end(), [](const Key& a, const Key& b) {
        if (a.time != b.time)
            return a.time < b.time;
        return int32_t(a.curveIndex) < int32_t(b.curveIndex);
    });
    dynamic_array<uint32_t> words(MemLabelIdentifier::DynamicArray);
    words.reserve((m_Keys.size() + 1) * 7);
    auto push = [&words](const void* value) {
        uint32_t word;
        std::memcpy(&word, value, 4);
        words.push_back(word);
    };
    for (size_t i = 0; i < m_Keys.size();)
    {
        size_t run = i + 1;
        while (run < m_Keys.size() && m_Keys[run].time == m_Keys[i].time)
            ++run;
        push(&m_Keys[i].time);
        words.push_back(uint32_t(run - i));
        for (; i < run; ++i)
        {
            words.push_back(m_Keys[i].curveIndex);
            for (float c : m_Keys[i].coefficients)
                push(&c);
        }
    }
    words.push_back(0x7F800000u);
    words.push_back(0u);
    sorvel::AllocateFourByteArray(clip.dataSize, clip.data, uint32_t(words.size()), allocator);
    clip.curveCount = m_ComponentCount;
    if (clip.data.IsNull())
        return false;
    std::memcpy(clip.data.Get(), words.data(), words.size() * 4);
    return true;
}
