#include <gtest/gtest.h>
#include "Runtime/Testing/LogCollector.h"
#include <pthread.h>
#include <sched.h>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

#if defined(__SANITIZE_THREAD__)
constexpr bool kStreamTestsUnderThreadSanitizer = true;
#else
constexpr bool kStreamTestsUnderThreadSanitizer = false;
#endif

namespace
{

std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}
}

TEST(ThreadedStreamBuffer, GrowableModeGrowsToWhatTheWriteNeeds)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0, MemLabelIdentifier::Default);
    EXPECT_EQ(0u, stream.GetBufferSize());
    EXPECT_EQ(ThreadedStreamBuffer::kUnlimitedChunk, stream.GetMaxChunkSize());

    const std::vector<uint8_t> small = Pattern(10, 1);
    memcpy(stream.GetWritePointer(10), small.data(), 10);
    stream.WriteSubmitData();
    EXPECT_EQ(4096u, stream.GetBufferSize());

    // Ends at 12 + 4988 = 5000: twice the size wins.
    const std::vector<uint8_t> medium = Pattern(4988, 2);
    memcpy(stream.GetWritePointer(4988), medium.data(), medium.size());
    stream.WriteSubmitData();
    EXPECT_EQ(8192u, stream.GetBufferSize());

    // Ends past twice the size: the end wins.
    const std::vector<uint8_t> large = Pattern(20000, 3);
    memcpy(stream.GetWritePointer(20000), large.data(), large.size());
    stream.WriteSubmitData();
    EXPECT_EQ(25000u, stream.GetBufferSize());

    // Everything reads back in order.
    EXPECT_EQ(0, memcmp(stream.GetReadPointer(10), small.data(), 10));
    EXPECT_EQ(0, memcmp(stream.GetReadPointer(4988), medium.data(), medium.size()));
    EXPECT_EQ(0, memcmp(stream.GetReadPointer(20000), large.data(), large.size()));
    stream.ReadReleaseData();
}

TEST(ThreadedStreamBuffer, AnItemCrossingTheEndMovesToOffsetZeroOnBothSides)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64, MemLabelIdentifier::Default);
    EXPECT_EQ(32u, stream.GetMaxChunkSize());
    struct Item
    {
        uint64_t words[3];
    };
    const Item items[3] = {{{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}};
    stream.WriteValueType(items[0]);
    stream.WriteValueType(items[1]);
    EXPECT_EQ(48u, stream.GetWriteOffset());
    EXPECT_EQ(1u, stream.ReadValueType<Item>().words[0]);
    EXPECT_EQ(4u, stream.ReadValueType<Item>().words[0]);

    // [48, 72) would pass the end: both sides place it at 0 and count a lap.
    stream.WriteValueType(items[2]);
    EXPECT_EQ(24u, stream.GetWriteOffset());
    EXPECT_EQ(64u, stream.GetWriteBase());
    const Item read = stream.ReadValueType<Item>();
    EXPECT_EQ(0, memcmp(&read, &items[2], sizeof(Item)));
    EXPECT_EQ(24u, stream.GetReadOffset());
    EXPECT_EQ(64u, stream.GetReadBase());
    EXPECT_EQ(88u, stream.GetCommittedPosition());
    EXPECT_EQ(88u, stream.GetConsumedPosition());
}

TEST(ThreadedStreamBuffer, ItemsThatCanNeverFitAreRefused)
{
    LogCollector log;
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64, MemLabelIdentifier::Default);
    // Larger than half the ring: it could wait for ever for room only its reading frees.
    EXPECT_EQ(nullptr, ring.GetWritePointer(33));
    ASSERT_EQ(1u, log.Messages().size());

    // A read-only stream over a block: reading past the end gives nothing instead of waiting.
    const uint32_t block[2] = {7, 9};
    ThreadedStreamBuffer reader(block, sizeof(block));
    EXPECT_EQ(7u, reader.ReadValueType<uint32_t>());
    EXPECT_EQ(9u, reader.ReadValueType<uint32_t>());
    EXPECT_EQ(0u, reader.ReadValueType<uint32_t>());
    EXPECT_EQ(nullptr, reader.GetWritePointer(4));
    EXPECT_EQ(3u, log.Messages().size());
}

namespace
{
struct WaitCounter
{
    static std::atomic<int> writerSleeps;
    static std::atomic<int> readerSleeps;
    static void Writer(bool waiting)
    {
        if (waiting)
            writerSleeps.fetch_add(1);
    }
    static void Reader(bool waiting)
    {
        if (waiting)
            readerSleeps.fetch_add(1);
    }
};
std::atomic<int> WaitCounter::writerSleeps{0};
std::atomic<int> WaitCounter::readerSleeps{0};
}

