#include "Runtime/Geometry/VertexKernels.h"
#include <cstddef>
#include <cstring>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SimdMath.h"

// SSE2 is all these loops need: lane broadcasts, multiplies, adds, masked lane merges and 8-byte
// half stores. They therefore run on every x86-64 processor without a feature test.
namespace vertexkernels
{
using math::float4;

struct Columns
{
    float4 c0, c1, c2, c3;
};

inline Columns LoadColumns(const Matrix4x4f& m)
{
    const float* p = m.GetPtr();
    return Columns{_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)};
}

// Column 3 + column 0 x + column 1 y + column 2 z, added in that order; lane 3 is not used.
inline float4 TransformPoint(const Columns& m, float4 p)
{
    float4 r = _mm_add_ps(m.c3, _mm_mul_ps(m.c0, math::Broadcast<0>(p)));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, math::Broadcast<1>(p)));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, math::Broadcast<2>(p)));
}

inline float4 TransformDirection(const Columns& m, float4 d)
{
    float4 r = _mm_mul_ps(m.c0, math::Broadcast<0>(d));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, math::Broadcast<1>(d)));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, math::Broadcast<2>(d)));
}

// The tangent's direction transformed, its w kept.
inline float4 TransformTangent(const Columns& m, float4 t)
{
    return math::BlendW(TransformDirection(m, t), t);
}

// Loads and stores of whole vectors may reach past the channel into the next vertex; the exact
// forms touch the channel's bytes only (through memcpy: vertex data need not be aligned).
inline float4 LoadVector(const uint8_t* p)
{
    return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

inline void StoreVector(uint8_t* p, float4 v)
{
    _mm_storeu_ps(reinterpret_cast<float*>(p), v);
}

inline float4 LoadExact3(const uint8_t* p)
{
    float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(f, p, 12);
    return _mm_loadu_ps(f);
}

inline void StoreExact3(uint8_t* p, float4 v)
{
    float f[4];
    _mm_storeu_ps(f, v);
    std::memcpy(p, f, 12);
}

// Trailing bytes copied unchanged: one vector, or two overlapping ones for 20 bytes.
template<int Bytes>
struct Trailing
{
    __m128i a, b;
};

template<int Bytes>
inline Trailing<Bytes> LoadTrailing(const uint8_t* p)
{
    Trailing<Bytes> t{};
    if constexpr (Bytes > 0)
        t.a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (Bytes > 16)
        t.b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + Bytes - 16));
    return t;
}

template<int Bytes>
inline Trailing<Bytes> LoadTrailingExact(const uint8_t* p)
{
    uint8_t bytes[32] = {};
    if constexpr (Bytes > 0)
        std::memcpy(bytes, p, Bytes);
    return LoadTrailing<Bytes>(bytes);
}

template<int Bytes>
inline void StoreTrailing(uint8_t* p, const Trailing<Bytes>& t)
{
    if constexpr (Bytes > 0)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), t.a);
    if constexpr (Bytes > 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + Bytes - 16), t.b);
}

template<int Bytes>
inline void StoreTrailingExact(uint8_t* p, const Trailing<Bytes>& t)
{
    if constexpr (Bytes > 0)
    {
        uint8_t bytes[32];
        StoreTrailing<Bytes>(bytes, t);
        std::memcpy(p, bytes, Bytes);
    }
}

// Channel sets: positions; positions and normals; positions, normals and tangents.
constexpr int kPositions = 1;
constexpr int kNormals = 2;
constexpr int kTangents = 3;

constexpr size_t ChannelBytes(int channels)
{
    return channels == kPositions ? 12 : channels == kNormals ? 24 : 40;
}

// The channels of one vertex, read or computed.
struct Channels
{
    float4 p, n, t;
};

template<int ChannelSet>
inline Channels LoadChannels(const uint8_t* source)
{
    Channels c{};
    c.p = LoadVector(source);
    if constexpr (ChannelSet >= kNormals)
        c.n = LoadVector(source + 12);
    if constexpr (ChannelSet >= kTangents)
        c.t = LoadVector(source + 24);
    return c;
}

