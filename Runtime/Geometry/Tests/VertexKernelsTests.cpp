#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Geometry/TransformVertexRun.h"
#include "Runtime/Geometry/VertexKernels.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LogCollector.h"

namespace vertexkernelstest
{
// Bytes that end right at an inaccessible page: a kernel that reads or writes one byte past the
// end faults, in every build.
class GuardedBytes
{
public:
    explicit GuardedBytes(size_t size) : m_Size(size)
    {
        static DebugAllocator s_Allocator("VertexKernelsTestGuarded");
        s_Allocator.SetGuardMode(DebugAllocator::kGuardInaccessible);
        m_Allocator = &s_Allocator;
        const size_t rounded = (size + 15) / 16 * 16 + 16;
        m_Block = static_cast<uint8_t*>(m_Allocator->Allocate(rounded, 16));
        m_Data = m_Block + rounded - size;
        std::memset(m_Block, 0xCD, rounded);
    }
    ~GuardedBytes() { m_Allocator->Deallocate(m_Block); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    uint8_t* Data() { return m_Data; }
    uint8_t* End() { return m_Data + m_Size; }
    size_t Size() const { return m_Size; }
    float* FloatsAt(size_t byteOffset) { return reinterpret_cast<float*>(m_Data + byteOffset); }

private:
    DebugAllocator* m_Allocator;
    size_t m_Size;
    uint8_t* m_Block;
    uint8_t* m_Data;
};

float ReadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void WriteFloat(uint8_t* p, float f)
{
    std::memcpy(p, &f, 4);
}

// Values away from zero, so that sums with zero products keep their bits.
void FillVertices(uint8_t* p, size_t bytes, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.25f, 4.0f);
    for (size_t i = 0; i + 4 <= bytes; i += 4)
        WriteFloat(p + i, (rng() & 1) ? d(rng) : -d(rng));
}

Matrix4x4f SomeMatrix()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.5f, -2.0f, 0.75f), Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f)), Vector3f(1.25f, 0.5f, -2.0f));
    m.Get(3, 0) = 0.125f; // a projective row, which the kernels must ignore
    return m;
}

// Row r of M x (v, w), in double.
double Row(const Matrix4x4f& m, int r, const float* v, double w)
{
    return double(m.Get(r, 0)) * v[0] + double(m.Get(r, 1)) * v[1] + double(m.Get(r, 2)) * v[2] + double(m.Get(r, 3)) * w;
}

void ExpectNear(double expected, float actual, const std::string& what)
{
    EXPECT_NEAR(expected, actual, 2e-5 * (1.0 + std::fabs(expected))) << what;
}

// The expected transform of one vertex's channels: position, then normal and tangent (channel
// set 2 and 3), the tangent's w exactly as it was.
void ExpectTransformedChannels(const Matrix4x4f& m, const uint8_t* source, const uint8_t* out, int channelSet, const std::string& what)
{
    float p[3], n[3], t[4];
    std::memcpy(p, source, 12);
    for (int r = 0; r < 3; ++r)
        ExpectNear(Row(m, r, p, 1.0), ReadFloat(out + 4 * r), what + " position");
    if (channelSet >= 2)
    {
        std::memcpy(n, source + 12, 12);
        for (int r = 0; r < 3; ++r)
            ExpectNear(Row(m, r, n, 0.0), ReadFloat(out + 12 + 4 * r), what + " normal");
    }
    if (channelSet >= 3)
    {
        std::memcpy(t, source + 24, 16);
        for (int r = 0; r < 3; ++r)
            ExpectNear(Row(m, r, t, 0.0), ReadFloat(out + 24 + 4 * r), what + " tangent");
        EXPECT_EQ(t[3], ReadFloat(out + 36)) << what << " tangent w";
    }
}

struct Table
{
    const char* name;
    const TransformVerticesKernel* kernels;
    int channelSet;
    size_t channelBytes;
};

const Table kTables[] = {
    {"positions", kTransformPositionKernels, 1, 12},
    {"normals", kTransformPositionNormalKernels, 2, 24},
    {"tangents", kTransformPositionNormalTangentKernels, 3, 40},
};

// The vertex counts that take each path of the loops: the last vertex alone, the one before it,
// and the steady loop.
const size_t kCounts[] = {1, 2, 5};

