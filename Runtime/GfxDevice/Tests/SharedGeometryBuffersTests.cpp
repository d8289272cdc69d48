// The shared geometry buffers, the chunk buffers of default vertex data, the quads index
// buffers and the draw of geometry-job output, over the recorder device (real memory).
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/Tests/GeometryTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// A recorder whose shared geometry buffers go with it.
class SharedGeometryDevice : public GfxDeviceRecorder
{
public:
    explicit SharedGeometryDevice(GfxDeviceRenderer renderer = kGfxRendererNull) : GfxDeviceRecorder(renderer) {}
    ~SharedGeometryDevice() override { ReleaseSharedGeometryBuffers(*this); }
};

struct Reservation
{
    GfxBuffer* buffer;
    uint64_t start;
};

Reservation Reserve(GfxDevice& device, int32_t kind, uint32_t count, uint32_t stride)
{
    const GeometryBufferReference reference = GetSharedGeometryBuffer(device, kind, count, stride);
    EXPECT_FALSE(reference.owned);
    EXPECT_EQ(kind == kSharedGeometryVertex ? kSharedGeometryVertex : kSharedGeometryIndex, reference.sharedKind);
    return {reference.buffer, GetSharedGeometryBufferOffset(kind)};
}

template<typename T>
std::vector<T> ValuesOf(GfxBuffer* buffer, size_t first, size_t count)
{
    return geometrytest::Read<T>(buffer, first * sizeof(T), count);
}
}

TEST(SharedGeometryBuffer, AReservationIsAppendedWhileItFitsAndRestartsAtZeroWhenItDoesNot)
{
    SharedGeometryDevice device;
    const Reservation first = Reserve(device, kSharedGeometryVertex, 1000, 4);
    ASSERT_NE(nullptr, first.buffer);
    EXPECT_EQ(kSharedGeometryAppend, GetSharedGeometryReservationMode());
    EXPECT_EQ(0u, first.start);
    EXPECT_EQ(4008u, Reserve(device, kSharedGeometryVertex, 10, 12).start) << "4000 rounded up to the stride";
    const Reservation restarted = Reserve(device, kSharedGeometryVertex, 87300, 12);
    EXPECT_EQ(first.buffer, restarted.buffer);
    EXPECT_EQ(0u, restarted.start);
    EXPECT_EQ(1u, device.CountCalls("CreateBuffer"));
}

TEST(SharedGeometryBuffer, TheFirstReservationDecidesTheModeFromTheRenderer)
{
    const struct
    {
        GfxDeviceRenderer renderer;
        SharedGeometryReservationMode mode;
    } cases[] = {{kGfxRendererNull, kSharedGeometryAppend}, {kGfxRendererOpenGLES3x, kSharedGeometryAppend}, {kGfxRendererOpenGLES20, kSharedGeometryAppend}, {kGfxRendererMetal, kSharedGeometryRestart}};
    for (const auto& c : cases)
    {
        SharedGeometryDevice device(c.renderer);
        EXPECT_EQ(kSharedGeometryUndecided, GetSharedGeometryReservationMode());
        Reserve(device, kSharedGeometryIndex, 6, 2);
        EXPECT_EQ(c.mode, GetSharedGeometryReservationMode()) << "renderer " << int(c.renderer);
        EXPECT_EQ(c.mode == kSharedGeometryAppend ? 12u : 0u, Reserve(device, kSharedGeometryIndex, 6, 2).start);
    }
}

TEST(SharedGeometryBuffer, BuffersAreMadeForAtLeastTheirMinimumInWholeSteps)
{
    const struct
    {
        int32_t kind;
        uint32_t bytes;
        uint64_t size;
        uint32_t target;
    } cases[] = {
        {kSharedGeometryVertex, 1, 1048576, GfxBufferDesc::kGfxBufferTargetVertex},
        {kSharedGeometryVertex, 1048577, 1048576 + 65536, GfxBufferDesc::kGfxBufferTargetVertex},
        {kSharedGeometryIndex, 1, 131072, GfxBufferDesc::kGfxBufferTargetIndex},
        {kSharedGeometryIndex, 131073, 131072 + 2048, GfxBufferDesc::kGfxBufferTargetIndex},
        {0, 2, 131072, GfxBufferDesc::kGfxBufferTargetIndex},
    };
    for (const auto& c : cases)
    {
        SharedGeometryDevice device;
        GfxBuffer* buffer = Reserve(device, c.kind, c.bytes, 1).buffer;
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(c.size, buffer->GetSize()) << c.kind << " " << c.bytes;
        EXPECT_EQ(c.target, buffer->GetDesc().target);
        EXPECT_EQ(1u, buffer->GetDesc().dynamicVBO);
    }
}

