// The wrapper services that need script hosts: finding every loaded object of a managed type,
// and creating the native host of a scriptable object. Also the internal calls that reach them.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

// The body of Object.FindObjectsOfType: a new array of the searched class with the wrappers of
// the loaded objects of the type's native type, by increasing instance ID, leaving out objects
// hidden from saving, objects from files and objects outside the active hierarchy (scriptable
// objects excepted). Null, with an error, for a missing type or one that is not an engine class.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType);
// A new host of the type's class with a new instance whose constructor ran; with reset the host
// is reset and post-loaded. The host's managed object, or null for a missing type.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr systemType, bool reset);
// A scriptable object constructed with new: unless it has a native object already, warns and
// hosts it (its constructor does not run again).
void CreateScriptableObjectForNew(ScriptingObjectPtr object);

// "KestuEngine.Object::FindObjectsOfType" and the two ScriptableObject creation calls.
void RegisterManagedWrapperBindings();
