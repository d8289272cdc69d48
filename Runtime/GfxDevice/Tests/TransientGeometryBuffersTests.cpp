// Transient geometry buffers over the recorder device: the sizes they round to, the free lists of
// the devices that give buffers scratch memory, the buffer pool of the others, and their release
// at the frame's end and at shutdown.
#include <gtest/gtest.h>
#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBufferPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"

namespace
{
int s_LiveScratch = 0;

class CountedScratch : public GfxScratchMemory
{
public:
    CountedScratch() { ++s_LiveScratch; }
    ~CountedScratch() override { --s_LiveScratch; }
    void MapFreshRegion(GfxBuffer*, uint64_t size) override { mapped = size; }
    uint64_t mapped = 0;
};

// A recorder of a given renderer whose dynamic buffers carry scratch memory when it has a pooled
// renderer; everything it made goes with it.
class TransientDevice : public GfxDeviceRecorder
{
public:
    explicit TransientDevice(GfxDeviceRenderer renderer) : GfxDeviceRecorder(renderer) {}
    ~TransientDevice() override { ShutdownSharedGeometryBuffers(*this); }

    GfxBuffer* CreateDynamicVBOBuffer(GfxScratchMemory** scratch, uint64_t size, uint32_t target, uint32_t updateMode) override
    {
        GfxBuffer* buffer = GfxDeviceRecorder::CreateDynamicVBOBuffer(scratch, size, target, updateMode);
        if (UsesPooledTransientBuffers(*this))
            *scratch = KESTU_NEW(CountedScratch, MemLabelIdentifier::GfxDevice);
        return buffer;
    }
};
}

TEST(TransientGeometryBuffers, OnlyTheRenderersThatMapFreshMemoryKeepFreeLists)
{
    const int32_t pooled[] = {13, 16, 18, 21, 22, 23};
    const int32_t others[] = {4, 8, 11, 17, 14, 24};
    for (int32_t renderer : pooled)
        EXPECT_TRUE(UsesPooledTransientBuffers(GfxDeviceRecorder(GfxDeviceRenderer(renderer)))) << renderer;
    for (int32_t renderer : others)
        EXPECT_FALSE(UsesPooledTransientBuffers(GfxDeviceRecorder(GfxDeviceRenderer(renderer)))) << renderer;
}

TEST(TransientGeometryBuffers, SizesRoundUpTo64KForVerticesAnd2KForIndices)
{
    struct Case
    {
        int32_t kind;
        uint64_t size;
        uint64_t rounded;
    };
    const Case cases[] = {{1, 1, 65536}, {1, 65536, 65536}, {1, 65537, 131072}, {2, 2049, 4096}, {2, 1, 2048}, {0, 2048, 2048}};
    for (GfxDeviceRenderer renderer : {kGfxRendererOpenGLES3x, kGfxRendererMetal})
    {
        TransientDevice device(renderer);
        for (const Case& c : cases)
        {
            const TransientGeometryBuffer buffer = AcquireTransientBuffer(device, c.kind, c.size);
            ASSERT_NE(nullptr, buffer.buffer);
            EXPECT_EQ(c.rounded, buffer.buffer->GetSize()) << "renderer " << renderer << ", kind " << c.kind << ", " << c.size << " bytes";
            EXPECT_EQ(c.kind == 1 ? GfxBufferDesc::kGfxBufferTargetVertex : GfxBufferDesc::kGfxBufferTargetIndex, buffer.buffer->GetDesc().target);
            EXPECT_EQ(c.kind, buffer.kind);
        }
    }
}

TEST(TransientGeometryBuffers, APooledDeviceReusesItsBuffersFrameAfterFrame)
{
    {
        TransientDevice device(kGfxRendererMetal);
        const TransientGeometryBuffer first = AcquireTransientBuffer(device, 1, 100);
        ASSERT_NE(nullptr, first.buffer);
        ASSERT_NE(nullptr, first.scratch);
        EXPECT_EQ(65536u, static_cast<CountedScratch*>(first.scratch)->mapped) << "the rounded size reserved in its scratch memory";
        EXPECT_NE(nullptr, first.mapped);
        EXPECT_EQ(1u, first.owned);
        const TransientGeometryBuffer second = AcquireTransientBuffer(device, 1, 100);
        EXPECT_NE(first.buffer, second.buffer) << "a buffer is handed out once a frame";
        EXPECT_EQ(2u, GetFrameTransientBufferCount());
        EXPECT_EQ(2u, device.CountCalls("CreateDynamicVBOBuffer"));

        ReleaseFrameGeometryBuffers(device);
        EXPECT_EQ(0u, GetFrameTransientBufferCount());
        EXPECT_EQ(2u, GetFreeTransientBufferCount(1));
        EXPECT_EQ(0u, GetFreeTransientBufferCount(2));
        const TransientGeometryBuffer again = AcquireTransientBuffer(device, 1, 100);
        EXPECT_TRUE(again.buffer == first.buffer || again.buffer == second.buffer);
        EXPECT_EQ(2u, device.CountCalls("CreateDynamicVBOBuffer"));
        EXPECT_EQ(0u, GetGfxBufferPool().GetIdleCount()) << "nothing went to the pool";
        EXPECT_EQ(2, s_LiveScratch);
        device.ClearLines();
        ShutdownSharedGeometryBuffers(device);
        EXPECT_EQ(2u, device.CountCalls("DeleteBuffer")) << "the frame's buffer went back and both were deleted";
    }
    EXPECT_EQ(0, s_LiveScratch) << "scratch memory is destroyed with its buffer";
}

