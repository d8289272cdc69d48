#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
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

TEST(LockFreeRingBuffer, WritesChangeExactlyTheBytesAsked)
{
    // Pieces of every length around a word and around the longest piece copied without memcpy,
    // at each offset into a word, in a record clear of the ring's end and in one wrapping round it.
    const uint32_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 63, 64, 65, 100};
    constexpr uint32_t kRecordLength = 112;
    for (uint32_t start : {0u, 200u})
    {
        for (uint32_t length : lengths)
        {
            for (uint32_t offset = 0; offset < 4; ++offset)
            {
                SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length << ", offset " << offset);
                LockFreeRingBuffer ring(256);
                MoveEmptyRingTo(ring, start);
                LockFreeRingBuffer::Record* record = ring.Reserve(kRecordLength);
                ASSERT_NE(nullptr, record);
                std::vector<uint8_t> expected(kRecordLength, 0xEE);
                ring.Write(record, expected.data(), 0, kRecordLength);
                std::vector<uint8_t> piece(length);
                for (uint32_t i = 0; i < length; ++i)
                    piece[i] = uint8_t(i * 7 + length + 1);
                ring.Commit(record, piece.data(), offset, length);
                std::copy(piece.begin(), piece.end(), expected.begin() + offset);

                std::vector<std::vector<uint8_t>> payloads;
                EXPECT_EQ(1u, ConsumeCommitted(ring, [&](const std::vector<uint8_t>& payload) { payloads.push_back(payload); }));
                ASSERT_EQ(1u, payloads.size());
                EXPECT_EQ(expected, payloads[0]);
            }
        }
    }
}

namespace
{
// Four producers of variable-length records and one reader checking that every record arrives
// whole and each producer's records in order. Producer 0 holds every holdEvery-th record
// between reserving and committing it for holdMicroseconds, as a preempted producer would.
void RunProducersAndReader(int perProducer, int holdEvery, int holdMicroseconds)
{
    constexpr int kProducers = 4;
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
                if (p == 0 && holdEvery != 0 && i % holdEvery == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(holdMicroseconds));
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
    // Every record is committed, so every one is visible.
    ConsumeCommitted(ring, visit);

    EXPECT_EQ(0, bad);
    EXPECT_EQ(kProducers * perProducer, received);
    EXPECT_EQ(ring.GetReservedOffset(), ring.GetCommittedOffset());
}
}

TEST(LockFreeRingBuffer, ProducersCommitInReservationOrder)
{
    RunProducersAndReader(kRingTestsUnderThreadSanitizer ? 2000 : 20000, 0, 0);
}

TEST(LockFreeRingBuffer, AProducerHeldBetweenReserveAndCommitHoldsBackOnlyLaterRecords)
{
    // The others fill the ring behind the held record and wait for room, not for it.
    RunProducersAndReader(kRingTestsUnderThreadSanitizer ? 1000 : 5000, 100, 2000);
}

TEST(LockFreeRingBuffer, CommitsInAnyOrderPublishInReservationOrder)
{
    // Three records taking 8, 12 and 16 bytes committed in each order, lap after lap of a 64-byte
    // ring so that records straddle its end and every word holds marks of earlier laps.
    // visibleAfter[k]: how many of the three are visible after the k-th commit.
    struct Case
    {
        int order[3];
        int visibleAfter[3];
    };
    const Case cases[] = {
        {{0, 1, 2}, {1, 2, 3}},
        {{0, 2, 1}, {1, 1, 3}},
        {{1, 0, 2}, {0, 2, 3}},
        {{1, 2, 0}, {0, 0, 3}},
        {{2, 0, 1}, {0, 1, 3}},
        {{2, 1, 0}, {0, 0, 3}},
    };
    const uint32_t lengths[3] = {4, 8, 12};
    LockFreeRingBuffer ring(64);
    uint32_t sequence = 0;
    for (int lap = 0; lap < 8; ++lap)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "lap " << lap << ", order " << c.order[0] << c.order[1] << c.order[2]);
            const uint32_t start = ring.GetReservedOffset();
            ASSERT_EQ(start, ring.GetCommittedOffset());
            LockFreeRingBuffer::Record* records[3];
            uint32_t ends[4] = {start, 0, 0, 0};
            for (int r = 0; r < 3; ++r)
            {
                records[r] = ring.Reserve(lengths[r]);
                ASSERT_NE(nullptr, records[r]);
                ends[r + 1] = (ends[r] + LockFreeRingBuffer::RecordSize(lengths[r])) & 63u;
            }
            for (int k = 0; k < 3; ++k)
            {
                const int r = c.order[k];
                uint32_t payload[3] = {sequence + uint32_t(r), sequence + uint32_t(r), sequence + uint32_t(r)};
                ring.Commit(records[r], payload, 0, lengths[r]);
                EXPECT_EQ(ends[c.visibleAfter[k]], ring.GetCommittedOffset()) << "after commit " << k;
            }
            uint32_t expected = sequence;
            EXPECT_EQ(3u, ConsumeCommitted(ring, [&](const std::vector<uint8_t>& payload) {
                uint32_t word = 0;
                memcpy(&word, payload.data(), 4);
                EXPECT_EQ(expected, word);
                ++expected;
            }));
            sequence += 3;
        }
    }
}

TEST(LockFreeRingBuffer, AFullRingBehindAnUncommittedRecordPublishesWhenItCommits)
{
    LockFreeRingBuffer ring(64);
    MoveEmptyRingTo(ring, 40);
    LockFreeRingBuffer::Record* held = ring.Reserve(4);
    ASSERT_NE(nullptr, held);
    // Fill the rest (52 bytes, up to one word short of the read offset) and commit it.
    int filled = 0;
    while (LockFreeRingBuffer::Record* record = ring.Reserve(8))
    {
        const uint32_t payload[2] = {uint32_t(filled + 1), 0};
        ring.Commit(record, payload, 0, 8);
        ++filled;
    }
    EXPECT_EQ(4, filled);
    EXPECT_EQ(nullptr, ring.Reserve(4));
    EXPECT_EQ(40u, ring.GetCommittedOffset());
    EXPECT_EQ(0u, ConsumeCommitted(ring, [](const std::vector<uint8_t>&) {}));

    const uint32_t first = 0;
    ring.Commit(held, &first, 0, 4);
    EXPECT_EQ(ring.GetReservedOffset(), ring.GetCommittedOffset());
    uint32_t expected = 0;
    EXPECT_EQ(5u, ConsumeCommitted(ring, [&](const std::vector<uint8_t>& payload) {
        uint32_t word = 0;
        memcpy(&word, payload.data(), 4);
        EXPECT_EQ(expected, word);
        ++expected;
    }));
    // Empty again: all but one word is free.
    LockFreeRingBuffer::Record* record = ring.Reserve(56);
    ASSERT_NE(nullptr, record);
    ring.Commit(record);
}