TEST(SharedGeometryBuffer, AReplacedBufferOutlivesTheFrameThatReplacedIt)
{
    SharedGeometryDevice device;
    GfxBuffer* small = Reserve(device, kSharedGeometryVertex, 16, 4).buffer;
    GfxBuffer* large = Reserve(device, kSharedGeometryVertex, 2 * 1048576, 1).buffer;
    EXPECT_NE(small, large);
    EXPECT_EQ(2 * 1048576u, large->GetSize());
    EXPECT_EQ(1u, GetReleasedSharedGeometryBufferCount());
    EndOfFrameGfxDeviceCleanup(device);
    EXPECT_EQ(0u, device.CountCalls("DeleteBuffer")) << "draws of the frame may still read it";
    EndOfFrameGfxDeviceCleanup(device);
    EXPECT_EQ(1u, device.CountCalls("DeleteBuffer"));
    EXPECT_EQ(0u, GetFreeSharedGeometryBufferCount());
}

TEST(SharedGeometryBuffer, AReservationBeyondAnyBufferIsRefused)
{
    SharedGeometryDevice device;
    LogCollector log(LogCollector::kQuietConsole);
    const GeometryBufferReference reference = GetSharedGeometryBuffer(device, kSharedGeometryVertex, 0x40000000, 16);
    EXPECT_EQ(nullptr, reference.buffer);
    EXPECT_EQ(1, log.Count("more than a shared geometry buffer holds"));
    EXPECT_EQ(0u, device.CountCalls("CreateBuffer"));
}

TEST(SharedGeometryBuffer, TheNextReservationWaitsForTheJobsStillWritingTheBuffer)
{
    // Restarting hands out memory the job writes; appending would map the buffer a second time
    // while the job holds it mapped.
    for (GfxDeviceRenderer renderer : {kGfxRendererMetal, kGfxRendererOpenGLES3x})
    {
        SCOPED_TRACE(int(renderer));
        SharedGeometryDevice device(renderer);
        const GeometryBufferReference vertices = GetSharedGeometryBuffer(device, kSharedGeometryVertex, 4, 16);
        DynamicVBOGeometryJobEntry entry = {nullptr, nullptr, 4, 0, 16, 0};
        DynamicVBOGeometryJobHeader header;
        header.entries = &entry;
        GeometryJobFence fence = GetGeometryJobTasks().CreateFence(true);
        device.ScheduleDynamicVBOGeometryJobs(fence, [](void*, uint32_t) {}, nullptr, nullptr, &header, 1, vertices, GeometryBufferReference());
        device.ClearLines();
        Reserve(device, kSharedGeometryVertex, 4, 16);
        EXPECT_EQ(1u, device.CountCalls("EndBufferWrite")) << "the job's writes are ended first";
        device.PutGeometryJobGroupHandle(fence);
        EXPECT_EQ(1u, device.CountCalls("EndBufferWrite"));
        EndOfFrameGfxDeviceCleanup(device);
    }
}

TEST(SharedGeometryBuffer, GeometryJobDrawsMoveTheirRangesToTheReservations)
{
    SharedGeometryDevice device;
    Reserve(device, kSharedGeometryVertex, 5, 24);
    Reserve(device, kSharedGeometryIndex, 9, 2);
    const GeometryBufferReference vertices = GetSharedGeometryBuffer(device, kSharedGeometryVertex, 4, 24);
    const GeometryBufferReference indices = GetSharedGeometryBuffer(device, kSharedGeometryIndex, 6, 2);
    ASSERT_EQ(120u, GetSharedGeometryBufferOffset(kSharedGeometryVertex));
    ASSERT_EQ(18u, GetSharedGeometryBufferOffset(kSharedGeometryIndex));
    DrawBuffersRange ranges[2];
    ranges[0].indexCount = 6;
    ranges[0].vertexCount = 4;
    ranges[1].firstIndexByte = 4;
    ranges[1].baseVertex = 1;
    device.DrawBuffersFromGeometryJob(vertices, 24, indices, 2, kGeometryJobNoFence, ranges, 2, nullptr);
    ASSERT_EQ(1u, device.draws.size());
    const GfxDeviceRecorder::RecordedDraw& draw = device.draws[0];
    EXPECT_EQ(vertices.buffer, draw.streams[0].buffer);
    EXPECT_EQ(24u, draw.streams[0].stride);
    EXPECT_EQ(indices.buffer, draw.indexBuffer);
    EXPECT_EQ((std::vector<uint32_t>{18, 5, 22, 6}), (std::vector<uint32_t>{draw.ranges[0].firstIndexByte, draw.ranges[0].baseVertex, draw.ranges[1].firstIndexByte, draw.ranges[1].baseVertex}));

    // Default vertex data for the second stream covers the vertices where the draw reads them.
    VertexChannelsInfo twoStreams;
    std::memset(&twoStreams, 0, sizeof(twoStreams));
    twoStreams.channels[0] = VertexChannelInfo{0, 0, 0, 3};
    twoStreams.channels[1] = VertexChannelInfo{1, 0, 2, 4};
    VertexDeclaration declaration(twoStreams);
    device.DrawBuffersFromGeometryJob(vertices, 24, indices, 2, kGeometryJobNoFence, ranges, 1, &declaration);
    ASSERT_EQ(2u, device.draws.size());
    ASSERT_EQ(2u, device.draws[1].streams.size());
    EXPECT_EQ(16u, device.draws[1].streams[1].stride);
    EXPECT_GE(device.draws[1].streams[1].buffer->GetSize(), (5u + 4u) * 16u);
    device.draws.pop_back();

    // A buffer of its own draws as given.
    GeometryBufferReference own = vertices;
    own.owned = true;
    device.DrawBuffersFromGeometryJob(own, 24, GeometryBufferReference(), 0, kGeometryJobNoFence, ranges, 1, nullptr);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(nullptr, device.draws[1].indexBuffer);
    EXPECT_EQ(0u, device.draws[1].ranges[0].firstVertex);
}

