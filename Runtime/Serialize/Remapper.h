// Instance IDs of stored objects: the two-way map between an instance ID and the (file index,
// local identifier) of the object on disk. IDs are positive even numbers from 2, handed out in
// the order in which identifiers are first named. A file read in one go may take a preallocated
// range instead (lowest + 2 x local ID), whose IDs are in neither map.
//
// All arithmetic on IDs is done in 64 bits: a step that would pass the largest ID is refused
// (logged, ID 0) rather than wrapping into negative (run-time) IDs or onto other objects.
#pragma once
#include <cstdint>
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Serialize/PersistentManager.h"

struct SerializedObjectIdentifierLess
{
    bool operator()(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b) const
    {
        if (a.serializedFileIndex != b.serializedFileIndex)
            return a.serializedFileIndex < b.serializedFileIndex;
        return a.localIdentifierInFile < b.localIdentifierInFile;
    }
};

// Both halves of the identifier mixed; the table takes its bucket from the low bits.
struct SerializedObjectIdentifierHash
{
    uint32_t operator()(const SerializedObjectIdentifier& identifier) const
    {
        const uint64_t mixed = (uint64_t(identifier.localIdentifierInFile) ^ (uint64_t(uint32_t(identifier.serializedFileIndex)) << 40)) * 0x9E3779B97F4A7C15ull;
        return uint32_t(mixed >> 32);
    }
};

struct SerializedObjectIdentifierEqual
{
    bool operator()(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b) const
    {
        return a.localIdentifierInFile == b.localIdentifierInFile && a.serializedFileIndex == b.serializedFileIndex;
    }
};

class Remapper
{
public:
    static constexpr int64_t kHighestInstanceID = 0x7FFFFFFF;

    Remapper();

    // The ID of an identifier, made on first request; 0 for file index -1 and when the ID space
    // is used up. Asked for every reference read while loading, so a known identifier is
    // answered in line; only a first naming makes a call.
    int32_t GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier)
    {
        const int32_t fileIndex = identifier.serializedFileIndex;
        if (fileIndex == -1)
            return 0;
        // The index is not -1 here, so matching the range's file also means a range is active.
        const int64_t localID = identifier.localIdentifierInFile;
        if (fileIndex == m_PreallocatedFileIndex && localID >= 0 && localID <= m_PreallocatedMaxLocalID)
            return int32_t(int64_t(m_PreallocatedLowestID) + 2 * localID);
        if (const int32_t* found = m_SerializedObjectIdentifierToInstanceID.FindValue(identifier))
            return *found;
        return CreateInstanceID(identifier);
    }
    // The ID's global identity as mapped; {-1, 0} and false for an ID without identifier.
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& identifier) const;
    // True when the ID is in the maps or the preallocated range.
    bool IsMapped(int32_t instanceID) const;
    // Forgets the ID (both maps).
    void Remove(int32_t instanceID);

    // Gives the objects of one file the range lowest + 2 x local ID for local IDs 0 to
    // maxLocalID. False (nothing reserved) when the range does not fit below the largest ID:
    // the caller then gives each object its own ID.
    bool PreallocateIDs(int32_t fileIndex, int64_t maxLocalID);
    void ClearPreallocatedIDs();
    bool HasPreallocatedIDs() const { return m_PreallocatedFileIndex != -1; }
    bool IsPreallocatedFile(int32_t fileIndex) const { return fileIndex != -1 && fileIndex == m_PreallocatedFileIndex; }

    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }

private:
    // Grows the highest ID by step; false (after the overflow error) when it does not fit.
    bool ReserveInstanceIDs(int64_t step);
    // Enters a new identifier in both maps under the next ID; 0 when the ID space is used up.
    int32_t CreateInstanceID(const SerializedObjectIdentifier& identifier);

    // Looked up on every reference read while loading: hashed, as nothing walks them in order.
    HashMap<SerializedObjectIdentifier, int32_t, SerializedObjectIdentifierHash, SerializedObjectIdentifierEqual> m_SerializedObjectIdentifierToInstanceID;
    HashMap<int32_t, SerializedObjectIdentifier> m_InstanceIDToSerializedObjectIdentifier;
    int32_t m_HighestInstanceID;
    int32_t m_PreallocatedLowestID;
    int32_t m_PreallocatedHighestID;
    int32_t m_PreallocatedFileIndex;
    int64_t m_PreallocatedMaxLocalID;
};
