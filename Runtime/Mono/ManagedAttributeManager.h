// Three questions about script classes answered by their managed attributes: which components a
// class requires, which base class forbids a second instance on one game object, and which
// default execution order it declares. The managed AttributeHelperEngine answers through
// reflection; each answer is asked once per class and cached until the global callback list
// 2 runs. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class ManagedAttributeManager
{
public:
    // The required classes, in attribute order, null elements left out; empty when the managed
    // side answered null or raised (the exception is logged once).
    void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result);
    // Null when none, or after an exception.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
    // 0 after an exception.
    int32_t GetDefaultExecutionOrderFor(ScriptingClassPtr klass);
    // Empties the three caches; later questions are asked anew.
    static void ClearCaches();

private:
    uint8_t m_Unused = 0;
};

// Made by the engine's start without graphics; also adds ClearCaches to
// GlobalCallbacks::scriptClassesChanged (once).
void InitializeManagedAttributeManager();
void CleanupManagedAttributeManager();
// The manager, or null outside the engine's life.
ManagedAttributeManager* GetManagedAttributeManager();
