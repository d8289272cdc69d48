// Fuzz target of clip sampling over damaged run-time data: the three parts of a clip come raw
// from the input (ClipFuzzInput.h), as a loaded clip's parts would before any validation, and a
// sampler made for the clip's counts plus extra components samples them at the input's times,
// forward and backward. Any crash or sanitizer report is a fault: the sampler must never read or
// write outside the arrays, whatever the counts, the stream or the times say.
#include <cstdint>
#include <cstdlib>
#include "Runtime/Animation/Fuzz/ClipFuzzInput.h"
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile float s_Sink;
// A loaded clip's counts are capped by validation; here only the allocation is bounded.
constexpr uint32_t kMaxComponents = 1u << 16;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    clipfuzz::ClipInput input = clipfuzz::Parse(data, size);
    if (input.streamedCount > kMaxComponents || input.denseCount > kMaxComponents || input.extra > kMaxComponents)
        return 0;
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    sorvel::Clip clip{};
    clip.m_StreamedClip.curveCount = input.streamedCount;
    clip.m_StreamedClip.dataSize = uint32_t(input.words.size());
    clip.m_StreamedClip.data.Set(input.words.empty() ? nullptr : input.words.data());
    clip.m_DenseClip.m_FrameCount = input.frameCount;
    clip.m_DenseClip.m_CurveCount = input.denseCount;
    clip.m_DenseClip.m_SampleRate = input.rate;
    clip.m_DenseClip.m_BeginTime = input.begin;
    clip.m_DenseClip.m_SampleArraySize = uint32_t(input.samples.size());
    clip.m_DenseClip.m_SampleArray.Set(input.samples.empty() ? nullptr : input.samples.data());
    clip.m_ConstantClip.curveCount = uint32_t(input.constants.size());
    clip.m_ConstantClip.data.Set(input.constants.empty() ? nullptr : input.constants.data());

    const uint32_t total = input.streamedCount + input.denseCount + uint32_t(input.constants.size()) + input.extra;
    sorvel::ClipMemory* memory = sorvel::CreateClipMemoryForCount(clip, total, heap);
    sorvel::ClipOutput* output = sorvel::CreateClipOutputForCount(total, heap);
    if (memory == nullptr || output == nullptr)
        abort();
    float sum = 0.0f;
    for (float time : input.times)
    {
        sorvel::EvaluateClip(clip, time, *memory, *output);
        if (total != 0)
            sum += output->m_Values[0] + output->m_Values[total - 1];
        if (memory->m_Position < 0 || uint32_t(memory->m_Position) > clip.m_StreamedClip.dataSize * 4u)
            abort();
    }
    s_Sink = sum;
    sorvel::DestroyClipMemory(memory, heap);
    sorvel::DestroyClipOutput(output, heap);
    return 0;
}
