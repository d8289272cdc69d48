#include "Runtime/Allocator/IndexPool.h"
#include "Runtime/Utilities/BitUtility.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

IndexPool::IndexPool(uint32_t minimumFree)
    : m_Capacity(0)
    , m_Count(0)
    , m_MinimumFree(minimumFree)
    , m_ReadPosition(0)
    , m_FreeIndices(MemLabelIdentifier::DynamicArray)
    , m_FlagSets(MemLabelIdentifier::DynamicArray)
    , m_DataColumns(MemLabelIdentifier::DynamicArray)
{
}

IndexPool::~IndexPool() = default;

void IndexPool::RegisterFlagSet(uint32_t** storage, uint32_t* setCount, bool defaultFlag)
{
    m_FlagSets.push_back(FlagSet{ storage, setCount, defaultFlag });
}

void IndexPool::RegisterDataColumn(uint32_t elementSize, void** column, const void* defaultValue)
{
    m_DataColumns.push_back(DataColumn{ elementSize, column, defaultValue });
}

void IndexPool::Grow()
{
    const uint32_t oldWords = uint32_t(BitsToWords(m_Capacity));
    m_Capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
    const uint32_t words = uint32_t(BitsToWords(m_Capacity));
    for (FlagSet& set : m_FlagSets)
    {
        *set.storage = static_cast<uint32_t*>(ReallocateMemory(*set.storage, size_t(words) * sizeof(uint32_t), alignof(uint32_t),
            MemLabelIdentifier::Default, AllocateOptionNone, __FILE__, __LINE__));
        // Bits of indices not handed out yet read as clear.
        memset(*set.storage + oldWords, 0, size_t(words - oldWords) * sizeof(uint32_t));
    }
    for (DataColumn& column : m_DataColumns)
        *column.column = ReallocateMemory(*column.column, size_t(m_Capacity) * column.elementSize, kDefaultMemoryAlignment,
            MemLabelIdentifier::Default, AllocateOptionNone, __FILE__, __LINE__);
}

void IndexPool::ApplyDefaults(uint32_t index, bool countSetBits)
{
    const uint32_t bit = 1u << (index & 31);
    for (FlagSet& set : m_FlagSets)
    {
        uint32_t& word = (*set.storage)[index >> 5];
        if (countSetBits && set.defaultFlag)
        {
            if ((word & bit) == 0)
                ++*set.setCount;
            word |= bit;
        }
        else
        {
            if (!countSetBits && (word & bit) != 0)
                --*set.setCount;
            word &= ~bit;
        }
    }
    for (DataColumn& column : m_DataColumns)
        memcpy(static_cast<uint8_t*>(*column.column) + size_t(index) * column.elementSize, column.defaultValue, column.elementSize);
}

uint32_t IndexPool::Allocate()
{
    uint32_t index;
    const size_t waiting = m_FreeIndices.size();
    if (uint64_t(m_MinimumFree) + m_ReadPosition < waiting)
    {
        if (m_MinimumFree == 0)
        {
            index = m_FreeIndices.back();
            m_FreeIndices.pop_back();
        }
        else
        {
            index = m_FreeIndices[m_ReadPosition++];
            const size_t left = waiting - m_ReadPosition;
            const size_t compactAt = left > m_MinimumFree ? left : m_MinimumFree;
            if (m_ReadPosition >= compactAt)
            {
                memmove(m_FreeIndices.data(), m_FreeIndices.data() + m_ReadPosition, left * sizeof(uint32_t));
                m_FreeIndices.resize_uninitialized(left);
                m_ReadPosition = 0;
            }
        }
    }
    else
    {
        index = m_Count++;
        if (index >= m_Capacity)
            Grow();
    }
    ApplyDefaults(index, true);
    return index;
}

void IndexPool::Free(uint32_t index)
{
    if (index >= m_Count)
    {
        ErrorStringMsg("IndexPool: freeing index %u that was never handed out", index);
        return;
    }
    ApplyDefaults(index, false);
    m_FreeIndices.push_back(index);
}

void IndexPool::Reset()
{
    m_FreeIndices.free_storage();
    m_ReadPosition = 0;
    m_Count = 0;
}
