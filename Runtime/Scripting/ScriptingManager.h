// Access to the scripting manager (the managed runtime's manager object).
#pragma once

class MonoManager;

// Defined with the manager (Runtime/Mono).
// The scripting manager, or null before it exists.
MonoManager* GetScriptingManagerIfExists();
// The scripting manager exists and is not being destroyed: managed helpers may be called.
bool IsScriptingManagerActive();
// The managed runtime has started and not shut down.
bool IsManagedRuntimeInitialized();
