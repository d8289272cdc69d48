#include <gtest/gtest.h>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Threads/LockFreeRingBuffer.h"

#if defined(__SANITIZE_THREAD__)
constexpr bool kRingTestsUnderThreadSanitizer = true;
#else
constexpr bool kRingTestsUnderThreadSanitizer = false;
#endif

namespace
{
// The reader's side: consumes every committed record, handing each payload to the visitor.
template<typename Visitor>
uint32_t ConsumeCommitted(LockFreeRingBuffer& ring, Visitor visit)
{
    uint32_t records = 0;
    uint32_t read = ring.GetReadOffset();
    const uint32_t committed = ring.GetCommittedOffset();
    std::vector<uint8_t> payload;
    while (read != committed)
    {
        uint32_t length = 0;
        ring.Read(read, &length, sizeof(length));
        payload.resize(length);
        ring.Read(read + 4, payload.data(), length);
        visit(payload);
        read = (read + LockFreeRingBuffer::RecordSize(length)) & (ring.GetCapacity() - 1);
        ++records;
    }
    ring.SetReadOffset(read);
    return records;
}

// Moves every offset of an empty ring to `offset` by passing a record through it.
void MoveEmptyRingTo(LockFreeRingBuffer& ring, uint32_t offset)
{
    ASSERT_EQ(0u, offset % 4);
    if (offset == 0)
        return;
    LockFreeRingBuffer::Record* record = ring.Reserve(offset - 4);
    ASSERT_NE(nullptr, record);
    ring.Commit(record);
    ConsumeCommitted(ring, [](const std::vector<uint8_t>&) {});
    ASSERT_EQ(offset, ring.GetReadOffset());
}
}

TEST(LockFreeRingBuffer, ReserveTakesRecordsUpToTheUnreadData)
{
    // A record may come up to one word short of the read offset; one byte more fails.
    struct Case
    {
        uint32_t start;        // read = reserved = start
        uint32_t firstLength;  // a committed record left unread
        uint32_t length;
        bool fits;
    };
    const Case cases[] = {
        {0, 0, 56, true},      // 60 of 64 bytes
        {0, 0, 57, false},
        {0, 28, 24, true},     // reserved 32, read 0: ends at 60
        {0, 28, 25, false},
        {32, 0, 56, true},     // wraps round, ends at 28
        {32, 12, 40, true},    // reserved 48, read 32: wraps round, ends at 28
        {32, 12, 41, false},
        {32, 52, 0, true},     // reserved 24 behind read 32: ends at 28
        {32, 52, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", first " << c.firstLength << ", length " << c.length);
        LockFreeRingBuffer ring(64);
        MoveEmptyRingTo(ring, c.start);
        if (c.firstLength != 0)
        {
            LockFreeRingBuffer::Record* first = ring.Reserve(c.firstLength);
            ASSERT_NE(nullptr, first);
            ring.Commit(first);
        }
        LockFreeRingBuffer::Record* record = ring.Reserve(c.length);
        EXPECT_EQ(c.fits, record != nullptr);
        if (record != nullptr)
        {
            EXPECT_EQ(c.length, *record);
            ring.Commit(record);
        }
    }
}

TEST(LockFreeRingBuffer, RecordsLargerThanTheRingAreRefused)
{
    LockFreeRingBuffer ring(64);
    EXPECT_EQ(64u, ring.GetCapacity());
    for (uint32_t length : {60u, 61u, 1000u, 0xFFFFFFF0u, 0xFFFFFFFFu})
        EXPECT_EQ(nullptr, ring.Reserve(length)) << length;
    EXPECT_EQ(0u, ring.GetReservedOffset());
    EXPECT_EQ(128u, LockFreeRingBuffer(100).GetCapacity());
}

TEST(LockFreeRingBuffer, PayloadsWrapAroundTheEnd)
{
    LockFreeRingBuffer ring(64);
    MoveEmptyRingTo(ring, 48);
    const char text[] = "a payload that wraps round";
    LockFreeRingBuffer::Record* record = ring.Reserve(sizeof(text));
    ASSERT_NE(nullptr, record);
    // Written in two parts, the second at an offset into the payload.
    ring.Write(record, text, 0, 10);
    ring.Commit(record, text + 10, 10, sizeof(text) - 10);
    std::vector<std::vector<uint8_t>> payloads;
    EXPECT_EQ(1u, ConsumeCommitted(ring, [&](const std::vector<uint8_t>& payload) { payloads.push_back(payload); }));
    ASSERT_EQ(1u, payloads.size());
    EXPECT_EQ(0, memcmp(payloads[0].data(), text, sizeof(text)));
}

TEST(LockFreeRingBuffer, ProducersCommitInReservationOrder)
{
    constexpr int kProducers = 4;
    const int perProducer = kRingTestsUnderThreadSanitizer ? 2000 : 20000;
    LockFreeRingBuffer ring(1024);
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
            {
                // Variable lengths, so records wrap at every position.
                const uint32_t payload[3] = {uint32_t(p), uint32_t(i), uint32_t(p * 1000003 + i)};
                const uint32_t length = 8 + uint32_t(i % 3) * 2;
                LockFreeRingBuffer::Record* record;
                while ((record = ring.Reserve(length)) == nullptr)
                    std::this_thread::yield();
                ring.Commit(record, payload, 0, length);
            }
            done.fetch_add(1);
        });
    }

    std::vector<int> next(kProducers, 0);
    int bad = 0;
    int received = 0;
    auto visit = [&](const std::vector<uint8_t>& payload) {
        uint32_t words[3] = {0, 0, 0};
        memcpy(words, payload.data(), payload.size() < sizeof(words) ? payload.size() : sizeof(words));
        const uint32_t producer = words[0];
        if (producer >= uint32_t(kProducers) || words[1] != uint32_t(next[producer]))
        {
            ++bad;
            return;
        }
        if (payload.size() == 12 && words[2] != producer * 1000003 + words[1])
            ++bad;
        ++next[producer];
        ++received;
    };
    while (done.load() < kProducers)
    {
        if (ConsumeCommitted(ring, visit) == 0)
            std::this_thread::yield();
    }
    for (std::thread& producer : producers)
        producer.join();
    ConsumeCommitted(ring, visit);

    EXPECT_EQ(0, bad);
    EXPECT_EQ(kProducers * perProducer, received);
}
