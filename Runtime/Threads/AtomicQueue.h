// Lock-free FIFO for any number of producers and consumers. It always holds one dummy node:
// the head. A dequeue moves the head to the oldest entry's node, copies that entry's payload
// into the old dummy and returns the old dummy. Dequeued nodes are recycled by their users,
// never freed while the queue lives. The head is a pointer plus a change counter swapped as one
// 16-byte word; the tail only ever takes part in an exchange.
#pragma once
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/TaggedPointer.h"

class alignas(64) AtomicQueue
{
public:
    AtomicQueue(AtomicNode* dummy, MemLabelId label) : m_Label(label), m_Tail(dummy)
    {
        dummy->Link(nullptr);
        m_Head.Store(dummy, 0);
    }
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }

    // Appends the chain first..last (linked through their next pointers).
    void EnqueueAll(AtomicNode* first, AtomicNode* last)
    {
        last->Link(nullptr);
        AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_SEQ_CST);
        __atomic_store_n(&previous->_next, first, __ATOMIC_RELEASE);
    }

    // A node carrying the oldest entry's payload, or null when the queue is empty.
    AtomicNode* Dequeue()
    {
        return DequeueIf([](void* const*) { return true; });
    }

    // As Dequeue, but only when accept(payload) holds for the oldest entry's payload (three
    // words); null otherwise. The payload may be read from a node being recycled: accept may see
    // stale words, and what it reads through them must stay readable. Its answer is acted on only
    // if the head did not move meanwhile, so the entry taken is the one it accepted.
    template<typename Accept>
    AtomicNode* DequeueIf(Accept accept)
    {
        for (;;)
        {
            const uint64_t tag = m_Head.LoadTag();
            AtomicNode* dummy = static_cast<AtomicNode*>(m_Head.LoadPointer());
            KESTU_OPTIMISTIC_READS_BEGIN();
            AtomicNode* next = dummy->Next();
            void* payload[3] = {nullptr, nullptr, nullptr};
            if (next != nullptr)
            {
                payload[0] = next->data[0];
                payload[1] = next->data[1];
                payload[2] = next->data[2];
            }
            KESTU_OPTIMISTIC_READS_END();
            if (next == nullptr || !accept(static_cast<void* const*>(payload)))
            {
                // Empty, or refused, only if the head did not move while its successor was read.
                if (m_Head.LoadTag() == tag)
                    return nullptr;
                continue;
            }
            TaggedPointer::Value expected = {dummy, tag};
            if (m_Head.CompareExchange(expected, TaggedPointer::Value{next, tag + 1}))
            {
                dummy->data[0] = payload[0];
                dummy->data[1] = payload[1];
                dummy->data[2] = payload[2];
                return dummy;
            }
        }
    }

    bool IsEmpty() const { return static_cast<AtomicNode*>(m_Head.LoadPointer())->Next() == nullptr; }

    // Whether the queue holds exactly one entry, whose first payload word is `payload`. A hint
    // only: other threads may enqueue or dequeue at any moment. The tail is looked at first: it
    // is written by producers only, so the answer costs a consumer's cache line only when the
    // entry is the newest.
    bool HoldsOnly(const void* payload) const
    {
        AtomicNode* tail = __atomic_load_n(&m_Tail, __ATOMIC_ACQUIRE);
        KESTU_OPTIMISTIC_READS_BEGIN();
        bool only = __atomic_load_n(&tail->data[0], __ATOMIC_RELAXED) == payload;
        if (only)
            only = static_cast<AtomicNode*>(m_Head.LoadPointer())->Next() == tail;
        KESTU_OPTIMISTIC_READS_END();
        return only;
    }

    MemLabelId GetLabel() const { return m_Label; }

private:
    friend void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);
// Frees the queue and hands back its current dummy node, for owners whose nodes travel between
// queues: another thread may still be reading that node, so the owner keeps it alive.
AtomicNode* DestroyAtomicQueueKeepingNode(AtomicQueue* queue, MemLabelId label);
    friend AtomicNode* DestroyAtomicQueueKeepingNode(AtomicQueue* queue, MemLabelId label);

    TaggedPointer m_Head;
    MemLabelId m_Label;
    // Producers and consumers touch different cache lines.
    alignas(64) AtomicNode* m_Tail;
};

// A queue and its dummy node in memory of the given label.
AtomicQueue* CreateAtomicQueue(MemLabelId label);
// Frees the current dummy node and the queue.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);
