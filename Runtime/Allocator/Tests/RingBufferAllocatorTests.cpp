#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/RingBufferAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogMessages.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using RingLog = LogMessages;

// Offsets of blocks (header included) inside the buffer, from the first block handed out at 0.
struct Ring
{
    RingBufferAllocator ring;
    uint8_t* base = nullptr;
    explicit Ring(size_t capacity) : ring(capacity, MemLabelIdentifier::Texture) {}
    int Allocate(size_t size)
    {
        uint8_t* p = static_cast<uint8_t*>(ring.Allocate(size));
        if (p == nullptr)
            return -1;
        if (base == nullptr)
            base = p - RingBufferAllocator::kHeaderSize;
        return int(p - RingBufferAllocator::kHeaderSize - base);
    }
    void Free(int offset) { ring.Free(base + offset + RingBufferAllocator::kHeaderSize); }
};
}

TEST(RingBufferAllocator, CapacityAndEmptyBufferRequests)
{
    InitializeMemoryManagerForTests();
    Ring r(61);
    EXPECT_EQ(64u, r.ring.GetCapacity());
    EXPECT_TRUE(r.ring.IsEmpty());
    EXPECT_EQ(-1, r.Allocate(57)); // 57 + 8 rounds to 68
    EXPECT_EQ(-1, r.Allocate(SIZE_MAX - 4));
    EXPECT_EQ(0, r.Allocate(56)); // 64: the whole buffer
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(r.base) % 16);
    EXPECT_FALSE(r.ring.IsEmpty());
    EXPECT_EQ(-1, r.Allocate(0));
    r.Free(0);
    EXPECT_TRUE(r.ring.IsEmpty());
    EXPECT_EQ(0, r.Allocate(1));
}

TEST(RingBufferAllocator, OldestFreedLastReclaimsEverythingAtOnce)
{
    InitializeMemoryManagerForTests();
    Ring r(64);
    EXPECT_EQ(0, r.Allocate(8));
    EXPECT_EQ(16, r.Allocate(8));
    EXPECT_EQ(32, r.Allocate(8));
    r.Free(32);
    r.Free(16);
    EXPECT_FALSE(r.ring.IsEmpty());
    EXPECT_EQ(-1, r.Allocate(24)); // 32 bytes: 16 left at the end, nothing before the oldest
    r.Free(0);
    EXPECT_EQ(0, r.Allocate(24)); // all three went back together; the buffer restarts at 0
    EXPECT_EQ(32, r.Allocate(24));
}

TEST(RingBufferAllocator, BlockFreedInTheMiddleWaitsForOlderBlocks)
{
    InitializeMemoryManagerForTests();
    Ring r(64);
    EXPECT_EQ(0, r.Allocate(8));
    EXPECT_EQ(16, r.Allocate(8));
    EXPECT_EQ(32, r.Allocate(8));
    r.Free(16);
    EXPECT_EQ(-1, r.Allocate(9)); // 20 needed: 16 at the end, and the middle block waits
    r.Free(0);
    // 0 and 16 are reclaimed; the oldest live block is at 32, so the start has 32 bytes.
    EXPECT_EQ(0, r.Allocate(16));
    // Live blocks now wrap: only the gap between the newest (ending at 24) and the oldest.
    EXPECT_EQ(24, r.Allocate(0));
    EXPECT_EQ(-1, r.Allocate(0));
    // Reclaiming past the block at 32 follows its wrap mark to the start: the oldest is at 0
    // again and the end of the buffer is free.
    r.Free(32);
    EXPECT_EQ(32, r.Allocate(24));
}

TEST(RingBufferAllocator, ExactRoomAtTheEndFitsAndOneByteMoreWraps)
{
    InitializeMemoryManagerForTests();
    struct Case { size_t request; int expectedOffset; };
    const Case cases[] = {
        { 8, 48 }, // 16 bytes: exactly the room left at the end
        { 9, 0 },  // 20 bytes: wraps to the start, where the freed first block left 32
        { 33, -1 }, // 44 bytes: neither at the end nor before the oldest block
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        Ring r(64);
        ASSERT_EQ(0, r.Allocate(24));
        ASSERT_EQ(32, r.Allocate(8));
        r.Free(0);
        EXPECT_EQ(c.expectedOffset, r.Allocate(c.request));
    }
}

TEST(RingBufferAllocator, ForeignPointersAreReportedAndIgnored)
{
    InitializeMemoryManagerForTests();
    Ring r(64);
    ASSERT_EQ(0, r.Allocate(8));
    uint64_t elsewhere[4] = {};
    RingLog log;
    r.ring.Free(nullptr);
    r.ring.Free(&elsewhere[2]);
    r.ring.Free(r.base + 12); // inside the buffer but not a block start
    EXPECT_EQ(2u, log.messages.size());
    EXPECT_FALSE(r.ring.IsEmpty());
    r.Free(0);
    EXPECT_TRUE(r.ring.IsEmpty());
}
