#include "Runtime/Utilities/InitCleanup.h"
#include <algorithm>
#include <functional>
#include "Runtime/Containers/DynamicArray.h"

namespace
{
// Constant-initialised: static constructors of other units link into it before any dynamic
// initialisation of this one could run.
constinit InitCleanupList s_GlobalList;

// Ascending order value; equal orders by node address.
bool RunsBefore(const InitCleanupCallback* a, const InitCleanupCallback* b)
{
    if (a->GetOrder() != b->GetOrder())
        return a->GetOrder() < b->GetOrder();
    return std::less<const InitCleanupCallback*>()(a, b);
}
}

InitCleanupList& GetGlobalInitCleanupList()
{
    return s_GlobalList;
}

InitCleanupCallback::InitCleanupCallback(Function initialize, Function cleanup, int32_t order, void* userData)
    : m_Order(order), m_UserData(userData), m_Initialize(initialize), m_Cleanup(cleanup), m_Initialized(false),
      m_Next(nullptr), m_Previous(nullptr), m_List(nullptr)
{
    Link(s_GlobalList);
}

InitCleanupCallback::InitCleanupCallback(InitCleanupList& list, Function initialize, Function cleanup, int32_t order, void* userData)
    : m_Order(order), m_UserData(userData), m_Initialize(initialize), m_Cleanup(cleanup), m_Initialized(false),
      m_Next(nullptr), m_Previous(nullptr), m_List(nullptr)
{
    Link(list);
}

void InitCleanupCallback::Link(InitCleanupList& list)
{
    m_List = &list;
    m_Next = list.head;
    if (m_Next != nullptr)
        m_Next->m_Previous = this;
    list.head = this;
}

InitCleanupCallback::~InitCleanupCallback()
{
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        m_List->head = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Next = m_Previous = nullptr;
}

void ExecuteInitializations(InitCleanupList& list)
{
    // A snapshot: nodes that initialise functions register are run by the next call.
    dynamic_array<InitCleanupCallback*> nodes(MemLabelIdentifier::TempAlloc);
    for (InitCleanupCallback* node = list.head; node != nullptr; node = node->m_Next)
        nodes.push_back(node);
    std::sort(nodes.begin(), nodes.end(), RunsBefore);
    for (InitCleanupCallback* node : nodes)
    {
        // Marked first: a function may re-enter this call or unlink its own node.
        const bool run = node->m_Initialize != nullptr && !node->m_Initialized;
        node->m_Initialized = true;
        if (run)
            node->m_Initialize(node->m_UserData);
    }
}

void ExecuteCleanups(InitCleanupList& list)
{
    dynamic_array<InitCleanupCallback*> nodes(MemLabelIdentifier::Manager);
    for (InitCleanupCallback* node = list.head; node != nullptr; node = node->m_Next)
        nodes.push_back(node);
    std::sort(nodes.begin(), nodes.end(), RunsBefore);
    for (size_t i = nodes.size(); i-- > 0;)
    {
        InitCleanupCallback* node = nodes[i];
        const bool run = node->m_Cleanup != nullptr && node->m_Initialized;
        node->m_Initialized = false;
        if (run)
            node->m_Cleanup(node->m_UserData);
    }
}

void ExecuteInitializations()
{
    ExecuteInitializations(s_GlobalList);
}

void ExecuteCleanups()
{
    ExecuteCleanups(s_GlobalList);
}