TEST(TransientGeometryBuffers, OtherDevicesBorrowFromTheBufferPool)
{
    TransientDevice device(kGfxRendererOpenGLES3x);
    const TransientGeometryBuffer first = AcquireTransientBuffer(device, 2, 3000);
    ASSERT_NE(nullptr, first.buffer);
    EXPECT_EQ(nullptr, first.scratch);
    EXPECT_EQ(nullptr, first.mapped);
    EXPECT_EQ(0u, device.CountCalls("CreateDynamicVBOBuffer"));
    EXPECT_EQ(1u, device.CountCalls("CreateBuffer"));
    ReleaseFrameGeometryBuffers(device);
    EXPECT_EQ(1u, GetGfxBufferPool().GetIdleCount());
    EXPECT_EQ(0u, GetFreeTransientBufferCount(2));
    EXPECT_NE(first.buffer, AcquireTransientBuffer(device, 1, 3000).buffer) << "another kind and size is another key";
    EXPECT_EQ(first.buffer, AcquireTransientBuffer(device, 2, 4096).buffer);
    EXPECT_EQ(0u, GetGfxBufferPool().GetIdleCount());
    ReleaseFrameGeometryBuffers(device);
    device.ClearLines();
    ShutdownSharedGeometryBuffers(device);
    EXPECT_EQ(0u, GetGfxBufferPool().GetIdleCount());
    EXPECT_EQ(2u, device.CountCalls("DeleteBuffer"));
}

TEST(TransientGeometryBuffers, IdlePoolBuffersGoAfterTheirAge)
{
    GfxDeviceRecorder device;
    GfxBufferPool pool;
    GfxBuffer* buffer = pool.GetBuffer(device, 256, GfxBufferDesc::kGfxBufferTargetVertex, 16);
    ASSERT_NE(nullptr, buffer);
    pool.ReleaseBuffer(device, buffer);
    for (int sweep = 0; sweep < 15; ++sweep)
        pool.Update(15);
    EXPECT_EQ(1u, pool.GetIdleCount()) << "15 sweeps idle";
    pool.Update(15);
    EXPECT_EQ(0u, pool.GetIdleCount()) << "16 sweeps idle";
    EXPECT_EQ(1u, device.CountCalls("DeleteBuffer"));
}

TEST(TransientGeometryBuffers, ThreadRecordsFreedAtShutdownAreMadeAgainOnTheNextUse)
{
    {
        TransientDevice device(kGfxRendererNull);
        device.ReserveSharedGeometryBuffer(kSharedGeometryVertex, 1, 16);
    }
    ReleaseThreadSharedGeometryRecords();
    EXPECT_EQ(0u, GetSharedGeometryRecordCount());
    TransientDevice device(kGfxRendererNull);
    EXPECT_NE(nullptr, device.ReserveSharedGeometryBuffer(kSharedGeometryVertex, 1, 16).buffer);
    EXPECT_EQ(1u, GetSharedGeometryRecordCount());
}

TEST(TransientGeometryBuffers, EachThreadHasOneRecordOfItsOwn)
{
    SharedGeometryRecord* records[2][2] = {};
    auto take = [&records](int thread) {
        records[thread][0] = &GetThreadSharedGeometryRecord();
        records[thread][1] = &GetThreadSharedGeometryRecord();
    };
    const size_t before = GetSharedGeometryRecordCount();
    std::thread first(take, 0);
    std::thread second(take, 1);
    first.join();
    second.join();
    EXPECT_EQ(records[0][0], records[0][1]) << "made on the thread's first use, then kept";
    EXPECT_EQ(records[1][0], records[1][1]);
    EXPECT_NE(records[0][0], records[1][0]);
    EXPECT_EQ(before + 2, GetSharedGeometryRecordCount()) << "kept after their threads ended, until shutdown";
}
