#include "Runtime/Scripting/LogScriptingException.h"
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kExceptionFile[] = "currently not available on ravlik";
const int32_t kScriptingExceptionMode = kLogModeException | kLogModeStacktraceSupplied | kLogModeDetailedError;

bool Contains(const basic_string& text, const char* pattern)
{
    return text.find(pattern) != basic_string::npos;
}

// The runtime writes frames of assemblies without debug symbols as "in <module id>:0", the
// module id being 32 hex digits.
void RemoveModuleIdLocations(basic_string& line)
{
    static const char kStart[] = "  in <";
    static const size_t kStartLength = sizeof(kStart) - 1;
    static const size_t kIdLength = 32;
    size_t pos = 0;
    while ((pos = line.find(kStart, pos)) != basic_string::npos)
    {
        const size_t id = pos + kStartLength;
        bool matches = line.size() >= id + kIdLength + 3 && std::memcmp(line.data() + id + kIdLength, ">:0", 3) == 0;
        for (size_t i = 0; matches && i < kIdLength; ++i)
        {
            const char c = line[id + i];
            matches = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }
        if (matches)
            line.erase(pos, kStartLength + kIdLength + 3);
        else
            pos += kStartLength;
    }
}

void RewriteFrame(basic_string& line, const basic_string& projectFolder)
{
    if (BeginsWith(line.c_str(), "at "))
        line.erase(0, 3);
    const size_t offset = line.find("[0x");
    if (offset != basic_string::npos)
    {
        const size_t close = line.find("]", offset);
        if (close != basic_string::npos)
            line.erase(offset, close - offset + 1);
    }
    ReplaceString(line, "  in <filename unknown>:0", "");
    RemoveModuleIdLocations(line);
    ReplaceString(line, "\\", "/");
    if (!projectFolder.empty())
        ReplaceString(line, projectFolder, "");
    const size_t in = line.rfind("  in ");
    if (in != basic_string::npos)
    {
        line.replace(in, 5, " (at ", 5);
        line += ")";
    }
}
}

ManagedExceptionText::ManagedExceptionText()
    : message(MemLabelIdentifier::String)
    , stackTrace(MemLabelIdentifier::String)
    , rawStackTrace(MemLabelIdentifier::String)
    , errorNumber(0)
    , file(MemLabelIdentifier::String)
    , line(-1)
{
}

bool IsEngineOrSystemStackFrame(const char* line)
{
    for (const char* prefix : {"KestuEditor.", "KestuEngine.", "System.", "KestuScript.Lang.", "Boo.Lang."})
    {
        if (BeginsWith(line, prefix))
            return true;
    }
    return false;
}

void CleanUpStackTraceText(const char* rawText, basic_string& result)
{
    if (rawText == nullptr)
        return;
    dynamic_array<basic_string> lines(MemLabelIdentifier::TempAlloc);
    Split(rawText, '\n', lines);

    basic_string projectFolder = GetCurrentDirectoryPath();
    if (!projectFolder.empty())
    {
        projectFolder += "/";
        ReplaceString(projectFolder, "\\", "/");
    }

    const basic_string trimmed(" \t\r");
    basic_string cleaned(MemLabelIdentifier::String);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        basic_string line = Trim(lines[i], trimmed);
        if (line.empty() || BeginsWith(line.c_str(), "\n") || BeginsWith(line.c_str(), "in (unmanaged)"))
            continue;
        if (BeginsWith(line.c_str(), "KestuEditor.EditorGUIUtility:RenderGameViewCameras"))
            break;
        if (i + 1 < lines.size() && IsEngineOrSystemStackFrame(line.c_str()))
        {
            if (IsEngineOrSystemStackFrame(lines[i + 1].c_str()))
                continue;
            const size_t at = line.find(" (at");
            if (at != basic_string::npos)
                line.erase(at);
        }
        if (Contains(line, "(wrapper managed-to-native)") || Contains(line, "(wrapper delegate-invoke)") || Contains(line, "at <0x00000> <unknown method>"))
            continue;
        if (BeginsWith(line.c_str(), "[") && line[line.size() - 1] == ']')
            continue;
        RewriteFrame(line, projectFolder);
        cleaned += line;
        cleaned += "\n";
    }
    result = cleaned;
}

