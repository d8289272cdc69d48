#include "Runtime/Animation/Sorvel/Clip.h"
#include <cmath>
#include <cstring>
#include <limits>

namespace sorvel
{
namespace
{
constexpr uint32_t kFrameHeaderWords = 2;
constexpr uint32_t kKeyWords = 5;

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

float WordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

// A record with its array of count zeroed elements; null, nothing kept, when either fails.
template<class Record, class Element>
Record* NewRecordWithArray(OffsetPtr<Element> Record::*array, uint32_t count, RuntimeBaseAllocator& allocator)
{
    Record* record = NewRuntimeRecord<Record>(&allocator);
    if (record == nullptr)
        return nullptr;
    Element* elements = NewRuntimeRecordArray<Element>(&allocator, count);
    if (count != 0 && elements == nullptr)
    {
        DeleteRuntimeRecord(record, allocator);
        return nullptr;
    }
    (record->*array).Set(elements);
    return record;
}

ClipMemory* NewClipMemory(uint32_t streamedCount, uint32_t constantCount, RuntimeBaseAllocator& allocator)
{
    ClipMemory* memory = NewRecordWithArray(&ClipMemory::m_KeyCache, streamedCount, allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_StreamedCount = streamedCount;
    memory->m_CachedTime = -std::numeric_limits<float>::infinity();
    memory->m_Position = 0;
    memory->m_ConstantCount = constantCount;
    return memory;
}
} // namespace

uint32_t GetClipComponentCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.curveCount;
}

Clip* CreateClip(RuntimeBaseAllocator& allocator)
{
    return NewRuntimeRecord<Clip>(&allocator);
}

ClipMemory* CreateClipMemory(const Clip& clip, RuntimeBaseAllocator& allocator)
{
    return NewClipMemory(clip.m_StreamedClip.curveCount, clip.m_ConstantClip.curveCount, allocator);
}

ClipMemory* CreateClipMemoryForCount(const Clip& clip, uint32_t totalCount, RuntimeBaseAllocator& allocator)
{
    const uint64_t stored = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    const uint32_t constantCount = totalCount > stored ? uint32_t(totalCount - stored) : 0;
    return NewClipMemory(clip.m_StreamedClip.curveCount, constantCount, allocator);
}

void DestroyClipMemory(ClipMemory* memory, RuntimeBaseAllocator& allocator)
{
    if (memory == nullptr)
        return;
    DeleteRuntimeRecord(memory->m_KeyCache.Get(), allocator);
    DeleteRuntimeRecord(memory, allocator);
}

size_t GetClipMemorySize(uintptr_t address, uint32_t streamedCount)
{
    const uintptr_t record = AlignUp(address, 8);
    uintptr_t end = record + sizeof(ClipMemory);
    if (streamedCount != 0)
        end = AlignUp(end, 4) + size_t(streamedCount) * sizeof(StreamedKeyCache);
    return end - address;
}

ClipOutput* CreateClipOutput(const Clip& clip, RuntimeBaseAllocator& allocator)
{
    return CreateClipOutputForCount(GetClipComponentCount(clip), allocator);
}

ClipOutput* CreateClipOutputForCount(uint32_t count, RuntimeBaseAllocator& allocator)
{
    return NewRecordWithArray(&ClipOutput::m_Values, count, allocator);
}

void ClearClipOutput(ClipOutput& output, uint32_t count)
{
    if (count != 0 && !output.m_Values.IsNull())
        std::memset(output.m_Values.Get(), 0, size_t(count) * sizeof(float));
}

void DestroyClipOutput(ClipOutput* output, RuntimeBaseAllocator& allocator)
{
    if (output == nullptr)
        return;
    DeleteRuntimeRecord(output->m_Values.Get(), allocator);
    DeleteRuntimeRecord(output, allocator);
}

size_t GetClipOutputSize(uintptr_t address, uint32_t count)
{
    const uintptr_t record = AlignUp(address, 8);
    uintptr_t end = record + sizeof(ClipOutput);
    if (count != 0)
        end = AlignUp(end, 4) + size_t(count) * sizeof(float);
    return end - address;
}

void SeekStreamedClip(const StreamedClip& clip, ClipMemory& memory, float time)
{
    if (time == memory.m_CachedTime)
        return;
    if (time < memory.m_CachedTime)
    {
        memory.m_CachedTime = -std::numeric_limits<float>::infinity();
        memory.m_Position = 0;
    }
    const uint32_t* words = clip.data.Get();
    const uint32_t wordCount = words != nullptr ? clip.dataSize : 0;
    StreamedKeyCache* cache = memory.m_KeyCache.Get();
    const uint32_t cacheCount = cache != nullptr ? memory.m_StreamedCount : 0;
    uint32_t word = memory.m_Position >= 0 ? uint32_t(memory.m_Position) / 4 : wordCount;
    while (word <= wordCount && wordCount - word >= kFrameHeaderWords)
    {
        const float frameTime = WordAsFloat(words[word]);
        // The end frame (+infinity) stops every seek, +infinity requested included.
        if (!(frameTime <= time) || frameTime == std::numeric_limits<float>::infinity())
            break;
        const uint32_t keyCount = words[word + 1];
        const uint32_t keysLeft = (wordCount - word - kFrameHeaderWords) / kKeyWords;
        if (keyCount > keysLeft)
            break; // a frame that does not fit in the stream: treated as its end
        const uint32_t* key = words + word + kFrameHeaderWords;
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            const uint32_t index = key[0];
            if (index >= cacheCount)
                continue;
            StreamedKeyCache& entry = cache[index];
            entry.time = frameTime;
            std::memcpy(entry.coefficients, key + 1, 16);
        }
        word += kFrameHeaderWords + keyCount * kKeyWords;
    }
    memory.m_CachedTime = time;
    memory.m_Position = int32_t(word * 4);
}

