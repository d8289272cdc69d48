#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include <algorithm>
#include <atomic>
#include <pthread.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagedObjectHost.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Profiler/TimeBase.h"
#include "Runtime/Scripting/SerializableManagedRef.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
CollectionReferenceMarker s_CollectionReferenceMarker = nullptr;

int32_t InstanceIDOfEntry(const GenericSlowGarbageCollector::Entry& entry)
{
    return entry.object->GetInstanceID();
}

// The objects reachable from a live managed wrapper.
bool HasLiveScriptingWrapper(const Object& object)
{
    const ScriptingGCHandle& handle = object.GetScriptingHandle();
    return handle.HasTarget() && handle.Resolve() != nullptr;
}

double MillisecondsSince(uint64_t startTicks)
{
    return TicksToSeconds(systeminfo::GetMonotonicTicks() - startTicks) * 1000.0;
}

// --- The deletion thread ---

struct BatchDeleter
{
    Thread thread;
    ThreadedStreamBuffer buffer{MemLabelIdentifier::GarbageCollector};
    std::atomic<size_t> batches{0};
    ThreadId writer;
    // The writer's open gathering: prepared objects not yet written.
    uint32_t gathered = 0;
    Object* gatheredObjects[kBatchDeleteMaxObjects];
};

BatchDeleter* s_BatchDeleter = nullptr;
thread_local uint32_t t_GatheringDepth = 0;

bool IsBatchDeleteWriter()
{
    return s_BatchDeleter != nullptr && pthread_equal(Thread::GetCurrentThreadID(), s_BatchDeleter->writer) != 0;
}

// Writer thread only.
void WriteBatchToDeleter(Object* const* objects, uint32_t count)
{
    ThreadedStreamBuffer& buffer = s_BatchDeleter->buffer;
    if (void* target = buffer.GetWritePointer(sizeof(uint32_t), 4))
        *static_cast<uint32_t*>(target) = count;
    if (void* slots = buffer.GetWritePointer(count * sizeof(Object*), 8))
        std::copy(objects, objects + count, static_cast<Object**>(slots));
    buffer.WriteSubmitData();
    s_BatchDeleter->batches.fetch_add(1, std::memory_order_relaxed);
}

void FlushGatheredBatch()
{
    if (!IsBatchDeleteWriter() || s_BatchDeleter->gathered == 0)
        return;
    const uint32_t count = s_BatchDeleter->gathered;
    s_BatchDeleter->gathered = 0;
    WriteBatchToDeleter(s_BatchDeleter->gatheredObjects, count);
}

void* BatchDeleteThreadEntry(void* userData)
{
    ThreadedStreamBuffer& buffer = static_cast<BatchDeleter*>(userData)->buffer;
    for (;;)
    {
        const uint32_t count = buffer.ReadValueType<uint32_t>();
        if (count == 0)
            return nullptr;
        const void* slots = buffer.GetReadPointer(count * sizeof(Object*), 8);
        if (slots != nullptr)
        {
            Object* const* objects = static_cast<Object* const*>(slots);
            for (uint32_t i = 0; i < count; ++i)
                if (objects[i] != nullptr)
                    DeleteObjectMemory(objects[i]);
        }
        buffer.ReadReleaseData();
    }
}

Mutex s_CollectionMutex;

// Room for twice the entries.
uint32_t BucketCountFor(size_t entries)
{
    uint32_t buckets = 16;
    while (buckets < entries * 2 && buckets < (1u << 30))
        buckets *= 2;
    return buckets;
}
}

// --- The collector ---

GenericSlowGarbageCollector::GenericSlowGarbageCollector(const int32_t* instanceIDs, size_t count)
    : m_OwnTable(MemLabelIdentifier::TempAlloc), m_Table(m_OwnTable), m_IndexMap(MemLabelIdentifier::GarbageCollector),
      m_RootList(MemLabelIdentifier::DynamicArray), m_MarkStack(MemLabelIdentifier::TempAlloc)
{
    m_OwnTable.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        m_OwnTable[i] = {nullptr, 0};
        m_IndexMap.Insert(instanceIDs[i], uint32_t(i));
    }
}

