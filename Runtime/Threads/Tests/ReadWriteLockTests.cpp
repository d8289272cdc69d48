#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
struct Fields { uint32_t active, waiting, writers; };

Fields FieldsOf(const ReadWriteLock& lock)
{
    const uint64_t state = lock.GetState();
    return {ReadWriteLock::ActiveReaders(state), ReadWriteLock::WaitingReaders(state), ReadWriteLock::Writers(state)};
}

void WaitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        Thread::YieldProcessor();
}

#define EXPECT_FIELDS(lock, a, w, wr) \
    do { const Fields f = FieldsOf(lock); EXPECT_EQ(a, f.active); EXPECT_EQ(w, f.waiting); EXPECT_EQ(wr, f.writers); } while (0)
}

TEST(ReadWriteLock, WriterWaitsForReadersAndLaterReaderWaitsForWriter)
{
    ReadWriteLock lock;
    for (int i = 0; i < 3; ++i)
        lock.ReadLock();
    EXPECT_FIELDS(lock, 3u, 0u, 0u);

    std::atomic<bool> writerIn{false}, writerMayLeave{false}, fourthIn{false};
    std::thread writer([&] {
        lock.WriteLock();
        writerIn.store(true);
        WaitUntil([&] { return writerMayLeave.load(); });
        lock.WriteUnlock();
    });
    WaitUntil([&] { return FieldsOf(lock).writers == 1; });

    std::thread fourth([&] {
        lock.ReadLock();
        fourthIn.store(true);
        lock.ReadUnlock();
    });
    WaitUntil([&] { return FieldsOf(lock).waiting == 1; });
    EXPECT_FIELDS(lock, 3u, 1u, 1u);

    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_FIELDS(lock, 1u, 1u, 1u);
    EXPECT_FALSE(writerIn.load());

    lock.ReadUnlock(); // the last of the three wakes the writer
    WaitUntil([&] { return writerIn.load(); });
    EXPECT_FIELDS(lock, 0u, 1u, 1u);
    EXPECT_FALSE(fourthIn.load());

    writerMayLeave.store(true); // the writer's unlock wakes the fourth reader
    writer.join();
    fourth.join();
    EXPECT_TRUE(fourthIn.load());
    EXPECT_FIELDS(lock, 0u, 0u, 0u);
}

TEST(ReadWriteLock, WriteUnlockPrefersWaitingReadersOverWaitingWriters)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<bool> secondWriterIn{false}, readerIn{false}, readerMayLeave{false};
    std::thread secondWriter([&] {
        lock.WriteLock();
        secondWriterIn.store(true);
        lock.WriteUnlock();
    });
    WaitUntil([&] { return FieldsOf(lock).writers == 2; });
    std::thread reader([&] {
        lock.ReadLock();
        readerIn.store(true);
        WaitUntil([&] { return readerMayLeave.load(); });
        lock.ReadUnlock();
    });
    WaitUntil([&] { return FieldsOf(lock).waiting == 1; });

    lock.WriteUnlock();
    WaitUntil([&] { return readerIn.load(); });
    EXPECT_FIELDS(lock, 1u, 0u, 1u);
    EXPECT_FALSE(secondWriterIn.load());

    readerMayLeave.store(true);
    reader.join();
    secondWriter.join();
    EXPECT_TRUE(secondWriterIn.load());
    EXPECT_FIELDS(lock, 0u, 0u, 0u);
}

TEST(ReadWriteSpinLock, ReadersShareAndTheWriterWaitsForThem)
{
    std::atomic<uint64_t> word{0};
    ReadWriteSpinLock::ReadLock(word);
    ReadWriteSpinLock::ReadLock(word);
    EXPECT_EQ(2u, word.load());

    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        ReadWriteSpinLock::WriteLock(word);
        writerIn.store(true);
        EXPECT_EQ(ReadWriteSpinLock::kWriterHeld, word.load());
        ReadWriteSpinLock::WriteUnlock(word);
    });
    ReadWriteSpinLock::ReadUnlock(word);
    EXPECT_FALSE(writerIn.load());
    ReadWriteSpinLock::ReadUnlock(word);
    writer.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_EQ(0u, word.load());
}

namespace
{
// One thread writes every time, three write every eighth round and read otherwise; a write
// keeps two counters equal. Returns the number of reads that saw them differ.
template<class WriteSection, class ReadSection>
int CountTornReads(long& first, long& second, WriteSection writeSection, ReadSection readSection)
{
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i)
            {
                if (t == 0 || i % 8 == 0)
                    writeSection([&] { ++first; ++second; });
                else
                    readSection([&] { if (first != second) torn.fetch_add(1); });
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return torn.load();
}

constexpr long kExpectedWrites = 5000 + 3 * (5000 / 8);
}

TEST(ReadWriteLock, ReadersNeverSeeAHalfWrite)
{
    ReadWriteLock lock;
    long first = 0, second = 0;
    const int torn = CountTornReads(first, second,
        [&](auto body) { ReadWriteLock::AutoWriteLock scope(lock); body(); },
        [&](auto body) { lock.ReadLock(); body(); lock.ReadUnlock(); });
    EXPECT_EQ(0, torn);
    EXPECT_EQ(kExpectedWrites, first);
    EXPECT_EQ(0u, lock.GetState());
}

TEST(ReadWriteSpinLock, ReadersNeverSeeAHalfWrite)
{
    ReadWriteSpinLock lock;
    long first = 0, second = 0;
    const int torn = CountTornReads(first, second,
        [&](auto body) { lock.WriteLock(); body(); lock.WriteUnlock(); },
        [&](auto body) { lock.ReadLock(); body(); lock.ReadUnlock(); });
    EXPECT_EQ(0, torn);
    EXPECT_EQ(kExpectedWrites, first);
}
