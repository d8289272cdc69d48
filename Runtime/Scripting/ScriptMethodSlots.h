// What engine modules add to the per-class method table of scripts: the module slots 21-27 of
// the table (a method name and the validator that checks the method's signature). Defined with
// the scripting bridge (Runtime/Mono); main thread, at start-up.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

// The method to keep, or null.
typedef ScriptingMethodPtr (*ScriptMethodValidator)(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner);
// Fills one of the module slots 21-27; false outside them.
bool RegisterScriptMethodSlot(int32_t slot, ScriptMethodValidator validator, const char* name);

// True when the method has that many parameters, each declared as System.Object or a base of the
// expected class of its position; otherwise the script error is logged (owner may be null).
bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int32_t count, Object* owner);
bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, Object* owner);
bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    Object* owner);
bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    ScriptingClassPtr d, Object* owner);