// Every table entry over tight vertices (the trailing bytes right after the channels, so the
// last vertex ends at the guard page): with the identity every byte comes back as it was; with
// another matrix the channels follow the maths and the trailing bytes are still copied.
TEST(VertexKernels, EveryEntryTransformsItsChannelsAndCopiesItsTrailingBytes)
{
    for (const Table& table : kTables)
    {
        for (int entry = 0; entry < kTransformVerticesKernelCount; ++entry)
        {
            for (size_t count : kCounts)
            {
                const size_t stride = table.channelBytes + 4 * size_t(entry);
                const std::string what = std::string(table.name) + " entry " + std::to_string(entry) + " count " + std::to_string(count);
                GuardedBytes source(count * stride);
                FillVertices(source.Data(), source.Size(), uint32_t(17 * entry + count));
                if (table.channelSet == 3)
                {
                    for (size_t v = 0; v < count; ++v)
                        WriteFloat(source.Data() + v * stride + 36, v % 2 ? -1.0f : 1.0f);
                }
                GuardedBytes out(count * stride);
                table.kernels[entry](source.Data(), source.End(), source.Data() + table.channelBytes, Matrix4x4f::identity, out.Data(), int32_t(stride));
                EXPECT_EQ(0, std::memcmp(source.Data(), out.Data(), source.Size())) << what << " with the identity";

                const Matrix4x4f m = SomeMatrix();
                table.kernels[entry](source.Data(), source.End(), source.Data() + table.channelBytes, m, out.Data(), int32_t(stride));
                for (size_t v = 0; v < count; ++v)
                {
                    const uint8_t* in = source.Data() + v * stride;
                    const uint8_t* written = out.Data() + v * stride;
                    ExpectTransformedChannels(m, in, written, table.channelSet, what + " vertex " + std::to_string(v));
                    EXPECT_EQ(0, std::memcmp(in + table.channelBytes, written + table.channelBytes, 4 * size_t(entry))) << what;
                }
            }
        }
    }
}

// Position-only vertices with 20 trailing bytes from a stream of their own: 32 bytes per vertex,
// and the byte after the last vertex keeps its value.
TEST(VertexKernels, PositionsWithTwentyTrailingBytesWriteThirtyTwoBytesPerVertex)
{
    const size_t count = 5, stride = 24;
    GuardedBytes source(count * stride);
    FillVertices(source.Data(), source.Size(), 3);
    GuardedBytes extra((count - 1) * stride + 20); // the last vertex's 20 bytes end at the guard page
    FillVertices(extra.Data(), extra.Size(), 4);
    std::vector<uint8_t> out(count * 32 + 1, 0xEE);
    const Matrix4x4f m = SomeMatrix();
    kTransformPositionKernels[5](source.Data(), source.End(), extra.Data(), m, out.data(), int32_t(stride));
    for (size_t v = 0; v < count; ++v)
    {
        ExpectTransformedChannels(m, source.Data() + v * stride, out.data() + v * 32, 1, "vertex " + std::to_string(v));
        EXPECT_EQ(0, std::memcmp(extra.Data() + v * stride, out.data() + v * 32 + 12, 20)) << "vertex " << v;
    }
    EXPECT_EQ(0xEE, out[count * 32]);
}

TEST(VertexKernels, AnEmptyRangeWritesNothing)
{
    uint8_t out[64];
    std::memset(out, 0xEE, sizeof(out));
    const uint8_t source[40] = {};
    for (const Table& table : kTables)
    {
        for (int entry = 0; entry < kTransformVerticesKernelCount; ++entry)
            table.kernels[entry](source, source, nullptr, Matrix4x4f::identity, out, 40);
    }
    TransformPositionUVVertices(source, source, Matrix4x4f::identity, out, 7);
    TransformPositionUVVerticesWithNormal(source, source + 19, Matrix4x4f::identity, out, 7); // no whole vertex
    TransformPositionUVVerticesWithNormalTangent(source, source, Matrix4x4f::identity, out, 7);
    for (uint8_t byte : out)
        EXPECT_EQ(0xEE, byte);
}

// The three kernels for 20-byte vertices (position, texture coordinate): position, the constant
// normal and tangent that the matrix gives, the value's bits, the texture coordinate.
struct PositionUVKernel
{
    const char* name;
    void (*kernel)(const void*, const void*, const Matrix4x4f&, void*, uint32_t);
    size_t stride;
    bool normal, tangent;
};

