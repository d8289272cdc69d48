// Lock-free FIFO for any number of producers and consumers. It always holds one dummy node:
// the head. A dequeue moves the head to the oldest entry's node, copies that entry's payload
// into the old dummy and returns the old dummy. Dequeued nodes are recycled by their users,
// never freed while the queue lives. The head is a pointer plus a change counter swapped as one
// 16-byte word; the tail only ever takes part in an exchange.
#pragma once
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/ProcessorPause.h"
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

    // Takes the oldest entries in one step while accept(position, payload) holds for them (the
    // oldest at position 0), at most `most` (at most kMaxRun): the head moves past all of them
    // with one compare-and-swap. nodes[0..n) receive nodes carrying their payloads, oldest first;
    // returns n, 0 when the queue is empty or the oldest entry is refused. As in DequeueIf, accept
    // may see stale words, and its answers are acted on only if the head did not move meanwhile.
    static constexpr uint32_t kMaxRun = 32;
    template<typename Accept>
    uint32_t DequeueRun(AtomicNode** nodes, uint32_t most, Accept accept)
    {
        if (most > kMaxRun)
            most = kMaxRun;
        void* payloads[kMaxRun][3];
        uint32_t backoff = 1;
        for (;;)
        {
            const uint64_t tag = m_Head.LoadTag();
            AtomicNode* dummy = static_cast<AtomicNode*>(m_Head.LoadPointer());
            AtomicNode* last = dummy;
            uint32_t count = 0;
            KESTU_OPTIMISTIC_READS_BEGIN();
            while (count < most)
            {
                AtomicNode* next = last->Next();
                if (next == nullptr)
                    break;
                void** payload = payloads[count];
                payload[0] = next->data[0];
                payload[1] = next->data[1];
                payload[2] = next->data[2];
                if (!accept(count, static_cast<void* const*>(payload)))
                    break;
                nodes[count++] = last;
                last = next;
            }
            KESTU_OPTIMISTIC_READS_END();
            if (count == 0)
            {
                if (m_Head.LoadTag() == tag)
                    return 0;
                continue;
            }
            TaggedPointer::Value expected = {dummy, tag};
            if (m_Head.CompareExchange(expected, TaggedPointer::Value{last, tag + 1}))
            {
                for (uint32_t i = 0; i < count; ++i)
                {
                    nodes[i]->data[0] = payloads[i][0];
                    nodes[i]->data[1] = payloads[i][1];
                    nodes[i]->data[2] = payloads[i][2];
                }
                return count;
            }
            // Lost to another consumer: looking again at once would take the head's line back
            // from the winner while it still works on it (a wait that doubles, up to 64 pauses).
            for (uint32_t i = 0; i < backoff; ++i)
                ProcessorPause();
            if (backoff < 64)
                backoff *= 2;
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
