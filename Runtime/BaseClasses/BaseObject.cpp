#include "Runtime/BaseClasses/BaseObject.h"
#include <algorithm>
#include <atomic>
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
typedef HashMap<int32_t, Object*> InstanceIDMap;
// Loading a scene registers thousands of objects at once: the map starts large enough not to
// rehash on the way (the first erasure shrinks it to its contents).
constexpr uint32_t kInstanceIDMapInitialBuckets = 65536;
// The objects of one type index, each with its instance ID (so ID queries need not touch the
// objects).
typedef HashMap<Object*, int32_t> TypeObjectSet;

// A static: it exists before any engine code runs and lives until process exit.
Mutex s_ObjectCreationLock;
InstanceIDMap* s_InstanceIDMap = nullptr;
TypeObjectSet* s_TypeObjectSets = nullptr; // kMaxRuntimeTypeCount sets
std::atomic<int64_t> s_LowestInstanceID(-10);
// Objects taken out of the maps so far: while it stands still, a pointer found earlier is still
// what its instance ID resolves to.
std::atomic<uint64_t> s_ObjectMapsEraseCount(0);

#if KESTU_ASSERTS_ENABLED
// Debug check of the lock-free lookup contract: the thread that is changing the maps (under
// the lock, so at most one), 0 when none.
std::atomic<ThreadId> s_ChangingThread(0);
int s_ChangeDepth = 0;

class ObjectMapsChangeScope
{
public:
    ObjectMapsChangeScope()
    {
        if (s_ChangeDepth++ == 0)
            s_ChangingThread.store(Thread::GetCurrentThreadID(), std::memory_order_release);
    }
    ~ObjectMapsChangeScope()
    {
        if (--s_ChangeDepth == 0)
            s_ChangingThread.store(0, std::memory_order_release);
    }
};

void AssertLockFreeLookupAllowed()
{
    const ThreadId changing = s_ChangingThread.load(std::memory_order_acquire);
    AssertMsg(changing == 0 || changing == Thread::GetCurrentThreadID(),
        "Instance ID looked up without the object registry lock while another thread registers or destroys objects");
}
#else
class ObjectMapsChangeScope
{
public:
    ObjectMapsChangeScope() {}
    ~ObjectMapsChangeScope() {}
};

inline void AssertLockFreeLookupAllowed() {}
#endif

// After an erasure: back to max(64, the power of two not below 3 x entries) buckets when the
// table is larger, in one resize.
template<typename Map>
void ShrinkAfterErase(Map& map)
{
    // The smallest power of two not below need, found from its leading zeros.
    const uint64_t need = 3ull * map.size();
    const uint64_t wanted = need <= 64 ? 64 : 1ull << (64 - __builtin_clzll(need - 1));
    if (wanted < map.GetBucketCount())
        map.Resize(static_cast<uint32_t>(wanted));
}

TypeObjectSet* FindTypeObjectSet(uint32_t typeIndex)
{
    if (s_TypeObjectSets == nullptr || typeIndex >= static_cast<uint32_t>(kMaxRuntimeTypeCount))
        return nullptr;
    return &s_TypeObjectSets[typeIndex];
}

void EraseFromObjectMaps(Object* object)
{
    s_ObjectMapsEraseCount.fetch_add(1, std::memory_order_relaxed);
    if (s_InstanceIDMap != nullptr)
    {
        // Only the object's own entry: a duplicate of its ID must not unregister the first.
        InstanceIDMap::iterator it = s_InstanceIDMap->Find(object->GetInstanceID());
        if (it != s_InstanceIDMap->end() && it->value == object)
        {
            s_InstanceIDMap->Erase(it);
            ShrinkAfterErase(*s_InstanceIDMap);
        }
    }
    if (TypeObjectSet* set = FindTypeObjectSet(object->GetRuntimeTypeIndex()))
        if (set->Erase(object))
            ShrinkAfterErase(*set);
}

void InitializeObjectSystem(void*)
{
    TypeRegistry::StaticInitialize();
    Object::StaticInitialize();
}

void CleanupObjectSystem(void*)
{
    Object::StaticDestroy();
    TypeRegistry::StaticDestroy();
}

InitCleanupCallback s_ObjectSystemCallbacks(&InitializeObjectSystem, &CleanupObjectSystem, -10);
}

TypeRecord Object::s_TypeRecord;

Object::Object(MemLabelId label, ObjectCreationMode)
    : m_InstanceID(0),
      m_Flags((MemLabelValue(label) & kLabelMask) | (kNoTypeIndex << kTypeIndexShift)),
      m_EventIndex(nullptr)
{
}

