#include "Runtime/Utilities/IdAllocator.h"
#include <algorithm>

IdAllocator::IdAllocator(uint32_t reuseThreshold, MemLabelId label)
    : m_Threshold(reuseThreshold)
    , m_Freed(label)
    , m_Waiting(label)
{
}

uint32_t IdAllocator::Allocate()
{
    if (GetFreeCount() <= m_Threshold)
        return m_Next++;
    const uint32_t id = m_Freed[m_FirstFreed++];
    m_Waiting[id] = 0;
    if (m_FirstFreed * 2 >= m_Freed.size())
    {
        std::copy(m_Freed.begin() + m_FirstFreed, m_Freed.end(), m_Freed.begin());
        m_Freed.resize_uninitialized(m_Freed.size() - m_FirstFreed);
        m_FirstFreed = 0;
    }
    return id;
}

void IdAllocator::Free(uint32_t id)
{
    if (id >= m_Next)
        return;
    if (id >= m_Waiting.size())
        m_Waiting.resize_initialized(size_t(m_Next), 0);
    if (m_Waiting[id] != 0)
        return;
    m_Waiting[id] = 1;
    m_Freed.push_back(id);
}

void IdAllocator::Clear()
{
    m_Freed.free_storage();
    m_Waiting.free_storage();
    m_FirstFreed = 0;
}
