#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"

int32_t PropertyToIdFromScriptingString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    const basic_string text = ScriptingStringToUTF8(name);
    FastPropertyName property;
    property.Init(text.c_str());
    return property.index;
}

void RegisterShaderBindings()
{
    ScriptingAddInternalCall("KestuEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&PropertyToIdFromScriptingString));
}
