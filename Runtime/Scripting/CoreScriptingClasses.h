// The core scripting-class table: classes and methods of "KestuEngine.CoreModule.dll" that
// native code uses, looked up by name the first time the table is asked for (once the
// scripting manager exists) and again whenever the scripting manager's start rebuilds the
// class tables; a rebuild refills the same table. A slot whose lookup failed is null. Slots
// are kept in the order of their full class names; they join as the code reading them is built.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

// The assembly of the engine's own managed classes.
inline constexpr char kCoreModuleAssemblyName[] = "KestuEngine.CoreModule.dll";

struct CoreScriptingClasses
{
    ScriptingMethodPtr attributeHelperEngineGetDefaultExecutionOrderFor;
    ScriptingMethodPtr attributeHelperEngineGetParentTypeDisallowingMultipleInclusion;
    ScriptingMethodPtr attributeHelperEngineGetRequiredComponents;
    ScriptingClassPtr monoBehaviour;
    ScriptingClassPtr kestuObject;
    ScriptingClassPtr scriptableObject;
    ScriptingClassPtr iSerializationCallbackReceiver;
    ScriptingClassPtr serializeField;
    ScriptingClassPtr serializePrivateVariables;
    ScriptingMethodPtr extractStackTrace;
    ScriptingMethodPtr extractStringFromExceptionInternal;
    ScriptingMethodPtr setProjectFolder;
    ScriptingMethodPtr initializeSynchronizationContext;
    // Optional: the player core's frame steps skip a null slot.
    ScriptingMethodPtr synchronizationContextExecuteTasks;
    ScriptingMethodPtr applicationInvokeOnBeforeRender;
    ScriptingMethodPtr sendMouseEventsDoSendMouseEvents;
    // SceneManagement.SceneManager; optional (the scene hooks skip a null slot).
    ScriptingMethodPtr sceneManagerSceneLoaded;
    ScriptingMethodPtr sceneManagerSceneUnloaded;
    ScriptingMethodPtr sceneManagerActiveSceneChanged;
};

// Built on first use; all slots null while there is no scripting manager. The first build
// registers the table's builder and clean-up with the scripting manager's class tables.
const CoreScriptingClasses& GetCoreScriptingClasses();
// Fills the table (allocating it on the first build).
void BuildCoreScriptingClasses();
// Frees the table; the next use builds it again.
void ReleaseCoreScriptingClasses();
