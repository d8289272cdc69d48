#include "Runtime/Director/Core/PlayableConnections.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicStack.h"

PlayableConnections::PlayableConnections(int32_t sizeClass_)
    : inputs(MemLabelIdentifier::DynamicArray), outputs(MemLabelIdentifier::DynamicArray), sizeClass(sizeClass_)
{
    Link(nullptr);
    inputs.reserve(size_t(4) << sizeClass, true);
    outputs.reserve(size_t(4) << sizeClass, true);
}

PlayableConnectionsPool::PlayableConnectionsPool() : m_GrowthFactor(1.0f), m_Grown(0)
{
    for (int32_t c = 0; c < kClassCount; ++c)
    {
        m_Total[c].store(0, std::memory_order_relaxed);
        m_InUse[c].store(0, std::memory_order_relaxed);
        m_Free[c] = CreateAtomicStack();
    }
}

PlayableConnectionsPool::~PlayableConnectionsPool()
{
    for (int32_t c = 0; c < kClassCount; ++c)
    {
        while (AtomicNode* record = m_Free[c]->Pop())
            KESTU_DELETE(static_cast<PlayableConnections*>(record), MemLabelIdentifier::Director);
        DestroyAtomicStack(m_Free[c]);
    }
}

PlayableConnections* PlayableConnectionsPool::NewRecord(int32_t sizeClass)
{
    m_Total[sizeClass].fetch_add(1, std::memory_order_relaxed);
    m_InUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    return KESTU_NEW(PlayableConnections, MemLabelIdentifier::Director, sizeClass);
}

PlayableConnections* PlayableConnectionsPool::Acquire(int32_t sizeClass)
{
    PlayableConnections* record = static_cast<PlayableConnections*>(m_Free[sizeClass]->Pop());
    if (record != nullptr)
    {
        m_InUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    }
    else
    {
        record = NewRecord(sizeClass);
        int32_t clear = 0;
        m_Grown.compare_exchange_strong(clear, 1);
    }
    record->inputs.resize_uninitialized(0);
    record->outputs.resize_uninitialized(0);
    return record;
}

void PlayableConnectionsPool::Release(PlayableConnections* record)
{
    if (record == nullptr)
        return;
    m_InUse[record->sizeClass].fetch_sub(1, std::memory_order_relaxed);
    m_Free[record->sizeClass]->Push(record);
}

PlayableConnections* PlayableConnectionsPool::Grow(PlayableConnections* record)
{
    if (record->sizeClass == kClassCount - 1)
    {
        record->inputs.reserve(record->inputs.capacity() * 2, true);
        record->outputs.reserve(record->outputs.capacity() * 2, true);
        return record;
    }
    PlayableConnections* grown = Acquire(record->sizeClass + 1);
    grown->inputs.assign(record->inputs.begin(), record->inputs.end());
    grown->outputs.assign(record->outputs.begin(), record->outputs.end());
    Release(record);
    return grown;
}

void PlayableConnectionsPool::Refill()
{
    if (m_Grown.load(std::memory_order_acquire) == 0)
        return;
    for (int32_t c = 0; c < kClassCount; ++c)
    {
        const int32_t total = GetTotalCount(c);
        if (total <= 0 || !m_Free[c]->IsEmpty())
            continue;
        const int32_t count = int32_t(float(total) * m_GrowthFactor);
        for (int32_t i = 0; i < count; ++i)
            Release(NewRecord(c));
    }
    m_Grown.store(0, std::memory_order_release);
}
