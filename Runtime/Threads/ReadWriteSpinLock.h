// Reader-writer spin lock for critical sections of a few instructions. Never sleeps.
// The word is 0 when free, n > 0 while n readers hold it and kWriterHeld while a writer does.
#pragma once
#include <atomic>
#include <cstdint>

class ReadWriteSpinLock
{
public:
    static constexpr uint64_t kWriterHeld = 0xFFFFFFF1u;

    ReadWriteSpinLock() : m_Word(0) {}

    void ReadLock();
    void ReadUnlock() { ReadUnlock(m_Word); }
    void WriteLock();
    void WriteUnlock() { WriteUnlock(m_Word); }

    // The same protocol on a bare word owned by someone else (allocator statistics).
    static void ReadLock(std::atomic<uint64_t>& word);
    static void ReadUnlock(std::atomic<uint64_t>& word) { word.fetch_sub(1); }
    static void WriteLock(std::atomic<uint64_t>& word);
    // One attempt, inline: callers try it before the spinning WriteLock.
    static bool TryWriteLock(std::atomic<uint64_t>& word)
    {
        uint64_t expected = 0;
        return word.compare_exchange_strong(expected, kWriterHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    static void WriteUnlock(std::atomic<uint64_t>& word) { word.store(0, std::memory_order_release); }

private:
    std::atomic<uint64_t> m_Word;
};
