#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

static_assert(offsetof(AsyncCommandEntry, link) == 0, "entries travel through lock-free stacks by their first word");

namespace
{
AsyncCommandQueue* s_AsyncCommandQueue = nullptr;

AtomicNode* AsNode(AsyncCommandEntry* entry)
{
    return reinterpret_cast<AtomicNode*>(entry);
}

AsyncCommandEntry* AsEntry(AtomicNode* node)
{
    return reinterpret_cast<AsyncCommandEntry*>(node);
}
} // namespace

AsyncCommandQueue::AsyncCommandQueue() : m_Current(&m_Pending[0])
{
    for (int i = 0; i < kPoolPrefill; ++i)
    {
        m_Free.Push(AsNode(KESTU_NEW(AsyncCommandEntry, MemLabelIdentifier::GfxDevice)));
        m_AllocatedCount.fetch_add(1);
        m_PooledCount.fetch_add(1);
    }
}

AsyncCommandQueue::~AsyncCommandQueue()
{
    for (AtomicStack& pending : m_Pending)
        while (AtomicNode* node = pending.Pop())
        {
            AsyncCommandEntry* entry = AsEntry(node);
            if (entry->command != nullptr)
                ReleaseAsyncCommandOnRealDevice(entry->command);
            entry->command = nullptr;
            // Whoever still holds a reference frees the entry when dropping it.
            if (entry->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
                KESTU_DELETE(entry, MemLabelIdentifier::GfxDevice);
        }
    while (AtomicNode* node = m_Free.Pop())
        KESTU_DELETE(AsEntry(node), MemLabelIdentifier::GfxDevice);
}

AsyncCommandEntry* AsyncCommandQueue::Acquire()
{
    AsyncCommandEntry* entry = nullptr;
    if (AtomicNode* node = m_Free.Pop())
    {
        entry = AsEntry(node);
        m_PooledCount.fetch_sub(1);
    }
    else
    {
        entry = KESTU_NEW(AsyncCommandEntry, MemLabelIdentifier::GfxDevice);
        m_AllocatedCount.fetch_add(1);
    }
    entry->referenceCount.fetch_add(2, std::memory_order_acq_rel);
    m_Current.load()->Push(AsNode(entry));
    return entry;
}

void AsyncCommandQueue::Drain()
{
    AtomicStack* pending = m_Current.load();
    AtomicStack* other = pending == &m_Pending[0] ? &m_Pending[1] : &m_Pending[0];
    while (AtomicNode* node = pending->Pop())
    {
        AsyncCommandEntry* entry = AsEntry(node);
        if (PollAsyncCommandOnRealDevice(entry->command))
        {
            entry->generation.fetch_add(1, std::memory_order_acq_rel);
            ReleaseAsyncCommandEntry(entry);
        }
        else
            other->Push(node);
    }
    m_Current.store(other);
}

void AsyncCommandQueue::ReturnEntry(AsyncCommandEntry* entry)
{
    m_Free.Push(AsNode(entry));
    m_PooledCount.fetch_add(1);
}

void ReleaseAsyncCommandEntry(AsyncCommandEntry* entry)
{
    if (entry == nullptr || entry->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (entry->command != nullptr)
        ReleaseAsyncCommandOnRealDevice(entry->command);
    entry->command = nullptr;
    if (AsyncCommandQueue* queue = GetAsyncCommandQueue())
        queue->ReturnEntry(entry);
    else
        KESTU_DELETE(entry, MemLabelIdentifier::GfxDevice);
}

AsyncCommandQueue* GetAsyncCommandQueue()
{
    return s_AsyncCommandQueue;
}

void CreateAsyncCommandQueue()
{
    if (s_AsyncCommandQueue == nullptr)
        s_AsyncCommandQueue = KESTU_NEW(AsyncCommandQueue, MemLabelIdentifier::GfxDevice);
}

void DestroyAsyncCommandQueue()
{
    // Cleared first: references dropped from now on free their entries instead of pooling them.
    AsyncCommandQueue* queue = s_AsyncCommandQueue;
    s_AsyncCommandQueue = nullptr;
    if (queue != nullptr)
        KESTU_DELETE(queue, MemLabelIdentifier::GfxDevice);
}