template<int ChannelSet>
inline Channels LoadChannelsExact(const uint8_t* source)
{
    Channels c{};
    c.p = LoadExact3(source);
    if constexpr (ChannelSet >= kNormals)
        c.n = LoadExact3(source + 12);
    if constexpr (ChannelSet >= kTangents)
        c.t = LoadVector(source + 24); // the tangent fills its vector
    return c;
}

template<int ChannelSet>
inline Channels TransformChannels(const Columns& m, const Channels& in)
{
    Channels out{};
    out.p = TransformPoint(m, in.p);
    if constexpr (ChannelSet >= kNormals)
        out.n = TransformDirection(m, in.n);
    if constexpr (ChannelSet >= kTangents)
        out.t = TransformTangent(m, in.t);
    return out;
}

// In channel order, so that each store's surplus lanes fall where the next store writes.
template<int ChannelSet>
inline void StoreChannels(uint8_t* destination, const Channels& c)
{
    StoreVector(destination, c.p);
    if constexpr (ChannelSet >= kNormals)
        StoreVector(destination + 12, c.n);
    if constexpr (ChannelSet >= kTangents)
        StoreVector(destination + 24, c.t);
}

template<int ChannelSet>
inline void StoreChannelsExact(uint8_t* destination, const Channels& c)
{
    StoreExact3(destination, c.p);
    if constexpr (ChannelSet >= kNormals)
        StoreExact3(destination + 12, c.n);
    if constexpr (ChannelSet >= kTangents)
        StoreVector(destination + 24, c.t);
}

inline size_t VertexCount(const void* begin, const void* end, size_t stride)
{
    if (stride == 0 || end <= begin)
        return 0;
    return size_t(static_cast<const uint8_t*>(end) - static_cast<const uint8_t*>(begin)) / stride;
}

// Runs a loop over count vertices with the next vertex's loads issued before the current
// vertex is stored. Whole-vector loads are safe for every vertex but the last, whose loads and
// stores are exact: a whole vector at the last position of a 12-byte stride would read past the
// source, a whole store past the destination. The loop comes by value: its matrix and pointers
// then live in registers, where no vertex store can alias them.
template<class Loop>
inline void RunPipelined(const Loop loop, size_t count)
{
    if (count == 0)
        return;
    if (count == 1)
    {
        loop.StoreExact(0, loop.Compute(loop.LoadExact(0)));
        return;
    }
    typename Loop::Input current = loop.Load(0);
    size_t i = 0;
    for (; i + 2 < count; ++i)
    {
        const typename Loop::Input next = loop.Load(i + 1);
        loop.Store(i, loop.Compute(current));
        current = next;
    }
    const typename Loop::Input last = loop.LoadExact(i + 1);
    loop.Store(i, loop.Compute(current));
    loop.StoreExact(i + 1, loop.Compute(last));
}

template<int ChannelSet, int ExtraBytes>
struct TransformLoop
{
    static constexpr size_t kDestinationStride = ChannelBytes(ChannelSet) + ExtraBytes;

    struct Input
    {
        Channels channels;
        Trailing<ExtraBytes> extra;
    };

    Columns m;
    const uint8_t* source;
    const uint8_t* extra; // unused (may be null) without trailing bytes
    uint8_t* destination;
    size_t stride;

