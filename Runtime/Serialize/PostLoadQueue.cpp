#include "Runtime/Serialize/PostLoadQueue.h"
#include <algorithm>
#include <atomic>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
constexpr int kNoBucket = 21;

struct ClassPostLoadOrder
{
    int32_t bucket = kNoBucket;
    int32_t executionOrder = 0;
};

// By type index; every class starts without a bucket.
ClassPostLoadOrder s_ClassPostLoadTable[kMaxRuntimeTypeCount];

// The bucket the class rules give a type index, found once with the first object of the type
// (whether an object hosts a script depends on its class only). A slot is valid for the type it
// was found for.
struct ClassBucketRules
{
    const TypeRecord* type = nullptr;
    int32_t bucket = kNoBucket;
};
ClassBucketRules s_ClassBucketRules[kMaxRuntimeTypeCount];

void ForgetClassBucketRules()
{
    for (ClassBucketRules& rules : s_ClassBucketRules)
        rules = ClassBucketRules();
}

// Classes of the fallback rules that are found by name (they may not be part of the build).
const TypeRecord* s_Transform = nullptr;
const TypeRecord* s_Collider2D = nullptr;
const TypeRecord* s_Component = nullptr;
const TypeRecord* s_GameManager = nullptr;
const TypeRecord* s_Texture = nullptr;

bool IsDerived(const TypeRecord* type, const TypeRecord* base)
{
    return type != nullptr && base != nullptr && base->HasTypeIndex() && type->HasTypeIndex() && type->IsDerivedFrom(base);
}

const ClassPostLoadOrder* FindOrder(const TypeRecord* type)
{
    if (type == nullptr || !type->HasTypeIndex() || type->typeIndex >= uint32_t(kMaxRuntimeTypeCount))
        return nullptr;
    return &s_ClassPostLoadTable[type->typeIndex];
}

int32_t ObjectExecutionOrder(const Object& object, const TypeRecord* type)
{
    if (object.IsScriptHost())
        return object.GetScriptExecutionOrder();
    const ClassPostLoadOrder* order = FindOrder(type);
    return order != nullptr ? order->executionOrder : 0;
}
}

int32_t GetObjectExecutionOrder(int32_t instanceID)
{
    Object* object = DereferenceInstanceID(instanceID);
    return object != nullptr ? ObjectExecutionOrder(*object, object->GetType()) : 0;
}

int32_t GetObjectExecutionOrder(int32_t instanceID, const TypeRecord* type)
{
    Object* object = DereferenceInstanceID(instanceID);
    return object != nullptr ? ObjectExecutionOrder(*object, type) : 0;
}

bool CompareExecutionOrder(int32_t a, int32_t b)
{
    return GetObjectExecutionOrder(a) < GetObjectExecutionOrder(b);
}

void SetClassPostLoadOrder(const TypeRecord* type, int bucket, int32_t executionOrder)
{
    if (type == nullptr || !type->HasTypeIndex() || type->typeIndex >= uint32_t(kMaxRuntimeTypeCount))
        return;
    s_ClassPostLoadTable[type->typeIndex].bucket = bucket;
    s_ClassPostLoadTable[type->typeIndex].executionOrder = executionOrder;
    s_ClassBucketRules[type->typeIndex] = ClassBucketRules();
}

void GetClassPostLoadOrder(const TypeRecord* type, int& bucket, int32_t& executionOrder)
{
    const ClassPostLoadOrder* order = FindOrder(type);
    bucket = order != nullptr ? order->bucket : kNoBucket;
    executionOrder = order != nullptr ? order->executionOrder : 0;
}

void RegisterPostLoadOrder()
{
    static const struct
    {
        const char* className;
        int bucket;
    } kFixedBuckets[] = {
        {"GameObject", 1}, {"Shader", 4}, {"Material", 5}, {"Canvas", 8}, {"Rigidbody2D", 11}, {"ParticleSystem", 15}, {"Animator", 17},
    };
    // Start-up builds the table once the classes are numbered; earlier entries are stale.
    for (ClassPostLoadOrder& order : s_ClassPostLoadTable)
        order = ClassPostLoadOrder();
    for (const auto& fixed : kFixedBuckets)
        SetClassPostLoadOrder(FindTypeByName(fixed.className), fixed.bucket, 0);
    s_Transform = FindTypeByName("Transform");
    s_Collider2D = FindTypeByName("Collider2D");
    s_Component = FindTypeByName("Component");
    s_GameManager = FindTypeByName("GameManager");
    s_Texture = FindTypeByName("Texture");
    ForgetClassBucketRules();
}

PostLoadQueue::PostLoadQueue(MemLabelId label, Contents contents)
    : m_Contents(contents), m_EraseCount(GetObjectMapsEraseCount())
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket = dynamic_array<Entry>(label);
}

namespace
{
// Activation passes of one game tend to repeat the same shapes (pooled objects switched on and
// off): each bucket of such a queue starts at the size it reached in the last one, capped so
// that a rare large pass does not make every later small one reserve much.
constexpr size_t kActivationBucketHintCap = 1024;
std::atomic<uint32_t> s_ActivationBucketSizes[PostLoadQueue::kBucketCount];
}