const PositionUVKernel kPositionUVKernels[] = {
    {"plain", TransformPositionUVVertices, 24, false, false},
    {"with normal", TransformPositionUVVerticesWithNormal, 36, true, false},
    {"with normal and tangent", TransformPositionUVVerticesWithNormalTangent, 52, true, true},
};

void ExpectPositionUVVertex(const Matrix4x4f& m, const uint8_t* source, const uint8_t* out, const PositionUVKernel& k, uint32_t value,
    const std::string& what)
{
    ExpectTransformedChannels(m, source, out, 1, what);
    size_t at = 12;
    if (k.normal)
    {
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(-m.Get(r, 2), ReadFloat(out + at + 4 * r)) << what << " normal";
        at += 12;
    }
    if (k.tangent)
    {
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(m.Get(r, 0), ReadFloat(out + at + 4 * r)) << what << " tangent";
        EXPECT_EQ(-1.0f, ReadFloat(out + at + 12)) << what << " tangent w";
        at += 16;
    }
    uint32_t written;
    std::memcpy(&written, out + at, 4);
    EXPECT_EQ(value, written) << what;
    EXPECT_EQ(0, std::memcmp(source + 12, out + at + 4, 8)) << what << " texture coordinate";
    EXPECT_EQ(k.stride, at + 12) << what;
}

TEST(VertexKernels, PositionUVKernelsWriteTheirLayouts)
{
    const uint32_t value = 0xFF8000C1; // a NaN pattern as a float: the bits must pass untouched
    const Matrix4x4f m = SomeMatrix();
    for (const PositionUVKernel& k : kPositionUVKernels)
    {
        for (size_t count : kCounts)
        {
            GuardedBytes source(count * 20);
            FillVertices(source.Data(), source.Size(), uint32_t(count));
            GuardedBytes out(count * k.stride);
            k.kernel(source.Data(), source.End(), m, out.Data(), value);
            for (size_t v = 0; v < count; ++v)
                ExpectPositionUVVertex(m, source.Data() + v * 20, out.Data() + v * k.stride, k, value,
                    std::string(k.name) + " count " + std::to_string(count) + " vertex " + std::to_string(v));
        }
    }
}

TEST(VertexKernels, MirroringInXKeepsTheNormalOfPositionUVVertices)
{
    const Matrix4x4f m = SomeMatrix();
    Matrix4x4f mirrored = m;
    mirrored.Scale(Vector3f(-1.0f, 1.0f, 1.0f));
    uint8_t source[40];
    FillVertices(source, sizeof(source), 9);
    uint8_t plain[72], flipped[72];
    TransformPositionUVVerticesWithNormal(source, source + 40, m, plain, 0);
    TransformPositionUVVerticesWithNormal(source, source + 40, mirrored, flipped, 0);
    for (size_t v = 0; v < 2; ++v)
    {
        EXPECT_EQ(0, std::memcmp(plain + v * 36 + 12, flipped + v * 36 + 12, 12)) << "vertex " << v;
        EXPECT_NE(ReadFloat(plain + v * 36), ReadFloat(flipped + v * 36)) << "the position does mirror";
    }
}

// TransformVertexRun against what each vertex must hold, whichever way it gets there (a table
// kernel or the general loop); stride 20 sprite sources have their own test below.
struct DispatchCase
{
    const char* name;
    int32_t stride;
    int32_t extraBytes;
    uint64_t options;
    bool separateExtra; // extra words from a stream of their own, else from behind the channels
    int channelSet;     // what the output carries
};

const DispatchCase kDispatchCases[] = {
    {"positions, 12 extra", 24, 12, 0, false, 1},
    {"normals, 16 extra", 40, 16, kVertexSourceNormal, false, 2},
    {"normals and tangents", 40, 0, kVertexSourceNormal | kVertexSourceTangent, false, 3},
    {"normals of a source with tangents", 28, 4, kVertexSourceNormal, false, 2},
    {"positions of a source with normals", 16, 4, 0, false, 1},
    {"separate extra stream", 24, 20, kVertexSourceNormal, true, 2},
    {"28 extra bytes", 40, 28, 0, false, 1},
    {"6 extra bytes copy one word", 18, 6, 0, false, 1},
    {"tangents at 24 without normals", 44, 4, kVertexSourceTangent | kVertexSourceTangentAt24, false, 4},
};

