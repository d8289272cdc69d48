// Per-thread scratch memory for code that runs scripts: a scope takes a pooled 16 KB stack
// allocator ("ManagedTempMem") and hands everything taken from it back when it closes. Scopes
// nest per thread (the newest is current) and must close in reverse order on the thread that
// opened them. Nodes are pooled process-wide, so opening allocates nothing after warm-up.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class StackAllocator;
struct ManagedTempMemNode;

class ManagedTempMemScope
{
public:
    static constexpr size_t kBlockSize = 16384;

    ManagedTempMemScope();
    ~ManagedTempMemScope();
    ManagedTempMemScope(const ManagedTempMemScope&) = delete;
    ManagedTempMemScope& operator=(const ManagedTempMemScope&) = delete;

    StackAllocator* GetAllocator() const { return m_Allocator; }
    ManagedTempMemScope* GetPrevious() const { return m_Previous; }

    // The calling thread's newest open scope, or null.
    static ManagedTempMemScope* GetCurrent();

private:
    dynamic_array<void*> m_Blocks; // handed back to the allocator on close
    StackAllocator* m_Allocator;
    ManagedTempMemNode* m_Node;
    ManagedTempMemScope* m_Previous;
};
