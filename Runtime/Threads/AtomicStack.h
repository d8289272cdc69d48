// Lock-free LIFO of nodes that begin with their next pointer. The head is a pointer plus a
// change counter swapped as one 16-byte word, so a pop that read a stale next pointer cannot
// succeed even when the same node came back to the top. Nodes must stay allocated while other
// threads may still pop them (users keep them in pools).
#pragma once
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/TaggedPointer.h"
#include "Runtime/Utilities/Prefetch.h"

class alignas(64) AtomicStack
{
public:
    AtomicStack() {}
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Push(AtomicNode* node) { PushAll(node, node); }

    // Pushes the chain first..last (linked through their next pointers); first becomes the top.
    void PushAll(AtomicNode* first, AtomicNode* last)
    {
        TaggedPointer::Value observed = {m_Head.LoadPointer(), m_Head.LoadTag()};
        do
        {
            last->Link(static_cast<AtomicNode*>(observed.pointer));
        }
        while (!m_Head.CompareExchange(observed, TaggedPointer::Value{first, observed.tag + 1}));
    }

    // The top node, or null when the stack is empty.
    AtomicNode* Pop()
    {
        TaggedPointer::Value observed = {m_Head.LoadPointer(), m_Head.LoadTag()};
        for (;;)
        {
            AtomicNode* top = static_cast<AtomicNode*>(observed.pointer);
            if (top == nullptr)
                return nullptr;
            // The head was read shared; the swap needs it owned. Asked for now, that overlaps
            // with the read of the top node.
            PrefetchForWrite(&m_Head);
            KESTU_OPTIMISTIC_READS_BEGIN();
            AtomicNode* next = top->Next();
            KESTU_OPTIMISTIC_READS_END();
            if (m_Head.CompareExchange(observed, TaggedPointer::Value{next, observed.tag + 1}))
                return top;
        }
    }

    // Detaches the whole chain, top first; null when empty.
    AtomicNode* PopAll()
    {
        TaggedPointer::Value observed = {m_Head.LoadPointer(), m_Head.LoadTag()};
        for (;;)
        {
            if (observed.pointer == nullptr)
                return nullptr;
            if (m_Head.CompareExchange(observed, TaggedPointer::Value{nullptr, observed.tag + 1}))
                return static_cast<AtomicNode*>(observed.pointer);
        }
    }

    bool IsEmpty() const { return m_Head.LoadPointer() == nullptr; }

private:
    TaggedPointer m_Head;
    char m_Padding[64 - sizeof(TaggedPointer)];
};

static_assert(sizeof(AtomicStack) == 64, "the stack head has a cache line of its own");

// An empty stack in memory labelled Thread, 64-byte aligned.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
