// Sleeping is done on the platform's semaphores. PlatformSemaphore is the thin layer, implemented
// by the platform layer (PlatformDependent/); Semaphore owns one for its whole life.
#pragma once
#include <atomic>
#include <cstdint>

// The platform's semaphore object, opaque to the engine.
struct PlatformSemaphoreHandle;

class PlatformSemaphore
{
public:
    // Makes a semaphore with count 0.
    void Create();
    // Releases it and clears the handle.
    void Destroy();
    // Releases it and makes a new one with count 0: every pending signal is dropped.
    void Reset();
    void WaitForSignal();
    void Signal();

private:
    PlatformSemaphoreHandle* m_Semaphore = nullptr;
};

class Semaphore
{
public:
    Semaphore() { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal() { m_Semaphore.WaitForSignal(); }
    void Signal() { m_Semaphore.Signal(); }
    void Reset() { m_Semaphore.Reset(); }

private:
    PlatformSemaphore m_Semaphore;
};

// A lock that sleeps only under contention: a count of holders plus waiters and a semaphore.
class SimpleLock
{
public:
    SimpleLock() : m_Count(0) {}
    SimpleLock(const SimpleLock&) = delete;
    SimpleLock& operator=(const SimpleLock&) = delete;

    void Lock()
    {
        if (m_Count.fetch_add(1) > 0)
            m_Semaphore.WaitForSignal();
    }
    void Unlock()
    {
        if (m_Count.fetch_sub(1) > 1)
            m_Semaphore.Signal();
    }

private:
    std::atomic<int32_t> m_Count;
    Semaphore m_Semaphore;
};
