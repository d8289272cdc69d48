// The CPU vertex kernels: the three transform tables at vertex strides 32, 40 and 48 and the
// three 20-byte sprite kernels over 10^5 vertices (in the cache) and 10^6 (in main memory), and
// 4-bone skinning of 10^5 vertices, each against a naive scalar loop and, for the transforms, an
// Eigen-mapped product (when installed), plus a memcpy that reads and writes as many bytes: a
// ratio near 1 against it means the loop runs at memory speed. After the run one line per case
// prints the engine's time as a ratio of each anchor's (below 1 means the engine is faster).
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Geometry/BoneWeight.h"
#include "Runtime/Geometry/VertexKernels.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <random>
#include <string>
#include <vector>
#if defined(KESTU_BENCH_HAVE_EIGEN)
#include <Eigen/Dense>
#endif

namespace
{
const char* const kEngine = "kestu";
const size_t kCachedVertices = 100000;
const size_t kMostVertices = 1000000;
const size_t kSkinnedVertices = 100000;

// Times body(vertices) per iteration, for the side of the case, in thread processor time.
template<class Body>
void Measure(benchmark::State& state, const std::string& caseName, const char* side, size_t bytesPerVertex, Body body)
{
    const size_t vertices = size_t(state.range(0));
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        body(vertices);
        benchmark::ClobberMemory();
    }
    const std::string name = caseName + "/" + std::to_string(vertices);
    Kestu::Bench::RecordMeasuredTime(state, name, side, Kestu::Bench::ThreadCpuNanoseconds() - start, int64_t(vertices));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vertices * bytesPerVertex));
}

Matrix4x4f SomeMatrix()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.5f, -2.0f, 0.75f), Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f)), Vector3f(1.25f, 0.5f, 2.0f));
    return m;
}

// Vertex bytes filled with floats in [-4, 4].
std::vector<float> Vertices(size_t bytes)
{
    std::vector<float> v((bytes + 3) / 4);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-4.0f, 4.0f);
    for (float& f : v)
        f = d(rng);
    return v;
}

size_t ChannelBytes(int channelSet)
{
    return channelSet == 1 ? 12 : channelSet == 2 ? 24 : 40;
}

// ---- transform tables ----

// The anchors' loops, sized at compile time as a caller that knows its layout would write them.
// Per vertex and channel the product written out, as code without the kernels would.
template<int ChannelSet, size_t Stride>
void ScalarTransformLoop(const Matrix4x4f& m, const uint8_t* in, uint8_t* out, size_t vertices)
{
    constexpr size_t kChannels = ChannelSet == 1 ? 12 : ChannelSet == 2 ? 24 : 40;
    for (size_t v = 0; v < vertices; ++v, in += Stride, out += Stride)
    {
        float f[10];
        std::memcpy(f, in, kChannels);
        float r[10];
        for (int row = 0; row < 3; ++row)
        {
            r[row] = m.Get(row, 0) * f[0] + m.Get(row, 1) * f[1] + m.Get(row, 2) * f[2] + m.Get(row, 3);
            if (ChannelSet >= 2)
                r[3 + row] = m.Get(row, 0) * f[3] + m.Get(row, 1) * f[4] + m.Get(row, 2) * f[5];
            if (ChannelSet >= 3)
                r[6 + row] = m.Get(row, 0) * f[6] + m.Get(row, 1) * f[7] + m.Get(row, 2) * f[8];
        }
        r[9] = f[9];
        std::memcpy(out, r, kChannels);
        std::memcpy(out + kChannels, in + kChannels, Stride - kChannels);
    }
}

#if defined(KESTU_BENCH_HAVE_EIGEN)
// The matrix as Eigen maps it: its 3x3 part and translation.
struct EigenAffine
{
    Eigen::Matrix3f rotation;
    Eigen::Vector3f translation;
    explicit EigenAffine(const Matrix4x4f& m)
    {
        const Eigen::Map<const Eigen::Matrix4f> matrix(m.m_Data);
        rotation = matrix.topLeftCorner<3, 3>();
        translation = matrix.col(3).head<3>();
    }
};

