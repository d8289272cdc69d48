// The base of every engine object, instance IDs and the object registry.
//
// Objects are made through ProduceObject (their class's factory), registered under an instance
// ID in one process-wide map and in the set of their class, found by ID or by class, and
// destroyed through one path (DestroySingleObject) that unregisters them, tells their
// listeners, cleans up and frees them with the label they were allocated with. IDs from files
// are positive; run-time objects get negative even IDs (-12, -14, ...).
//
// Registration and destruction lock the registry (LockObjectCreation); lookups by instance ID
// (InstanceIDMapFind, PPtr) take no lock and must run on the main thread or while no other
// thread registers or destroys objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"

struct EventEntry;
class LayoutBinaryWriter;
class LayoutBinaryReader;
class PPtrVisitTransfer;
class TypeTreeBuilder;
class TypeTreeBinaryReader;
typedef void (*ObjectEventCallback)(void* userData, Object* sender, int32_t eventKind);

// Why Object::PostLoad runs (its mode).
enum PostLoadMode : int32_t
{
    kPostLoadModeDefault = 0,        // plain finishing: a transform writes its fields into its storage
    kPostLoadModeLoadedFromFile = 3, // read from a file and integrated
    kPostLoadModeCreated = 4,        // made at run time: added component, clone, object made by code
    kPostLoadModeActivated = 8,      // its game object became active in the hierarchy
};

// Event kinds handed to object listeners.
enum ObjectEventKind : int32_t
{
    kWillDestroyEvent = 2, // the object is being destroyed (it is still registered)
};

class Object
{
public:
    static constexpr uint32_t kLabelMask = 0xFFFu;
    static constexpr int kHideFlagsShift = 13;
    static constexpr uint32_t kHideFlagsMask = 0x7Fu;
    // Hide-flag values: the 7-bit field at kHideFlagsShift, which scripts set as HideFlags.
    enum HideFlag : uint32_t
    {
        kHideFlagHideInHierarchy = 1,
        kHideFlagHideInInspector = 2,
        kHideFlagDontSave = 4, // IsHiddenFromSaving; spared by the world teardown and a replacing scene load
        kHideFlagNotEditable = 8,
        kHideFlagDontSaveInBuild = 16,
        kHideFlagDontUnloadUnusedAsset = 32, // a root of the unused-asset collection
        kHideFlagDontAllowDestruction = 0x40, // destroying the object is refused
        kHideFlagHideAndDontSave = kHideFlagHideInHierarchy | kHideFlagDontSave | kHideFlagNotEditable | kHideFlagDontSaveInBuild |
                                   kHideFlagDontUnloadUnusedAsset,
    };
    // Objects of the built-in resource file get every hide flag but the destruction refusal.
    static constexpr uint32_t kBuiltinResourceHideFlags = kHideFlagsMask & ~uint32_t(kHideFlagDontAllowDestruction);
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr int kTypeIndexShift = 21;
    static constexpr uint32_t kNoTypeIndex = 0x7FFu;

    static TypeRecord s_TypeRecord;
    static const TypeRecord* GetTypeStatic() { return &s_TypeRecord; }

