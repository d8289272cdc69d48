// Managed wrappers of native engine objects: every engine object scripts see has one managed
// object of the matching engine class whose m_CachedPtr points back at it. The wrapper class of
// a native type is found by name when a wrapper is made.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
struct TypeRecord;

// The live wrapper the object holds, else a new wrapper of the managed class of the object's
// type (or of its nearest base type that has one), bound to the object. Null for null, for
// objects that get their wrapper elsewhere (script behaviours) and for types without a class.
ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object);
// Under the object-creation lock: the object's live wrapper when it has one (the given one stays
// unbound), else the given wrapper, which now points at the object and is held by it.
ScriptingObjectPtr BindScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object);
// The managed class that wraps objects of the type: the type's own, else its nearest base
// type's (the root Object not included); null when none has one.
ScriptingClassPtr GetScriptingClassForNativeType(const TypeRecord* type);
// The native type of the nearest engine class of a managed class: a class that does not derive
// from KestuEngine.Object gives null; script classes resolve to MonoBehaviour; a script class
// named like an engine class skips that name.
const TypeRecord* FindNativeTypeForScriptingClass(ScriptingClassPtr klass);
// The class of that name in the module's assembly "KestuEngine.<module>Module.dll", searched in
// the engine's namespaces in a fixed order; null when absent.
ScriptingClassPtr FindModuleScriptingClass(const char* className, const char* moduleName);