TEST(VertexKernels, TransformVertexRunWritesWhatTheSourceCarries)
{
    const Matrix4x4f m = SomeMatrix();
    for (const DispatchCase& c : kDispatchCases)
    {
        for (size_t count : kCounts)
        {
            const std::string what = std::string(c.name) + " count " + std::to_string(count);
            const size_t channelBytes = c.channelSet == 1 ? 12 : c.channelSet == 2 ? 24 : 40;
            const size_t outChannelBytes = c.channelSet == 4 ? 28 : channelBytes;
            const size_t extraCopied = size_t(c.extraBytes / 4) * 4;
            const size_t outStride = outChannelBytes + extraCopied;
            GuardedBytes source(count * size_t(c.stride));
            FillVertices(source.Data(), source.Size(), uint32_t(count));
            GuardedBytes separate(c.separateExtra ? (count - 1) * size_t(c.stride) + size_t(c.extraBytes) : 0);
            FillVertices(separate.Data(), separate.Size(), 77);
            const uint8_t* extra = c.separateExtra ? separate.Data() : source.Data() + (c.channelSet == 4 ? 40 : channelBytes);
            GuardedBytes out(count * outStride);
            LogCollector log(LogCollector::kQuietConsole);
            TransformVertexRun(out.Data(), m, int32_t(count), source.Data(), c.stride, extra, c.stride, c.extraBytes, c.options);
            EXPECT_TRUE(log.Messages().empty()) << what;
            EXPECT_EQ(int32_t(outStride), GetTransformVertexRunOutputSize(c.options, true, c.extraBytes)) << what;
            for (size_t v = 0; v < count; ++v)
            {
                const uint8_t* in = source.Data() + v * size_t(c.stride);
                const uint8_t* written = out.Data() + v * outStride;
                if (c.channelSet == 4)
                {
                    // Position, then the tangent read from byte 24 of the source.
                    ExpectTransformedChannels(m, in, written, 1, what);
                    float t[4];
                    std::memcpy(t, in + 24, 16);
                    for (int r = 0; r < 3; ++r)
                        ExpectNear(Row(m, r, t, 0.0), ReadFloat(written + 12 + 4 * r), what + " tangent");
                    EXPECT_EQ(t[3], ReadFloat(written + 24)) << what;
                }
                else
                {
                    ExpectTransformedChannels(m, in, written, c.channelSet, what);
                }
                EXPECT_EQ(0, std::memcmp(extra + v * size_t(c.stride), written + outChannelBytes, extraCopied)) << what;
            }
        }
    }
}

// Sprites: stride 20, 8 extra bytes, the constant normal or tangent asked for; the matrix is
// mirrored first and the colour comes from the upper option bits.
TEST(VertexKernels, TransformVertexRunMirrorsSpriteVerticesAndAddsTheirColour)
{
    const Matrix4x4f m = SomeMatrix();
    struct SpriteCase
    {
        uint64_t options;
        const PositionUVKernel& layout;
        Vector3f mirror;
    };
    const uint64_t colour = TransformVertexColorOption(0x80FF4020) | kVertexNegativeConstants | kVertexConstantColor;
    const SpriteCase cases[] = {
        {colour, kPositionUVKernels[0], Vector3f(1, 1, 1)},
        {colour | kVertexMirrorX, kPositionUVKernels[0], Vector3f(-1, 1, 1)},
        {colour | kVertexConstantNormal | kVertexMirrorY, kPositionUVKernels[1], Vector3f(1, -1, 1)},
        {colour | kVertexConstantNormal | kVertexConstantTangent | kVertexMirrorX | kVertexMirrorY, kPositionUVKernels[2], Vector3f(-1, -1, 1)},
    };
    for (const SpriteCase& c : cases)
    {
        const size_t count = 3;
        GuardedBytes source(count * 20);
        FillVertices(source.Data(), source.Size(), 5);
        GuardedBytes out(count * c.layout.stride);
        TransformVertexRun(out.Data(), m, int32_t(count), source.Data(), 20, nullptr, 0, 8, c.options);
        Matrix4x4f expected = m;
        expected.Scale(c.mirror);
        for (size_t v = 0; v < count; ++v)
            ExpectPositionUVVertex(expected, source.Data() + v * 20, out.Data() + v * c.layout.stride, c.layout, 0x80FF4020,
                std::string(c.layout.name) + " vertex " + std::to_string(v));
    }
}