    Input Load(size_t i) const
    {
        Input in{LoadChannels<ChannelSet>(source + i * stride), {}};
        if constexpr (ExtraBytes > 0)
            in.extra = LoadTrailing<ExtraBytes>(extra + i * stride);
        return in;
    }
    Input LoadExact(size_t i) const
    {
        Input in{LoadChannelsExact<ChannelSet>(source + i * stride), {}};
        if constexpr (ExtraBytes > 0)
            in.extra = LoadTrailingExact<ExtraBytes>(extra + i * stride);
        return in;
    }
    Input Compute(const Input& in) const { return Input{TransformChannels<ChannelSet>(m, in.channels), in.extra}; }
    void Store(size_t i, const Input& out) const
    {
        uint8_t* d = destination + i * kDestinationStride;
        StoreChannels<ChannelSet>(d, out.channels);
        StoreTrailing<ExtraBytes>(d + ChannelBytes(ChannelSet), out.extra);
    }
    void StoreExact(size_t i, const Input& out) const
    {
        uint8_t* d = destination + i * kDestinationStride;
        StoreChannelsExact<ChannelSet>(d, out.channels);
        StoreTrailingExact<ExtraBytes>(d + ChannelBytes(ChannelSet), out.extra);
    }
};

template<int ChannelSet, int Entry>
void TransformKernel(const void* sourceBegin, const void* sourceEnd, const void* extraSource, const Matrix4x4f& matrix, void* destination, int32_t sourceStride)
{
    if (sourceStride <= 0)
        return;
    const size_t stride = size_t(sourceStride);
    const TransformLoop<ChannelSet, Entry * 4> loop{LoadColumns(matrix), static_cast<const uint8_t*>(sourceBegin),
        static_cast<const uint8_t*>(extraSource), static_cast<uint8_t*>(destination), stride};
    RunPipelined(loop, VertexCount(sourceBegin, sourceEnd, stride));
}

// 20-byte vertices: position (x, y, z) then texture coordinate (u, v). The two loads [0, 16) and
// [4, 20) and every store stay inside the vertex, so no vertex needs exact forms.
enum PositionUVKind
{
    kPositionUV,
    kPositionUVNormal,
    kPositionUVNormalTangent,
};

template<PositionUVKind Kind>
void TransformPositionUV(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f& matrix, void* destination, uint32_t value)
{
    constexpr size_t kSourceStride = 20;
    constexpr size_t kDestinationStride = Kind == kPositionUV ? 24 : Kind == kPositionUVNormal ? 36 : 52;
    const size_t count = VertexCount(sourceBegin, sourceEnd, kSourceStride);
    const Columns m = LoadColumns(matrix);
    const float4 valueLanes = math::Broadcast<0>(_mm_castsi128_ps(_mm_cvtsi32_si128(int32_t(value))));
    const float4 minusOne = math::Splat(-1.0f);
    // M3 x (0, 0, -1) is column 2 negated (0 - c keeps the zeros a product by 0 would give).
    const float4 normal = math::BlendW(_mm_sub_ps(math::Zero(), m.c2), valueLanes);
    const float4 tangent = math::BlendW(m.c0, minusOne);
    const float4 tangentWAndValue = _mm_unpacklo_ps(minusOne, valueLanes); // (-1, v, -1, v)
    const uint8_t* source = static_cast<const uint8_t*>(sourceBegin);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i, source += kSourceStride, out += kDestinationStride)
    {
        const float4 xyzu = LoadVector(source);
        const float4 yzuv = LoadVector(source + 4);
        const float4 position = TransformPoint(m, xyzu);
        if constexpr (Kind == kPositionUV)
        {
            StoreVector(out, math::BlendW(position, valueLanes));
            _mm_storeh_pi(reinterpret_cast<__m64*>(out + 16), yzuv);
        }
        else if constexpr (Kind == kPositionUVNormal)
        {
            StoreVector(out, position);
            StoreVector(out + 12, normal);
            _mm_storeh_pi(reinterpret_cast<__m64*>(out + 28), yzuv);
        }
        else
        {
            StoreVector(out, position);
            StoreVector(out + 12, normal);
            StoreVector(out + 24, tangent);
            // (tangent w, v, u, v) over bytes 36 to 52.
            StoreVector(out + 36, _mm_shuffle_ps(tangentWAndValue, yzuv, _MM_SHUFFLE(3, 2, 1, 0)));
        }
    }
}

