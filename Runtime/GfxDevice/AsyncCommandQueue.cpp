#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
AsyncCommandQueue* s_AsyncCommandQueue = nullptr;
}

AsyncCommandQueue::AsyncCommandQueue()
    : m_Commands(MemLabelIdentifier::GfxDevice)
    , m_FreeEntries(MemLabelIdentifier::GfxDevice)
{
}

AsyncCommandQueue::~AsyncCommandQueue()
{
    for (AsyncCommand* command : m_Commands)
        ReleaseAsyncCommandOnRealDevice(command);
    for (AsyncCommandQueueEntry* entry : m_FreeEntries)
        KESTU_DELETE(entry, MemLabelIdentifier::GfxDevice);
}

AsyncCommandQueueEntry* AsyncCommandQueue::AcquireFence()
{
    AsyncCommandQueueEntry* entry = nullptr;
    {
        MutexLockScope lock(m_EntriesMutex);
        if (!m_FreeEntries.empty())
        {
            entry = m_FreeEntries.back();
            m_FreeEntries.pop_back();
        }
    }
    if (entry == nullptr)
        entry = KESTU_NEW(AsyncCommandQueueEntry, MemLabelIdentifier::GfxDevice);
    entry->referenceCount.store(1, std::memory_order_relaxed);
    return entry;
}

void AsyncCommandQueue::ReturnEntry(AsyncCommandQueueEntry* entry)
{
    MutexLockScope lock(m_EntriesMutex);
    m_FreeEntries.push_back(entry);
}

size_t AsyncCommandQueue::GetPooledEntryCount()
{
    MutexLockScope lock(m_EntriesMutex);
    return m_FreeEntries.size();
}

void ReleaseAsyncCommandEntry(AsyncCommandQueueEntry* entry)
{
    if (entry == nullptr || entry->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (AsyncCommandQueue* queue = GetAsyncCommandQueue())
        queue->ReturnEntry(entry);
    else
        KESTU_DELETE(entry, MemLabelIdentifier::GfxDevice);
}

void AsyncCommandQueue::Enqueue(AsyncCommand* command)
{
    m_Commands.push_back(command);
}

void AsyncCommandQueue::Drain()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Commands.size(); ++i)
    {
        AsyncCommand* command = m_Commands[i];
        if (PollAsyncCommandOnRealDevice(command))
            ReleaseAsyncCommandOnRealDevice(command);
        else
            m_Commands[kept++] = command;
    }
    m_Commands.resize_uninitialized(kept);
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
    if (s_AsyncCommandQueue != nullptr)
        KESTU_DELETE(s_AsyncCommandQueue, MemLabelIdentifier::GfxDevice);
    s_AsyncCommandQueue = nullptr;
}