TEST(VertexKernels, TransformVertexRunRefusesWhatItCannotRead)
{
    struct BadCase
    {
        int32_t count;
        bool source;
        int32_t stride;
        int32_t extraBytes;
        uint64_t options;
        const char* message;
    };
    const BadCase cases[] = {
        {-1, true, 12, 0, 0, "TransformVertexRun: negative vertex count (-1) or extra byte count (0)."},
        {2, true, 12, -4, 0, "TransformVertexRun: negative vertex count (2) or extra byte count (-4)."},
        {2, false, 12, 0, 0, "TransformVertexRun: no source or output vertices."},
        {2, true, 20, 0, kVertexSourceNormal, "TransformVertexRun: a source stride of 20 bytes cannot hold the 24 bytes each vertex is read from."},
        {2, true, 36, 0, kVertexSourceTangent | kVertexSourceTangentAt24, "TransformVertexRun: a source stride of 36 bytes cannot hold the 40 bytes each vertex is read from."},
        {2, true, -40, 0, 0, "TransformVertexRun: a source stride of -40 bytes cannot hold the 12 bytes each vertex is read from."},
    };
    uint8_t source[128] = {};
    for (const BadCase& c : cases)
    {
        uint8_t out[128];
        std::memset(out, 0xEE, sizeof(out));
        LogCollector log(LogCollector::kQuietConsole);
        TransformVertexRun(out, Matrix4x4f::identity, c.count, c.source ? source : nullptr, c.stride, nullptr, 0, c.extraBytes, c.options);
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        for (uint8_t byte : out)
            ASSERT_EQ(0xEE, byte) << c.message;
    }
    LogCollector log(LogCollector::kQuietConsole);
    TransformVertexRun(nullptr, Matrix4x4f::identity, 0, nullptr, 0, nullptr, 0, 0, 0);
    EXPECT_TRUE(log.Messages().empty()) << "nothing to do is no failure";
}

// ---- skinning ----

struct SkinKernel
{
    const char* name;
    int channelSet;
    int influences; // 1, 2 or 4
    void (*one)(const Matrix4x4f*, const void*, const void*, const int32_t*, void*);
    void (*two)(const Matrix4x4f*, const void*, const void*, const BoneWeight2*, void*);
    void (*four)(const Matrix4x4f*, const void*, const void*, const BoneWeight*, void*);
};

const SkinKernel kSkinKernels[] = {
    {"positions 1", 1, 1, SkinPositions1Bone, nullptr, nullptr},
    {"normals 1", 2, 1, SkinPositionsNormals1Bone, nullptr, nullptr},
    {"tangents 1", 3, 1, SkinPositionsNormalsTangents1Bone, nullptr, nullptr},
    {"positions 2", 1, 2, nullptr, SkinPositions2Bones, nullptr},
    {"normals 2", 2, 2, nullptr, SkinPositionsNormals2Bones, nullptr},
    {"tangents 2", 3, 2, nullptr, SkinPositionsNormalsTangents2Bones, nullptr},
    {"positions 4", 1, 4, nullptr, nullptr, SkinPositions4Bones},
    {"normals 4", 2, 4, nullptr, nullptr, SkinPositionsNormals4Bones},
    {"tangents 4", 3, 4, nullptr, nullptr, SkinPositionsNormalsTangents4Bones},
};

size_t SkinStride(int channelSet)
{
    return channelSet == 1 ? 12 : channelSet == 2 ? 24 : 40;
}

// Influences of count vertices, laid out as the kernel takes them, in guarded memory; weights
// and indices per vertex as given.
struct Influences
{
    explicit Influences(const SkinKernel& k, size_t count)
        : kernel(k), bytes(count * (k.influences == 1 ? 4 : k.influences == 2 ? 16 : 32)) {}

    void Set(size_t v, const float* weight, const int32_t* index)
    {
        if (kernel.influences == 1)
        {
            std::memcpy(bytes.Data() + 4 * v, index, 4);
            return;
        }
        uint8_t* at = bytes.Data() + v * size_t(8 * kernel.influences);
        std::memcpy(at, weight, size_t(4 * kernel.influences));
        std::memcpy(at + 4 * kernel.influences, index, size_t(4 * kernel.influences));
    }

