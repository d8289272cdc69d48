// Recursive mutex over POSIX threads; the owning thread may lock it again.
#pragma once
#include <pthread.h>

class PlatformMutex
{
public:
    PlatformMutex();
    ~PlatformMutex();
    PlatformMutex(const PlatformMutex&) = delete;
    PlatformMutex& operator=(const PlatformMutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_Mutex); }
    void Unlock() { pthread_mutex_unlock(&m_Mutex); }
    bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }

private:
    pthread_mutex_t m_Mutex;
};

class Mutex
{
public:
    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    bool TryLock() { return m_Mutex.TryLock(); }
    // Waits until the current holder, if any, releases.
    void BlockUntilUnlocked() { Lock(); Unlock(); }

private:
    PlatformMutex m_Mutex;
};

class MutexLockScope
{
public:
    explicit MutexLockScope(Mutex& mutex) : m_Mutex(&mutex) { m_Mutex->Lock(); }
    ~MutexLockScope() { m_Mutex->Unlock(); }
    MutexLockScope(const MutexLockScope&) = delete;
    MutexLockScope& operator=(const MutexLockScope&) = delete;

private:
    Mutex* m_Mutex;
};
