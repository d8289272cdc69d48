#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include <cstdarg>
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
ManagedTestAssembly s_FixtureAssembly("KestuTests.Scripting.dll");

std::mutex s_Mutex;
std::vector<CapturedLogEntry> s_Entries;

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}
}

ScopedLogCapture::ScopedLogCapture()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Entries.clear();
    SetConsoleHook(&QuietConsole);
    GlobalCallbacks::Get().logMessage.Register(&Record);
}

ScopedLogCapture::~ScopedLogCapture()
{
    GlobalCallbacks::Get().logMessage.Unregister(&Record);
    SetConsoleHook(nullptr);
}

std::vector<CapturedLogEntry> ScopedLogCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Entries;
}

void ScopedLogCapture::Record(const LogEntry& entry, LogType, bool)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Entries.push_back({Text(entry.message), Text(entry.exceptionClassName), Text(entry.strippedStackTrace), Text(entry.stackTrace),
        Text(entry.file), entry.line, entry.mode, entry.instanceID});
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