namespace
{
void EvaluateStreamed(const StreamedKeyCache* cache, uint32_t count, float time, float* output)
{
    uint32_t i = 0;
    // Four components per step: independent chains the compiler keeps in registers.
    for (; i + 4 <= count; i += 4)
    {
        float values[4];
        for (uint32_t lane = 0; lane < 4; ++lane)
        {
            const StreamedKeyCache& key = cache[i + lane];
            const float u = time - key.time;
            values[lane] = ((key.coefficients[0] * u + key.coefficients[1]) * u + key.coefficients[2]) * u + key.coefficients[3];
        }
        std::memcpy(output + i, values, sizeof(values));
    }
    for (; i < count; ++i)
    {
        const StreamedKeyCache& key = cache[i];
        const float u = time - key.time;
        output[i] = ((key.coefficients[0] * u + key.coefficients[1]) * u + key.coefficients[2]) * u + key.coefficients[3];
    }
}

void EvaluateDense(const DenseClip& dense, float time, float* output)
{
    const uint32_t curveCount = dense.m_CurveCount;
    const float* samples = dense.m_SampleArray.Get();
    const int32_t frameCount = dense.m_FrameCount;
    if (samples == nullptr || frameCount < 1 || uint64_t(frameCount) * curveCount > dense.m_SampleArraySize)
    {
        std::memset(output, 0, size_t(curveCount) * sizeof(float));
        return;
    }
    float x = (time - dense.m_BeginTime) * dense.m_SampleRate;
    // Kept inside the int range before the conversion (NaN goes to the low end); frames beyond
    // the table clamp to it anyway.
    constexpr float kLimit = 1073741824.0f;
    if (!(x >= -kLimit))
        x = -kLimit;
    else if (x > kLimit)
        x = kLimit;
    const int64_t i = int64_t(x);
    const float fraction = x - float(i);
    const int64_t last = frameCount - 1;
    const int64_t first = i < 0 ? 0 : (i > last ? last : i);
    const int64_t second = i + 1 < 0 ? 0 : (i + 1 > last ? last : i + 1);
    const float* p = samples + size_t(first) * curveCount;
    const float* q = samples + size_t(second) * curveCount;
    for (uint32_t c = 0; c < curveCount; ++c)
        output[c] = p[c] + fraction * (q[c] - p[c]);
}
} // namespace

void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* cursor = output.m_Values.Get();
    if (cursor == nullptr)
        return;
    const uint32_t streamedCount = memory.m_StreamedCount;
    if (streamedCount != 0 && !memory.m_KeyCache.IsNull())
    {
        // Infinite times sample as the largest finite ones: a hold key (0, 0, 0, d) then still
        // gives d rather than 0 × infinity.
        const float finite = std::fmin(std::fmax(time, -std::numeric_limits<float>::max()), std::numeric_limits<float>::max());
        SeekStreamedClip(clip.m_StreamedClip, memory, finite);
        EvaluateStreamed(memory.m_KeyCache.Get(), streamedCount, finite, cursor);
        cursor += streamedCount;
    }
    if (clip.m_DenseClip.m_CurveCount != 0)
    {
        EvaluateDense(clip.m_DenseClip, time, cursor);
        cursor += clip.m_DenseClip.m_CurveCount;
    }
    if (memory.m_ConstantCount != 0)
    {
        const ConstantClip& constants = clip.m_ConstantClip;
        const uint32_t stored = constants.data.IsNull() ? 0 : constants.curveCount;
        const uint32_t copied = memory.m_ConstantCount < stored ? memory.m_ConstantCount : stored;
        if (copied != 0)
            std::memcpy(cursor, constants.data.Get(), size_t(copied) * sizeof(float));
    }
}

float ComputeClipTime(bool loop, float& normalizedTime, int32_t& loopCount, bool reverse, float t, float start, float stop, float cycleOffset,
    float speed, float& span)
{
    float n = 0.0f;
    loopCount = 0;
    if (loop)
    {
        const float shifted = t + cycleOffset;
        // Non-finite input samples the start instead of poisoning the loop count.
        const float whole = std::isfinite(shifted) ? std::trunc(shifted) : 0.0f;
        n = std::isfinite(shifted) ? shifted - whole : 0.0f;
        if (reverse)
            n += 1.0f;
        const bool fits = whole < 2147483520.0f && whole > -2147483520.0f;
        loopCount = fits ? int32_t(whole) : 0;
    }
    else
    {
        n = std::isfinite(t) ? std::fmin(std::fmax(t, 0.0f), 1.0f) : 0.0f;
    }
    if (std::signbit(speed))
        n = 1.0f - n;
    normalizedTime = n;
    span = stop - start;
    return start + span * n;
}
} // namespace sorvel
