#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Allocator/MemoryMacros.h"

AtomicStack* CreateAtomicStack()
{
    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Thread, sizeof(AtomicStack), 64);
    return memory ? new (memory) AtomicStack() : nullptr;
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    KESTU_FREE(MemLabelIdentifier::Thread, stack);
}
