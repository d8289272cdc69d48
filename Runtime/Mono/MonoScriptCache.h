// The per-class record of a script: its kind, execution order and the message methods looked up
// once, shared by every script and behaviour of the class and counted. The scripting manager's
// cache map holds one reference while any other holder exists.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptClassInfo.h"
#include "Runtime/Scripting/ScriptMethodSlots.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class ScriptingManager;

// Fixed slots of the method table; the registered messages follow from kScriptMethodSlotCount.
enum ScriptMethodSlot : int32_t
{
    kSlotUpdate = 0,
    kSlotLateUpdate = 1,
    kSlotFixedUpdate = 2,
    kSlotAwake = 3,
    kSlotInternalAwake = 4,
    kSlotStart = 5,
    kSlotMain = 6,
    kSlotOnRenderObject = 7,
    kSlotOnEnable = 8,
    kSlotOnEnableInternal = 9,
    kSlotOnDisable = 10,
    kSlotOnDisableInternal = 11,
    kSlotCoroutineStart = 12,
    kSlotCoroutineMain = 13,
    kSlotOnRenderImage = 14,
    kSlotOnDrawGizmos = 15,
    kSlotOnGUI = 16,
    kSlotOnValidate = 17,
    kSlotOnDestroy = 18,
    kSlotOnAudioFilterRead = 19,
    kSlotOnDidApplyAnimationProperties = 20,
    kFirstModuleScriptMethodSlot = 21,
    kScriptMethodSlotCount = 28,
};

// Script kind codes.
enum ScriptType : int32_t
{
    kScriptTypeMonoBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeScriptableObject2 = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeNotDerived = -2,
    kScriptTypeClassNotFound = -3,
    kScriptTypeAbstract = -4,
    kScriptTypeInterface = -5,
    kScriptTypeGeneric = -6,
    kScriptTypeNoClass = -7,
};

struct ScriptTransferPlans;

struct MonoScriptCache : ScriptClassInfo
{
    std::atomic<int32_t> count;
    dynamic_array<ScriptingMethodPtr> methods;
    int32_t scriptType;
    uintptr_t mapKey;
    int32_t executionOrder;
    std::atomic<ScriptTransferPlans*> transferPlans;

    MonoScriptCache();
    // Null outside the table.
    ScriptingMethodPtr GetMethod(int32_t slot) const { return slot >= 0 && size_t(slot) < methods.size() ? methods[slot] : nullptr; }

    // Counts a holder and registers the cache in the scripting manager's map unless the map
    // already holds its class.
    void Retain();
    // Drops a holder; the map entry goes with the last other holder, the memory with the last.
    void Release();
};

// A new cache with count 1 (the map's reference once registered). owner names the object in the
// script errors (may be null).
MonoScriptCache* BuildMonoScriptCache(ScriptingClassPtr klass, Object* owner, int32_t executionOrder);
// The fixed-slot name, or null for an empty module slot.
const char* GetScriptMethodSlotName(int32_t slot);

// True when the method has count parameters, each declared as System.Object or a base of the
// expected class of its position; otherwise the script error is logged.
bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int32_t count, Object* owner,
    ScriptingManager* manager);

// The kind of a class: -7 without class, -4 abstract or interface, -6 generic, 0 behaviour
// script, 1 scriptable object, -2 otherwise.
int32_t ClassifyScriptClass(ScriptingClassPtr klass);

// The return type is exactly System.Collections.IEnumerator.
bool IsCoroutineMethod(ScriptingMethodPtr method);

// The method of that name on the class or its nearest base class (any parameter count), through
// a per-class cache keyed by the name's hash; misses are cached too. Main thread only; emptied
// whenever script classes change (GlobalCallbacks::scriptClassesChanged).
ScriptingMethodPtr FindScriptMethodCached(ScriptingClassPtr klass, const char* name);
// Empties the call-by-name cache.
void ClearScriptMethodLookupCache();

// Log mode of script errors.
constexpr int32_t kScriptErrorLogMode = kLogModeScriptError | kLogModeLog;