// Skinning: the blended matrix of the next vertex is built (its influence and bone matrices
// fetched) before the current vertex is stored.
inline Columns ScaledColumns(const Matrix4x4f& bone, float4 weight)
{
    const Columns c = LoadColumns(bone);
    return Columns{_mm_mul_ps(c.c0, weight), _mm_mul_ps(c.c1, weight), _mm_mul_ps(c.c2, weight), _mm_mul_ps(c.c3, weight)};
}

inline void AddScaledColumns(Columns& sum, const Matrix4x4f& bone, float4 weight)
{
    const Columns c = LoadColumns(bone);
    sum.c0 = _mm_add_ps(sum.c0, _mm_mul_ps(c.c0, weight));
    sum.c1 = _mm_add_ps(sum.c1, _mm_mul_ps(c.c1, weight));
    sum.c2 = _mm_add_ps(sum.c2, _mm_mul_ps(c.c2, weight));
    sum.c3 = _mm_add_ps(sum.c3, _mm_mul_ps(c.c3, weight));
}

inline Columns BlendBones(const Matrix4x4f* bones, const int32_t& index)
{
    return LoadColumns(bones[index]);
}

inline Columns BlendBones(const Matrix4x4f* bones, const BoneWeight2& influence)
{
    Columns b = ScaledColumns(bones[influence.boneIndex[0]], math::Splat(influence.weight[0]));
    AddScaledColumns(b, bones[influence.boneIndex[1]], math::Splat(influence.weight[1]));
    return b;
}

inline Columns BlendBones(const Matrix4x4f* bones, const BoneWeight& influence)
{
    const float4 w = _mm_loadu_ps(influence.weight);
    Columns b = ScaledColumns(bones[influence.boneIndex[0]], math::Broadcast<0>(w));
    AddScaledColumns(b, bones[influence.boneIndex[1]], math::Broadcast<1>(w));
    AddScaledColumns(b, bones[influence.boneIndex[2]], math::Broadcast<2>(w));
    AddScaledColumns(b, bones[influence.boneIndex[3]], math::Broadcast<3>(w));
    return b;
}

template<int ChannelSet, class Influence>
struct SkinLoop
{
    static constexpr size_t kStride = ChannelBytes(ChannelSet);

    struct Input
    {
        Columns bone;
        Channels channels;
    };

    const Matrix4x4f* bones;
    const uint8_t* source;
    const Influence* influences;
    uint8_t* destination;

    Input Load(size_t i) const { return Input{BlendBones(bones, influences[i]), LoadChannels<ChannelSet>(source + i * kStride)}; }
    Input LoadExact(size_t i) const { return Input{BlendBones(bones, influences[i]), LoadChannelsExact<ChannelSet>(source + i * kStride)}; }
    Channels Compute(const Input& in) const { return TransformChannels<ChannelSet>(in.bone, in.channels); }
    void Store(size_t i, const Channels& out) const { StoreChannels<ChannelSet>(destination + i * kStride, out); }
    void StoreExact(size_t i, const Channels& out) const { StoreChannelsExact<ChannelSet>(destination + i * kStride, out); }
};

template<int ChannelSet, class Influence>
inline void Skin(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const Influence* influences, void* destination)
{
    const SkinLoop<ChannelSet, Influence> loop{bones, static_cast<const uint8_t*>(sourceBegin), influences, static_cast<uint8_t*>(destination)};
    RunPipelined(loop, VertexCount(sourceBegin, sourceEnd, ChannelBytes(ChannelSet)));
}
} // namespace vertexkernels