PostLoadQueue::~PostLoadQueue()
{
    // Deactivation passes queue nothing: they leave the sizes alone.
    if (m_Contents != kRegisteredObjects || GetSize() == 0)
        return;
    for (int i = 0; i < kBucketCount; ++i)
        s_ActivationBucketSizes[i].store(uint32_t(std::min(m_Buckets[i].size(), kActivationBucketHintCap)), std::memory_order_relaxed);
}

namespace
{
// The class rules after the script-host test.
int BucketAfterScriptTest(const TypeRecord* type)
{
    if (IsDerived(type, s_Collider2D))
        return 13;
    if (IsDerived(type, s_Component))
        return 16;
    if (IsDerived(type, s_GameManager))
        return 0;
    if (IsDerived(type, s_Texture))
        return 3;
    return 7;
}
}

int PostLoadQueue::GetBucket(const Object& object)
{
    return GetBucket(object, object.GetType());
}

namespace
{
int BucketByClassRules(const Object& object, const TypeRecord* type, const ClassPostLoadOrder* order)
{
    if (order != nullptr && order->bucket != kNoBucket)
        return order->bucket;
    if (IsDerived(type, s_Transform))
        return PostLoadQueue::kTransformBucket;
    if (object.IsScriptHost())
        return PostLoadQueue::kScriptBucket;
    return BucketAfterScriptTest(type);
}
}

int PostLoadQueue::GetBucket(const Object& object, const TypeRecord* type)
{
    const ClassPostLoadOrder* order = FindOrder(type);
    if (order == nullptr)
        return BucketByClassRules(object, type, nullptr);
    ClassBucketRules& rules = s_ClassBucketRules[type->typeIndex];
    if (rules.type != type)
    {
        rules.bucket = BucketByClassRules(object, type, order);
        rules.type = type;
    }
    return rules.bucket;
}

void PostLoadQueue::Add(Object& object)
{
    const TypeRecord* type = object.GetType();
    const int index = GetBucket(object, type);
    dynamic_array<Entry>& bucket = m_Buckets[index];
    if (bucket.capacity() == 0 && m_Contents == kRegisteredObjects)
        bucket.reserve(std::max<size_t>(1, s_ActivationBucketSizes[index].load(std::memory_order_relaxed)));
    bucket.push_back(Entry{&object, object.GetInstanceID(), type});
}

void PostLoadQueue::Reserve(size_t count)
{
    for (int i = 1; i < kBucketCount; ++i)
        m_Buckets[i].reserve(count);
}

size_t PostLoadQueue::GetSize() const
{
    size_t size = 0;
    for (const dynamic_array<Entry>& bucket : m_Buckets)
        size += bucket.size();
    return size;
}

void PostLoadQueue::RegisterAllInstanceIDs()
{
    LockObjectCreation();
    for (dynamic_array<Entry>& bucket : m_Buckets)
    {
        for (const Entry& entry : bucket)
            Object::InsertIntoObjectMaps(entry.object);
    }
    UnlockObjectCreation();
}

void PostLoadQueue::AwakeObjects(Entry* entries, size_t count, int32_t mode) const
{
    // Objects read from files: every game object of the batch forgets its active state before
    // the first post-load, which may ask a parent that comes later in the batch.
    if (mode == 3)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Object* object = InstanceIDMapFind(entries[i].instanceID);
            if (object != nullptr && object->Is<GameObject>())
                static_cast<GameObject*>(object)->ResetActiveCacheState();
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        // Registered objects resolve to themselves while none has left the registry (a
        // post-load may destroy objects: checked before every call).
        Object* object = m_Contents == kRegisteredObjects && GetObjectMapsEraseCount() == m_EraseCount
            ? entries[i].object
            : DereferenceInstanceID(entries[i].instanceID);
        if (object != nullptr)
            object->PostLoad(mode);
    }
}

void PostLoadQueue::AwakeBucket(int bucket, int32_t mode)
{
    dynamic_array<Entry>& entries = m_Buckets[bucket];
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; });
    if (bucket == kGameObjectBucket)
    {
        DisallowedCallFlagsScope restriction(kDisallowSendMessage);
        AwakeObjects(entries.data(), entries.size(), mode);
    }
    else
        AwakeObjects(entries.data(), entries.size(), mode);
}

void PostLoadQueue::AwakeAll(int32_t mode)
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
        AwakeBucket(bucket, mode);
}

void PostLoadQueue::AwakeAllInScriptOrder(int32_t mode)
{
    dynamic_array<Entry>& scripts = m_Buckets[kScriptBucket];
    if (scripts.size() > 1)
    {
        struct Ordered
        {
            int32_t order;
            Entry entry;
        };
        dynamic_array<Ordered> ordered(MemLabelIdentifier::TempAlloc);
        ordered.reserve(scripts.size());
        for (const Entry& entry : scripts)
            ordered.push_back(Ordered{GetObjectExecutionOrder(entry.instanceID), entry});
        std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
            return a.order != b.order ? a.order < b.order : a.entry.instanceID > b.entry.instanceID;
        });
        for (size_t i = 0; i < ordered.size(); ++i)
            scripts[i] = ordered[i].entry;
    }
    for (dynamic_array<Entry>& bucket : m_Buckets)
        AwakeObjects(bucket.data(), bucket.size(), mode);
}

void PostLoadQueue::Clear()
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.clear();
}
