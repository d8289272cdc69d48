// Class proxies: managed types of the engine's module assemblies that native code refers to,
// one proxy per type, listed in ScriptingClassProxyDefinitions.h. Each proxy keeps its class
// and, while the class is found, a zero-length array of that class held by a strong handle. The
// proxies register with the class proxy registry at the engine's first start-up step, load in
// one sweep when the scripting manager starts and release in one sweep when it is destroyed
// (RebuildCommonScriptingClasses, ClearCommonScriptingClasses). A type that is not found leaves
// its proxy empty, silently.
//
// Main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// A field a proxy resolves: its offset is -1 and its field null while unresolved.
struct ScriptingClassProxyField
{
    int32_t offset;
    const char* propertyName;
    ScriptingFieldPtr field;
};

struct ScriptingClassProxy
{
    const char* assemblyFileName;
    const char* nameSpace;
    const char* enclosingClass; // "" for a top-level type
    const char* className;      // as the runtime spells it ("ExposedReference`1")
    const char* name;           // its registry name ("::Scripting::KestuEngine::ExposedReference_1Proxy")
    ScriptingClassPtr klass;
    ScriptingGCHandle array;
    ScriptingClassProxyField* fields;
    const char* const* managedFieldNames;
    int32_t fieldCount;
};

size_t GetScriptingClassProxyDefinitionCount();
// The assembly file names the proxies name, each once, in first-named order; writes at most
// capacity of them and returns how many there are.
size_t GetScriptingClassProxyAssemblies(const char** names, size_t capacity);
ScriptingClassProxy& GetScriptingClassProxyByIndex(size_t index);

// The text, image and tooltip fields of GUIContent ("m_Text", "m_Image", "m_Tooltip"), read by
// the conversion of managed GUI content; and the cached-pointer field of Object.
const ScriptingClassProxyField& GetGUIContentTextField();
const ScriptingClassProxyField& GetGUIContentImageField();
const ScriptingClassProxyField& GetGUIContentTooltipField();
const ScriptingClassProxyField& GetObjectCachedPtrField();

namespace IMGUIModule
{
// The GUIStyle proxy's class: null before the scripting manager's start, after its shutdown and
// when the type is missing.
ScriptingClassPtr GetGUIStyleClass();
}
