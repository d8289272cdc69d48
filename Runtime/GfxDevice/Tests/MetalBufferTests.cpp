// The Metal device's buffers over the software Metal: writes in place or into a fresh region,
// what a recorded draw keeps reading, write ranges, compute buffers and their map, zero sizes,
// the dynamic-geometry buffer and waiting for a buffer's GPU writer.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/Metal/Metal.h"
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class MetalBuffers : public metaltest::MetalFramesSetByTest
{
protected:
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            Resources().DeleteBuffer(buffer);
        metaltest::MetalFramesSetByTest::TearDown();
    }
    // A buffer of the size, target bits and mode, given the bytes 0, 1, 2 ... when asked.
    BufferMetal& Make(uint64_t size, uint32_t target, uint32_t mode, bool withData = true, ComputeBufferID id = 0)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.updateMode = mode;
        desc.computeBufferID = id;
        GfxBuffer* buffer = Resources().CreateBuffer(desc);
        m_Buffers.push_back(buffer);
        std::vector<uint8_t> data(static_cast<size_t>(size));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i);
        Resources().UpdateBuffer(buffer, withData ? data.data() : nullptr, 0);
        return *static_cast<BufferMetal*>(buffer);
    }
    void Delete(BufferMetal& buffer)
    {
        m_Buffers.erase(std::find(m_Buffers.begin(), m_Buffers.end(), &buffer));
        Resources().DeleteBuffer(&buffer);
    }
    static uint8_t* Region(const BufferMetal& buffer) { return buffer.allocation.contents + buffer.allocation.offset; }

    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(MetalBuffers, AWriteMovesTheBufferOnlyWhenTheGpuMayStillReadItsRegion)
{
    // Frame 50 with frame 40 the last completed: a region last used in frame 50 may be read,
    // one last used in frame 30 may not.
    struct Case
    {
        uint32_t mode;
        uint32_t lastUse;
        bool inPlace;
    };
    const Case cases[] = {{0, 50, true}, {4, 50, true}, {1, 50, false}, {2, 50, false}, {1, 30, true}};
    SetFrames(50, 40);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " last use " << c.lastUse);
        BufferMetal& buffer = Make(64, GfxBufferDesc::kGfxBufferTargetVertex, c.mode);
        buffer.allocation.frame = c.lastUse;
        for (int write = 0; write < 2; ++write)
        {
            uint8_t* before = Region(buffer);
            uint8_t* pointer = static_cast<uint8_t*>(Resources().BeginBufferWrite(&buffer, 8, 4));
            ASSERT_NE(nullptr, pointer);
            EXPECT_EQ(c.inPlace, pointer == before + 8);
            EXPECT_EQ(Region(buffer) + 8, pointer);
            std::memset(pointer, 0xEE, 4);
            Resources().EndBufferWrite(&buffer, 4);
            EXPECT_EQ(50u, buffer.allocation.frame);
            // The bytes the write left alone came along.
            EXPECT_EQ(7, Region(buffer)[7]);
            EXPECT_EQ(12, Region(buffer)[12]);
            EXPECT_EQ(63, Region(buffer)[63]);
            buffer.allocation.frame = c.lastUse;
        }
    }
}

