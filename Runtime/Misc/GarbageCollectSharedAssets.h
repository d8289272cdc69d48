// The collection of unreferenced assets: the collector's marking, that is the objects of one
// collection, each with a table index, and the marks that roots and references set on them. The collection passes the collector to the root hooks of the global callback list
// for unused assets.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"

class GenericSlowGarbageCollector
{
public:
    // The objects of the collection, by instance ID; each gets the table index of its position.
    GenericSlowGarbageCollector(const int32_t* instanceIDs, size_t count);
    GenericSlowGarbageCollector(const GenericSlowGarbageCollector&) = delete;
    GenericSlowGarbageCollector& operator=(const GenericSlowGarbageCollector&) = delete;

    // Marks the object reachable and queues it for the reference walk. 0, an ID outside the
    // collection and an object already marked are ignored.
    void MarkInstanceID(int32_t instanceID);
    bool IsMarked(int32_t instanceID) const;
    // Table indices marked and not yet walked, in marking order.
    const dynamic_array<uint32_t>& GetMarkStack() const { return m_MarkStack; }

private:
    HashMap<int32_t, uint32_t> m_IndexMap;
    dynamic_array<uint8_t> m_Marked;
    dynamic_array<uint32_t> m_MarkStack;
};
