#include "Runtime/Threads/ThreadLocalKey.h"

namespace
{
// After every other clean-up.
constexpr int32_t kRecreateOrder = -1000000;
}

ThreadLocalKey::ThreadLocalKey(ReleaseValue releaseCleanupThreadValue)
    : ThreadLocalKey(GetGlobalInitCleanupList(), releaseCleanupThreadValue)
{
}

ThreadLocalKey::ThreadLocalKey(InitCleanupList& list, ReleaseValue releaseCleanupThreadValue)
    : m_Release(releaseCleanupThreadValue)
    , m_Cleanup(list, nullptr, &ThreadLocalKey::Recreate, kRecreateOrder, this)
{
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) == 0)
    {
        m_Key.store(key);
        m_Valid.store(true);
    }
}

ThreadLocalKey::~ThreadLocalKey()
{
    // Later users (reports from other static destructors) find no key.
    if (m_Valid.exchange(false))
        pthread_key_delete(m_Key.load());
}

void ThreadLocalKey::Recreate(void* self)
{
    ThreadLocalKey& slot = *static_cast<ThreadLocalKey*>(self);
    if (!slot.m_Valid.load())
        return;
    if (slot.m_Release != nullptr)
    {
        const pthread_key_t key = slot.m_Key.load();
        slot.m_Release(pthread_getspecific(key));
        pthread_setspecific(key, nullptr);
    }
    pthread_key_t fresh;
    if (pthread_key_create(&fresh, nullptr) != 0)
        return;
    const pthread_key_t old = slot.m_Key.exchange(fresh, std::memory_order_acq_rel);
    pthread_key_delete(old);
}
