// The one way a managed exception reaches the log, the script stack of ordinary log messages,
// and the rules that turn the runtime's raw stack-trace text into the console's compact form.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

// The text of one exception (all strings labelled String).
struct ManagedExceptionText
{
    ManagedExceptionText();

    basic_string message;
    basic_string stackTrace;    // cleaned up
    basic_string rawStackTrace; // as the managed side produced it
    int32_t errorNumber;
    basic_string file;
    int32_t line;
};

// Logs one exception with mode 0x420100 (exception, traces supplied, detailed line): the prefix
// (when given) directly followed by the exception's message, its class name and its traces.
// Before the scripting manager exists, or while it is being destroyed, only the class name is
// known.
void LogScriptingException(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix = nullptr, bool sendToCallbacks = true);
// Asks the managed StackTraceUtility for message and trace; an exception raised while doing so
// is reported as an error and leaves the record empty.
void ExtractManagedExceptionText(ScriptingExceptionPtr exception, ManagedExceptionText& text);
// The log's stack-trace callback for script-only settings: the managed stack of the caller.
// Gives up on threads the runtime does not know; its only message goes to the console.
void ScriptingStackTraceLogCallback(const basic_string& message, basic_string& strippedStackTrace, basic_string& stackTrace,
    int32_t errorNumber, basic_string& file, int32_t* line, int32_t mode, int32_t instanceID);
// Rewrites raw stack-trace text into one cleaned line per frame, each ending in "\n". A null
// text leaves the result untouched.
void CleanUpStackTraceText(const char* rawText, basic_string& result);
// Lines of the engine's and the class library's own frames.
bool IsEngineOrSystemStackFrame(const char* line);