    void Run(const Matrix4x4f* bones, const uint8_t* begin, const uint8_t* end, uint8_t* out)
    {
        if (kernel.one)
            kernel.one(bones, begin, end, reinterpret_cast<const int32_t*>(bytes.Data()), out);
        else if (kernel.two)
            kernel.two(bones, begin, end, reinterpret_cast<const BoneWeight2*>(bytes.Data()), out);
        else
            kernel.four(bones, begin, end, reinterpret_cast<const BoneWeight*>(bytes.Data()), out);
    }

    const SkinKernel& kernel;
    GuardedBytes bytes;
};

std::vector<Matrix4x4f> SomeBones(size_t count)
{
    std::vector<Matrix4x4f> bones(count);
    for (size_t i = 0; i < count; ++i)
    {
        const float a = 0.3f * float(i + 1);
        bones[i].SetTRS(Vector3f(a, -a, 2.0f * a), Normalize(Quaternionf(a, 0.5f, -0.25f * a, 1.0f)), Vector3f(1.0f + a, 0.75f, 1.5f - a));
    }
    return bones;
}

// Every kernel against the blend the maths gives, on vertices, influences and output that each
// end at a guard page: nothing past the last vertex or influence is read, nothing past the last
// output vertex written.
TEST(SkinningKernels, EveryKernelBlendsItsBonesInIndexOrder)
{
    const std::vector<Matrix4x4f> bones = SomeBones(6);
    for (const SkinKernel& k : kSkinKernels)
    {
        for (size_t count : kCounts)
        {
            const size_t stride = SkinStride(k.channelSet);
            GuardedBytes source(count * stride);
            FillVertices(source.Data(), source.Size(), uint32_t(count + 11));
            if (k.channelSet == 3)
            {
                for (size_t v = 0; v < count; ++v)
                    WriteFloat(source.Data() + v * stride + 36, v % 2 ? 1.0f : -1.0f);
            }
            Influences influences(k, count);
            std::vector<std::vector<float>> weights(count);
            std::vector<std::vector<int32_t>> indices(count);
            for (size_t v = 0; v < count; ++v)
            {
                weights[v] = {0.4f, 0.3f, 0.2f, 0.1f};
                indices[v] = {int32_t(v % 6), int32_t((v + 2) % 6), int32_t((v + 4) % 6), int32_t((v + 5) % 6)};
                if (k.influences == 2)
                    weights[v] = {0.7f, 0.3f};
                influences.Set(v, weights[v].data(), indices[v].data());
            }
            GuardedBytes out(count * stride);
            influences.Run(bones.data(), source.Data(), source.End(), out.Data());
            for (size_t v = 0; v < count; ++v)
            {
                Matrix4x4f blended;
                for (int e = 0; e < 16; ++e)
                {
                    double sum = 0.0;
                    for (int i = 0; i < k.influences; ++i)
                        sum += (k.influences == 1 ? 1.0 : double(weights[v][size_t(i)])) * bones[size_t(indices[v][size_t(i)])].m_Data[e];
                    blended.m_Data[e] = float(sum);
                }
                ExpectTransformedChannels(blended, source.Data() + v * stride, out.Data() + v * stride, k.channelSet,
                    std::string(k.name) + " count " + std::to_string(count) + " vertex " + std::to_string(v));
            }
        }
    }
}

TEST(SkinningKernels, WeightsOfOneZeroZeroZeroMatchOneBone)
{
    const std::vector<Matrix4x4f> bones = SomeBones(4);
    const size_t count = 5;
    for (int channelSet = 1; channelSet <= 3; ++channelSet)
    {
        const size_t stride = SkinStride(channelSet);
        std::vector<uint8_t> source(count * stride);
        FillVertices(source.data(), source.size(), 21);
        std::vector<int32_t> indices(count);
        std::vector<BoneWeight> weights(count);
        for (size_t v = 0; v < count; ++v)
        {
            indices[v] = int32_t(v % 4);
            weights[v] = BoneWeight{{1.0f, 0.0f, 0.0f, 0.0f}, {indices[v], 3, 2, 1}};
        }
        std::vector<uint8_t> one(source.size()), four(source.size());
        const SkinKernel& oneBone = kSkinKernels[channelSet - 1];
        const SkinKernel& fourBones = kSkinKernels[6 + channelSet - 1];
        oneBone.one(bones.data(), source.data(), source.data() + source.size(), indices.data(), one.data());
        fourBones.four(bones.data(), source.data(), source.data() + source.size(), weights.data(), four.data());
        for (size_t i = 0; i < source.size(); i += 4)
            EXPECT_NEAR(ReadFloat(one.data() + i), ReadFloat(four.data() + i), 1e-6 * (1.0 + std::fabs(ReadFloat(one.data() + i))))
                << "channels " << channelSet << " float " << i / 4;
    }
}

