// The Metal device's scratch memory over the software Metal: offsets within a block, block sizes,
// blocks per frame and their reuse once the GPU is done with them, the full free queue, heaps and
// the blocks a destroyed scratch buffer still had in flight.
#include <gtest/gtest.h>
#include <string>
#include "Kits/Metal/Metal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Runtime/GfxDevice/metal/ScratchMetal.h"

namespace
{
constexpr uint32_t kMiB = 1024 * 1024;

class MetalScratch : public metaltest::MetalFramesSetByTest
{
protected:
    static MTLBuffer* BufferOf(const MetalScratchAllocation& allocation) { return static_cast<MTLBuffer*>(allocation.buffer); }
};

TEST_F(MetalScratch, AnAllocationStartsAtTheUsedBytesRoundedUpToTheAlignment)
{
    SetFrames(10, 5);
    MetalScratchBuffer scratch(kMetalScratchGeneral, 4096, 16, 4);
    MetalScratchAllocation first, second;
    uint8_t* a = static_cast<uint8_t*>(AllocateScratchMetal(scratch, 70, &first, 1));
    uint8_t* b = static_cast<uint8_t*>(AllocateScratchMetal(scratch, 100, &second, 64));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, first.offset);
    EXPECT_EQ(128u, second.offset);
    EXPECT_EQ(100u, second.size);
    EXPECT_EQ(first.buffer, second.buffer);
    EXPECT_EQ(a + 128, b);
    EXPECT_EQ(10u, second.frame);
    EXPECT_EQ("ScratchBuffer0_0", BufferOf(second)->label());
}

TEST_F(MetalScratch, AnAllocationRecordHoldsOneReferenceToItsBuffer)
{
    SetFrames(10, 5);
    MetalScratchBuffer scratch(kMetalScratchGeneral, 4096, 16, 4);
    MetalScratchAllocation allocation;
    AllocateScratchMetal(scratch, 16, &allocation, 1);
    MTLBuffer* buffer = BufferOf(allocation);
    const int32_t held = buffer->retainCount();
    {
        MetalScratchAllocation copy = allocation;
        MetalScratchAllocation assigned;
        assigned = copy;
        EXPECT_EQ(held + 2, buffer->retainCount());
    }
    EXPECT_EQ(held, buffer->retainCount());
    allocation.Reset();
    EXPECT_EQ(held - 1, buffer->retainCount());
    EXPECT_EQ(nullptr, allocation.buffer);
    EXPECT_EQ(0u, allocation.size);
}

TEST_F(MetalScratch, ARequestAboveTheBlockSizeGetsTheNextPowerOfTwo)
{
    struct Case
    {
        uint32_t request;
        uint64_t length;
    };
    const Case cases[] = {{5 * kMiB, 8 * kMiB}, {4 * kMiB, 4 * kMiB}, {100, 4 * kMiB}, {4 * kMiB + 1, 8 * kMiB}};
    SetFrames(3, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        MetalScratchBuffer scratch(kMetalScratchGeneral, 4 * kMiB, 16, 4);
        MetalScratchAllocation allocation;
        ASSERT_NE(nullptr, AllocateScratchMetal(scratch, c.request, &allocation, 1));
        EXPECT_EQ(c.length, BufferOf(allocation)->length());
        EXPECT_EQ(0u, allocation.offset);
    }
}

