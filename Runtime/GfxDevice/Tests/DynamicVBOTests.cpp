// The dynamic VBO over the recorder device (real memory): what its chunks reserve in the calling
// thread's shared geometry buffers, what reaches DrawBuffers, and how requests fail.
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/Tests/GeometryTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// A recorder whose shared buffers go with it; writes can be made to fail.
class VBOChunkDevice : public GfxDeviceRecorder
{
public:
    VBOChunkDevice() = default;
    ~VBOChunkDevice() override { ReleaseSharedGeometryBuffers(*this); }

    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        if (failWritesOf == (buffer == GetCurrentSharedGeometryBuffer(kSharedGeometryVertex) ? kSharedGeometryVertex : kSharedGeometryIndex))
            return nullptr;
        return GfxDeviceRecorder::BeginBufferWrite(buffer, offset, size);
    }

    // The kind whose shared buffer cannot be mapped (0: none).
    int32_t failWritesOf = kSharedGeometryNone;
};

const DrawBuffersRange& OnlyChunkRange(const GfxDeviceRecorder& device)
{
    EXPECT_EQ(1u, device.draws.size());
    EXPECT_EQ(1u, device.draws.empty() ? 0u : device.draws[0].ranges.size());
    static const DrawBuffersRange kNone;
    return device.draws.empty() || device.draws[0].ranges.empty() ? kNone : device.draws[0].ranges[0];
}
}

TEST(DynamicVBO, AChunkWithoutIndicesDrawsItsCommittedVerticesFromItsReservation)
{
    VBOChunkDevice device;
    DynamicVBO& vbo = *GetDynamicVBO(device);
    DynamicVBOChunk chunk;
    // A first reservation of 40 bytes puts the next one on the next whole vertex of 16 bytes.
    ASSERT_TRUE(vbo.GetChunk(20, 2, 0, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(2, 0);
    ASSERT_TRUE(vbo.GetChunk(16, 8, 0, kPrimitiveTriangles, chunk));
    ASSERT_NE(nullptr, chunk.vertices);
    EXPECT_EQ(nullptr, chunk.indices);
    const uint64_t offset = GetSharedGeometryBufferOffset(kSharedGeometryVertex);
    EXPECT_EQ(48u, offset);
    const DynamicVBOChunkRecord& record = vbo.GetChunkRecord();
    EXPECT_EQ(8u, record.vertexCount) << "the maximum while writing";
    EXPECT_FALSE(record.indexed);
    EXPECT_EQ(kSharedGeometryVertex, record.vertices.sharedKind);
    EXPECT_FALSE(record.vertices.owned);
    EXPECT_EQ(nullptr, record.indices.buffer);
    vbo.ReleaseChunk(6, 0);
    vbo.DrawChunk(nullptr);
    const DrawBuffersRange& range = OnlyChunkRange(device);
    EXPECT_EQ(nullptr, device.draws[0].indexBuffer);
    EXPECT_EQ(kPrimitiveTriangles, range.topology);
    EXPECT_EQ(uint32_t(offset / 16), range.firstVertex);
    EXPECT_EQ(6u, range.vertexCount);
    EXPECT_EQ(0u, range.indexCount);
    EXPECT_EQ(16u, device.draws[0].streams[0].stride);
}

TEST(DynamicVBO, ChunksOfStrides20And24DrawTheVerticesTheyWrote)
{
    // Each chunk's first vertex is where its reservation starts: the offset after a chunk of
    // another stride is rounded up to a whole vertex, never truncated into the chunk before.
    VBOChunkDevice device;
    DynamicVBO& vbo = *GetDynamicVBO(device);
    const uint32_t strides[3] = {20, 24, 20};
    const uint32_t counts[3] = {3, 5, 7};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo.GetChunk(strides[i], counts[i], 0, kPrimitiveTriangles, chunk));
        std::vector<float> values(counts[i] * strides[i] / 4);
        for (size_t v = 0; v < values.size(); ++v)
            values[v] = float(i * 1000 + int(v));
        std::memcpy(chunk.vertices, values.data(), values.size() * 4);
        vbo.ReleaseChunk(counts[i], 0);
        device.draws.clear();
        vbo.DrawChunk(nullptr);
        const DrawBuffersRange range = OnlyChunkRange(device);
        EXPECT_EQ(GetSharedGeometryBufferOffset(kSharedGeometryVertex), uint64_t(range.firstVertex) * strides[i]);
        EXPECT_EQ(values, geometrytest::Read<float>(device.draws[0].streams[0].buffer, uint64_t(range.firstVertex) * strides[i], values.size()));
    }
}

TEST(DynamicVBO, QuadsBecomeTrianglesOnADeviceWithoutQuads)
{
    VBOChunkDevice device;
    DynamicVBO& vbo = *GetDynamicVBO(device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, kPrimitiveQuads, chunk));
    EXPECT_EQ(nullptr, chunk.indices);
    vbo.ReleaseChunk(4, 0);
    EXPECT_EQ(int32_t(kPrimitiveTriangles), vbo.GetTopology());
    EXPECT_EQ(6u, vbo.GetIndexCount());
    vbo.DrawChunk(nullptr);
    const DrawBuffersRange& range = OnlyChunkRange(device);
    EXPECT_EQ(kPrimitiveTriangles, range.topology);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), geometrytest::DrawnIndices(device.draws[0]));
}

