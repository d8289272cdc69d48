// The collection of unused assets: a mark-and-sweep over every engine object, with the roots
// taken from the scenes, the global managers, objects flagged to stay and, when asked, from
// managed code. Unreachable objects are unregistered on the main thread and destroyed on the
// "BatchDeleteObjects" thread.
//
// Managed liveness: the managed runtime gives no walk of the heap from native code, so every
// object whose managed wrapper is still alive (a strong handle, or a weak one whose target the
// collector has not taken) counts as reachable, with everything it references. Conservative:
// it never frees an object scripts can still reach.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Serialize/ReferenceCollection.h"

class Object;

class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    // Entry word bits.
    static constexpr uint32_t kClassIndexMask = (1u << 29) - 1;
    static constexpr uint32_t kMarkedBit = 1u << 29;
    static constexpr uint32_t kPersistentBit = 1u << 30;
    static constexpr uint32_t kRootBit = 1u << 31;

    struct Entry
    {
        Object* object;
        uint32_t bits;
    };

    // The objects of the collection, by instance ID; each gets the table index of its position
    // (objects not registered are left out of the walk but can be marked).
    GenericSlowGarbageCollector(const int32_t* instanceIDs, size_t count);
    // Over a table built by the collection.
    explicit GenericSlowGarbageCollector(dynamic_array<Entry>& table);
    GenericSlowGarbageCollector(const GenericSlowGarbageCollector&) = delete;
    GenericSlowGarbageCollector& operator=(const GenericSlowGarbageCollector&) = delete;

    // Marks the object reachable and queues it for the reference walk. 0, an ID outside the
    // collection and an object already marked are ignored.
    void MarkInstanceID(int32_t instanceID);
    // The same, queued as a root.
    void MarkRoot(int32_t instanceID);
    bool IsMarked(int32_t instanceID) const;
    // Table indices marked and not yet walked, in marking order.
    const dynamic_array<uint32_t>& GetMarkStack() const { return m_MarkStack; }
    // Walks from the roots, then from everything marked, until nothing is left.
    void MarkAll();
    // Marks the reference; never remaps.
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    bool Mark(int32_t instanceID, dynamic_array<uint32_t>& stack);
    void Scan(uint32_t index);

    dynamic_array<Entry> m_OwnTable;
    dynamic_array<Entry>& m_Table;
    HashMap<int32_t, uint32_t> m_IndexMap;
    dynamic_array<uint32_t> m_RootList;
    dynamic_array<uint32_t> m_MarkStack;
};

// The reference walk of the objects of a class that names its own references (the materials:
// their shader and saved textures): true when it marked the object's references. The class's
// layer, above this one, installs it; without it every object's references are visited.
typedef bool (*CollectionReferenceMarker)(const Object& object, GenericSlowGarbageCollector& collector);
void SetCollectionReferenceMarker(CollectionReferenceMarker marker);

// The whole collection on the main thread; prints the two console lines. Returns the number of
// objects deleted.
int32_t CollectUnusedObjects(bool followManagedReferences, bool includeRuntimeRoots);

constexpr uint32_t kBatchDeleteMaxObjects = 256;

// One batch of at most 256 objects for the "BatchDeleteObjects" thread. The caller fills the
// slots (null slots are skipped), then commits. When the thread does not run, or the caller is
// not the thread that started it, the objects are destroyed at the commit.
struct BatchDelete
{
    uint32_t count = 0;
    Object* objects[kBatchDeleteMaxObjects];
};
void CreateBatchDelete(BatchDelete& batch, uint32_t count);
// Unregisters every object of the batch under the object-creation lock (destruction events,
// clean-up), then hands the batch to the thread.
void CommitBatchDelete(BatchDelete& batch);
// The objects committed in order, in batches of at most 256.
void CommitObjectsInBatches(Object* const* objects, size_t count);

// Between the two, on the thread that started the deletion thread, committed batches collect
// into one batch of up to 256 objects, written when it fills and at the outermost end: a scene
// of small trees then costs the thread's hand-off once per 256 objects instead of once per
// tree. Every object is still unregistered at its own commit. Pairs nest; elsewhere they only
// count.
void BeginBatchDeleteGathering();
void EndBatchDeleteGathering();

// Main thread: unregisters the objects now and destroys them on the "BatchDeleteObjects"
// thread, at most 256 per batch (at once on this thread when the thread is not running).
void BatchDeleteObjects(const int32_t* instanceIDs, size_t count);
// Engine start and clean-up. Stop waits for every batch written before it.
void StartBatchDeleteObjects();
void StopBatchDeleteObjects();
// Batches handed to the thread since start (tests and memory reports).
size_t GetBatchDeleteObjectsBatchCount();
