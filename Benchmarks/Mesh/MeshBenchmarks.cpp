// Mesh data benchmarks, each against memcpy of the bytes it moves, in the same run:
//   BM_CopyVertexChannels_Restride / BM_Memcpy_Source: 100,000 vertices of float position, normal
//     and uv copied in their formats from one stream into two (the same-format path).
//   BM_CopyVertexChannels_ToHalves / BM_Memcpy_Source: the same vertices with the normal and uv
//     converted to half floats and the position kept (the conversion path).
//   BM_CompressedMeshDecompress / BM_Memcpy_Decoded: a compressed mesh of 100,000 vertices
//     (position, normal, uv, colour, 16-bit indices) decoded at level 1, against memcpy of the
//     vertex and index bytes it produces.
//   BM_MeshLoad / BM_Memcpy_MeshBytes: the stored form of a 10,000-vertex mesh (position, normal,
//     uv, 16-bit indices) read by the layout reader into a mesh, against memcpy of its bytes.
//   BM_MeshSetVerticesCreateMesh / BM_RawBufferData: 10,000 positions set on a mesh and uploaded
//     by it to the OpenGL ES device on Mesa (a static buffer, made again), against glBufferData of
//     the same bytes into a new buffer.
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr uint32_t kVertices = 100000;
constexpr uint32_t kSourceMask = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTexCoord0);

struct Fixture
{
    VertexData source;
    Mesh mesh;
    CompressedMesh record;
    size_t decodedBytes = 0;

    Fixture()
    {
        source.Resize(kVertices, kSourceMask, 0, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
        float* p = reinterpret_cast<float*>(source.GetDataPtr());
        for (uint32_t i = 0; i < kVertices * 8; ++i)
            p[i] = float(i % 977) * 0.001f - 0.4f;

        mesh.ResizeVertices(kVertices, kSourceMask | ChannelBit(kShaderChannelColor));
        uint32_t stride = 0;
        for (int32_t channel : {int32_t(kShaderChannelVertex), int32_t(kShaderChannelNormal), int32_t(kShaderChannelTexCoord0)})
        {
            uint32_t from = 0;
            uint8_t* to = mesh.GetVertexData().GetChannelDataPointer(channel, 0, stride);
            const uint8_t* in = source.GetChannelDataPointer(channel, 0, from);
            const uint32_t size = GetChannelSize(source.GetChannel(channel));
            for (uint32_t v = 0; v < kVertices; ++v)
                std::memcpy(to + size_t(v) * stride, in + size_t(v) * from, size);
        }
        std::vector<uint16_t> indices(kVertices * 3);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint16_t((i * 7) % 65535);
        mesh.GetIndexBuffer().resize_uninitialized(indices.size() * 2);
        std::memcpy(mesh.GetIndexBuffer().data(), indices.data(), indices.size() * 2);
        record.Compress(mesh, GetMeshCompressionSettings(1));
        decodedBytes = size_t(mesh.GetVertexData().GetDataSize()) + mesh.GetIndexBuffer().size();
    }
};
Fixture* s_Fixture = nullptr;

void CopyInto(benchmark::State& state, const VertexChannelOrder& order, const VertexChannelFormats& formats)
{
    VertexData destination;
    destination.Resize(kVertices, kSourceMask, 0, order, formats);
    const VertexData& source = s_Fixture->source;
    for (auto _ : state)
    {
        CopyVertexChannels(kVertices, kSourceMask, source.GetChannels(), source.GetStreams(), source.GetDataPtr(), destination.GetChannels(), destination.GetStreams(),
                           destination.GetDataPtr());
        benchmark::DoNotOptimize(destination.GetDataPtr());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.GetDataSize()));
}

void BM_CopyVertexChannels_Restride(benchmark::State& state)
{
    VertexChannelOrder order = GetDefaultVertexChannelOrder();
    order.entries[kShaderChannelNormal] = 0x10 | kShaderChannelNormal;
    order.entries[kShaderChannelTexCoord0] = 0x10 | kShaderChannelTexCoord0;
    CopyInto(state, order, GetDefaultVertexChannelFormats());
}

void BM_CopyVertexChannels_ToHalves(benchmark::State& state)
{
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    formats.Set(kShaderChannelNormal, kVertexFormatFloat16, 4);
    formats.Set(kShaderChannelTexCoord0, kVertexFormatFloat16, 2);
    CopyInto(state, GetDefaultVertexChannelOrder(), formats);
}

