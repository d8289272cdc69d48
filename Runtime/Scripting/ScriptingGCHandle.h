// A native object's handle to its managed wrapper (and any other managed object native code
// keeps): the runtime's handle, its weakness and, for strong handles, the object itself. Strong
// handles are pinned, so the cached object never moves; weak handles do not keep the object
// alive and do not track resurrection.
//
// The owner guards a record, but a record may be read on another thread while it is being
// set: Acquire publishes handle and target before the weakness (release) and readers take the
// weakness first (acquire), so a reader sees either the old or the whole new record.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

enum ScriptingGCHandleWeakness : int32_t
{
    GCHANDLE_INVALID = 0,
    GCHANDLE_WEAK = 1,
    GCHANDLE_STRONG = 2,
};

typedef uint32_t ScriptingGCHandleValue;
constexpr ScriptingGCHandleValue kScriptingGCHandleNone = 0xFFFFFFFFu; // -1

class ScriptingGCHandle
{
public:
    ScriptingGCHandle() : m_Handle(kNoHandle), m_Weakness(GCHANDLE_INVALID), m_Object(nullptr) {}
    ~ScriptingGCHandle() { Release(); }
    ScriptingGCHandle(const ScriptingGCHandle&) = delete;
    ScriptingGCHandle& operator=(const ScriptingGCHandle&) = delete;

    // Holds object with the weakness: weak (1) takes a weak handle, any other value a pinned
    // strong one that caches the object. A null object holds nothing but keeps the weakness
    // asked for. A handle the record already holds is not freed: release the record before
    // acquiring it again.
    void Acquire(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness);
    void AcquireWeak(ScriptingObjectPtr object) { Acquire(object, GCHANDLE_WEAK); }
    void AcquireStrong(ScriptingObjectPtr object) { Acquire(object, GCHANDLE_STRONG); }
    // Frees the runtime's handle (if any); back to {-1, 0, null}.
    void Release();

    bool HasTarget() const { return m_Handle.load(std::memory_order_acquire) != kNoHandle; }
    ScriptingGCHandleValue GetHandle() const;
    ScriptingGCHandleWeakness GetWeakness() const { return ScriptingGCHandleWeakness(m_Weakness.load(std::memory_order_acquire)); }
    // The strong handle's cached object, else null.
    ScriptingObjectPtr GetCachedTarget() const;
    // Strong: the cached object; no handle: null; weak: the runtime's target, null once
    // collected. Without a running runtime a record holds the object itself, never collected.
    ScriptingObjectPtr Resolve() const;

private:
    static constexpr uint64_t kNoHandle = ~uint64_t(0);

    std::atomic<uint64_t> m_Handle; // the runtime's 32-bit handle, zero-extended
    std::atomic<int32_t> m_Weakness;
    std::atomic<ScriptingObjectPtr> m_Object;
};

// The runtime's target of a handle value: null once collected (and for -1).
ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandleValue handle);
// Frees a handle given by value, unless it is -1.
void ScriptingGCHandleFree(ScriptingGCHandleValue handle);
