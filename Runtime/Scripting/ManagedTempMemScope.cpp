#include "Runtime/Scripting/ManagedTempMemScope.h"
#include <cstdlib>
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/ThreadLocalKey.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

// A pooled allocator. The leading AtomicNode is the pool's link.
struct ManagedTempMemNode
{
    ManagedTempMemNode() : self(this), allocator(ManagedTempMemScope::kBlockSize, MemLabelIdentifier::TempJobAlloc, "ManagedTempMem")
    {
        link._next = nullptr;
    }

    AtomicNode link;
    ManagedTempMemNode* self;
    StackAllocator allocator;
};

namespace
{
constexpr size_t kNodeAlignment = 64;

// Every thread starts without a current scope after the engine's clean-up.
ThreadLocalKey s_CurrentScopeKey;

// The AtomicStack asks for 64-byte alignment, hence more than the usual 16.
LazyStaticObject s_Pool(MemLabelIdentifier::Utility, 64);

ManagedTempMemNode* NewNode()
{
    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::PoolAlloc, sizeof(ManagedTempMemNode), kNodeAlignment);
    return new (memory) ManagedTempMemNode();
}

void DeleteNode(ManagedTempMemNode* node)
{
    node->~ManagedTempMemNode();
    KESTU_FREE(MemLabelIdentifier::PoolAlloc, node);
}

void CreatePool(void*)
{
    s_Pool.SetRootNames("", "");
    s_Pool.Create<AtomicStack>();
}

void DestroyPool(void*)
{
    AtomicStack* pool = s_Pool.Get<AtomicStack>();
    if (pool == nullptr)
        return;
    while (AtomicNode* node = pool->Pop())
        DeleteNode(reinterpret_cast<ManagedTempMemNode*>(node));
    s_Pool.Destroy<AtomicStack>();
}

InitCleanupCallback s_PoolCallbacks(&CreatePool, &DestroyPool, 0);
}

ManagedTempMemScope::ManagedTempMemScope()
    : m_Blocks(MemLabelIdentifier::DynamicArray)
    , m_Allocator(nullptr)
    , m_Node(nullptr)
    , m_Previous(nullptr)
{
    if (AtomicStack* pool = s_Pool.Get<AtomicStack>())
        m_Node = reinterpret_cast<ManagedTempMemNode*>(pool->Pop());
    if (m_Node == nullptr)
        m_Node = NewNode();
    m_Previous = GetCurrent();
    s_CurrentScopeKey.SetValue(this);
    m_Allocator = &m_Node->allocator;
}

ManagedTempMemScope::~ManagedTempMemScope()
{
    for (void* block : m_Blocks)
        m_Allocator->Deallocate(block);
    m_Allocator->ReleaseAll();
    s_CurrentScopeKey.SetValue(m_Previous);
    // Outside the engine's lifetime there is no pool to return the node to.
    if (AtomicStack* pool = s_Pool.Get<AtomicStack>())
        pool->Push(&m_Node->link);
    else
        DeleteNode(m_Node);
    m_Blocks.free_storage();
}

ManagedTempMemScope* ManagedTempMemScope::GetCurrent()
{
    return static_cast<ManagedTempMemScope*>(s_CurrentScopeKey.GetValue());
}