TEST(DynamicVBO, OnlyTheFirst16384CallerQuadIndicesAreConverted)
{
    VBOChunkDevice device;
    DynamicVBO& vbo = *GetDynamicVBO(device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 20000, 20000, kPrimitiveQuads, chunk));
    uint16_t* quads = static_cast<uint16_t*>(chunk.indices);
    for (uint32_t i = 0; i < 20000; ++i)
        quads[i] = uint16_t(i / 4 * 4 + (3 - i % 4));
    LogCollector log(LogCollector::kQuietConsole);
    vbo.ReleaseChunk(20000, 20000);
    EXPECT_EQ((std::vector<std::string>{"DynamicVBO: 20000 quad indices; only 16384 drawn"}), log.Messages());
    vbo.DrawChunk(nullptr);
    const DrawBuffersRange& range = OnlyChunkRange(device);
    EXPECT_EQ(24576u, range.indexCount) << "4096 quads";
    const std::vector<uint16_t> indices = geometrytest::DrawnIndices(device.draws[0]);
    ASSERT_EQ(24576u, indices.size());
    EXPECT_EQ((std::vector<uint16_t>{3, 2, 1, 3, 1, 0}), std::vector<uint16_t>(indices.begin(), indices.begin() + 6)) << "quad (a, b, c, d) is (a, b, c) and (a, c, d)";
    EXPECT_EQ((std::vector<uint16_t>{16383, 16382, 16381, 16383, 16381, 16380}), std::vector<uint16_t>(indices.end() - 6, indices.end()));
}

TEST(DynamicVBO, FailedRequestsHandOutNothingAndDrawNothing)
{
    struct Case
    {
        const char* what;
        uint32_t indexStride;
        uint32_t maxIndices;
        GfxPrimitiveType topology;
        int32_t failWritesOf;
    };
    const Case cases[] = {
        {"quads with 32-bit indices on a device without quads", 4, 6, kPrimitiveQuads, kSharedGeometryNone},
        {"vertex memory that cannot be mapped", 2, 6, kPrimitiveTriangles, kSharedGeometryVertex},
        {"index memory that cannot be mapped", 2, 6, kPrimitiveTriangles, kSharedGeometryIndex},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VBOChunkDevice device;
        DynamicVBO& vbo = *GetDynamicVBO(device);
        DynamicVBOChunk chunk;
        // Both shared buffers exist before the failing request.
        ASSERT_TRUE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
        vbo.ReleaseChunk(4, 6);
        device.failWritesOf = c.failWritesOf;
        EXPECT_FALSE(vbo.GetChunkWithIndexStride(16, 4, c.indexStride, c.maxIndices, c.topology, chunk));
        EXPECT_EQ(nullptr, chunk.vertices);
        EXPECT_EQ(nullptr, chunk.indices);
        EXPECT_EQ(-1, vbo.GetTopology());
        EXPECT_EQ(0u, vbo.GetVertexCount());
        vbo.DrawChunk(nullptr);
        EXPECT_TRUE(device.draws.empty());
    }
}

TEST(DynamicVBO, EmptyCommitsDrawNothing)
{
    VBOChunkDevice device;
    DynamicVBO& vbo = *GetDynamicVBO(device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(16, 8, 0, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(0, 0);
    vbo.DrawChunk(nullptr);
    ASSERT_TRUE(vbo.GetChunk(16, 8, 12, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(8, 0);
    vbo.DrawChunk(nullptr);
    ASSERT_TRUE(vbo.GetChunk(16, 3, 0, kPrimitiveQuads, chunk));
    vbo.ReleaseChunk(3, 0);
    vbo.DrawChunk(nullptr);
    EXPECT_TRUE(device.draws.empty()) << "no vertices, indices asked for and none written, fewer than four quad vertices";
}

TEST(DynamicVBO, EachThreadWritesIntoItsOwnSharedBuffersUntilAllAreReleased)
{
    VBOChunkDevice device;
    GfxBuffer* buffers[2][2] = {};
    uint64_t offsets[2] = {};
    auto reserve = [&device](GfxBuffer* (&out)[2], uint64_t& offset) {
        for (int pass = 0; pass < 2; ++pass)
            device.ReserveSharedGeometryBuffer(kSharedGeometryVertex, 10, 16);
        offset = GetSharedGeometryBufferOffset(kSharedGeometryVertex);
        out[0] = GetCurrentSharedGeometryBuffer(kSharedGeometryVertex);
        out[1] = device.ReserveSharedGeometryBuffer(kSharedGeometryIndex, 6, 2).buffer;
    };
    const size_t recordsBefore = GetSharedGeometryRecordCount();
    // The recorder's log is the test thread's.
    device.SetRecording(false);
    std::thread first([&] { reserve(buffers[0], offsets[0]); });
    std::thread second([&] { reserve(buffers[1], offsets[1]); });
    first.join();
    second.join();
    EXPECT_EQ(recordsBefore + 2, GetSharedGeometryRecordCount());
    for (int kind = 0; kind < 2; ++kind)
    {
        ASSERT_NE(nullptr, buffers[0][kind]);
        EXPECT_NE(buffers[0][kind], buffers[1][kind]) << "kind slot " << kind;
    }
    EXPECT_EQ((std::vector<uint64_t>{160, 160}), (std::vector<uint64_t>{offsets[0], offsets[1]})) << "neither moved the other's write offset";
    EXPECT_EQ(nullptr, GetCurrentSharedGeometryBuffer(kSharedGeometryVertex)) << "this thread reserved nothing";

    // The dynamic VBO's release deletes every thread's buffers and what was queued with it.
    DynamicVBO& vbo = *GetDynamicVBO(device);
    device.SetRecording(true);
    device.ClearLines();
    vbo.ReleaseAllBuffers();
    EXPECT_EQ(4u, device.CountCalls("DeleteBuffer"));
    std::thread later([&] { EXPECT_EQ(nullptr, GetCurrentSharedGeometryBuffer(kSharedGeometryVertex)) << "the records are kept, emptied"; });
    later.join();
}
