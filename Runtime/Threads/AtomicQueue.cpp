#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"

AtomicQueue* CreateAtomicQueue(MemLabelId label)
{
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(AtomicQueue), 64);
    if (memory == nullptr)
        return nullptr;
    AtomicNode* dummy = static_cast<AtomicNode*>(KESTU_MALLOC(label, sizeof(AtomicNode)));
    if (dummy == nullptr)
    {
        KESTU_FREE(label, memory);
        return nullptr;
    }
    return new (memory) AtomicQueue(dummy, label);
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label)
{
    KESTU_FREE(label, DestroyAtomicQueueKeepingNode(queue, label));
}

AtomicNode* DestroyAtomicQueueKeepingNode(AtomicQueue* queue, MemLabelId label)
{
    if (queue == nullptr)
        return nullptr;
    AtomicNode* dummy = static_cast<AtomicNode*>(queue->m_Head.LoadPointer());
    queue->~AtomicQueue();
    KESTU_FREE(label, queue);
    return dummy;
}