TEST(ChunkBuffers, HoldAtLeastTheElementsAskedForInPowersOfTwo)
{
    SharedGeometryDevice device;
    uint32_t elementSize = 0;
    GfxBuffer* normals = device.GetChunkBuffer(1, 5, elementSize);
    ASSERT_NE(nullptr, normals);
    EXPECT_EQ(28u, elementSize);
    EXPECT_EQ(8u * 28u, normals->GetSize());
    EXPECT_EQ(GfxBufferDesc::kGfxBufferTargetVertex, normals->GetDesc().target);
    for (size_t element = 0; element < 8; ++element)
        EXPECT_EQ((std::vector<float>{0, 0, -1, 1, 0, 0, -1}), ValuesOf<float>(normals, element * 7, 7)) << element;
    EXPECT_EQ(normals, device.GetChunkBuffer(1, 6, elementSize)) << "a buffer that holds enough is kept";
    EXPECT_EQ(1u, device.CountCalls("CreateBuffer"));

    GfxBuffer* packed = device.GetChunkBuffer(0, 9, elementSize);
    EXPECT_EQ(16u, elementSize);
    EXPECT_EQ(16u * 16u, packed->GetSize());
    EXPECT_EQ((std::vector<uint32_t>{0x00FF0000u, 0xFF0000FFu, 0xFFFFFFFFu, 0u}), ValuesOf<uint32_t>(packed, 15 * 4, 4));
    GfxBuffer* grown = device.GetChunkBuffer(0, 17, elementSize);
    EXPECT_EQ(32u * 16u, grown->GetSize());
    EXPECT_EQ(1u, device.CountCalls("DeleteBuffer"));
}

TEST(QuadIndexBuffer, SixteenBitUpTo16384QuadsThenThirtyTwoBitOrNone)
{
    SharedGeometryDevice device;
    GfxBuffer* small = GetQuadsIndexBuffer(device, 16384);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(196608u, small->GetSize());
    EXPECT_EQ(GfxBufferDesc::kGfxBufferTargetIndex, small->GetDesc().target);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), ValuesOf<uint16_t>(small, 0, 12));
    EXPECT_EQ((std::vector<uint16_t>{65532, 65533, 65534, 65532, 65534, 65535}), ValuesOf<uint16_t>(small, 98304 - 6, 6));
    EXPECT_EQ(small, GetQuadsIndexBuffer(device, 1));

    GfxBuffer* large = GetQuadsIndexBuffer(device, 16385);
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(16385u * 24u, large->GetSize());
    EXPECT_EQ(4u, large->GetDesc().stride);
    EXPECT_EQ((std::vector<uint32_t>{65536, 65537, 65538, 65536, 65538, 65539}), ValuesOf<uint32_t>(large, 16384 * 6, 6));
    EXPECT_EQ(large, GetQuadsIndexBuffer(device, 16000 + 385));
    GetQuadsIndexBuffer(device, 20000);
    EXPECT_EQ(1u, device.CountCalls("DeleteBuffer")) << "a larger request makes the buffer again";

    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.has32BitIndexBuffers;
    caps.has32BitIndexBuffers = false;
    EXPECT_EQ(nullptr, GetQuadsIndexBuffer(device, 16385));
    caps.has32BitIndexBuffers = saved;
}
