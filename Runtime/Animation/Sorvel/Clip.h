// The sampled data of a clip's run-time form and its sampler. A Clip has three parts: a stream
// of cubic keys ordered by time (curves with irregular keys), a table of values at a fixed rate
// (curves with regular keys) and constant values. EvaluateClip fills one float per component,
// streamed first, then dense, then constant, keeping per sampler a ClipMemory: the current key
// of every streamed component and the stream position, so sampling forward reads each stream
// word once and sampling never allocates.
//
// Stream words: frames in increasing time, each {time, key count n, n × {curve index, a, b, c,
// d}}, the value from the frame's time on being ((a u + b) u + c) u + d with u = t − time; the
// stream ends with the frame {+infinity, 0}. Damaged data never makes the sampler read or write
// outside the arrays: frames that do not fit end the seek, keys of unknown components are
// passed over.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/RuntimeBaseAllocator.h"
#include "Runtime/Serialize/OffsetPtrTransfer.h"

namespace sorvel
{
struct StreamedClip
{
    uint32_t dataSize; // stream words
    OffsetPtr<uint32_t> data;
    uint32_t curveCount;

    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(dataSize, data);
        TRANSFER(curveCount);
    }
};

struct DenseClip
{
    int32_t m_FrameCount;
    uint32_t m_CurveCount;
    float m_SampleRate;
    float m_BeginTime;
    uint32_t m_SampleArraySize;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_FrameCount);
        TRANSFER(m_CurveCount);
        TRANSFER(m_SampleRate);
        TRANSFER(m_BeginTime);
        TRANSFER_OFFSET_ARRAY(m_SampleArraySize, m_SampleArray);
    }
};

struct ConstantClip
{
    uint32_t curveCount; // values
    OffsetPtr<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(curveCount, data);
    }
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;

    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StreamedClip);
        TRANSFER(m_DenseClip);
        TRANSFER(m_ConstantClip);
    }
};

// The current key of one streamed component.
struct StreamedKeyCache
{
    float time;
    float coefficients[4]; // a, b, c, d
};
static_assert(sizeof(StreamedKeyCache) == 20, "five floats per streamed component");

struct ClipMemory
{
    OffsetPtr<StreamedKeyCache> m_KeyCache; // one entry per streamed component
    uint32_t m_StreamedCount;
    float m_CachedTime;  // -infinity: nothing cached, the next seek replays from the start
    int32_t m_Position;  // byte offset of the next frame to read
    uint32_t m_ConstantCount;
};

struct ClipOutput
{
    OffsetPtr<float> m_Values;
};

// Components of the clip's output: streamed + dense + constant.
uint32_t GetClipComponentCount(const Clip& clip);

Clip* CreateClip(RuntimeBaseAllocator& allocator);

ClipMemory* CreateClipMemory(const Clip& clip, RuntimeBaseAllocator& allocator);
// For samplers that bind more values than the streamed and dense parts hold: the rest counts as
// constant (EvaluateClip copies no more constants than the clip stores).
ClipMemory* CreateClipMemoryForCount(const Clip& clip, uint32_t totalCount, RuntimeBaseAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, RuntimeBaseAllocator& allocator);
// Bytes a ClipMemory for streamedCount components takes when placed at address.
size_t GetClipMemorySize(uintptr_t address, uint32_t streamedCount);

ClipOutput* CreateClipOutput(const Clip& clip, RuntimeBaseAllocator& allocator);
ClipOutput* CreateClipOutputForCount(uint32_t count, RuntimeBaseAllocator& allocator);
void ClearClipOutput(ClipOutput& output, uint32_t count);
void DestroyClipOutput(ClipOutput* output, RuntimeBaseAllocator& allocator);
size_t GetClipOutputSize(uintptr_t address, uint32_t count);

// Moves the memory's key cache to the time: nothing for the cached time, a replay from the start
// for an earlier one.
void SeekStreamedClip(const StreamedClip& clip, ClipMemory& memory, float time);
// Samples the three parts at the time into the output (as many values as the memory was made
// for).
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);

// A normalized time t into clip seconds between start and stop. With loop the normalized time is
// the fractional part of t + cycleOffset (plus 1 when reverse, so a negative time wraps forward)
// and loopCount its integer part; without loop t clamped to [0, 1] and loop count 0. A negative
// speed plays it backwards (1 - n). Returns the clip time; span is stop - start.
float ComputeClipTime(bool loop, float& normalizedTime, int32_t& loopCount, bool reverse, float t, float start, float stop, float cycleOffset,
    float speed, float& span);
} // namespace sorvel