TEST_F(MetalScratch, FramesNeverShareABlockAndABlockReturnsOnlyOnceTheGpuHasPassedItsStamp)
{
    // Frame 10 and 11 take a block each; frame 12 reuses frame 10's only when the completed
    // frame is above 10.
    struct Case
    {
        uint32_t completedAtTwelve;
        bool reused;
    };
    for (const Case& c : {Case{10, false}, Case{11, true}})
    {
        SCOPED_TRACE(c.completedAtTwelve);
        MetalScratchBuffer scratch(kMetalScratchGeneral, 4096, 16, 4);
        MetalScratchAllocation tenth, eleventh, twelfth;
        SetFrames(10, 9);
        AllocateScratchMetal(scratch, 16, &tenth, 1);
        const ScratchBlockMetal* tenthBlock = scratch.GetCurrentBlock();
        SetFrames(11, 10);
        AllocateScratchMetal(scratch, 16, &eleventh, 1);
        EXPECT_NE(tenth.buffer, eleventh.buffer);
        EXPECT_NE(tenthBlock, scratch.GetCurrentBlock());
        SetFrames(12, c.completedAtTwelve);
        AllocateScratchMetal(scratch, 16, &twelfth, 1);
        EXPECT_EQ(c.reused, twelfth.buffer == tenth.buffer);
        EXPECT_EQ(c.reused, scratch.GetCurrentBlock() == tenthBlock);
        EXPECT_NE(eleventh.buffer, twelfth.buffer);
        EXPECT_EQ(12u, scratch.GetCurrentBlock()->stamp);
        EXPECT_EQ(0u, twelfth.offset);
    }
}

TEST_F(MetalScratch, WithSixteenBusyFreeBlocksTheFrontBlockGetsANewBuffer)
{
    MetalScratchBuffer scratch(kMetalScratchGeneral, 4096, 16, 4);
    MetalScratchAllocation allocation;
    for (uint32_t frame = 1; frame <= 16; ++frame)
    {
        SetFrames(frame, 0);
        AllocateScratchMetal(scratch, 16, &allocation, 1);
    }
    ASSERT_EQ(15u, scratch.GetFreeQueue().size());
    ASSERT_EQ(1u, scratch.GetFreeQueue().front()->stamp);
    const ScratchBlockMetal* front = scratch.GetFreeQueue().front();
    // Kept alive so that the new buffer cannot be made at its address.
    kits::Ref<MTLBuffer> oldBuffer(static_cast<MTLBuffer*>(front->buffer));
    SetFrames(17, 0);
    AllocateScratchMetal(scratch, 16, &allocation, 1);
    EXPECT_EQ(front, scratch.GetCurrentBlock());
    EXPECT_NE(static_cast<void*>(oldBuffer.get()), scratch.GetCurrentBlock()->buffer);
    EXPECT_EQ(allocation.buffer, scratch.GetCurrentBlock()->buffer);
    EXPECT_EQ(17u, scratch.GetCurrentBlock()->stamp);
    EXPECT_EQ(15u, scratch.GetFreeQueue().size());
    EXPECT_EQ(2u, scratch.GetFreeQueue().front()->stamp);
    EXPECT_EQ("ScratchBuffer0_16", BufferOf(allocation)->label());
}

TEST_F(MetalScratch, PrivateBlocksComeFromTheHeapOnlyWhenTheDeviceHasHeaps)
{
    SetFrames(4, 2);
    for (bool heaps : {false, true})
    {
        SCOPED_TRACE(heaps);
        GetGraphicsCaps().metal.hasHeaps = heaps;
        MetalScratchBuffer scratch(kMetalScratchPrivate, 4 * kMiB, 1, 4);
        scratch.SetHeapSize(64 * kMiB);
        MetalScratchAllocation allocation;
        // Without heaps an ordinary device buffer, which the CPU reaches.
        EXPECT_EQ(heaps, AllocateScratchMetal(scratch, 256, &allocation, 1) == nullptr);
        ASSERT_NE(nullptr, allocation.buffer);
        MTLBuffer* buffer = BufferOf(allocation);
        EXPECT_EQ(4 * kMiB, buffer->length());
        EXPECT_EQ(heaps ? MTLStorageModePrivate : MTLStorageModeShared, buffer->storageMode());
        EXPECT_EQ(heaps, buffer->heap() != nullptr);
        EXPECT_EQ(heaps, scratch.GetHeap() != nullptr);
        EXPECT_EQ(heaps, ReleaseScratchHeapBufferMetal(scratch, allocation));
        if (!heaps)
            continue;
        MTLHeap* heap = static_cast<MTLHeap*>(scratch.GetHeap()->heap);
        EXPECT_EQ(64 * kMiB, heap->size());
        EXPECT_EQ("HeapScratchBuffer5", heap->label());
        EXPECT_EQ(MTLPurgeableStateVolatile, heap->purgeableState());
        // Queued once, made aliasable at the next frame advance.
        ReleaseScratchHeapBufferMetal(scratch, allocation);
        EXPECT_EQ(1u, scratch.GetAliasQueueLength());
        SetFrames(5, 2);
        AdvanceScratchFrameMetal(scratch);
        EXPECT_EQ(0u, scratch.GetAliasQueueLength());
        EXPECT_TRUE(buffer->isAliasable());
    }
}

