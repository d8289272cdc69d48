// Lane-wise blend steps shared by the human pose and root-motion operations: weighted sums,
// sign-aligned rotation sums and their finishing normalisation, and linear blends.
#pragma once
#include "Runtime/Animation/Sorvel/MathRecords.h"

namespace sorvel
{
template<class Vector>
inline void AddWeighted(Vector& accumulator, const Vector& source, float w)
{
    Store(accumulator, _mm_add_ps(Load(accumulator), _mm_mul_ps(Load(source), _mm_set1_ps(w))));
}

// Adds w times source, negated when it points away from the sum so far: q and -q are one rotation
// and must add up rather than cancel.
inline void AddWeightedRotation(float4& accumulator, const float4& source, float w)
{
    const math::float4 q = Load(source);
    const math::float4 sum = Load(accumulator);
    const math::float4 aligned = _mm_xor_ps(q, _mm_and_ps(math::Dot4(q, sum), math::SignMask()));
    Store(accumulator, _mm_add_ps(sum, _mm_mul_ps(aligned, _mm_set1_ps(w))));
}

// The missing weight goes to the identity; a sum that cancelled exactly ends at the identity.
inline void FinishRotation(float4& rotation, float missing)
{
    Store(rotation, math::QuatNormalize(_mm_add_ps(Load(rotation), _mm_setr_ps(0.0f, 0.0f, 0.0f, missing))));
}

template<class Vector>
inline void LerpVector(Vector& a, const Vector& b, float f)
{
    const math::float4 va = Load(a);
    Store(a, _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(Load(b), va), _mm_set1_ps(f))));
}

inline void LerpRotation(float4& a, const float4& b, float f)
{
    const math::float4 va = Load(a);
    const math::float4 vb = _mm_xor_ps(Load(b), _mm_and_ps(math::Dot4(va, Load(b)), math::SignMask()));
    Store(a, math::QuatNormalize(_mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(vb, va), _mm_set1_ps(f)))));
}
} // namespace sorvel