void ExtractManagedExceptionText(ScriptingExceptionPtr exception, ManagedExceptionText& text)
{
    ScriptingStringPtr message = nullptr;
    ScriptingStringPtr stackTrace = nullptr;
    if (exception != nullptr && IsScriptingManagerActive())
    {
        if (ScriptingMethodPtr extract = GetCoreScriptingClasses().stackTraceUtilityExtractStringFromExceptionInternal)
        {
            ScriptingInvocation invocation(extract);
            invocation.SetLogException(false);
            invocation.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(exception));
            invocation.Arguments().AddObjectRef(reinterpret_cast<ScriptingObjectPtr*>(&message));
            invocation.Arguments().AddObjectRef(reinterpret_cast<ScriptingObjectPtr*>(&stackTrace));
            ScriptingExceptionPtr raised = nullptr;
            invocation.Invoke(&raised);
            if (raised != nullptr)
            {
                const char* className = ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(raised)));
                const basic_string error = FormatString("Couldn't extract exception string from exception (another exception of class '%s' was thrown while processing the stack trace)", className);
                DebugStringToFile(error.c_str(), kLogModeError, __FILE__, __LINE__);
                return;
            }
        }
    }
    if (message != nullptr)
        text.message = ScriptingStringToUTF8(message);
    if (stackTrace != nullptr)
        text.rawStackTrace = ScriptingStringToUTF8(stackTrace);
    CleanUpStackTraceText(text.rawStackTrace.c_str(), text.stackTrace);
    text.errorNumber = 0;
    text.file = kExceptionFile;
    text.line = -1;
}

void LogScriptingException(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix, bool sendToCallbacks)
{
    ManagedExceptionText text;
    ExtractManagedExceptionText(exception, text);

    basic_string message(MemLabelIdentifier::String);
    if (prefix != nullptr)
        message.append(prefix);
    message.append(text.message);
    const char* className = "";
    if (exception != nullptr)
    {
        if (ScriptingClassPtr klass = ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception)))
            className = ScriptingClassGetName(klass);
    }

    LogEntry entry;
    entry.message = message.c_str();
    entry.exceptionClassName = className;
    entry.strippedStackTrace = text.stackTrace.c_str();
    entry.stackTrace = text.rawStackTrace.c_str();
    entry.errorNumber = 0;
    entry.file = kExceptionFile;
    entry.line = -1;
    entry.mode = kScriptingExceptionMode;
    entry.instanceID = instanceID;
    entry.sendToCallbacks = sendToCallbacks;
    DispatchLogEntry(entry);
}

void ScriptingStackTraceLogCallback(const basic_string&, basic_string& strippedStackTrace, basic_string& stackTrace,
    int32_t, basic_string& file, int32_t* line, int32_t mode, int32_t)
{
    if ((mode & kLogModeNoStacktrace) != 0 || !IsManagedRuntimeInitialized() || !ScriptingThreadIsAttached())
        return;
    if (GetScriptingManagerIfExists() == nullptr)
        return;
    // The manager builds the core table before it installs this callback.
    ScriptingMethodPtr extract = GetCoreScriptingClasses().stackTraceUtilityExtractStackTrace;
    if (extract == nullptr)
        return;

    ScriptingExceptionPtr raised = nullptr;
    ScriptingObjectPtr result = ScriptingMethodInvoke(extract, nullptr, nullptr, &raised);
    if (raised != nullptr)
    {
        PrintConsole("Failed to extract ravlik stacktrace from Log message\n");
        return;
    }
    stackTrace = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result));
    if (stackTrace.empty())
        return;
    if ((mode & kLogModeNoFileLineInStackTrace) == 0)
        stackTrace = FormatString("%s\n[%s line %d]", stackTrace.c_str(), file.c_str(), *line);
    CleanUpStackTraceText(stackTrace.c_str(), strippedStackTrace);
}
