// The native side of the scripting interface's shader calls.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

// The property id of a managed string: -1 for a null string, else the id FastPropertyName::Init
// gives its UTF-8 text.
int32_t PropertyToIdFromScriptingString(ScriptingStringPtr name);

// Registers "KestuEngine.Shader::PropertyToID" and "KestuEngine.ComputeShader::FindKernel" (an
// unknown kernel raises ArgumentException "Kernel '%s' not found.").
void RegisterShaderBindings();