void MemcpyOf(benchmark::State& state, size_t bytes)
{
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Memcpy_Source(benchmark::State& state)
{
    MemcpyOf(state, size_t(s_Fixture->source.GetDataSize()));
}

void BM_CompressedMeshDecompress(benchmark::State& state)
{
    Mesh decoded;
    for (auto _ : state)
    {
        const bool ok = s_Fixture->record.Decompress(decoded);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_Fixture->decodedBytes));
}

void BM_Memcpy_Decoded(benchmark::State& state)
{
    MemcpyOf(state, s_Fixture->decodedBytes);
}

constexpr uint32_t kLoadVertices = 10000;

// The stored bytes of a 10,000-vertex mesh, as a loaded file holds them.
std::vector<uint8_t> StoredMeshBytes()
{
    Mesh mesh;
    mesh.ResizeVertices(kLoadVertices, kSourceMask);
    uint8_t* p = mesh.GetVertexData().GetDataPtr();
    for (uint64_t i = 0; i < mesh.GetVertexData().GetDataSize(); ++i)
        p[i] = uint8_t(i * 13);
    std::vector<uint32_t> indices(kLoadVertices * 3);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint32_t((i * 7) % kLoadVertices);
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, Mesh::kIndicesNoRangeCheck, 0);
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteValueLayout(mesh, bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void BM_MeshLoad(benchmark::State& state)
{
    std::vector<uint8_t> bytes = StoredMeshBytes();
    uint8_t* block = bytes.data();
    for (auto _ : state)
    {
        MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
        Mesh mesh;
        LayoutBinaryReader reader;
        reader.BeginReading(cacher, 0, bytes.size());
        reader.Transfer(mesh, "Base");
        reader.EndReading();
        benchmark::DoNotOptimize(mesh.GetVertexData().GetDataPtr());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Memcpy_MeshBytes(benchmark::State& state)
{
    MemcpyOf(state, StoredMeshBytes().size());
}
} // namespace

constexpr uint32_t kUploadVertices = 10000;
glestest::SurfacelessContext* s_Context = nullptr;

std::vector<Vector3f> UploadPositions()
{
    std::vector<Vector3f> positions(kUploadVertices);
    for (uint32_t v = 0; v < kUploadVertices; ++v)
        positions[v] = Vector3f(float(v % 100), float(v / 100), 0.5f);
    return positions;
}

void BM_MeshSetVerticesCreateMesh(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    glestest::DeviceScope scope(*s_Context);
    const std::vector<Vector3f> positions = UploadPositions();
    {
        Mesh mesh;
        for (auto _ : state)
        {
            mesh.SetVertices(positions.data(), kUploadVertices);
            mesh.CreateMesh();
        }
        glFinish();
    }
}

void BM_RawBufferData(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    const std::vector<Vector3f> positions = UploadPositions();
    GLuint buffer = 0;
    for (auto _ : state)
    {
        if (buffer != 0)
            glDeleteBuffers(1, &buffer);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(Vector3f)), positions.data(), GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glFinish();
}

BENCHMARK(BM_MeshSetVerticesCreateMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawBufferData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyVertexChannels_Restride);
BENCHMARK(BM_CopyVertexChannels_ToHalves);
BENCHMARK(BM_Memcpy_Source);
BENCHMARK(BM_CompressedMeshDecompress);
BENCHMARK(BM_Memcpy_Decoded);
BENCHMARK(BM_MeshLoad);
BENCHMARK(BM_Memcpy_MeshBytes);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        Fixture fixture;
        s_Fixture = &fixture;
        glestest::SurfacelessContext context;
        s_Context = context.Available() ? &context : nullptr;
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_CopyVertexChannels_Restride", "BM_Memcpy_Source");
            reporter.PrintRatio("BM_CopyVertexChannels_ToHalves", "BM_Memcpy_Source");
            reporter.PrintRatio("BM_CompressedMeshDecompress", "BM_Memcpy_Decoded");
            reporter.PrintRatio("BM_MeshLoad", "BM_Memcpy_MeshBytes");
            reporter.PrintRatio("BM_MeshSetVerticesCreateMesh", "BM_RawBufferData");
        });
        s_Fixture = nullptr;
        s_Context = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
