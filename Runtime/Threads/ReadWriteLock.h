// Reader-writer lock that packs its state into one 64-bit word and sleeps on two semaphores;
// a thread that meets the other kind polls briefly before it registers as a waiter.
// Waiting readers are preferred over waiting writers at every write unlock.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/Semaphore.h"

class ReadWriteLock
{
public:
    // Word layout: bits 0-20 active readers, 21-41 waiting readers, 42-63 writers (the holder
    // plus those waiting).
    static constexpr int kWaitingReadersShift = 21;
    static constexpr int kWritersShift = 42;
    static constexpr uint64_t kReaderFieldMask = (uint64_t(1) << 21) - 1;
    static constexpr uint64_t kActiveReaderUnit = 1;
    static constexpr uint64_t kWaitingReaderUnit = uint64_t(1) << kWaitingReadersShift;
    static constexpr uint64_t kWriterUnit = uint64_t(1) << kWritersShift;

    ReadWriteLock() : m_State(0) {}
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    static uint32_t ActiveReaders(uint64_t state) { return uint32_t(state & kReaderFieldMask); }
    static uint32_t WaitingReaders(uint64_t state) { return uint32_t((state >> kWaitingReadersShift) & kReaderFieldMask); }
    static uint32_t Writers(uint64_t state) { return uint32_t(state >> kWritersShift); }
    uint64_t GetState() const { return m_State.load(); }

    // Scoped exclusive access; keeps the lock's address.
    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(&lock) { m_Lock->WriteLock(); }
        ~AutoWriteLock() { m_Lock->WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteLock* m_Lock;
    };

private:
    std::atomic<uint64_t> m_State;
    Semaphore m_ReadersSemaphore;
    Semaphore m_WritersSemaphore;
};