GenericSlowGarbageCollector::GenericSlowGarbageCollector(dynamic_array<Entry>& table)
    : m_OwnTable(MemLabelIdentifier::TempAlloc), m_Table(table), m_IndexMap(BucketCountFor(table.size()), MemLabelIdentifier::TempAlloc),
      m_RootList(MemLabelIdentifier::DynamicArray), m_MarkStack(MemLabelIdentifier::TempAlloc)
{
    for (size_t i = 0; i < table.size(); ++i)
        m_IndexMap.Insert(InstanceIDOfEntry(table[i]), uint32_t(i));
    m_MarkStack.reserve(table.size());
}

bool GenericSlowGarbageCollector::Mark(int32_t instanceID, dynamic_array<uint32_t>& stack)
{
    if (instanceID == 0)
        return false;
    auto found = m_IndexMap.Find(instanceID);
    if (found == m_IndexMap.end())
        return false;
    const uint32_t index = found->value;
    Entry& entry = m_Table[index];
    if ((entry.bits & kMarkedBit) != 0)
        return false;
    entry.bits |= kMarkedBit;
    // Classes that reference nothing worth keeping are marked without being walked.
    if (entry.object == nullptr || !entry.object->SkipsDependencyTracking())
        stack.push_back(index);
    return true;
}

void GenericSlowGarbageCollector::MarkInstanceID(int32_t instanceID)
{
    Mark(instanceID, m_MarkStack);
}

void GenericSlowGarbageCollector::MarkRoot(int32_t instanceID)
{
    Mark(instanceID, m_RootList);
}

bool GenericSlowGarbageCollector::IsMarked(int32_t instanceID) const
{
    auto found = m_IndexMap.Find(instanceID);
    return found != m_IndexMap.end() && (m_Table[found->value].bits & kMarkedBit) != 0;
}

int32_t GenericSlowGarbageCollector::GenerateInstanceID(int32_t instanceID, uint32_t)
{
    MarkInstanceID(instanceID);
    return instanceID;
}

void GenericSlowGarbageCollector::Scan(uint32_t index)
{
    Object* object = m_Table[index].object;
    if (object == nullptr)
        return;
    // Materials name their own references (the shader and the saved textures).
    if (s_CollectionReferenceMarker != nullptr && s_CollectionReferenceMarker(*object, *this))
        return;
    // A live wrapper keeps what the script object holds through its native object.
    VisitObjectReferences(*object, *this, false);
}

void SetCollectionReferenceMarker(CollectionReferenceMarker marker)
{
    s_CollectionReferenceMarker = marker;
}

void GenericSlowGarbageCollector::MarkAll()
{
    // Explicit stacks: no recursion however deep the references go.
    for (;;)
    {
        if (!m_MarkStack.empty())
        {
            const uint32_t index = m_MarkStack.back();
            m_MarkStack.pop_back();
            Scan(index);
            continue;
        }
        if (m_RootList.empty())
            break;
        const uint32_t root = m_RootList.back();
        m_RootList.pop_back();
        Scan(root);
    }
}

