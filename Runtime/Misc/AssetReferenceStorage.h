// The assets that asset references hold, with a reference count each. The collection of unused
// assets treats every asset in it as reachable. One process-wide instance from engine start to
// exit.
#pragma once
#include <cstdint>
#include "Runtime/Containers/HashMap.h"

class GenericSlowGarbageCollector;

class AssetReferenceStorage
{
public:
    // Hooks MarkReferencedAssets into the unused-asset roots; the destructor unhooks it.
    AssetReferenceStorage();
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    // A destroyed reference's ID: its count goes down, the entry goes at zero; an ID that is not
    // held is ignored.
    void Release(int32_t instanceID);
    // Marks every held asset reachable.
    void MarkReferencedAssets(GenericSlowGarbageCollector& collector) const;

    // Instance ID to reference count.
    HashMap<int32_t, int32_t>& GetReferenceCounts() { return m_ReferenceCounts; }

private:
    static void MarkReferencedAssetsCallback(void* storage, GenericSlowGarbageCollector* collector);

    HashMap<int32_t, int32_t> m_ReferenceCounts;
};

AssetReferenceStorage& GetAssetReferenceStorage();

// Releases a reference an object held (0: none); nothing when the storage is already gone.
void ReleaseAssetReference(int32_t referenceID);