Object::~Object()
{
}

void Object::CleanupBeforeDestroy() {}
void Object::PostLoad(int32_t) {}
void Object::PostLoadThreaded() {}
void Object::CheckConsistency() {}
void Object::Reset() {}
void Object::SmartReset() {}
bool Object::SuppressesWrapperCreation() const { return false; }
const TypeRecord* Object::GetType() const { return &s_TypeRecord; }
const char* Object::GetName() const { return ""; }
void Object::SetName(const char*) {}
bool Object::SkipsDependencyTracking() const { return false; }
int64_t Object::GetRuntimeMemorySize() const { return 0; }
bool Object::IsScriptHost() const { return false; }
void Object::SetHostedScript(Object*) {}
int32_t Object::GetScriptExecutionOrder() const { return 0; }
bool Object::GetLoadedScriptFullClassName(char*, size_t) const { return false; }
ScriptingClassPtr Object::GetHostedScriptClass() const { return nullptr; }
bool Object::IsHostBeingDestroyed() const { return false; }
void Object::VirtualRedirectTransfer(LayoutBinaryWriter&) {}
void Object::VirtualRedirectTransfer(LayoutBinaryReader&) {}
void Object::VirtualRedirectTransfer(PPtrVisitTransfer&) {}
void Object::VirtualRedirectTransfer(TypeTreeBuilder&) {}
void Object::VirtualRedirectTransfer(TypeTreeBinaryReader&) {}

void Object::SetHideFlags(uint32_t hideFlags)
{
    m_Flags = (m_Flags & ~(kHideFlagsMask << kHideFlagsShift)) | ((hideFlags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr wrapper)
{
    if (wrapper != nullptr)
    {
        // Acquiring keeps a held handle alive: the record is released first.
        m_MonoReference.Release();
        m_MonoReference.AcquireStrong(wrapper);
        return;
    }
    if (!m_MonoReference.HasTarget())
        return;
    if (ScriptingObjectPtr held = m_MonoReference.Resolve())
        ScriptingObjectSetCachedPtr(held, nullptr);
    m_MonoReference.Release();
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~kPersistentBit;
}

void Object::SetTypeIndexFromType()
{
    const TypeRecord* type = GetType();
    uint32_t index = type->typeIndex;
    if (!type->HasTypeIndex() || index >= kNoTypeIndex)
        index = kNoTypeIndex;
    m_Flags = (m_Flags & ~(kNoTypeIndex << kTypeIndexShift)) | (index << kTypeIndexShift);
}

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    m_EventIndex = GetEventManager().AddEvent(m_EventIndex, callback, userData);
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    if (m_EventIndex != nullptr)
        m_EventIndex = GetEventManager().RemoveEvent(m_EventIndex, callback, userData);
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    return m_EventIndex != nullptr && GetEventManager().HasEvent(m_EventIndex, callback, userData);
}

void Object::InvokeEvent(int32_t eventKind)
{
    if (m_EventIndex != nullptr)
        GetEventManager().InvokeEvent(m_EventIndex, this, eventKind);
}

int32_t AllocateNextLowestInstanceID()
{
    const int64_t value = s_LowestInstanceID.fetch_add(-2, std::memory_order_seq_cst) - 2;
    return static_cast<int32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
}

Object* Object::AllocateAndAssignInstanceID()
{
    MutexLockScope lock(s_ObjectCreationLock);
    return AllocateAndAssignInstanceIDNoLock();
}

Object* Object::AllocateAndAssignInstanceIDNoLock()
{
    m_InstanceID = AllocateNextLowestInstanceID();
    SetTypeIndexFromType();
    InsertIntoObjectMaps(this);
    return this;
}

void Object::RegisterInstanceID(Object* object)
{
    MutexLockScope lock(s_ObjectCreationLock);
    InsertIntoObjectMaps(object);
}

void Object::RegisterInstanceIDNoLock(Object* object)
{
    object->SetTypeIndexFromType();
    InsertIntoObjectMaps(object);
}

void Object::InsertIntoObjectMaps(Object* object)
{
    if (s_InstanceIDMap == nullptr)
    {
        ErrorString("Objects cannot be registered before the object system is initialized.");
        return;
    }
    const int32_t instanceID = object->m_InstanceID;
    if (instanceID == 0)
    {
        // 0 means "no object" to every lookup.
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0, "An object of class %s without instance ID cannot be registered.", object->GetType()->className);
        return;
    }
    ObjectMapsChangeScope change;
    const auto inserted = s_InstanceIDMap->Insert(instanceID, object);
    if (!inserted.second && inserted.first->value != object)
    {
        // The first registered object keeps the ID; the second is not registered.
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID,
            "Instance ID %d is already registered to another object (%s); the object of class %s is not registered.",
            instanceID, inserted.first->value->GetType()->className, object->GetType()->className);
        return;
    }
    if (TypeObjectSet* set = FindTypeObjectSet(object->GetRuntimeTypeIndex()))
        set->Insert(object, instanceID);
    else
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID,
            "Object of class %s has no type index below %d; it cannot be found by class.",
            object->GetType()->className, kMaxRuntimeTypeCount);
}

