// A per-thread value slot (a pthread key) that lives from its construction to the end of the
// process. After every other engine clean-up has run it is deleted and created anew, so that
// every thread starts the next run of the engine without a value. Without a key (its creation
// failed, or the process is past the slot's destruction) values read as null and writes are
// dropped. Any thread.
#pragma once
#include <atomic>
#include <pthread.h>
#include "Runtime/Utilities/InitCleanup.h"

class ThreadLocalKey
{
public:
    // Called at the re-creation with the clean-up thread's own value (null when it has none),
    // for values that must go before the memory they live in.
    typedef void (*ReleaseValue)(void* value);

    explicit ThreadLocalKey(ReleaseValue releaseCleanupThreadValue = nullptr);
    // Re-created with the clean-ups of that list instead of the engine's.
    ThreadLocalKey(InitCleanupList& list, ReleaseValue releaseCleanupThreadValue);
    ~ThreadLocalKey();
    ThreadLocalKey(const ThreadLocalKey&) = delete;
    ThreadLocalKey& operator=(const ThreadLocalKey&) = delete;

    void* GetValue() const
    {
        pthread_key_t key;
        return GetKey(key) ? pthread_getspecific(key) : nullptr;
    }

    void SetValue(void* value) const
    {
        pthread_key_t key;
        if (GetKey(key))
            pthread_setspecific(key, value);
    }

    // The key in use; false without one. A caller that writes a value back later compares the
    // key, so that a key created anew meanwhile keeps starting from null.
    bool GetKey(pthread_key_t& key) const
    {
        key = m_Key.load(std::memory_order_acquire);
        return m_Valid.load(std::memory_order_acquire);
    }

private:
    // Every thread's value is dropped: the new key is published before the old one goes.
    static void Recreate(void* self);

    std::atomic<pthread_key_t> m_Key{0};
    std::atomic<bool> m_Valid{false};
    ReleaseValue m_Release;
    InitCleanupCallback m_Cleanup;
};
