// Hands out small integer indices with recycling, and keeps, per index, bits in the owner's
// flag sets and elements in the owner's data columns. Freed indices wait in a queue until more
// than the minimum are free, so a recently released index is not handed out again at once.
// Not thread-safe: the owner serialises access.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class IndexPool
{
public:
    // minimumFree 0: the most recently freed index comes back first. Otherwise freed indices
    // are reused oldest first, and only while more than minimumFree of them wait.
    explicit IndexPool(uint32_t minimumFree = 0);
    ~IndexPool();
    IndexPool(const IndexPool&) = delete;
    IndexPool& operator=(const IndexPool&) = delete;

    // Registered by the owner before the first Allocate. The pool resizes *storage (32-bit
    // words, one bit per index) and keeps *setCount equal to the number of set bits.
    void RegisterFlagSet(uint32_t** storage, uint32_t* setCount, bool defaultFlag);
    // *column holds capacity elements of elementSize bytes; new and freed indices receive a
    // copy of *defaultValue.
    void RegisterDataColumn(uint32_t elementSize, void** column, const void* defaultValue);

    uint32_t Allocate();
    // An index that was never handed out is reported and ignored.
    void Free(uint32_t index);
    // Forgets the free queue and starts counting at 0 again; storage is kept.
    void Reset();

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetCount() const { return m_Count; }

private:
    struct FlagSet
    {
        uint32_t** storage;
        uint32_t* setCount;
        bool defaultFlag;
    };
    struct DataColumn
    {
        uint32_t elementSize;
        void** column;
        const void* defaultValue;
    };

    void Grow();
    void ApplyDefaults(uint32_t index, bool countSetBits);

    uint32_t m_Capacity;
    uint32_t m_Count;
    uint32_t m_MinimumFree;
    uint32_t m_ReadPosition;
    dynamic_array<uint32_t> m_FreeIndices;
    dynamic_array<FlagSet> m_FlagSets;
    dynamic_array<DataColumn> m_DataColumns;
};