void Object::FindAllDerivedObjects(const TypeRecord* type, dynamic_array<Object*, 0>& result, bool sorted)
{
    dynamic_array<const TypeRecord*> types(MemLabelIdentifier::TempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(type, types, false);
    if (!sorted)
    {
        MutexLockScope lock(s_ObjectCreationLock);
        for (const TypeRecord* derived : types)
            if (TypeObjectSet* set = FindTypeObjectSet(derived->typeIndex))
                for (auto& entry : *set)
                    result.push_back(entry.key);
        return;
    }

    // Sorted by the IDs the sets keep, without touching the objects.
    struct IDAndObject
    {
        int32_t instanceID;
        Object* object;
    };
    dynamic_array<IDAndObject> found(MemLabelIdentifier::TempAlloc);
    {
        MutexLockScope lock(s_ObjectCreationLock);
        for (const TypeRecord* derived : types)
            if (TypeObjectSet* set = FindTypeObjectSet(derived->typeIndex))
                for (auto& entry : *set)
                    found.push_back(IDAndObject{entry.value, entry.key});
    }
    std::sort(found.begin(), found.end(), [](const IDAndObject& a, const IDAndObject& b) { return a.instanceID < b.instanceID; });
    result.reserve(result.size() + found.size());
    for (const IDAndObject& entry : found)
        result.push_back(entry.object);
}

void Object::FindAllDerivedObjectIDs(const TypeRecord* type, dynamic_array<int32_t, 0>& result, bool sorted)
{
    dynamic_array<const TypeRecord*> types(MemLabelIdentifier::TempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(type, types, false);
    const size_t first = result.size();
    {
        MutexLockScope lock(s_ObjectCreationLock);
        for (const TypeRecord* derived : types)
            if (TypeObjectSet* set = FindTypeObjectSet(derived->typeIndex))
                for (auto& entry : *set)
                    result.push_back(entry.value);
    }
    if (sorted)
        std::sort(result.begin() + first, result.end());
}

void Object::StaticInitialize()
{
    if (s_InstanceIDMap != nullptr)
        return;
    s_InstanceIDMap = KESTU_NEW(InstanceIDMap, MemLabelIdentifier::BaseObject, kInstanceIDMapInitialBuckets, MemLabelIdentifier::BaseObject);
    s_TypeObjectSets = static_cast<TypeObjectSet*>(KESTU_MALLOC(MemLabelIdentifier::BaseObject, sizeof(TypeObjectSet) * kMaxRuntimeTypeCount));
    for (int32_t i = 0; i < kMaxRuntimeTypeCount; ++i)
        new (&s_TypeObjectSets[i]) TypeObjectSet(MemLabelIdentifier::HashMap);

    TypeRegistrationDesc desc;
    desc.init.className = "Object";
    desc.init.classNamespace = "";
    desc.init.module = "Core";
    desc.init.classID = 0;
    desc.init.size = static_cast<int32_t>(sizeof(Object));
    desc.init.isAbstract = true;
    desc.type = &s_TypeRecord;
    RegisterTypeInGlobalRegistry(desc);
}

void Object::StaticDestroy()
{
    if (s_InstanceIDMap == nullptr)
        return;
    for (int32_t i = 0; i < kMaxRuntimeTypeCount; ++i)
        s_TypeObjectSets[i].~TypeObjectSet();
    KESTU_FREE(MemLabelIdentifier::BaseObject, s_TypeObjectSets);
    s_TypeObjectSets = nullptr;
    KESTU_DELETE(s_InstanceIDMap, MemLabelIdentifier::BaseObject);
    s_InstanceIDMap = nullptr;
}

Object* ProduceObject(const TypeRecord* targetType, const TypeRecord* typeToProduce, int32_t instanceID, MemLabelId label, ObjectCreationMode mode)
{
    if (typeToProduce == nullptr || typeToProduce->factory == nullptr)
        return nullptr;
    Object* object = typeToProduce->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        object->SetTypeIndexFromType();
        if (mode == ObjectCreationMode::LockHeld)
            Object::InsertIntoObjectMaps(object);
        else if (mode == ObjectCreationMode::Main)
        {
            MutexLockScope lock(s_ObjectCreationLock);
            Object::InsertIntoObjectMaps(object);
        }
        // Deferred: the loader registers it later.
    }
    else if (mode == ObjectCreationMode::LockHeld)
        object->AllocateAndAssignInstanceIDNoLock();
    else
        object->AllocateAndAssignInstanceID();

    if (targetType == nullptr || object->IsDerivedFrom(targetType))
        return object;
    object->Reset();
    DestroySingleObject(object);
    return nullptr;
}

void PrepareObjectForDeletion(Object* object)
{
    ObjectMapsChangeScope change;
    if (object->m_EventIndex != nullptr)
    {
        EventManager& events = GetEventManager();
        events.InvokeEvent(object->m_EventIndex, object, kWillDestroyEvent);
        // Listeners may have removed themselves: clear what is left now.
        events.ClearEvents(object->m_EventIndex);
        object->m_EventIndex = nullptr;
    }
    EraseFromObjectMaps(object);
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    if (GetScriptingManagerIfExists() != nullptr && object->m_MonoReference.HasTarget())
        object->SetCachedScriptingObject(nullptr);
}

void PrefetchObjectRegistryEntries(const Object* object)
{
    if (s_InstanceIDMap != nullptr)
        s_InstanceIDMap->PrefetchBucket(object->GetInstanceID());
    if (const TypeObjectSet* set = FindTypeObjectSet(object->GetRuntimeTypeIndex()))
        set->PrefetchBucket(const_cast<Object*>(object));
}

void PrefetchInstanceIDMapEntry(int32_t instanceID)
{
    if (s_InstanceIDMap != nullptr)
        s_InstanceIDMap->PrefetchBucket(instanceID);
}

void DeleteObjectMemory(Object* object)
{
    const MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    FreeMemory(object, label);
}

void DestroySingleObjectNoLock(Object* object)
{
    if (object == nullptr)
        return;
    PrepareObjectForDeletion(object);
    DeleteObjectMemory(object);
}

void DestroyNonPersistentObject(Object* object)
{
    if (object == nullptr)
        return;
    MutexLockScope lock(s_ObjectCreationLock);
    DestroySingleObjectNoLock(object);
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    // Before the registry lock: the persistent manager takes its own locks.
    if (object->IsPersistent())
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectUnpersistent(object->GetInstanceID(), kDestroyFromFile);
    DestroyNonPersistentObject(object);
}

void RefileObjectsByTypeIndex()
{
    if (s_InstanceIDMap == nullptr)
        return;
    MutexLockScope lock(s_ObjectCreationLock);
    ObjectMapsChangeScope change;
    for (int32_t i = 0; i < kMaxRuntimeTypeCount; ++i)
        s_TypeObjectSets[i].Clear();
    for (auto& entry : *s_InstanceIDMap)
    {
        Object* object = entry.value;
        object->SetTypeIndexFromType();
        if (TypeObjectSet* set = FindTypeObjectSet(object->GetRuntimeTypeIndex()))
            set->Insert(object, entry.key);
    }
}

void LockObjectCreation()
{
    s_ObjectCreationLock.Lock();
}

void UnlockObjectCreation()
{
    s_ObjectCreationLock.Unlock();
}

Object* InstanceIDMapFind(int32_t instanceID)
{
    if (s_InstanceIDMap == nullptr)
        return nullptr;
    AssertLockFreeLookupAllowed();
    InstanceIDMap::iterator it = s_InstanceIDMap->Find(instanceID);
    return it != s_InstanceIDMap->end() ? it->value : nullptr;
}

uint64_t GetObjectMapsEraseCount()
{
    return s_ObjectMapsEraseCount.load(std::memory_order_relaxed);
}

uint32_t GetInstanceIDMapBucketCount()
{
    MutexLockScope lock(s_ObjectCreationLock);
    return s_InstanceIDMap != nullptr ? s_InstanceIDMap->GetBucketCount() : 0;
}

bool IsObjectAvailable(int32_t instanceID)
{
    if (InstanceIDMapFind(instanceID) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsObjectAvailable(instanceID);
}

void RemoveUnloadedInstanceIDs(int32_t* instanceIDs, size_t count)
{
    MutexLockScope lock(s_ObjectCreationLock);
    for (size_t i = 0; i < count; ++i)
        if (InstanceIDMapFind(instanceIDs[i]) == nullptr)
            instanceIDs[i] = 0;
}

bool IsPlaying()
{
    return IsWorldPlaying();
}
