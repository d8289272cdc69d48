#include "Runtime/GI/Enlighten/SortedGuidSet.h"
#include <algorithm>
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
const Hash128& GuidKeyOf(const Hash128& key)
{
    return key;
}

const Hash128& GuidKeyOf(const SortedGuidMap::Entry& entry)
{
    return entry.key;
}

template<class T>
void SortUniqueGuids(dynamic_array<T>& items)
{
    const auto less = [](const T& a, const T& b) { return Hash128Less(GuidKeyOf(a), GuidKeyOf(b)); };
    std::stable_sort(items.begin(), items.end(), less);
    T* end = std::unique(items.begin(), items.end(), [](const T& a, const T& b) { return GuidKeyOf(a) == GuidKeyOf(b); });
    items.resize_uninitialized(size_t(end - items.begin()));
}

template<class T>
T* FindSortedGuid(dynamic_array<T>& items, const Hash128& key)
{
    T* it = std::lower_bound(items.begin(), items.end(), key, [](const T& item, const Hash128& k) { return Hash128Less(GuidKeyOf(item), k); });
    return it != items.end() && GuidKeyOf(*it) == key ? it : nullptr;
}

template<class T>
Hash128 CombinedGuidHash(const dynamic_array<T>& items)
{
    Hash128 hash;
    for (const T& item : items)
        SpookyHash128(&GuidKeyOf(item), sizeof(Hash128), &hash.hashData.u64[0], &hash.hashData.u64[1]);
    return hash;
}

// Walks both sorted ranges once.
template<class T>
int32_t GuidDifference(const dynamic_array<T>& current, const dynamic_array<Hash128>& wanted, dynamic_array<T>& removed, dynamic_array<Hash128>& added)
{
    const T* a = current.begin();
    const Hash128* b = wanted.begin();
    while (a != current.end() || b != wanted.end())
    {
        if (b == wanted.end() || (a != current.end() && Hash128Less(GuidKeyOf(*a), *b)))
            removed.push_back(*a++);
        else if (a == current.end() || Hash128Less(*b, GuidKeyOf(*a)))
            added.push_back(*b++);
        else
        {
            ++a;
            ++b;
        }
    }
    return int32_t(removed.size() + added.size());
}
} // namespace

SortedGuidSet::SortedGuidSet(MemLabelId label)
    : m_Keys(label)
{
}

void SortedGuidSet::Add(const Hash128& key)
{
    m_Keys.push_back(key);
    m_Unsorted = m_HashStale = true;
}

void SortedGuidSet::Remove(const Hash128& key)
{
    Sort();
    Hash128* found = FindSortedGuid(m_Keys, key);
    if (found == nullptr)
        return;
    *found = m_Keys.back();
    m_Keys.pop_back();
    m_Unsorted = m_HashStale = true;
}

bool SortedGuidSet::Contains(const Hash128& key)
{
    Sort();
    return FindSortedGuid(m_Keys, key) != nullptr;
}

void SortedGuidSet::Clear()
{
    m_Keys.clear();
    m_Hash = Hash128();
    m_Unsorted = m_HashStale = false;
}

void SortedGuidSet::Sort()
{
    if (!m_Unsorted)
        return;
    SortUniqueGuids(m_Keys);
    m_Unsorted = false;
}

const dynamic_array<Hash128>& SortedGuidSet::GetSortedKeys()
{
    Sort();
    return m_Keys;
}

const Hash128& SortedGuidSet::GetCombinedHash()
{
    if (m_HashStale)
    {
        Sort();
        m_Hash = CombinedGuidHash(m_Keys);
        m_HashStale = false;
    }
    return m_Hash;
}

SortedGuidMap::SortedGuidMap(MemLabelId label)
    : m_Entries(label)
{
}

void SortedGuidMap::Add(const Hash128& key, const Hash128& value)
{
    m_Entries.push_back(Entry{key, value});
    m_Unsorted = m_HashStale = true;
}

void SortedGuidMap::Remove(const Hash128& key)
{
    Sort();
    Entry* found = FindSortedGuid(m_Entries, key);
    if (found == nullptr)
        return;
    *found = m_Entries.back();
    m_Entries.pop_back();
    m_Unsorted = m_HashStale = true;
}

const Hash128* SortedGuidMap::Find(const Hash128& key)
{
    Sort();
    const Entry* found = FindSortedGuid(m_Entries, key);
    return found != nullptr ? &found->value : nullptr;
}

void SortedGuidMap::Clear()
{
    m_Entries.clear();
    m_Hash = Hash128();
    m_Unsorted = m_HashStale = false;
}

void SortedGuidMap::Sort()
{
    if (!m_Unsorted)
        return;
    SortUniqueGuids(m_Entries);
    m_Unsorted = false;
}

const dynamic_array<SortedGuidMap::Entry>& SortedGuidMap::GetSortedEntries()
{
    Sort();
    return m_Entries;
}

const Hash128& SortedGuidMap::GetCombinedHash()
{
    if (m_HashStale)
    {
        Sort();
        m_Hash = CombinedGuidHash(m_Entries);
        m_HashStale = false;
    }
    return m_Hash;
}

int32_t DiffSets(SortedGuidSet& current, SortedGuidSet& wanted, dynamic_array<Hash128>& removed, dynamic_array<Hash128>& added)
{
    removed.clear();
    added.clear();
    if (current.GetCombinedHash() == wanted.GetCombinedHash())
        return 0;
    return GuidDifference(current.GetSortedKeys(), wanted.GetSortedKeys(), removed, added);
}

int32_t DiffSets(SortedGuidMap& current, SortedGuidSet& wanted, dynamic_array<SortedGuidMap::Entry>& removed, dynamic_array<Hash128>& added)
{
    removed.clear();
    added.clear();
    if (current.GetCombinedHash() == wanted.GetCombinedHash())
        return 0;
    return GuidDifference(current.GetSortedEntries(), wanted.GetSortedKeys(), removed, added);
}