TEST(ThreadedStreamBuffer, StreamingThreeBuffersThroughAConcurrentReader)
{
    struct Case
    {
        uint32_t alignment;
        uint32_t chunkSize;
        bool keepData;
    };
    const Case cases[] = {{4, 4096, true}, {16, 1000, true}, {4, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << ", chunk " << c.chunkSize);
        constexpr uint32_t kSize = 4096;
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, kSize, MemLabelIdentifier::Default);
        WaitCounter::writerSleeps.store(0);
        stream.SetWriterWaitNotification(&WaitCounter::Writer);
        const std::vector<uint8_t> data = Pattern(3 * kSize + 100, c.alignment);
        std::vector<uint8_t> received(data.size(), 0);
        uint32_t trailer = 0;

        std::thread reader([&] {
            // Late start: the writer fills the ring and has to sleep. Waiting for its sleep
            // rather than for a fixed time keeps a loaded machine from reading before it.
            for (int i = 0; i < 5000 && WaitCounter::writerSleeps.load() == 0; ++i)
                Thread::Sleep(0.001);
            stream.ReadStreamingData(c.keepData ? received.data() : nullptr, uint32_t(data.size()), true, c.alignment, c.chunkSize);
            trailer = stream.ReadValueType<uint32_t>();
        });
        stream.WriteStreamingData(data.data(), uint32_t(data.size()), true, c.alignment, c.chunkSize);
        stream.WriteValueType<uint32_t>(0xC0FFEEu);
        reader.join();

        EXPECT_EQ(0xC0FFEEu, trailer);
        if (c.keepData)
        {
            EXPECT_TRUE(received == data);
        }
        EXPECT_GT(WaitCounter::writerSleeps.load(), 0);
        EXPECT_EQ(stream.GetCommittedPosition(), stream.GetConsumedPosition());
    }
}

// Two rings, one each way: every round waits for the other side's answer, and now and then one
// side is slow, so the other goes to sleep. A lost wake-up hangs the test.
TEST(ThreadedStreamBuffer, NeitherSideMissesAWakeUp)
{
    const int rounds = 1000;
    ThreadedStreamBuffer requests(ThreadedStreamBuffer::kModeThreaded, 256, MemLabelIdentifier::Default);
    ThreadedStreamBuffer answers(ThreadedStreamBuffer::kModeThreaded, 256, MemLabelIdentifier::Default);
    WaitCounter::readerSleeps.store(0);
    requests.SetReaderWaitNotification(&WaitCounter::Reader);
    answers.SetReaderWaitNotification(&WaitCounter::Reader);
    const int slowEvery = kStreamTestsUnderThreadSanitizer ? 50 : 20;

    std::thread echo([&] {
        for (int i = 0; i < rounds; ++i)
        {
            const uint64_t value = requests.ReadValueType<uint64_t>();
            if (i % slowEvery == 7)
                Thread::Sleep(0.002);
            answers.WriteValueType<uint64_t>(value * 3 + 1);
        }
    });
    uint64_t failures = 0;
    for (int i = 0; i < rounds; ++i)
    {
        if (i % slowEvery == 13)
            Thread::Sleep(0.002);
        requests.WriteValueType<uint64_t>(uint64_t(i));
        failures += answers.ReadValueType<uint64_t>() != uint64_t(i) * 3 + 1 ? 1 : 0;
    }
    echo.join();
    EXPECT_EQ(0u, failures);
    EXPECT_GT(WaitCounter::readerSleeps.load(), 0);
}

// Both sides on one processor through a ring of four items: each side runs until the ring is
// full or empty, spins, sleeps and is woken by the other, and is preempted anywhere, also
// between a publish and its look at the other side's flag. A lost wake-up hangs the test.
TEST(ThreadedStreamBuffer, SidesSharingOneProcessorWakeEachOther)
{
    const uint64_t items = kStreamTestsUnderThreadSanitizer ? 3000 : 30000;
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64, MemLabelIdentifier::Default);
    WaitCounter::readerSleeps.store(0);
    WaitCounter::writerSleeps.store(0);
    stream.SetReaderWaitNotification(&WaitCounter::Reader);
    stream.SetWriterWaitNotification(&WaitCounter::Writer);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    cpu_set_t previous;
    pthread_getaffinity_np(pthread_self(), sizeof(previous), &previous);
    pthread_setaffinity_np(pthread_self(), sizeof(one), &one);

    std::thread writer([&] {
        pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
        for (uint64_t i = 0; i < items; ++i)
            stream.WriteValueType<uint64_t>(i * 7 + 3);
    });
    uint64_t failures = 0;
    for (uint64_t i = 0; i < items; ++i)
        failures += stream.ReadValueType<uint64_t>() != i * 7 + 3 ? 1 : 0;
    writer.join();
    pthread_setaffinity_np(pthread_self(), sizeof(previous), &previous);

    EXPECT_EQ(0u, failures);
    EXPECT_GT(WaitCounter::readerSleeps.load() + WaitCounter::writerSleeps.load(), 0);
    EXPECT_EQ(stream.GetCommittedPosition(), stream.GetConsumedPosition());
}

TEST(ThreadedStreamBuffer, AReaderPumpThatWorksKeepsTheReaderSpinning)
{
    static std::atomic<int> pumped{0};
    static std::atomic<bool> released{false};
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 256, MemLabelIdentifier::Default);
    WaitCounter::readerSleeps.store(0);
    stream.SetReaderWaitNotification(&WaitCounter::Reader);
    // Reports work until the writer has been told to go ahead, well past the spin limit.
    stream.SetReaderPump([] {
        const int count = pumped.fetch_add(1);
        if (count == int(ThreadedStreamBuffer::kSpinCount) * 3)
            released.store(true);
        return !released.load();
    });
    std::thread writer([&] {
        while (!released.load())
            std::this_thread::yield();
        stream.WriteValueType<uint32_t>(5);
    });
    EXPECT_EQ(5u, stream.ReadValueType<uint32_t>());
    writer.join();
    EXPECT_GE(pumped.load(), int(ThreadedStreamBuffer::kSpinCount) * 3);
}
