// The wrapper services that need script hosts: creating the native host of a scriptable object
// (finding every loaded object of a managed type, FindAllObjectsOfType, is declared in
// Runtime/Scripting/ScriptComponentServices.h). Also the internal calls of ScriptableObject.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

// A new host of the type's class with a new instance whose constructor ran; with reset the host
// is reset and post-loaded. The host's managed object, or null for a missing type.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr systemType, bool reset);
// A scriptable object constructed with new: unless it has a native object already, warns and
// hosts it (its constructor does not run again).
void CreateScriptableObjectForNew(ScriptingObjectPtr object);

// The two ScriptableObject creation calls.
void RegisterManagedWrapperBindings();
