// Reader-writer spin lock for critical sections of a few instructions. Never sleeps.
#pragma once
#include <atomic>
#include <cstdint>

class ReadWriteSpinLock
{
public:
    static constexpr uint64_t kWriterHeld = 0xFFFFFFF1u;

    ReadWriteSpinLock() : m_Word(0) {}

    void ReadLock();
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }
    void WriteLock();
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

    // The same protocol on a bare word owned by someone else (allocator statistics).
    static void ReadLock(std::atomic<uint64_t>& word);
    static void WriteLock(std::atomic<uint64_t>& word);
    static void WriteUnlock(std::atomic<uint64_t>& word) { word.store(0, std::memory_order_release); }

private:
    std::atomic<uint64_t> m_Word;
};
