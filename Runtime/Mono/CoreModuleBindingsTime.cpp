// The static bodies of time, the application's quit and frame-rate state, the scripts' log calls
// and the forwarder that hands the engine's log records to the scripts' log event.
#include <atomic>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/CoreModuleBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
// Time

float Time_get_time()
{
    return float(GetTimeManager().GetCurTime());
}

float Time_get_deltaTime()
{
    return GetTimeManager().GetDeltaTime();
}

float Time_get_fixedTime()
{
    return float(GetTimeManager().GetFixedTime());
}

float Time_get_unscaledTime()
{
    return float(GetTimeManager().GetUnscaledTime());
}

float Time_get_unscaledDeltaTime()
{
    return GetTimeManager().GetUnscaledDeltaTime();
}

float Time_get_fixedDeltaTime()
{
    return GetTimeManager().GetFixedDeltaTime();
}

void Time_set_timeScale(float value)
{
    GetTimeManager().SetTimeScale(value);
}

int32_t Time_get_frameCount()
{
    return int32_t(GetTimeManager().GetFrameCount());
}

float Time_get_realtimeSinceStartup()
{
    return float(GetTimeManager().GetRealtime());
}

// Application

void Application_Quit(int32_t exitCode)
{
    GetInputManager().QuitApplication(exitCode);
}

MonoBoolean Application_get_isPlaying()
{
    return IsWorldPlaying() ? 1 : 0;
}

int32_t Application_get_targetFrameRate()
{
    return GetTargetFrameRate();
}

void Application_set_targetFrameRate(int32_t value)
{
    SetTargetFrameRate(value);
}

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

void Application_SetLogCallbackDefined(MonoBoolean defined)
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

// Logging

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

void RegisterCoreModuleTimeAndLogBindings()
{
    AddCoreBinding("KestuEngine.Time::get_time", &Time_get_time);
    AddCoreBinding("KestuEngine.Time::get_deltaTime", &Time_get_deltaTime);
    AddCoreBinding("KestuEngine.Time::get_fixedTime", &Time_get_fixedTime);
    AddCoreBinding("KestuEngine.Time::get_unscaledTime", &Time_get_unscaledTime);
    AddCoreBinding("KestuEngine.Time::get_unscaledDeltaTime", &Time_get_unscaledDeltaTime);
    AddCoreBinding("KestuEngine.Time::get_fixedDeltaTime", &Time_get_fixedDeltaTime);
    AddCoreBinding("KestuEngine.Time::set_timeScale", &Time_set_timeScale);
    AddCoreBinding("KestuEngine.Time::get_frameCount", &Time_get_frameCount);
    AddCoreBinding("KestuEngine.Time::get_realtimeSinceStartup", &Time_get_realtimeSinceStartup);

    AddCoreBinding("KestuEngine.Application::Quit", &Application_Quit);
    AddCoreBinding("KestuEngine.Application::get_isPlaying", &Application_get_isPlaying);
    AddCoreBinding("KestuEngine.Application::get_targetFrameRate", &Application_get_targetFrameRate);
    AddCoreBinding("KestuEngine.Application::set_targetFrameRate", &Application_set_targetFrameRate);
    AddCoreBinding("KestuEngine.Application::SetLogCallbackDefined", &Application_SetLogCallbackDefined);

    AddCoreBinding("KestuEngine.DebugLogHandler::Internal_Log", &DebugLogHandler_Internal_Log);
    AddCoreBinding("KestuEngine.DebugLogHandler::Internal_LogException", &DebugLogHandler_Internal_LogException);
    AddCoreBinding("KestuEngine.KestuLogWriter::WriteStringToKestuLogImpl", &KestuLogWriter_WriteStringToKestuLogImpl);
}