    Object(MemLabelId label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Virtual operations, in this order for every engine class.
    virtual ~Object();
    virtual void CleanupBeforeDestroy();
    virtual void PostLoad(int32_t mode);
    virtual void PostLoadThreaded();
    virtual void CheckConsistency();
    virtual void Reset();
    virtual void SmartReset();
    // True for script behaviours, whose managed wrapper is never created on demand.
    virtual bool SuppressesWrapperCreation() const;
    virtual const TypeRecord* GetType() const;
    virtual const char* GetName() const;
    virtual void SetName(const char* name);
    // True for classes whose objects the unused-asset walk does not follow (textures, meshes,
    // the resource manager, preload data, the tag manager, scripts).
    virtual bool SkipsDependencyTracking() const;
    // Keeps the low 7 bits of hideFlags.
    virtual void SetHideFlags(uint32_t hideFlags);
    virtual int64_t GetRuntimeMemorySize() const;
    // A wrapper: held strongly. Null: the held wrapper's native pointer is cleared (it then
    // compares equal to null) and the handle released.
    virtual void SetCachedScriptingObject(ScriptingObjectPtr wrapper);
    // True for script hosts.
    virtual bool IsScriptHost() const;
    // Script hosts: takes the script object a loaded host names (kept only when it is a script).
    virtual void SetHostedScript(Object* script);
    // Script hosts: the execution order of the hosted script; 0 without one.
    virtual int32_t GetScriptExecutionOrder() const;
    // Script hosts: the full class name of the hosted script when it is loaded (never loads it);
    // false otherwise.
    virtual bool GetLoadedScriptFullClassName(char* buffer, size_t size) const;
    // Script hosts: the class of the bound script, null without one.
    virtual ScriptingClassPtr GetHostedScriptClass() const;
    // Script hosts: set once the host is on its way to destruction.
    virtual bool IsHostBeingDestroyed() const;
    // The class's serialized form, one slot per binary transfer kind. Object has no fields of
    // its own; a class with a Transfer template fills the slots with DECLARE_OBJECT_SERIALIZE
    // and IMPLEMENT_OBJECT_SERIALIZE (Runtime/Serialize/SerializeUtility.h).
    virtual void VirtualRedirectTransfer(LayoutBinaryWriter& transfer);
    virtual void VirtualRedirectTransfer(LayoutBinaryReader& transfer);
    virtual void VirtualRedirectTransfer(PPtrVisitTransfer& transfer);
    virtual void VirtualRedirectTransfer(TypeTreeBuilder& transfer);
    virtual void VirtualRedirectTransfer(TypeTreeBinaryReader& transfer);

    int32_t GetInstanceID() const { return m_InstanceID; }
    // For loaders, before Object::RegisterInstanceID.
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    MemLabelId GetMemoryLabel() const { return MemLabelFromValue(m_Flags & kLabelMask); }
    uint32_t GetHideFlags() const { return (m_Flags >> kHideFlagsShift) & kHideFlagsMask; }
    bool IsHiddenFromSaving() const { return (GetHideFlags() & kHideFlagDontSave) != 0; }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    // The type index the object was registered with; kNoTypeIndex before.
    uint32_t GetRuntimeTypeIndex() const { return m_Flags >> kTypeIndexShift; }
    bool IsDerivedFrom(const TypeRecord* type) const { return (GetRuntimeTypeIndex() - type->typeIndex) < type->descendantCount; }
    template<typename T> bool Is() const { return IsDerivedFrom(TypeOf<T>()); }
    const ScriptingGCHandle& GetScriptingHandle() const { return m_MonoReference; }

    // Listeners, kept by the event manager; new listeners are called first.
    void AddEvent(ObjectEventCallback callback, void* userData);
    // Removes the first listener with this callback and user data.
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int32_t eventKind);

    // A new run-time ID, the class's type index, and registration under the registry lock.
    Object* AllocateAndAssignInstanceID();
    // The same for a caller that holds the lock.
    Object* AllocateAndAssignInstanceIDNoLock();
    // Registers an object whose ID and type index are set (objects read from files).
    static void RegisterInstanceID(Object* object);
    // Sets the type index from the class, then registers; the caller holds the lock.
    static void RegisterInstanceIDNoLock(Object* object);
    // Enters the object into the instance-ID map and its class's set; the caller holds the lock.
    static void InsertIntoObjectMaps(Object* object);

    // Every registered object of the class or a class derived from it (sorted: ascending ID).
    static void FindAllDerivedObjects(const TypeRecord* type, dynamic_array<Object*, 0>& result, bool sorted);
    static void FindAllDerivedObjectIDs(const TypeRecord* type, dynamic_array<int32_t, 0>& result, bool sorted);

    // The registry's maps and the class Object; the start-up runs them with the type registry.
    static void StaticInitialize();
    static void StaticDestroy();

private:
    friend void PrepareObjectForDeletion(Object* object);
    friend Object* ProduceObject(const TypeRecord*, const TypeRecord*, int32_t, MemLabelId, ObjectCreationMode);
    friend void RefileObjectsByTypeIndex();
    void SetTypeIndexFromType();

