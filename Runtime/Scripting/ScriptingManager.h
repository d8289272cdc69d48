// Access to the scripting manager (the global manager of table slot 5, Runtime/Mono).
#pragma once

class ScriptingManager;
class MonoManager;

// Defined with the manager (Runtime/Mono).
// The scripting manager, or null before it exists.
ScriptingManager* GetScriptingManagerIfExists();
// The scripting manager exists and is not being destroyed: managed helpers may be called.
bool IsScriptingManagerActive();
// The managed runtime has started and not shut down.
bool IsManagedRuntimeInitialized();
