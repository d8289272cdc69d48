#include "Runtime/Misc/AssetReferenceStorage.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_AssetReferenceStorage(MemLabelIdentifier::AssetReference);

void CreateAssetReferenceStorage(void*)
{
    s_AssetReferenceStorage.SetRootNames("Managers", "AssetReferenceStorage");
    s_AssetReferenceStorage.Create<AssetReferenceStorage>();
}

void DestroyAssetReferenceStorage(void*)
{
    s_AssetReferenceStorage.Destroy<AssetReferenceStorage>();
}

InitCleanupCallback s_AssetReferenceStorageCallbacks(&CreateAssetReferenceStorage, &DestroyAssetReferenceStorage, 0);
}

AssetReferenceStorage::AssetReferenceStorage()
    : m_ReferenceCounts(MemLabelIdentifier::AssetReference)
{
    GlobalCallbacks::Get().whileUnloadingUnusedAssets.Register(nullptr, &MarkReferencedAssetsCallback, this);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    GlobalCallbacks::Get().whileUnloadingUnusedAssets.Unregister(&MarkReferencedAssetsCallback, this);
}

void AssetReferenceStorage::Release(int32_t instanceID)
{
    auto found = m_ReferenceCounts.Find(instanceID);
    if (found == m_ReferenceCounts.end())
        return;
    if (--found->value <= 0)
        m_ReferenceCounts.Erase(instanceID);
}

void AssetReferenceStorage::MarkReferencedAssets(GenericSlowGarbageCollector& collector) const
{
    for (const auto& entry : m_ReferenceCounts)
        collector.MarkInstanceID(entry.key);
}

void AssetReferenceStorage::MarkReferencedAssetsCallback(void* storage, GenericSlowGarbageCollector* collector)
{
    static_cast<AssetReferenceStorage*>(storage)->MarkReferencedAssets(*collector);
}

AssetReferenceStorage& GetAssetReferenceStorage()
{
    return *s_AssetReferenceStorage.Get<AssetReferenceStorage>();
}

void ReleaseAssetReference(int32_t referenceID)
{
    if (referenceID == 0)
        return;
    if (AssetReferenceStorage* storage = s_AssetReferenceStorage.Get<AssetReferenceStorage>())
        storage->Release(referenceID);
}
