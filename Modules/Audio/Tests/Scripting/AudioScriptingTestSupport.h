// The audio scripting suites call the static methods of KestuTests.Audio.AudioScripts.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingApi.h"

namespace audioscripting
{
constexpr const char* kFixtureAssembly = "KestuTests.Audio.dll";

inline ScriptingMethodPtr Method(const char* name, int32_t arguments)
{
    ScriptingClassPtr klass = FindScriptingClass(kFixtureAssembly, "KestuTests.Audio", "AudioScripts");
    return klass != nullptr ? ScriptingClassGetMethod(klass, name, arguments) : nullptr;
}
}