TEST_F(MetalBuffers, ADrawKeepsTheBytesItWasRecordedWithWhenTheDynamicBufferIsWrittenAfterIt)
{
    BufferMetal& buffer = Make(64, GfxBufferDesc::kGfxBufferTargetVertex, 1);
    OpenPassOnBackBuffer();
    MTLRenderCommandEncoder* encoder = static_cast<MTLRenderCommandEncoder*>(Encoder().GetRenderEncoder());
    encoder->setVertexBuffer(static_cast<MTLBuffer*>(buffer.allocation.buffer), buffer.allocation.offset, 0);
    encoder->drawPrimitives(3, 0, 3);
    // The draw marks the region used in this frame.
    buffer.allocation.frame = GetMetalFrameCounter();
    uint8_t* pointer = static_cast<uint8_t*>(Resources().BeginBufferWrite(&buffer, 0, 0));
    ASSERT_NE(nullptr, pointer);
    std::memset(pointer, 0xAB, 64);
    Resources().EndBufferWrite(&buffer, 64);
    Encoder().EndRenderEncoding();

    const std::vector<const kits::metal::CommandRecord*> draws = kits::metal::CommandLog(Current(), "drawPrimitives:vertexStart:vertexCount:");
    ASSERT_EQ(1u, draws.size());
    const kits::metal::BoundObject& bound = draws[0]->bound[0].buffers.at(0);
    MTLBuffer* drawn = static_cast<MTLBuffer*>(bound.object.get());
    ASSERT_NE(nullptr, drawn);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(uint8_t(i), drawn->gpuBytes()[bound.offset + i]) << "byte " << i;
    EXPECT_NE(drawn->gpuBytes() + bound.offset, pointer);
    EXPECT_EQ(0xAB, Region(buffer)[0]);
    EXPECT_EQ(0xAB, Region(buffer)[63]);
}

TEST_F(MetalBuffers, AWriteRangeStaysInsideTheRegion)
{
    struct Case
    {
        uint64_t offset;
        uint64_t size;
        bool allowed;
    };
    const Case cases[] = {{16, 0, true}, {16, 48, true}, {16, 49, false}, {64, 0, true}, {65, 0, false}, {0, 65, false}, {UINT64_MAX, 2, false}};
    BufferMetal& buffer = Make(64, GfxBufferDesc::kGfxBufferTargetIndex, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset << " + " << c.size);
        LogCollector log(LogCollector::kQuietConsole);
        uint8_t* pointer = static_cast<uint8_t*>(Resources().BeginBufferWrite(&buffer, c.offset, c.size));
        if (c.allowed)
        {
            EXPECT_EQ(Region(buffer) + c.offset, pointer);
            EXPECT_TRUE(log.Entries().empty());
        }
        else
        {
            EXPECT_EQ(nullptr, pointer);
            ASSERT_EQ(1u, log.Entries().size());
            EXPECT_EQ("Illegal offset/size in BeginBufferWrite()", log.Entries()[0].message);
        }
    }
}

TEST_F(MetalBuffers, AComputeBufferKeepsItsCounterBeforeItsDataAndIsFoundByItsID)
{
    BufferMetal& buffer = Make(1600, 0x10 | 0x80, 0, true, 7);
    EXPECT_EQ(1604u, buffer.allocation.size);
    EXPECT_EQ(4u, buffer.dataOffset);
    EXPECT_EQ(1, buffer.hasCounter);
    EXPECT_EQ(1, buffer.relocateOnWrite);
    uint32_t counter = 1;
    std::memcpy(&counter, Region(buffer), 4);
    EXPECT_EQ(0u, counter);
    for (uint32_t i = 0; i < 1600; ++i)
        ASSERT_EQ(uint8_t(i), Region(buffer)[4 + i]) << "byte " << i;
    EXPECT_EQ("Compute_7", static_cast<MTLBuffer*>(buffer.allocation.buffer)->label());
    EXPECT_EQ(&buffer, FindComputeBufferMetal(7));
    // A relocation keeps the label.
    ASSERT_NE(nullptr, Resources().BeginBufferWrite(&buffer, 4, 16));
    EXPECT_EQ("Compute_7", static_cast<MTLBuffer*>(buffer.allocation.buffer)->label());
    Delete(buffer);
    EXPECT_EQ(nullptr, FindComputeBufferMetal(7));
}

TEST_F(MetalBuffers, AZeroSizeIsServedAsOneByteAfterAMessage)
{
    metaltest::MetalConsoleCapture console;
    BufferMetal& buffer = Make(0, GfxBufferDesc::kGfxBufferTargetVertex, 0, false);
    EXPECT_EQ("Metal: buffer with 0 size was requested\n", console.Printed());
    EXPECT_EQ(1u, buffer.allocation.size);
    EXPECT_NE(nullptr, buffer.allocation.contents);
}

