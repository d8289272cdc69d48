#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicStack.h"

namespace
{
DirectorHandleNode* NewNode(uint32_t version)
{
    DirectorHandleNode* node = KESTU_NEW(DirectorHandleNode, MemLabelIdentifier::Director);
    node->Link(nullptr);
    node->version = version;
    node->target = nullptr;
    return node;
}
}

void InvalidateDirectorHandleNode(DirectorHandleNode& node)
{
    AssertMsg(node.version < 0xFFFFFFFEu, "A director handle node's version wraps: old handles to it would validate again");
    node.version += 2;
    node.target = nullptr;
}

DirectorHandleNodePool::DirectorHandleNodePool() : m_Free(CreateAtomicStack())
{
}

DirectorHandleNodePool::~DirectorHandleNodePool()
{
    while (AtomicNode* node = m_Free->Pop())
        KESTU_DELETE(static_cast<DirectorHandleNode*>(node), MemLabelIdentifier::Director);
    DestroyAtomicStack(m_Free);
}

DirectorHandleNode* DirectorHandleNodePool::Acquire()
{
    if (AtomicNode* node = m_Free->Pop())
        return static_cast<DirectorHandleNode*>(node);
    return NewNode(0);
}

void DirectorHandleNodePool::Release(DirectorHandleNode* node)
{
    if (node == nullptr)
        return;
    InvalidateDirectorHandleNode(*node);
    m_Free->Push(node);
}

void DirectorHandleNodePool::Prefill(int32_t count, uint32_t version)
{
    for (int32_t i = 0; i < count; ++i)
        m_Free->Push(NewNode(version));
}