template<int ChannelSet, size_t Stride>
void EigenTransformLoop(const EigenAffine& affine, const float* in, float* out, size_t vertices)
{
    constexpr size_t kChannels = ChannelSet == 1 ? 12 : ChannelSet == 2 ? 24 : 40;
    const Eigen::Matrix3f rotation = affine.rotation;
    const Eigen::Vector3f translation = affine.translation;
    for (size_t v = 0; v < vertices; ++v, in += Stride / 4, out += Stride / 4)
    {
        Eigen::Map<Eigen::Vector3f>{out}.noalias() = rotation * Eigen::Map<const Eigen::Vector3f>(in) + translation;
        if constexpr (ChannelSet >= 2)
            Eigen::Map<Eigen::Vector3f>{out + 3}.noalias() = rotation * Eigen::Map<const Eigen::Vector3f>(in + 3);
        if constexpr (ChannelSet >= 3)
        {
            Eigen::Map<Eigen::Vector3f>{out + 6}.noalias() = rotation * Eigen::Map<const Eigen::Vector3f>(in + 6);
            out[9] = in[9];
        }
        std::memcpy(out + kChannels / 4, in + kChannels / 4, Stride - kChannels);
    }
}
#endif

struct TransformCase
{
    const char* name;
    int channelSet; // 1 positions, 2 with normals, 3 with tangents
    size_t stride;  // source and destination: the channels and their trailing bytes
    void (*scalar)(const Matrix4x4f&, const uint8_t*, uint8_t*, size_t);
#if defined(KESTU_BENCH_HAVE_EIGEN)
    void (*eigen)(const EigenAffine&, const float*, float*, size_t);
#endif
};

#if defined(KESTU_BENCH_HAVE_EIGEN)
#define KESTU_VERTEX_CASE(name, channels, stride) {name, channels, stride, ScalarTransformLoop<channels, stride>, EigenTransformLoop<channels, stride>}
#else
#define KESTU_VERTEX_CASE(name, channels, stride) {name, channels, stride, ScalarTransformLoop<channels, stride>}
#endif
const TransformCase kTransformCases[] = {
    KESTU_VERTEX_CASE("positions/32", 1, 32),
    KESTU_VERTEX_CASE("normals/32", 2, 32),
    KESTU_VERTEX_CASE("normals/40", 2, 40),
    KESTU_VERTEX_CASE("tangents/40", 3, 40),
    KESTU_VERTEX_CASE("tangents/48", 3, 48),
};
#undef KESTU_VERTEX_CASE

// One source and one destination for every case, as large as the largest needs. The
// destination starts half a page off the source's page offset: stores and loads at equal page
// offsets would stall every loop that loads a vertex after storing the one before (4K aliasing).
struct Buffers
{
    std::vector<float> source = Vertices(kMostVertices * 52);
    std::vector<float> outStorage = std::vector<float>(kMostVertices * 52 / 4 + 1024);
    float* out = outStorage.data() + ((uintptr_t(source.data()) - uintptr_t(outStorage.data()) + 2048) % 4096) / 4;
};

Buffers& Data()
{
    static Buffers buffers;
    return buffers;
}

void TransformEngine(benchmark::State& state, const TransformCase* c)
{
    float* out = Data().out;
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(Data().source.data());
    const Matrix4x4f m = SomeMatrix();
    const size_t channels = ChannelBytes(c->channelSet);
    const TransformVerticesKernel* table = c->channelSet == 1 ? kTransformPositionKernels
        : c->channelSet == 2 ? kTransformPositionNormalKernels : kTransformPositionNormalTangentKernels;
    const TransformVerticesKernel kernel = table[(c->stride - channels) / 4];
    Measure(state, std::string("transform/") + c->name, kEngine, 2 * c->stride, [&](size_t vertices) {
        kernel(begin, begin + vertices * c->stride, begin + channels, m, out, int32_t(c->stride));
    });
}

