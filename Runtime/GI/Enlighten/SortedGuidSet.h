// Sets of 128-bit GUIDs kept as flat arrays: appended and removed in constant time, sorted
// ascending (first 64-bit half, then second, unsigned) and made unique only when an ordered use
// needs it, with a combined hash cached until the set changes. The GI compares what it has with
// what a scene wants through the combined hashes first, so an unchanged set costs one comparison.
//
// Not locked: one thread uses a set at a time.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class SortedGuidSet
{
public:
    explicit SortedGuidSet(MemLabelId label = MemLabelIdentifier::Default);

    // Appends (a key already there is dropped at the next sort).
    void Add(const Hash128& key);
    // The key, when present, is replaced by the last one.
    void Remove(const Hash128& key);
    bool Contains(const Hash128& key);
    void Clear();
    // Sorted and unique from here until the next change.
    void Sort();
    const dynamic_array<Hash128>& GetSortedKeys();
    size_t size() const { return m_Keys.size(); }
    bool empty() const { return m_Keys.empty(); }
    // SpookyHash128 chained over the sorted keys from (0, 0); 0 for an empty set.
    const Hash128& GetCombinedHash();

private:
    dynamic_array<Hash128> m_Keys;
    Hash128 m_Hash;
    bool m_Unsorted = false;
    bool m_HashStale = false;
};

// The same keyed sets with a value per key; sorted, made unique (first kept) and hashed by key.
class SortedGuidMap
{
public:
    struct Entry
    {
        Hash128 key;
        Hash128 value;
    };

    explicit SortedGuidMap(MemLabelId label = MemLabelIdentifier::Default);

    void Add(const Hash128& key, const Hash128& value);
    void Remove(const Hash128& key);
    // The value of the key, or null; valid until the map changes.
    const Hash128* Find(const Hash128& key);
    void Clear();
    void Sort();
    const dynamic_array<Entry>& GetSortedEntries();
    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const Hash128& GetCombinedHash();

private:
    dynamic_array<Entry> m_Entries;
    Hash128 m_Hash;
    bool m_Unsorted = false;
    bool m_HashStale = false;
};

// What the current set holds that wanted lacks (removed) and what wanted holds that the current
// set lacks (added), both ascending; the total count. Equal combined hashes: no difference, both
// lists left empty. The lists are cleared first.
int32_t DiffSets(SortedGuidSet& current, SortedGuidSet& wanted, dynamic_array<Hash128>& removed, dynamic_array<Hash128>& added);
int32_t DiffSets(SortedGuidMap& current, SortedGuidSet& wanted, dynamic_array<SortedGuidMap::Entry>& removed, dynamic_array<Hash128>& added);
