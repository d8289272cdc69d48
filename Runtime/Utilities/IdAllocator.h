// Small unsigned ids from 0 upwards. A freed id waits in first-in, first-out order and is handed
// out again only once more than the reuse threshold of freed ids are waiting, so that a stale
// reference to an id (a texture a job still names) does not reach its next owner soon. Not
// locked: the owner serialises the calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

class IdAllocator
{
public:
    // The queue of freed ids takes the label; nothing is allocated before the first Free.
    IdAllocator(uint32_t reuseThreshold, MemLabelId label);
    IdAllocator(const IdAllocator&) = delete;
    IdAllocator& operator=(const IdAllocator&) = delete;

    // The oldest freed id once more than the threshold are waiting, else the next new one.
    uint32_t Allocate();
    // Queues an id for reuse; an id never handed out, or already waiting, is ignored (a guard:
    // an id queued twice would be handed out twice).
    void Free(uint32_t id);
    // Releases the queue's storage; the freed ids are forgotten, the new ids go on.
    void Clear();
    size_t GetFreeCount() const { return m_Freed.size() - m_FirstFreed; }

private:
    uint32_t m_Threshold;
    uint32_t m_Next = 0;
    // Freed ids from m_FirstFreed on; the taken front is dropped once it is half the array.
    dynamic_array<uint32_t> m_Freed;
    size_t m_FirstFreed = 0;
    // Per id: 1 while it waits in the queue.
    dynamic_array<uint8_t> m_Waiting;
};
