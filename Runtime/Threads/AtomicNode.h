// The node of the lock-free stack and queue: a next pointer and three pointer-sized payload
// words. Any record that begins with its next pointer can travel through an AtomicStack.
#pragma once
#include <cstdint>

struct AtomicNode
{
    AtomicNode* _next;
    void* data[3];

    // Links are read while other threads may relink a recycled node, so they are atomic.
    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    void Link(AtomicNode* next) { __atomic_store_n(&_next, next, __ATOMIC_RELAXED); }
};

static_assert(sizeof(AtomicNode) == 32, "queue nodes are 32 bytes");
