// Managed wrappers of native engine objects: every engine object scripts see has one managed
// object of the matching engine class whose m_CachedPtr points back at it. The wrapper class of
// a native type comes from the scripting manager's class tables, built when it starts.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class ScriptingGCHandle;
struct TypeRecord;

// The live wrapper the object holds, else a new wrapper of the managed class of the object's
// type (or of its nearest base type that has one, the root Object not included), bound to the
// object. Null for null, for objects that get their wrapper elsewhere (script hosts) and for
// types without a class.
ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object);
// Under the object-creation lock: the object's live wrapper when it has one (the given one stays
// unbound), else the given wrapper, which now points at the object and is held by it.
ScriptingObjectPtr BindScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object);
// The instance ID of the native object behind the wrapper; 0 for null and for a wrapper whose
// native object is gone.
int32_t ScriptingObjectGetInstanceID(ScriptingObjectPtr wrapper);
// Null for 0; otherwise the object of that ID (loaded when needed) and its wrapper.
ScriptingObjectPtr GetScriptingWrapperForInstanceID(int32_t instanceID);
// The native type of the nearest engine class of a managed class: a class that does not derive
// from KestuEngine.Object gives null; script classes resolve to MonoBehaviour; a script class
// named like an engine class skips that name.
const TypeRecord* FindNativeTypeForScriptingClass(ScriptingClassPtr klass);
// The class of that name in the module's assembly "KestuEngine.<module>Module.dll", searched in
// the engine's namespaces in a fixed order; null when absent.
ScriptingClassPtr FindModuleScriptingClass(const char* className, const char* moduleName);
// The managed object cached for a native record that is not an engine object: the record's
// live object, else a new instance of the class (no constructor) held strongly by the record,
// whose first field holds the record's address. Null for a null record.
ScriptingObjectPtr GetOrCreateCachedScriptingObject(ScriptingGCHandle* record, ScriptingClassPtr klass);
// A new array of the element class holding the given objects in order.
ScriptingArrayPtr CreateScriptingObjectArray(const ScriptingObjectPtr* objects, size_t count, ScriptingClassPtr elementClass);
