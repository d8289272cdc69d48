// The tools that fill the streamed and dense parts of a clip's run-time data: the dense table
// sampled at a fixed rate, and the key stream collected from the curves' cubic segments. The
// clip builder (ClipBuilder.h) calls them per part and per curve in the value order.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"

namespace DenseClipBuilder
{
// Frames: max(2, ceiling((end − begin) × rate) + 1), the ceiling exact (a whole product gives no
// extra frame); samples zeroed. False, with the part left empty, when the table cannot be made.
bool Initialize(sorvel::DenseClip& clip, uint32_t componentCount, RuntimeBaseAllocator& allocator, float begin, float end, float sampleRate);
// Frame count of the table Initialize makes; 0 when it exceeds what a table may hold.
int32_t FrameCount(float begin, float end, float sampleRate);
// Frame f of components first.. holds the curve at begin + f / rate.
void SampleFloat(sorvel::DenseClip& clip, uint32_t firstIndex, AnimationCurveTpl<float>& curve);
void SampleVector3(sorvel::DenseClip& clip, uint32_t firstIndex, AnimationCurveTpl<Vector3f>& curve);
void SampleQuaternion(sorvel::DenseClip& clip, uint32_t firstIndex, AnimationCurveTpl<Quaternionf>& curve);
} // namespace DenseClipBuilder

class StreamedClipBuilder
{
public:
    struct Key
    {
        float time;
        uint32_t curveIndex;
        float coefficients[4];
    };

    static StreamedClipBuilder* Create(uint32_t componentCount, uint32_t expectedKeyCount);
    static void Destroy(StreamedClipBuilder* builder);

    // A key at the lowest float holding the first value (unless the first key is there), a key
    // per segment with its cubic, a key at the last time holding the last value.
    void AddFloatCurve(uint32_t firstIndex, const AnimationCurveTpl<float>& curve);
    void AddVector3Curve(uint32_t firstIndex, const AnimationCurveTpl<Vector3f>& curve);
    void AddQuaternionCurve(uint32_t firstIndex, const AnimationCurveTpl<Quaternionf>& curve);
    // Object curves: key j holds object index j as a float value (exact up to 2^24), so a
    // sampled value truncates to the index.
    void AddPPtrKeys(uint32_t index, const float* times, const uint32_t* objectIndices, uint32_t count);
    // Sorts the keys (time, then curve index; equal pairs keep their order), groups equal times
    // into frames, appends the end frame and stores the words from the allocator.
    bool Finish(sorvel::StreamedClip& clip, RuntimeBaseAllocator& allocator);

    const dynamic_array<Key>& GetKeys() const { return m_Keys; }

    // Through Create and Destroy (temporary memory).
    explicit StreamedClipBuilder(uint32_t componentCount);

private:
    template<class T>
    void AddCurve(uint32_t firstIndex, const AnimationCurveTpl<T>& curve);
    void AddKey(float time, uint32_t index, float a, float b, float c, float d);

    dynamic_array<Key> m_Keys;
    uint32_t m_ComponentCount;
};