void TransformScalar(benchmark::State& state, const TransformCase* c)
{
    Buffers& d = Data();
    const Matrix4x4f m = SomeMatrix();
    Measure(state, std::string("transform/") + c->name, "scalar loop", 2 * c->stride, [&](size_t vertices) {
        c->scalar(m, reinterpret_cast<const uint8_t*>(d.source.data()), reinterpret_cast<uint8_t*>(d.out), vertices);
    });
}

#if defined(KESTU_BENCH_HAVE_EIGEN)
void TransformEigen(benchmark::State& state, const TransformCase* c)
{
    Buffers& d = Data();
    const EigenAffine affine(SomeMatrix());
    Measure(state, std::string("transform/") + c->name, "Eigen Matrix3f map", 2 * c->stride, [&](size_t vertices) {
        c->eigen(affine, d.source.data(), d.out, vertices);
    });
}
#endif

void TransformMemcpy(benchmark::State& state, const TransformCase* c)
{
    Buffers& d = Data();
    Measure(state, std::string("transform/") + c->name, "memcpy", 2 * c->stride, [&](size_t vertices) {
        std::memcpy(d.out, d.source.data(), vertices * c->stride);
    });
}

// ---- 20-byte sprite vertices ----

const uint32_t kSpriteColour = 0xFF80C0FF;

// Position, then the constant normal and tangent where the layout has them, the colour and the
// texture coordinate.
template<size_t OutStride>
void ScalarSpriteLoop(const Matrix4x4f& m, const float* in, uint8_t* out, size_t vertices)
{
    constexpr size_t kFloats = OutStride == 24 ? 3 : OutStride == 36 ? 6 : 10;
    for (size_t v = 0; v < vertices; ++v, in += 5, out += OutStride)
    {
        float r[10];
        for (int row = 0; row < 3; ++row)
            r[row] = m.Get(row, 0) * in[0] + m.Get(row, 1) * in[1] + m.Get(row, 2) * in[2] + m.Get(row, 3);
        if constexpr (OutStride >= 36)
        {
            for (int row = 0; row < 3; ++row)
                r[3 + row] = -m.Get(row, 2);
        }
        if constexpr (OutStride >= 52)
        {
            for (int row = 0; row < 3; ++row)
                r[6 + row] = m.Get(row, 0);
            r[9] = -1.0f;
        }
        std::memcpy(out, r, 4 * kFloats);
        std::memcpy(out + 4 * kFloats, &kSpriteColour, 4);
        std::memcpy(out + 4 * kFloats + 4, in + 3, 8);
    }
}

#if defined(KESTU_BENCH_HAVE_EIGEN)
template<size_t OutStride>
void EigenSpriteLoop(const EigenAffine& affine, const float* in, float* out, size_t vertices)
{
    const Eigen::Matrix3f rotation = affine.rotation;
    const Eigen::Vector3f translation = affine.translation;
    const Eigen::Vector3f normal = -rotation.col(2);
    const Eigen::Vector4f tangent(rotation(0, 0), rotation(1, 0), rotation(2, 0), -1.0f);
    for (size_t v = 0; v < vertices; ++v, in += 5, out += OutStride / 4)
    {
        Eigen::Map<Eigen::Vector3f>{out}.noalias() = rotation * Eigen::Map<const Eigen::Vector3f>(in) + translation;
        size_t at = 3;
        if constexpr (OutStride >= 36)
        {
            Eigen::Map<Eigen::Vector3f>{out + at} = normal;
            at += 3;
        }
        if constexpr (OutStride >= 52)
        {
            Eigen::Map<Eigen::Vector4f>{out + at} = tangent;
            at += 4;
        }
        std::memcpy(out + at, &kSpriteColour, 4);
        out[at + 1] = in[3];
        out[at + 2] = in[4];
    }
}
#endif