TEST_F(MetalBuffers, TheGraphicsJobsSideRefusesToMakeInitialiseOrDeleteBuffers)
{
    LogCollector log(LogCollector::kQuietConsole);
    GfxDeviceMetalBase& base = Device();
    GfxBufferDesc desc;
    desc.size = 16;
    EXPECT_EQ(nullptr, base.GfxDeviceMetalBase::CreateBuffer(desc));
    BufferMetal& buffer = Make(16, GfxBufferDesc::kGfxBufferTargetVertex, 0);
    void* storage = buffer.allocation.buffer;
    base.GfxDeviceMetalBase::UpdateBuffer(&buffer, nullptr, 0);
    base.GfxDeviceMetalBase::DeleteBuffer(&buffer);
    EXPECT_EQ(storage, buffer.allocation.buffer);
    ASSERT_EQ(3u, log.Entries().size());
    EXPECT_EQ("Can't allocate buffers from graphics jobs", log.Entries()[0].message);
    EXPECT_EQ("Can't initialize buffers from graphics jobs", log.Entries()[1].message);
    EXPECT_EQ("Can't delete buffers from graphics jobs", log.Entries()[2].message);
}

TEST_F(MetalBuffers, TheDynamicGeometryBufferTakesItsRegionsFromTheGeneralScratch)
{
    SetFrames(8, 6);
    GfxScratchMemory* memory = nullptr;
    GfxBuffer* buffer = Resources().CreateDynamicVBOBuffer(&memory, 0, GfxBufferDesc::kGfxBufferTargetVertex, 1);
    ASSERT_NE(nullptr, memory);
    m_Buffers.push_back(buffer);
    BufferMetal& metal = *static_cast<BufferMetal*>(buffer);
    EXPECT_EQ(0, metal.ownsStorage);
    EXPECT_EQ(nullptr, metal.scratch);
    EXPECT_EQ(0u, metal.GetSize());
    memory->MapFreshRegion(buffer, 100);
    const uint32_t first = metal.allocation.offset;
    EXPECT_EQ(0u, first % 64);
    EXPECT_EQ(100u, metal.GetSize());
    EXPECT_EQ(100u, metal.allocation.size);
    EXPECT_EQ(8u, metal.allocation.frame);
    EXPECT_EQ(GetMetalProcessState().gfxDevice->GetGeneralScratch().GetCurrentBlock()->buffer, metal.allocation.buffer);
    // Written in place, to the end of the region and no further.
    EXPECT_EQ(Region(metal), Resources().BeginBufferWrite(buffer, 0, 0));
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(nullptr, Resources().BeginBufferWrite(buffer, 0, 101));
        EXPECT_EQ(1u, log.Entries().size());
    }
    memory->MapFreshRegion(buffer, 100);
    EXPECT_EQ(first + 128, metal.allocation.offset);
    DestroyGfxScratchMemory(memory);
}

TEST_F(MetalBuffers, WaitingOnTheUncommittedCurrentCommandBufferCommitsItFirst)
{
    for (bool encoderOpen : {false, true})
    {
        SCOPED_TRACE(encoderOpen);
        BufferMetal& buffer = Make(32, 0x10, 0, true, 9);
        if (encoderOpen)
            OpenPassOnBackBuffer();
        kits::Ref<MTLCommandBuffer> writer(Current());
        ASSERT_TRUE(writer);
        ASSERT_EQ(MTLCommandBufferStatusNotEnqueued, writer->status());
        AssignRetainedMetal(buffer.lastGpuWriter, writer.get());
        buffer.gpuWritePending = 1;
        WaitForBufferGpuWrites(Device(), buffer, kMetalBufferDataWriter);
        EXPECT_EQ(MTLCommandBufferStatusCompleted, writer->status());
        EXPECT_FALSE(Encoder().IsInRenderEncoder());
        EXPECT_NE(writer.get(), Current());
        EXPECT_NE(nullptr, Current());
        EXPECT_EQ(nullptr, buffer.lastGpuWriter);
        EXPECT_EQ(0, buffer.gpuWritePending);
        Delete(buffer);
    }
}
} // namespace
