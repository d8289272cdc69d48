// Operations on value arrays: creation from a value layout, copies (plain, masked, mapped between
// layouts), mask algebra, and the blends the animation playables run every frame: weighted
// accumulation completed from default values, override and additive layer blending, and additive
// reference subtraction and weighted difference. Each blend has a float-only twin and a twin for
// one transform's entries (a ValueIndexTriple; -1 skips that part).
//
// Apart from the creators nothing allocates, locks or logs. Loops run over the destination's
// counts, never past any array taking part. Quaternions are sign-aligned against the value they
// are added to, and every blended rotation is normalised with the refined reciprocal square root
// (the identity when the squared length is at most 1e-30, so cancelled inputs never give NaN).
#pragma once
#include <cstdint>
#include "Runtime/Allocator/RuntimeBaseAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/Animation/Sorvel/ValueArray.h"

namespace sorvel
{
// The storage a value array laid out by the constant has, per kind (bools count bools and
// triggers; entries of no kind have none).
struct ValueArrayCounts
{
    uint32_t position, quaternion, scale, floats, ints, bools;
};
ValueArrayCounts CountValueArrayConstant(const ValueArrayConstant& constant);

// ---- creation (each destroy ignores null and frees through the allocator it was made from) ----

// One block aligned to 64 holding the record and its arrays, sized by counting the layout's
// entries of each kind (bools count bools and triggers): positions (0, 0, 0, 0), quaternions
// (0, 0, 0, 1), scales (1, 1, 1, 0), numbers 0, bools false.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator);
// The same block with only the float array.
ValueArray* CreateFloatValueArray(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& allocator);

// All flags false; the five arrays share one buffer.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeBaseAllocator& allocator);

// All weights 0; the five arrays share one buffer.
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weights, RuntimeBaseAllocator& allocator);
void ClearValueArrayWeight(ValueArrayWeight& weights);

// count entries of one type, each with id 0 and its position as index.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, RuntimeBaseAllocator& allocator);
// A copy of the first count entries (no more than the constant holds).
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, uint32_t count, RuntimeBaseAllocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);

void DestroyThreeArrayRecord(ThreeArrayRecord* record, RuntimeBaseAllocator& allocator);

// ---- copies ----

// Each of the six arrays: the common prefix of the two.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
// Positions, quaternions, scales, floats and ints whose flag is set; bools are not copied.
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void FloatValuesCopy(const ValueArray& source, ValueArray& destination);
void FloatValuesCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// For each destination entry i whose map[i] is not -1, the value of source entry map[i] when the
// two entries have the same type. map has one entry per destination entry.
void ValueArrayGather(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
    ValueArray& destination, const int32_t* map);
// For each source entry i whose map[i] is not -1, its value into destination entry map[i] when the
// types match. map has one entry per source entry.
void ValueArrayScatter(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
    ValueArray& destination, const int32_t* map);
// For each of the first nodeCount nodes with value indices, the pose's translation, rotation
// and scale into those slots (indices outside the array's sections are skipped).
void ValuesFromSkeletonPose(uint32_t nodeCount, const SkeletonPose& pose, const ValueIndexTriple* nodeTable, ValueArray& values);
void TransformCopy(const ValueIndexTriple& indices, const ValueArray& source, ValueArray& destination);

// ---- mask algebra (over the destination's counts) ----

void SetValueArrayMask(ValueArrayMask& mask, bool value);
void CopyValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination);
void OrValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination);
void AndValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination);
void InvertValueArrayMask(ValueArrayMask& mask);
void SetFloatMask(ValueArrayMask& mask, bool value);
void ClearFloatMask(ValueArrayMask& mask);
void CopyFloatMask(const ValueArrayMask& source, ValueArrayMask& destination);
void OrFloatMask(const ValueArrayMask& source, ValueArrayMask& destination);
void SetTransformMask(const ValueIndexTriple& indices, ValueArrayMask& mask, bool value);
void ClearTransformMask(const ValueIndexTriple& indices, ValueArrayMask& mask);
void CopyTransformMask(const ValueIndexTriple& indices, const ValueArrayMask& source, ValueArrayMask& destination);

// ---- blends ----

// Adds source with weight w into the accumulator for every value flagged in mask. A value not yet
// in touched starts from zero with weight 0 (ints -1) and joins it. Positions, scales, floats and
// quaternions (sign-aligned, not normalised) add w times the source; an int takes the source when
// w exceeds its weight so far (ties keep the earlier input). Bools are not blended.
void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator, ValueArrayMask& touched,
    ValueArrayWeight& weights, float w);
void FloatValuesAccumulate(const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator, ValueArrayMask& touched,
    ValueArrayWeight& weights, float w);
void TransformAccumulate(const ValueIndexTriple& indices, const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator,
    ValueArrayMask& touched, ValueArrayWeight& weights, float w);

// After accumulation, for every flagged value whose weight is below 1, adds the default value
// times the missing weight (quaternions sign-aligned); then normalises every flagged quaternion,
// with or without defaults. Ints stay as accumulated.
void ValueArrayCompleteWithDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator);
void FloatValuesCompleteWithDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator);
void TransformCompleteWithDefaults(const ValueIndexTriple& indices, const ValueArray* defaults, const ValueArrayMask& mask,
    const ValueArrayWeight& weights, ValueArray& accumulator);

// One layer over what the layers beneath produced: for every value of layer flagged in mask, with
// u the result's value when written flags it (else below's) and v the layer's, the result becomes
// u + w v (additive; quaternions u times the weighted rotation of v, not normalised) or the blend
// from u towards v (override; quaternions normalised; v itself at w >= 1), and is marked written.
// Ints take the layer's value and are marked written when w > 0.5, else keep u and are unmarked.
void ValueArrayLayerBlend(const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask, bool additive, ValueArray& result,
    ValueArrayMask& written, float w);
void FloatValuesLayerBlend(const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask, bool additive, ValueArray& result,
    ValueArrayMask& written, float w);
void TransformLayerBlend(const ValueIndexTriple& indices, const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask,
    bool additive, ValueArray& result, ValueArrayMask& written, float w);

// Values into differences from a reference pose: positions, scales and floats minus the
// reference, quaternions normalise(conj(reference) x q).
void ValueArraySubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
void FloatValuesSubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
void TransformSubtract(const ValueIndexTriple& indices, const xform& reference, const ValueArrayMask& mask, ValueArray& values);

// Adds w times the difference a - b: positions, scales and floats linearly, quaternions
// normalise(q x W(conj(b) x a, w)).
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float w);
void FloatValuesAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float w);
void TransformAddDifference(const ValueIndexTriple& indices, const xform& a, const xform& b, const ValueArrayMask& mask, ValueArray& values, float w);

// ---- quaternion helpers of the blends ----

// v negated when its four-lane dot product with against has its sign bit set (negative or -0).
inline math::float4 QuatSignAlign(math::float4 v, math::float4 against)
{
    return _mm_xor_ps(v, _mm_and_ps(math::Dot4(v, against), math::SignMask()));
}

// W(d, w) = normalise(w d.x, w d.y, w d.z, d.w): a normalised linear approximation of turning by
// the fraction w of d (not a spherical interpolation).
inline math::float4 QuatWeighted(math::float4 d, float w)
{
    return math::QuatNormalize(_mm_mul_ps(d, math::Set(w, w, w, 1.0f)));
}
} // namespace sorvel