// Weights summing to 0.5 over identity bones: every position and direction halves, uncorrected.
TEST(SkinningKernels, WeightsSummingToAHalfHalvePositions)
{
    const std::vector<Matrix4x4f> bones(3, Matrix4x4f::identity);
    const size_t count = 4;
    for (const SkinKernel& k : kSkinKernels)
    {
        if (k.influences == 1)
            continue;
        const size_t stride = SkinStride(k.channelSet);
        std::vector<uint8_t> source(count * stride), out(count * stride);
        FillVertices(source.data(), source.size(), 8);
        Influences influences(k, count);
        const float weights[4] = {0.25f, 0.125f, 0.0625f, 0.0625f};
        const float twoWeights[2] = {0.375f, 0.125f};
        const int32_t index[4] = {0, 1, 2, 1};
        for (size_t v = 0; v < count; ++v)
            influences.Set(v, k.influences == 2 ? twoWeights : weights, index);
        influences.Run(bones.data(), source.data(), source.data() + source.size(), out.data());
        for (size_t v = 0; v < count; ++v)
        {
            const size_t floats = k.channelSet == 3 ? 9 : size_t(3 * k.channelSet);
            for (size_t f = 0; f < floats; ++f)
            {
                EXPECT_EQ(0.5f * ReadFloat(source.data() + v * stride + 4 * f), ReadFloat(out.data() + v * stride + 4 * f)) << k.name << " float " << f;
            }
            if (k.channelSet == 3)
            {
                EXPECT_EQ(ReadFloat(source.data() + v * stride + 36), ReadFloat(out.data() + v * stride + 36)) << k.name << " tangent w";
            }
        }
    }
}

// An empty range reads no influence (there are none) and writes nothing.
TEST(SkinningKernels, AnEmptyRangeWritesNothing)
{
    const Matrix4x4f bone = Matrix4x4f::identity;
    const uint8_t source[40] = {};
    uint8_t out[40];
    std::memset(out, 0xEE, sizeof(out));
    for (const SkinKernel& k : kSkinKernels)
    {
        if (k.one)
            k.one(&bone, source, source, nullptr, out);
        else if (k.two)
            k.two(&bone, source, source, nullptr, out);
        else
            k.four(&bone, source, source + 11, nullptr, out); // less than one vertex
    }
    for (uint8_t byte : out)
        EXPECT_EQ(0xEE, byte);
}

// ---- the vertex writer's option word ----

std::vector<float> Floats(const std::vector<uint8_t>& bytes, size_t first, size_t count)
{
    std::vector<float> values(count);
    std::memcpy(values.data(), bytes.data() + first, count * 4);
    return values;
}

TEST(GeometryKernels, OutputLayoutsFollowTheOptions)
{
    const float vertex[5] = {1.0f, 2.0f, 3.0f, 0.5f, 0.25f};
    const uint32_t extra[2] = {0xA1A2A3A4u, 0xB1B2B3B4u};
    struct Case
    {
        const char* what;
        uint64_t options;
        int32_t extraBytes;
        bool extraSource;
        int32_t size;
    };
    const Case cases[] = {
        {"nothing asked", 0, 0, false, 12},
        {"colour and 8 extra bytes", kVertexConstantColor | TransformVertexColorOption(0x11223344u), 8, true, 24},
        {"6 extra bytes copy one word", kVertexConstantColor, 6, true, 20},
        {"constant normal, zero texture coordinate", kVertexConstantNormal | kVertexZeroTexCoord, 0, false, 32},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(64, 0xEE);
        TransformVertexRunGeneric(out.data(), Matrix4x4f::identity, 1, vertex, 20, c.extraSource ? extra : nullptr, 8, c.extraBytes, c.options);
        EXPECT_EQ(c.size, GetTransformVertexRunOutputSize(c.options, c.extraSource, c.extraBytes)) << c.what;
        EXPECT_EQ(0xEE, out[size_t(c.size)]) << c.what << ": nothing past the vertex";
        EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 3.0f}), Floats(out, 0, 3)) << c.what;
    }
    std::vector<uint8_t> out(24);
    TransformVertexRun(out.data(), Matrix4x4f::identity, 1, vertex, 20, extra, 20, 8, kVertexConstantColor | TransformVertexColorOption(0x11223344u));
    uint32_t words[3];
    std::memcpy(words, out.data() + 12, 12);
    EXPECT_EQ(0x11223344u, words[0]) << "the colour word at byte 12";
    EXPECT_EQ(extra[0], words[1]);
    EXPECT_EQ(extra[1], words[2]);
}

