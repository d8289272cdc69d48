// Objects that arrive together (read, cloned, or woken by an activation) get their PostLoad in
// an order each class can rely on: game managers, game objects, transforms, textures, shaders,
// materials, other assets, then components and, last, script behaviours. The queue sorts a
// batch into 21 buckets by class, registers their instance IDs in one pass and runs the calls
// bucket by bucket.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

class Object;
struct TypeRecord;

class PostLoadQueue
{
public:
    static constexpr int kBucketCount = 21;
    // The bucket of game objects: SendMessage is refused while it runs.
    static constexpr int kGameObjectBucket = 1;
    static constexpr int kTransformBucket = 2;
    // The bucket of script behaviours, ordered by execution order.
    static constexpr int kScriptBucket = 20;

    // What the queue is given: any objects, or only objects already registered under their
    // instance IDs (those resolve to themselves until an object leaves the registry). Queues of
    // registered objects (the activation passes) start each bucket at the size it reached in
    // the last such queue that was not empty.
    enum Contents
    {
        kAnyObjects,
        kRegisteredObjects,
    };

    explicit PostLoadQueue(MemLabelId label, Contents contents = kAnyObjects);
    ~PostLoadQueue();
    PostLoadQueue(const PostLoadQueue&) = delete;
    PostLoadQueue& operator=(const PostLoadQueue&) = delete;

    void Add(Object& object);
    // Room for count entries in each of the buckets 1 to 20.
    void Reserve(size_t count);
    size_t GetSize() const;
    // Enters every object into the object map under one hold of the registry lock.
    void RegisterAllInstanceIDs();
    // Buckets 0 to 20, each sorted by instance ID (ascending) and awakened.
    void AwakeAll(int32_t mode);
    void AwakeBucket(int bucket, int32_t mode);
    // Buckets 0 to 20 in order; only the script bucket is sorted (execution order ascending,
    // then higher instance IDs first). Each entry that still resolves to an object gets
    // PostLoad (mode).
    void AwakeAllInScriptOrder(int32_t mode);

    static int GetBucket(const Object& object);
    // The entries of one bucket, in the order added (or sorted, once awakened).
    size_t GetBucketSize(int bucket) const { return m_Buckets[bucket].size(); }
    Object* GetBucketObject(int bucket, size_t index) const { return m_Buckets[bucket][index].object; }
    int32_t GetBucketInstanceID(int bucket, size_t index) const { return m_Buckets[bucket][index].instanceID; }
    // Empties every bucket.
    void Clear();

private:
    struct Entry
    {
        Object* object;
        int32_t instanceID;
        const TypeRecord* type;
    };

    void AwakeObjects(Entry* entries, size_t count, int32_t mode) const;
    // The same for the object's type (GetType) already known.
    static int GetBucket(const Object& object, const TypeRecord* type);

    dynamic_array<Entry> m_Buckets[kBucketCount];
    Contents m_Contents;
    // The registry's erase count when the queue was made.
    uint64_t m_EraseCount;
};

// The fixed buckets of GameObject (1), Shader (4), Material (5), Canvas (8), Rigidbody2D (11),
// ParticleSystem (15) and Animator (17), for the classes the build registers. Runs once the
// classes are registered and numbered.
void RegisterPostLoadOrder();
// The class post-load table: a class's bucket (21: none, the rules decide) and execution order.
// Registration of a class without type index is ignored.
void SetClassPostLoadOrder(const TypeRecord* type, int bucket, int32_t executionOrder);
void GetClassPostLoadOrder(const TypeRecord* type, int& bucket, int32_t& executionOrder);

// The execution order of the object (loaded when needed); 0 when there is none. A script host
// answers its script's order, any other object its class's (the class given, or its own).
int32_t GetObjectExecutionOrder(int32_t instanceID);
int32_t GetObjectExecutionOrder(int32_t instanceID, const TypeRecord* type);
// True when a's order is less than b's: the sort predicate of objects awakened together.
bool CompareExecutionOrder(int32_t a, int32_t b);