    int32_t m_InstanceID;
    uint32_t m_Flags; // label 0-11, hide flags 13-19, persistent 20, type index 21-31
    EventEntry* m_EventIndex;
    ScriptingGCHandle m_MonoReference;
};

// Inside the body of a class with a Transfer template: its five transfer slots.
#define DECLARE_OBJECT_SERIALIZE()                                              \
public:                                                                         \
    void VirtualRedirectTransfer(LayoutBinaryWriter& transfer) override;        \
    void VirtualRedirectTransfer(LayoutBinaryReader& transfer) override;        \
    void VirtualRedirectTransfer(PPtrVisitTransfer& transfer) override;         \
    void VirtualRedirectTransfer(TypeTreeBuilder& transfer) override;           \
    void VirtualRedirectTransfer(TypeTreeBinaryReader& transfer) override;      \
private:

template<typename T>
Object* ProduceClassInstance(MemLabelId label, ObjectCreationMode mode)
{
    return KESTU_NEW(T, label, label, mode);
}

// The next negative even number of the process-wide counter (-12 first). Object IDs and
// other subsystems' handles share it, so they never collide.
int32_t AllocateNextLowestInstanceID();

// Makes an object of typeToProduce with its class's factory and registers it as the mode says;
// an instanceID of 0 draws a new run-time ID. Null for a class without factory, a failed
// factory, or an object that is not a targetType (that one is reset and destroyed first).
Object* ProduceObject(const TypeRecord* targetType, const TypeRecord* typeToProduce, int32_t instanceID, MemLabelId label, ObjectCreationMode mode);

template<typename T>
T* ProduceObject(MemLabelId label = MemLabelIdentifier::BaseObject, int32_t instanceID = 0, ObjectCreationMode mode = ObjectCreationMode::Main)
{
    return static_cast<T*>(ProduceObject(TypeOf<T>(), TypeOf<T>(), instanceID, label, mode));
}

// The one general destroy: the persistent manager forgets a persistent object first, then,
// under the lock, the object is unregistered, its listeners told, cleaned up and freed. Null
// is ignored.
void DestroySingleObject(Object* object);
// The same without the persistent-manager step.
void DestroyNonPersistentObject(Object* object);
// Prepare, destruct and free for a caller that holds the lock (shutdown).
void DestroySingleObjectNoLock(Object* object);
// Everything but destructing and freeing; the caller holds the lock.
void PrepareObjectForDeletion(Object* object);
// Destructor, then free with the label from the flags word (objects already prepared).
void DeleteObjectMemory(Object* object);
// A cache hint for a registered object about to be destroyed: the buckets its erasure from the
// instance-ID map and from its type's set starts at. Changes nothing.
void PrefetchObjectRegistryEntries(const Object* object);
// A cache hint for a coming InstanceIDMapFind of the ID. Changes nothing.
void PrefetchInstanceIDMapEntry(int32_t instanceID);

// After the classes were numbered again (a class registered once objects existed: tests, tools),
// every registered object takes its class's new type index and is filed under it, so that the
// derivation test and the by-class searches keep answering for its own class.
void RefileObjectsByTypeIndex();
// The registry's recursive lock, for instantiation, loading and the scripting bridge.
void LockObjectCreation();
void UnlockObjectCreation();

// The registered object with this ID, or null; no lock, no loading.
Object* InstanceIDMapFind(int32_t instanceID);
// The instance-ID map's bucket count (memory reports).
uint32_t GetInstanceIDMapBucketCount();
// Grows by one whenever an object leaves the maps (main-thread readers).
uint64_t GetObjectMapsEraseCount();
// A registered object, else whether the persistent manager can load it.
bool IsObjectAvailable(int32_t instanceID);
// Replaces by 0 every ID that no registered object has.
void RemoveUnloadedInstanceIDs(int32_t* instanceIDs, size_t count);
// Whether the player world runs.
bool IsPlaying();
