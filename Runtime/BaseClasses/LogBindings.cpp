// The static bodies of the scripts' log calls, and the forwarder that hands the engine's log
// records to the scripts' log event while scripts listen (Application.SetLogCallbackDefined).
#include "Runtime/BaseClasses/BaseClassesBindings.h"
#include <atomic>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
// The engine's log records reach the scripts' log event through this forwarder while scripts
// listen. A throwing handler is logged without forwarding, so it is not called again for it.
void ForwardLogEntryToScripts(const LogEntry& entry, LogType type, bool mainThread)
{
    if (GetScriptingManagerIfExists() == nullptr || !ScriptingThreadIsAttached())
        return;
    ScriptingMethodPtr method = GetCoreScriptingClasses().applicationCallLogCallback;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.SetLogException(false);
    invocation.Arguments().AddString(entry.message);
    invocation.Arguments().AddString(entry.stackTrace);
    invocation.Arguments().AddInt(int32_t(type));
    invocation.Arguments().AddBoolean(mainThread);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, false);
}

std::atomic<bool> s_LogForwarderRegistered{false};

void Application_SetLogCallbackDefined(ScriptingBool defined)
{
    auto& callbacks = GlobalCallbacks::Get().logMessage;
    if (defined != 0)
    {
        if (!s_LogForwarderRegistered.exchange(true))
            callbacks.Register(&ForwardLogEntryToScripts);
    }
    else if (s_LogForwarderRegistered.exchange(false))
    {
        callbacks.Unregister(&ForwardLogEntryToScripts);
    }
}

int32_t ScriptLogModeForType(int32_t logType)
{
    switch (logType)
    {
        case LogTypeError: return kLogModeDetailedError | kLogModeNoFileLineInStackTrace;
        case LogTypeAssert: return kLogModeScriptingAssert | kLogModeNoFileLineInStackTrace;
        case LogTypeWarning: return kLogModeScriptingWarning | kLogModeNoFileLineInStackTrace;
        case LogTypeLog: return kLogModeScriptingLog | kLogModeNoFileLineInStackTrace;
        case LogTypeException: return kLogModeException | kLogModeNoFileLineInStackTrace;
        default: return kLogModeScriptingAssert | kLogModeNoFileLineInStackTrace;
    }
}

int32_t ScriptLogContextInstanceID(ScriptingObjectPtr context)
{
    return context != nullptr && Thread::CurrentThreadIsMainThread() ? ScriptingObjectGetInstanceID(context) : 0;
}

void DebugLogHandler_Internal_Log(int32_t logType, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    ScriptingStringArgument text(message);
    LogEntry entry;
    entry.message = text.c_str();
    entry.file = "./Runtime/Export/Debug.bindings";
    entry.line = 45;
    entry.mode = ScriptLogModeForType(logType);
    entry.instanceID = ScriptLogContextInstanceID(context);
    DispatchLogEntry(entry);
}

void DebugLogHandler_Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr context)
{
    LogScriptingException(exception, ScriptLogContextInstanceID(context));
}

void KestuLogWriter_WriteStringToKestuLogImpl(ScriptingStringPtr text)
{
    ScriptingStringArgument line(text);
    PrintConsole("%s", line.c_str());
}
}

void RegisterLogBindings()
{
    AddCoreBinding("KestuEngine.Application::SetLogCallbackDefined", &Application_SetLogCallbackDefined);

    AddCoreBinding("KestuEngine.DebugLogHandler::Internal_Log", &DebugLogHandler_Internal_Log);
    AddCoreBinding("KestuEngine.DebugLogHandler::Internal_LogException", &DebugLogHandler_Internal_LogException);
    AddCoreBinding("KestuEngine.KestuLogWriter::WriteStringToKestuLogImpl", &KestuLogWriter_WriteStringToKestuLogImpl);
}