struct SpriteCase
{
    const char* name;
    void (*kernel)(const void*, const void*, const Matrix4x4f&, void*, uint32_t);
    size_t outStride;
    void (*scalar)(const Matrix4x4f&, const float*, uint8_t*, size_t);
#if defined(KESTU_BENCH_HAVE_EIGEN)
    void (*eigen)(const EigenAffine&, const float*, float*, size_t);
#endif
};

#if defined(KESTU_BENCH_HAVE_EIGEN)
#define KESTU_SPRITE_CASE(name, kernel, stride) {name, kernel, stride, ScalarSpriteLoop<stride>, EigenSpriteLoop<stride>}
#else
#define KESTU_SPRITE_CASE(name, kernel, stride) {name, kernel, stride, ScalarSpriteLoop<stride>}
#endif
const SpriteCase kSpriteCases[] = {
    KESTU_SPRITE_CASE("plain", TransformPositionUVVertices, 24),
    KESTU_SPRITE_CASE("normal", TransformPositionUVVerticesWithNormal, 36),
    KESTU_SPRITE_CASE("normal+tangent", TransformPositionUVVerticesWithNormalTangent, 52),
};
#undef KESTU_SPRITE_CASE

void SpriteEngine(benchmark::State& state, const SpriteCase* c)
{
    Buffers& d = Data();
    const Matrix4x4f m = SomeMatrix();
    Measure(state, std::string("sprite/") + c->name, kEngine, 20 + c->outStride, [&](size_t vertices) {
        c->kernel(d.source.data(), d.source.data() + vertices * 5, m, d.out, kSpriteColour);
    });
}

void SpriteScalar(benchmark::State& state, const SpriteCase* c)
{
    Buffers& d = Data();
    const Matrix4x4f m = SomeMatrix();
    Measure(state, std::string("sprite/") + c->name, "scalar loop", 20 + c->outStride, [&](size_t vertices) {
        c->scalar(m, d.source.data(), reinterpret_cast<uint8_t*>(d.out), vertices);
    });
}

#if defined(KESTU_BENCH_HAVE_EIGEN)
void SpriteEigen(benchmark::State& state, const SpriteCase* c)
{
    Buffers& d = Data();
    const EigenAffine affine(SomeMatrix());
    Measure(state, std::string("sprite/") + c->name, "Eigen Matrix3f map", 20 + c->outStride, [&](size_t vertices) {
        c->eigen(affine, d.source.data(), d.out, vertices);
    });
}
#endif

// The source's bytes read once, the destination's written once.
void SpriteMemcpy(benchmark::State& state, const SpriteCase* c)
{
    Buffers& d = Data();
    Measure(state, std::string("sprite/") + c->name, "memcpy", 20 + c->outStride, [&](size_t vertices) {
        std::memcpy(d.out, d.source.data(), vertices * 20);
        std::memset(reinterpret_cast<uint8_t*>(d.out) + vertices * 20, 0, vertices * (c->outStride - 20));
    });
}

// ---- 4-bone skinning ----

const size_t kBoneCount = 64;

struct SkinData
{
    std::vector<Matrix4x4f> bones;
    std::vector<BoneWeight> influences;
    std::vector<float> source, out;
    SkinData() : bones(kBoneCount), influences(kSkinnedVertices), source(Vertices(kSkinnedVertices * 40)), out(kSkinnedVertices * 10)
    {
        std::mt19937 rng(3);
        for (size_t i = 0; i < kBoneCount; ++i)
        {
            const float a = 0.05f * float(i);
            bones[i].SetTRS(Vector3f(a, -a, 0.5f * a), Normalize(Quaternionf(a, 0.3f, -a, 1.0f)), Vector3f(1.0f, 1.0f + a, 1.0f));
        }
        for (BoneWeight& w : influences)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                w.weight[k] = float(rng() % 100 + 1);
                sum += w.weight[k];
                w.boneIndex[k] = int32_t(rng() % kBoneCount);
            }
            for (float& weight : w.weight)
                weight /= sum;
        }
    }
};

SkinData& Skins()
{
    static SkinData data;
    return data;
}

