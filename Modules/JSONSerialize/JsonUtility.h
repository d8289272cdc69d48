// Script objects and plain managed objects as JSON text: written field by field, read into a new
// object or over an existing one. The plans of a class are built on its first conversion and
// kept until ClearJsonClassTransferPlans.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

namespace JsonUtility
{
// JsonUtility's own transfer flag, added to the caller's.
constexpr uint32_t kJsonUtilityTransferFlag = 0x4000;

// Nothing for a null object (out is left alone).
void ToJson(ScriptingObjectPtr object, basic_string& out, bool prettyPrint, uint32_t transferFlags);
// The text in a new TempAlloc string.
basic_string ToJsonString(ScriptingObjectPtr object, bool prettyPrint);
// Text is parsed in place, up to its first NUL or, with a length, the whole length. Null without reader (error set): no object is created.
ScriptingObjectPtr FromJsonNewObject(char* text, ScriptingClassPtr klass, basic_string& error, uint32_t transferFlags, size_t length = ~size_t(0));
// False without reader (error set): the object is left untouched.
bool FromJsonOverwrite(char* text, ScriptingObjectPtr object, basic_string& error, uint32_t transferFlags, size_t length = ~size_t(0));
// Into objectToOverwrite when given, else a new object of klass. A parse failure gives null and
// an ArgumentException with the error in exception, for the caller to raise.
ScriptingObjectPtr FromJson(const basic_string& json, ScriptingObjectPtr objectToOverwrite, ScriptingClassPtr klass, ScriptingExceptionPtr* exception);
}

// Frees the cached plans of every class: the loaded classes are about to go, or the JSON handler
// tables were built anew.
void ClearJsonClassTransferPlans();

// "KestuEngine.JsonUtility::ToJsonInternal" and "KestuEngine.JsonUtility::FromJsonInternal".
void RegisterJsonUtilityBindings();