// The mirror moves the position on both paths; only the sprite path's constant tangent follows it.
TEST(GeometryKernels, MirroringAndTheConstantTangentOnBothPaths)
{
    const float vertex[5] = {1.0f, 0.0f, 0.0f, 0.5f, 0.5f};
    const uint64_t options = kVertexNegativeConstants | kVertexMirrorX | kVertexConstantNormal | kVertexConstantTangent | kVertexConstantColor;
    std::vector<uint8_t> general(52), sprite(52);
    TransformVertexRunGeneric(general.data(), Matrix4x4f::identity, 1, vertex, 20, nullptr, 0, 8, options);
    TransformVertexRun(sprite.data(), Matrix4x4f::identity, 1, vertex, 20, nullptr, 0, 8, options);
    EXPECT_EQ(-1.0f, Floats(general, 0, 1)[0]);
    EXPECT_EQ(-1.0f, Floats(sprite, 0, 1)[0]);
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, -1.0f}), Floats(general, 12, 3)) << "minus z with 0x100";
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, -1.0f}), Floats(sprite, 12, 3));
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.0f, -1.0f}), Floats(general, 24, 4)) << "the general path's tangent is unmirrored";
    EXPECT_EQ((std::vector<float>{-1.0f, 0.0f, 0.0f, -1.0f}), Floats(sprite, 24, 4)) << "the sprite path's follows the mirror";
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f}), Floats(sprite, 44, 2)) << "then the colour and the texture coordinate";
}

// Each fast path writes the general loop's bytes, over 1,000 random vertices.
TEST(GeometryKernels, FastPathsWriteTheGeneralPathsBytes)
{
    std::mt19937 random(165);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    Matrix4x4f m = SomeMatrix();
    constexpr int32_t kCount = 1000;
    struct Case
    {
        const char* what;
        int32_t stride;
        int32_t extraBytes;
        uint64_t options;
    };
    const uint64_t sprite = kVertexNegativeConstants | kVertexConstantColor | TransformVertexColorOption(0xFF8040C0u);
    const Case cases[] = {
        {"sprite", 20, 8, sprite},
        {"sprite, mirrored, normal", 20, 8, sprite | kVertexMirrorX | kVertexMirrorY | kVertexConstantNormal},
        {"sprite, normal and tangent", 20, 11, sprite | kVertexConstantNormal | kVertexConstantTangent},
        {"positions", 12, 0, 0},
        {"positions, 5 extra words", 32, 20, 0},
        {"normals, 3 extra words", 36, 12, kVertexSourceNormal},
        {"normals and tangents", 40, 0, kVertexSourceNormal | kVertexSourceTangent},
    };
    for (const Case& c : cases)
    {
        std::vector<float> source(size_t(kCount) * size_t(c.stride) / 4);
        for (float& f : source)
            f = value(random);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source.data());
        // The sprite path copies its texture coordinate from the vertex; the others copy extras
        // from behind the channels.
        const bool spritePath = (c.options & kVertexNegativeConstants) != 0;
        const uint8_t* extra = spritePath ? bytes + 12 : bytes + (c.stride - c.extraBytes);
        const int32_t size = spritePath ? GetTransformVertexRunOutputSize(c.options, false, 0) + 8 : GetTransformVertexRunOutputSize(c.options, true, c.extraBytes);
        std::vector<uint8_t> fast(size_t(kCount) * size_t(size)), general(fast.size());
        TransformVertexRun(fast.data(), m, kCount, bytes, c.stride, spritePath ? nullptr : extra, c.stride, c.extraBytes, c.options);
        // The general loop copies the texture coordinate as extra words.
        TransformVertexRunGeneric(general.data(), m, kCount, bytes, c.stride, extra, c.stride, spritePath ? 8 : c.extraBytes, c.options);
        EXPECT_EQ(general, fast) << c.what;
    }
}
} // namespace vertexkernelstest
