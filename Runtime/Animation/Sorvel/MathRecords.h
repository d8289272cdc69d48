// The maths records of the animation runtime: float3 and float4 (four 16-byte-aligned lanes; a
// float3's fourth lane carries no meaning, quaternions are x, y, z, w) and xform (translation,
// rotation, scale). In files a float3 is x, y, z and a float4 x, y, z, w (nodes with
// MetaCompactValue); in blobs both take their four lanes; xform is t, q, s in every form (48
// bytes in memory and blobs, 40 in the layout form). The arithmetic loads them into registers
// (math::float4 of Runtime/Math/SimdMath.h).
#pragma once
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Serialize/OffsetPtrTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

namespace sorvel
{
struct alignas(16) float3
{
    float x, y, z, w;

    static const char* GetTypeString() { return "float3"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(MetaCompactValue);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
        if constexpr (kIsBlobTransfer<TransferFunction>)
            TRANSFER(w);
    }
};

struct alignas(16) float4
{
    float x, y, z, w;

    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(MetaCompactValue);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
        TRANSFER(w);
    }
};

struct alignas(16) xform
{
    float3 t;
    float4 q;
    float3 s;

    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(t);
        TRANSFER(q);
        TRANSFER(s);
    }
};

static_assert(sizeof(float3) == 16 && sizeof(float4) == 16 && sizeof(xform) == 48, "the records' memory layout is their blob layout");

// A fixed-capacity array in files: "staticvector", a count and the elements, written full. A
// stored count above the capacity is cut: the elements beyond it are read (through a temporary
// whose size the reader bounds by the bytes there are) and dropped, so the stream stays in step.
// Answers the count stored (the capacity when writing, or when the field was not stored).
template<class TransferFunction, class T, size_t kCapacity>
size_t TransferStaticVector(TransferFunction& transfer, T (&elements)[kCapacity], const char* name)
{
    static_assert(!kIsBlobTransfer<TransferFunction>, "blobs hold fixed arrays inline");
    dynamic_array<T> stored(MemLabelIdentifier::TempAlloc);
    stored.assign(elements, elements + kCapacity);
    transfer.TransferWithTypeString(stored, name, "staticvector");
    if constexpr (TransferFunction::IsReading())
    {
        const size_t kept = stored.size() < kCapacity ? stored.size() : kCapacity;
        for (size_t i = 0; i < kept; ++i)
            elements[i] = stored[i];
        return stored.size();
    }
    return kCapacity;
}

inline math::float4 Load(const float3& v) { return _mm_load_ps(&v.x); }
inline math::float4 Load(const float4& v) { return _mm_load_ps(&v.x); }
inline void Store(float3& destination, math::float4 v) { _mm_store_ps(&destination.x, v); }
inline void Store(float4& destination, math::float4 v) { _mm_store_ps(&destination.x, v); }

inline float3 MakeFloat3(float x, float y, float z, float w = 0.0f) { return float3{x, y, z, w}; }
inline float4 MakeFloat4(float x, float y, float z, float w) { return float4{x, y, z, w}; }
inline float4 IdentityQuaternion() { return float4{0.0f, 0.0f, 0.0f, 1.0f}; }

// t (0, 0, 0, 0), q (0, 0, 0, 1), s (1, 1, 1, 1).
inline xform IdentityXform()
{
    return xform{float3{0.0f, 0.0f, 0.0f, 0.0f}, float4{0.0f, 0.0f, 0.0f, 1.0f}, float3{1.0f, 1.0f, 1.0f, 1.0f}};
}

// a composed with b: b's translation scaled by a's scale and rotated by a's rotation, then moved
// by a's translation; rotations multiplied (a on the left), scales lane by lane.
inline xform XformMul(const xform& a, const xform& b)
{
    const math::float4 aq = Load(a.q);
    const math::float4 as = Load(a.s);
    xform result;
    Store(result.t, _mm_add_ps(Load(a.t), math::QuatMulVec(aq, _mm_mul_ps(as, Load(b.t)))));
    Store(result.q, math::QuatMul(aq, Load(b.q)));
    Store(result.s, _mm_mul_ps(as, Load(b.s)));
    return result;
}

// 1/x lane by lane, 0 where |x| < 1e-9.
inline math::float4 ScaleReciprocal(math::float4 s)
{
    return math::Select(math::Recip(s), math::Zero(), _mm_cmplt_ps(math::Abs(s), math::Splat(1e-9f)));
}

// b in the space of a, the inverse of XformMul: translation and rotation undone by a's, scales
// divided by a's (a lane of a's scale below 1e-9 in magnitude gives 0).
inline xform XformInvMul(const xform& a, const xform& b)
{
    const math::float4 inverse = math::QuatConjugate(Load(a.q));
    const math::float4 reciprocal = ScaleReciprocal(Load(a.s));
    xform result;
    Store(result.t, _mm_mul_ps(math::QuatMulVec(inverse, _mm_sub_ps(Load(b.t), Load(a.t))), reciprocal));
    Store(result.q, math::QuatMul(inverse, Load(b.q)));
    Store(result.s, _mm_mul_ps(Load(b.s), reciprocal));
    return result;
}
} // namespace sorvel

template<>
struct SerializeIsPlain<sorvel::float4> : std::true_type
{
};
