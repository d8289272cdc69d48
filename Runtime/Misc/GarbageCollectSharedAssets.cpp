#include "Runtime/Misc/GarbageCollectSharedAssets.h"

GenericSlowGarbageCollector::GenericSlowGarbageCollector(const int32_t* instanceIDs, size_t count)
    : m_IndexMap(MemLabelIdentifier::GarbageCollector), m_Marked(MemLabelIdentifier::GarbageCollector), m_MarkStack(MemLabelIdentifier::TempAlloc)
{
    m_Marked.resize_initialized(count, 0);
    for (size_t i = 0; i < count; ++i)
        m_IndexMap.Insert(instanceIDs[i], uint32_t(i));
}

void GenericSlowGarbageCollector::MarkInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    auto found = m_IndexMap.Find(instanceID);
    if (found == m_IndexMap.end())
        return;
    const uint32_t index = found->value;
    if (m_Marked[index] != 0)
        return;
    m_Marked[index] = 1;
    m_MarkStack.push_back(index);
}

bool GenericSlowGarbageCollector::IsMarked(int32_t instanceID) const
{
    auto found = m_IndexMap.Find(instanceID);
    return found != m_IndexMap.end() && m_Marked[found->value] != 0;
}
