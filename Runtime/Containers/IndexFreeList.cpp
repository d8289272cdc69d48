#include "Runtime/Containers/IndexFreeList.h"
#include "Runtime/Logging/LogAssert.h"

IndexFreeList::IndexFreeList(MemLabelId label)
    : m_Entries(label), m_FreeHead(0)
{
    Reset();
}

void IndexFreeList::Reset()
{
    m_Entries.push_back(kIndexMask);
    m_FreeHead = 1;
}

uint32_t IndexFreeList::Allocate()
{
    if (m_FreeHead == kClearedHead)
    {
        // A cleared list has no entries to index; start it over rather than read past them.
        AssertMsg(false, "IndexFreeList::Allocate called on a cleared list");
        Reset();
    }

    const uint32_t count = GetEntryCount();
    if (m_FreeHead == count)
    {
        if (count >= kMaxEntries)
        {
            ErrorString("IndexFreeList is full: all 24-bit indices are in use");
            return 0;
        }
        m_Entries.push_back(count + 1);
    }

    const uint32_t index = m_FreeHead;
    const uint32_t entry = m_Entries[index];
    m_FreeHead = entry & kIndexMask;
    const uint32_t version = ((entry >> kVersionShift) + 1) & 0xFF;
    m_Entries[index] = (version << kVersionShift) | index;
    return (version << kVersionShift) | index;
}

void IndexFreeList::Release(uint32_t index)
{
    // Only handed-out entries hold their own index; anything else would corrupt the chain.
    if (index == 0 || index >= GetEntryCount() || (m_Entries[index] & kIndexMask) != index)
    {
        AssertMsg(false, "IndexFreeList::Release of an index that is not handed out");
        return;
    }
    m_Entries[index] = (m_Entries[index] & ~kIndexMask) | m_FreeHead;
    m_FreeHead = index;
}

void IndexFreeList::Clear()
{
    m_Entries.free_storage();
    m_FreeHead = kClearedHead;
}