const TransformVerticesKernel kTransformPositionKernels[kTransformVerticesKernelCount] = {
    &vertexkernels::TransformKernel<vertexkernels::kPositions, 0>, &vertexkernels::TransformKernel<vertexkernels::kPositions, 1>, &vertexkernels::TransformKernel<vertexkernels::kPositions, 2>,
    &vertexkernels::TransformKernel<vertexkernels::kPositions, 3>, &vertexkernels::TransformKernel<vertexkernels::kPositions, 4>, &vertexkernels::TransformKernel<vertexkernels::kPositions, 5>,
};
const TransformVerticesKernel kTransformPositionNormalKernels[kTransformVerticesKernelCount] = {
    &vertexkernels::TransformKernel<vertexkernels::kNormals, 0>, &vertexkernels::TransformKernel<vertexkernels::kNormals, 1>, &vertexkernels::TransformKernel<vertexkernels::kNormals, 2>,
    &vertexkernels::TransformKernel<vertexkernels::kNormals, 3>, &vertexkernels::TransformKernel<vertexkernels::kNormals, 4>, &vertexkernels::TransformKernel<vertexkernels::kNormals, 5>,
};
const TransformVerticesKernel kTransformPositionNormalTangentKernels[kTransformVerticesKernelCount] = {
    &vertexkernels::TransformKernel<vertexkernels::kTangents, 0>, &vertexkernels::TransformKernel<vertexkernels::kTangents, 1>, &vertexkernels::TransformKernel<vertexkernels::kTangents, 2>,
    &vertexkernels::TransformKernel<vertexkernels::kTangents, 3>, &vertexkernels::TransformKernel<vertexkernels::kTangents, 4>, &vertexkernels::TransformKernel<vertexkernels::kTangents, 5>,
};

void TransformPositionUVVertices(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f& matrix, void* destination, uint32_t value)
{
    vertexkernels::TransformPositionUV<vertexkernels::kPositionUV>(sourceBegin, sourceEnd, matrix, destination, value);
}

void TransformPositionUVVerticesWithNormal(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f& matrix, void* destination, uint32_t value)
{
    vertexkernels::TransformPositionUV<vertexkernels::kPositionUVNormal>(sourceBegin, sourceEnd, matrix, destination, value);
}

void TransformPositionUVVerticesWithNormalTangent(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f& matrix, void* destination, uint32_t value)
{
    vertexkernels::TransformPositionUV<vertexkernels::kPositionUVNormalTangent>(sourceBegin, sourceEnd, matrix, destination, value);
}

void SkinPositions1Bone(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination)
{
    vertexkernels::Skin<vertexkernels::kPositions>(bones, sourceBegin, sourceEnd, boneIndices, destination);
}

void SkinPositionsNormals1Bone(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination)
{
    vertexkernels::Skin<vertexkernels::kNormals>(bones, sourceBegin, sourceEnd, boneIndices, destination);
}

void SkinPositionsNormalsTangents1Bone(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination)
{
    vertexkernels::Skin<vertexkernels::kTangents>(bones, sourceBegin, sourceEnd, boneIndices, destination);
}

void SkinPositions2Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight2* influences, void* destination)
{
    vertexkernels::Skin<vertexkernels::kPositions>(bones, sourceBegin, sourceEnd, influences, destination);
}

void SkinPositionsNormals2Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight2* influences, void* destination)
{
    vertexkernels::Skin<vertexkernels::kNormals>(bones, sourceBegin, sourceEnd, influences, destination);
}

void SkinPositionsNormalsTangents2Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight2* influences, void* destination)
{
    vertexkernels::Skin<vertexkernels::kTangents>(bones, sourceBegin, sourceEnd, influences, destination);
}

void SkinPositions4Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight* influences, void* destination)
{
    vertexkernels::Skin<vertexkernels::kPositions>(bones, sourceBegin, sourceEnd, influences, destination);
}

void SkinPositionsNormals4Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight* influences, void* destination)
{
    vertexkernels::Skin<vertexkernels::kNormals>(bones, sourceBegin, sourceEnd, influences, destination);
}

void SkinPositionsNormalsTangents4Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight* influences, void* destination)
{
    vertexkernels::Skin<vertexkernels::kTangents>(bones, sourceBegin, sourceEnd, influences, destination);
}
