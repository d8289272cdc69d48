#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
ManagedTestAssembly s_FixtureAssembly("KestuTests.Scripting.dll");
}

ScriptingClassPtr FixtureClass(const char* name)
{
    return FindScriptingClass("KestuTests.Scripting.dll", "KestuTests", name);
}

ScriptingMethodPtr FixtureMethod(const char* className, const char* methodName, int32_t argumentCount)
{
    ScriptingClassPtr klass = FixtureClass(className);
    return klass != nullptr ? ScriptingClassGetMethod(klass, methodName, argumentCount) : nullptr;
}

std::string ToStdString(ScriptingStringPtr string)
{
    const basic_string text = ScriptingStringToUTF8(string);
    return std::string(text.data(), text.size());
}
