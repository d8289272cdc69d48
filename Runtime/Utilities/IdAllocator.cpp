#include "Runtime/Utilities/IdAllocator.h"
#include <algorithm>

IdAllocator::IdAllocator(uint32_t reuseThreshold, MemLabelId label)
    : m_Threshold(reuseThreshold)
    , m_Freed(label)
{
}

uint32_t IdAllocator::Allocate()
{
    if (GetFreeCount() <= m_Threshold)
        return m_Next++;
    const uint32_t id = m_Freed[m_FirstFreed++];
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
    if (id < m_Next)
        m_Freed.push_back(id);
}

void IdAllocator::Clear()
{
    m_Freed.free_storage();
    m_FirstFreed = 0;
}