struct SkinCase
{
    const char* name;
    int channelSet;
    void (*kernel)(const Matrix4x4f*, const void*, const void*, const BoneWeight*, void*);
};

const SkinCase kSkinCases[] = {
    {"positions", 1, SkinPositions4Bones},
    {"normals", 2, SkinPositionsNormals4Bones},
    {"tangents", 3, SkinPositionsNormalsTangents4Bones},
};

void SkinEngine(benchmark::State& state, const SkinCase* c)
{
    SkinData& d = Skins();
    const size_t stride = ChannelBytes(c->channelSet);
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(d.source.data());
    Measure(state, std::string("skin4/") + c->name, kEngine, 2 * stride + sizeof(BoneWeight), [&](size_t vertices) {
        c->kernel(d.bones.data(), begin, begin + vertices * stride, d.influences.data(), d.out.data());
    });
}

// The blended matrix built element by element, then each channel multiplied out.
void SkinScalar(benchmark::State& state, const SkinCase* c)
{
    SkinData& d = Skins();
    const size_t stride = ChannelBytes(c->channelSet);
    const size_t floats = stride / 4;
    Measure(state, std::string("skin4/") + c->name, "scalar loop", 2 * stride + sizeof(BoneWeight), [&](size_t vertices) {
        const float* in = d.source.data();
        float* out = d.out.data();
        for (size_t v = 0; v < vertices; ++v, in += floats, out += floats)
        {
            const BoneWeight& w = d.influences[v];
            float b[16];
            for (int e = 0; e < 16; ++e)
            {
                b[e] = 0.0f;
                for (int k = 0; k < 4; ++k)
                    b[e] += w.weight[k] * d.bones[size_t(w.boneIndex[k])].m_Data[e];
            }
            for (int row = 0; row < 3; ++row)
            {
                out[row] = b[row] * in[0] + b[4 + row] * in[1] + b[8 + row] * in[2] + b[12 + row];
                if (c->channelSet >= 2)
                    out[3 + row] = b[row] * in[3] + b[4 + row] * in[4] + b[8 + row] * in[5];
                if (c->channelSet >= 3)
                    out[6 + row] = b[row] * in[6] + b[4 + row] * in[7] + b[8 + row] * in[8];
            }
            if (c->channelSet >= 3)
                out[9] = in[9];
        }
    });
}

template<class Case>
void RegisterSides(const std::string& name, const Case* c, std::initializer_list<std::pair<const char*, void (*)(benchmark::State&, const Case*)>> sides,
    std::initializer_list<size_t> counts)
{
    for (const auto& [side, function] : sides)
    {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark((name + "/" + side).c_str(), function, c)->Unit(benchmark::kMicrosecond);
        for (size_t count : counts)
            b->Arg(int64_t(count));
    }
}

void RegisterAll()
{
    for (const TransformCase& c : kTransformCases)
    {
        RegisterSides<TransformCase>(std::string("Transform/") + c.name, &c,
            {{"kestu", TransformEngine}, {"scalar", TransformScalar},
#if defined(KESTU_BENCH_HAVE_EIGEN)
                {"eigen", TransformEigen},
#endif
                {"memcpy", TransformMemcpy}},
            {kCachedVertices, kMostVertices});
    }
    for (const SpriteCase& c : kSpriteCases)
    {
        RegisterSides<SpriteCase>(std::string("Sprite/") + c.name, &c,
            {{"kestu", SpriteEngine}, {"scalar", SpriteScalar},
#if defined(KESTU_BENCH_HAVE_EIGEN)
                {"eigen", SpriteEigen},
#endif
                {"memcpy", SpriteMemcpy}},
            {kCachedVertices, kMostVertices});
    }
    for (const SkinCase& c : kSkinCases)
        RegisterSides<SkinCase>(std::string("Skin4/") + c.name, &c, {{"kestu", SkinEngine}, {"scalar", SkinScalar}}, {kSkinnedVertices});
}
} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintMeasuredRatios(kEngine);
    });
    return Kestu::Bench::FinishBenchmarks();
}