int32_t CollectUnusedObjects(bool followManagedReferences, bool includeRuntimeRoots)
{
    MutexLockScope collectionLock(s_CollectionMutex);
    const uint64_t start = systeminfo::GetMonotonicTicks();

    // 1-2. The table of every registered object.
    dynamic_array<int32_t> ids(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<Object>(), ids, false);
    const size_t objectsBefore = ids.size();
    dynamic_array<GenericSlowGarbageCollector::Entry> table(MemLabelIdentifier::TempAlloc);
    table.reserve(ids.size());
    const TypeRecord* gameObjectType = TypeOf<GameObject>();
    const TypeRecord* transformType = TypeOf<Transform>();
    dynamic_array<int32_t> roots(MemLabelIdentifier::TempAlloc);
    for (int32_t instanceID : ids)
    {
        Object* object = InstanceIDMapFind(instanceID);
        if (object == nullptr)
            continue;
        const bool persistent = object->IsPersistent();
        // 3. Run-time game objects and transforms are reached through their components.
        if (!persistent && (object->GetType() == gameObjectType || object->GetType() == transformType))
            continue;
        uint32_t bits = object->GetRuntimeTypeIndex() & GenericSlowGarbageCollector::kClassIndexMask;
        if (persistent)
            bits |= GenericSlowGarbageCollector::kPersistentBit;
        bool root = (object->GetHideFlags() & Object::kHideFlagDontUnloadUnusedAsset) != 0 || (includeRuntimeRoots && !persistent);
        // Run-time components are roots, except script hosts that belong to no game object
        // (scriptable objects), which live only as long as something reaches them.
        if (!persistent && object->Is<Kestu::Component>() &&
            (GetIManagedObjectHost(object) == nullptr || static_cast<Kestu::Component*>(object)->GetGameObjectPtr() != nullptr))
            root = true;
        if (followManagedReferences && HasLiveScriptingWrapper(*object))
            root = true;
        if (root)
        {
            bits |= GenericSlowGarbageCollector::kRootBit;
            roots.push_back(instanceID);
        }
        table.push_back({object, bits});
    }
    const double findLiveMs = MillisecondsSince(start);

    // 4. The mapping.
    const uint64_t mappingStart = systeminfo::GetMonotonicTicks();
    GenericSlowGarbageCollector collector(table);
    const double mappingMs = MillisecondsSince(mappingStart);

    // 5-10. Roots and marking.
    const uint64_t markStart = systeminfo::GetMonotonicTicks();
    for (int32_t index = 0; index < kGlobalManagerCount; ++index)
        if (Object* manager = GetManagerPtrFromContext(index))
            collector.MarkRoot(manager->GetInstanceID());
    for (int32_t instanceID : roots)
        collector.MarkRoot(instanceID);
    GlobalCallbacks::Get().whileUnloadingUnusedAssets.Invoke(&collector);
    collector.MarkAll();
    const double markMs = MillisecondsSince(markStart);

    dynamic_array<int32_t> check(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<Object>(), check, false);
    if (check.size() != objectsBefore)
        ErrorStringMsg("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    // 12. The sweep.
    const uint64_t deleteStart = systeminfo::GetMonotonicTicks();
    dynamic_array<int32_t> unused(MemLabelIdentifier::TempAlloc);
    for (const GenericSlowGarbageCollector::Entry& entry : table)
        if ((entry.bits & GenericSlowGarbageCollector::kMarkedBit) == 0)
            unused.push_back(entry.object->GetInstanceID());
    // The managed side hears of its hosts before they go (a script may run there, so each
    // object is looked up again).
    for (int32_t instanceID : unused)
    {
        Object* object = InstanceIDMapFind(instanceID);
        if (IManagedObjectHost* host = GetIManagedObjectHost(object))
            host->GetManagedReference().PrepareToUnload(*object);
    }
    BatchDeleteObjects(unused.data(), unused.size());
    const double deleteMs = MillisecondsSince(deleteStart);

    check.clear();
    Object::FindAllDerivedObjectIDs(TypeOf<Object>(), check, false);
    const int32_t objectsNow = int32_t(check.size());
    PrintConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", int(int32_t(objectsBefore) - objectsNow), int(objectsNow));
    PrintConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
        MillisecondsSince(start), findLiveMs, mappingMs, markMs, deleteMs);
    return int32_t(unused.size());
}

// --- Batch deletion ---

void CreateBatchDelete(BatchDelete& batch, uint32_t count)
{
    batch.count = std::min(count, kBatchDeleteMaxObjects);
    std::fill(batch.objects, batch.objects + batch.count, nullptr);
}

