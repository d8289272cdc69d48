// Sorting a clip's curves into the three parts of its run-time data and making the data. Each
// curve is placed once when it is added: left out (no keys, a non-finite key range), constant
// (every key equal to the first, flat), streamed (high quality, a stepped first key, or keys
// sparser than a table would be) or dense (regular keys at least a frame apart). The clip output
// is the streamed components, then the dense ones, then the constants; inside a part positions,
// rotations, Euler rotations, scales, floats, then object curves, each in the order added.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Animation/Sorvel/HumanCurveAttributes.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"

// A key of an object-reference curve.
struct PPtrKeyframe
{
    float time;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

enum ClipPart : int32_t
{
    kClipPartStreamed = 0,
    kClipPartDense = 1,
    kClipPartConstant = 2,
    kClipPartLeftOut = 3,
};

// The kinds in value order, with their component counts 3, 4, 3, 3, 1, 1.
enum ClipCurveKind : int32_t
{
    kClipCurvePosition = 0,
    kClipCurveRotation = 1,
    kClipCurveEuler = 2,
    kClipCurveScale = 3,
    kClipCurveFloat = 4,
    kClipCurvePPtr = 5,
};

// The part a curve goes to at the clip's sample rate.
ClipPart ChooseClipPart(const AnimationCurveTpl<float>& curve, float sampleRate, bool highQuality);
ClipPart ChooseClipPart(const AnimationCurveTpl<Vector3f>& curve, float sampleRate, bool highQuality);
ClipPart ChooseClipPart(const AnimationCurveTpl<Quaternionf>& curve, float sampleRate, bool highQuality);

class ClipBuilder
{
public:
    // The range (from AnimationClip::GetRange) spans the dense table.
    ClipBuilder(float sampleRate, bool highQuality, float rangeBegin, float rangeEnd);

    // The curves stay the caller's until CreateClip has run. Each answers the part it chose.
    ClipPart AddPositionCurve(AnimationCurveTpl<Vector3f>& curve, const char* path);
    ClipPart AddRotationCurve(AnimationCurveTpl<Quaternionf>& curve, const char* path);
    ClipPart AddEulerCurve(AnimationCurveTpl<Vector3f>& curve, const char* path);
    ClipPart AddScaleCurve(AnimationCurveTpl<Vector3f>& curve, const char* path);
    // Refused with a warning when the binding names the Transform class.
    ClipPart AddFloatCurve(AnimationCurveTpl<float>& curve, const GenericBinding& binding);
    // Left out silently on the Transform class and without keys.
    ClipPart AddPPtrCurve(const PPtrKeyframe* keys, uint32_t keyCount, const GenericBinding& binding);

    uint32_t GetCurveCount() const { return uint32_t(m_Entries.size()); }
    uint32_t GetComponentCount(ClipPart part) const { return m_ComponentCounts[part]; }

    // Fills a new Clip from the allocator; appends one binding per curve (streamed, dense,
    // constant) and the objects of the object curves; sets the humanoid index table (-1 where no
    // curve animates the value). Null when the allocator gave nothing.
    sorvel::Clip* CreateClip(RuntimeBaseAllocator& allocator, dynamic_array<GenericBinding>& bindings, dynamic_array<PPtr<Object>>& objects,
        int32_t (&indexArray)[sorvel::kHumanCurveAttributeCount]);

private:
    struct Entry
    {
        ClipPart part;
        ClipCurveKind kind;
        void* curve;
        const PPtrKeyframe* keys; // object curves
        uint32_t keyCount;
        GenericBinding binding;
    };
    template<class T>
    ClipPart AddTransformCurve(ClipCurveKind kind, AnimationCurveTpl<T>& curve, const char* path, uint32_t attribute);
    void Append(ClipPart part, ClipCurveKind kind, void* curve, const PPtrKeyframe* keys, uint32_t keyCount, const GenericBinding& binding);

    dynamic_array<Entry> m_Entries;
    uint32_t m_ComponentCounts[3];
    float m_SampleRate;
    float m_RangeBegin;
    float m_RangeEnd;
    bool m_HighQuality;
};