TEST_F(MetalScratch, ABlockInFlightOutlivesItsScratchBufferUntilTheGpuIsDone)
{
    ScratchBlockQueueMetal& retired = Resources().GetRetiredScratchBlocks();
    ReleaseRetiredScratchBlocksMetal(retired, true);
    SetFrames(21, 20);
    kits::Ref<MTLBuffer> inFlight;
    {
        MetalScratchBuffer scratch(kMetalScratchBufferOwned, 64, 16, 4);
        MetalScratchAllocation allocation;
        AllocateScratchMetal(scratch, 64, &allocation, 1);
        inFlight = kits::Ref<MTLBuffer>(BufferOf(allocation));
    }
    ASSERT_EQ(1u, retired.size());
    EXPECT_EQ(static_cast<void*>(inFlight.get()), retired.front()->buffer);
    // Examined on every tenth frame only, and freed once the completed frame passes its stamp.
    struct Step
    {
        uint32_t frame;
        uint32_t completed;
        size_t left;
    };
    for (const Step& step : {Step{25, 24, 1}, Step{30, 21, 1}, Step{31, 22, 1}, Step{40, 22, 0}})
    {
        SCOPED_TRACE(step.frame);
        SetFrames(step.frame, step.completed);
        ReleaseRetiredScratchBlocksMetal(retired, false);
        EXPECT_EQ(step.left, retired.size());
    }
}

TEST_F(MetalScratch, TrimmingFreesAThirdOfTheIdleBlocksEverySixtiethFrameDownToTheKeptOnes)
{
    MetalScratchBuffer scratch(kMetalScratchGeneral, 4096, 16, 4);
    // One block in each of ten frames (keep limit 3, below the minimum of 4), then the GPU
    // passes them all.
    for (uint32_t frame = 1; frame <= 10; ++frame)
    {
        SetFrames(frame, 0);
        AllocateScratchMetal(scratch, 16, nullptr, 1);
        AdvanceScratchFrameMetal(scratch);
    }
    ASSERT_EQ(9u, scratch.GetFreeQueue().size());
    EXPECT_EQ(3u, scratch.GetKeepLimit());
    for (uint32_t frame = 11; frame < 60; ++frame)
    {
        SetFrames(frame, 100);
        AdvanceScratchFrameMetal(scratch);
    }
    EXPECT_EQ(9u, scratch.GetFreeQueue().size());
    // The sixtieth advance: nine idle blocks, (9 - 1) / 3 = 2 freed.
    SetFrames(60, 100);
    AdvanceScratchFrameMetal(scratch);
    EXPECT_EQ(7u, scratch.GetFreeQueue().size());
    // Sixty more: (7 - 1) / 3 = 2, then one more would go below the four kept.
    for (uint32_t frame = 61; frame <= 120; ++frame)
    {
        SetFrames(frame, 200);
        AdvanceScratchFrameMetal(scratch);
    }
    EXPECT_EQ(5u, scratch.GetFreeQueue().size());
    for (uint32_t frame = 121; frame <= 180; ++frame)
    {
        SetFrames(frame, 300);
        AdvanceScratchFrameMetal(scratch);
    }
    EXPECT_EQ(4u, scratch.GetFreeQueue().size());
}
} // namespace