void CommitBatchDelete(BatchDelete& batch)
{
    const uint32_t count = batch.count;
    batch.count = 0;
    LockObjectCreation();
    for (uint32_t i = 0; i < count; ++i)
        if (batch.objects[i] != nullptr)
            PrepareObjectForDeletion(batch.objects[i]);
    // The stream has one writer, the thread that started the deletion thread. The batch enters it
    // only once prepared: a clean-up that destroys more objects writes its own batch in between,
    // and what is published must never name an object still being prepared.
    const bool threaded = IsBatchDeleteWriter();
    if (threaded && t_GatheringDepth > 0)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (batch.objects[i] == nullptr)
                continue;
            s_BatchDeleter->gatheredObjects[s_BatchDeleter->gathered++] = batch.objects[i];
            if (s_BatchDeleter->gathered == kBatchDeleteMaxObjects)
                FlushGatheredBatch();
        }
    }
    else if (threaded)
        WriteBatchToDeleter(batch.objects, count);
    UnlockObjectCreation();
    if (!threaded)
        for (uint32_t i = 0; i < count; ++i)
            if (batch.objects[i] != nullptr)
                DeleteObjectMemory(batch.objects[i]);
}

void CommitObjectsInBatches(Object* const* objects, size_t count)
{
    BatchDelete batch;
    for (size_t first = 0; first < count; first += kBatchDeleteMaxObjects)
    {
        const uint32_t n = uint32_t(std::min<size_t>(count - first, kBatchDeleteMaxObjects));
        CreateBatchDelete(batch, n);
        std::copy(objects + first, objects + first + n, batch.objects);
        CommitBatchDelete(batch);
    }
}

void BatchDeleteObjects(const int32_t* instanceIDs, size_t count)
{
    BatchDelete batch;
    while (count > 0)
    {
        const uint32_t n = uint32_t(std::min<size_t>(count, kBatchDeleteMaxObjects));
        CreateBatchDelete(batch, n);
        for (uint32_t i = 0; i < n; ++i)
            batch.objects[i] = InstanceIDMapFind(instanceIDs[i]);
        CommitBatchDelete(batch);
        instanceIDs += n;
        count -= n;
    }
}

void BeginBatchDeleteGathering()
{
    ++t_GatheringDepth;
}

void EndBatchDeleteGathering()
{
    if (t_GatheringDepth == 0)
        return;
    if (--t_GatheringDepth == 0)
        FlushGatheredBatch();
}

void StartBatchDeleteObjects()
{
    if (s_BatchDeleter != nullptr)
        return;
    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::GarbageCollector, sizeof(BatchDeleter), 64);
    s_BatchDeleter = new (memory) BatchDeleter();
    s_BatchDeleter->writer = Thread::GetCurrentThreadID();
    const uint32_t size = systeminfo::GetPhysicalMemoryMB() >= 2048 ? 1048576u : 262144u;
    s_BatchDeleter->buffer.Create(ThreadedStreamBuffer::kModeThreaded, size);
    s_BatchDeleter->thread.SetName("BatchDeleteObjects");
    s_BatchDeleter->thread.SetPriority(1);
    s_BatchDeleter->thread.Run(&BatchDeleteThreadEntry, s_BatchDeleter);
}

void StopBatchDeleteObjects()
{
    if (s_BatchDeleter == nullptr)
        return;
    // An open gathering on the writer goes to the thread first; what the writer commits after
    // the stop is deleted at its commit.
    FlushGatheredBatch();
    s_BatchDeleter->buffer.WriteValueType<uint32_t>(0);
    s_BatchDeleter->thread.WaitForExit(false);
    for (uint32_t i = 0; i < s_BatchDeleter->gathered; ++i)
        DeleteObjectMemory(s_BatchDeleter->gatheredObjects[i]);
    s_BatchDeleter->~BatchDeleter();
    KESTU_FREE(MemLabelIdentifier::GarbageCollector, s_BatchDeleter);
    s_BatchDeleter = nullptr;
}

size_t GetBatchDeleteObjectsBatchCount()
{
    return s_BatchDeleter != nullptr ? s_BatchDeleter->batches.load(std::memory_order_relaxed) : 0;
}
