// Access to the scripting manager (the global manager of table slot 5, Runtime/Mono).
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptingManager;
class MonoManager;
struct TypeRecord;

// Defined with the manager (Runtime/Mono).
// The scripting manager, or null before it exists.
ScriptingManager* GetScriptingManagerIfExists();
// The scripting manager exists and is not being destroyed: managed helpers may be called.
bool IsScriptingManagerActive();
// The managed runtime has started and not shut down.
bool IsManagedRuntimeInitialized();
// The scripting manager's class for the type's index: the type's own class or its nearest
// base type's; null when none or before the manager started.
ScriptingClassPtr GetScriptingClassForNativeType(const TypeRecord* type);
