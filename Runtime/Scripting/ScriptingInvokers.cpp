#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
// A given out-parameter takes the exception unlogged; otherwise a local slot and the log.
// False for a null method, which is reported instead of called.
bool InvokersPrepare(ScriptingInvocation& invocation, ScriptingExceptionPtr*& exception, ScriptingExceptionPtr& local)
{
    if (exception != nullptr)
    {
        *exception = nullptr;
        invocation.SetLogException(false);
    }
    else
        exception = &local;
    if (invocation.GetMethod() == nullptr)
    {
        invocation.Check(); // logs the null method
        return false;
    }
    return true;
}
}

ScriptingObjectPtr InvokeManagedCallback(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    return InvokersPrepare(invocation, exception, local) ? invocation.Invoke(exception) : nullptr;
}

bool InvokeManagedCallbackReturningBool(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    return InvokersPrepare(invocation, exception, local) && invocation.InvokeReturningBool(exception);
}

int32_t InvokeManagedCallbackReturningInt(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    return InvokersPrepare(invocation, exception, local) ? invocation.InvokeReturningInt(exception) : 0;
}

ScriptingObjectPtr InvokeManagedCallbackWithoutArguments(ScriptingMethodPtr method, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(method);
    return InvokeManagedCallback(invocation, exception);
}

bool InvokeApplicationWantsToQuit(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses().applicationInternal_ApplicationWantsToQuit);
    return InvokeManagedCallbackReturningBool(invocation, exception);
}

ScriptingObjectPtr InvokeApplicationQuit(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetCoreScriptingClasses().applicationInternal_ApplicationQuit, exception);
}

ScriptingObjectPtr InvokeFocusChanged(bool hasFocus, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses().applicationInvokeFocusChanged);
    invocation.Arguments().AddBoolean(hasFocus);
    return InvokeManagedCallback(invocation, exception);
}

ScriptingObjectPtr InvokeBuiltinRuntimeReflectionSystemNew(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetCoreScriptingClasses().builtinRuntimeReflectionSystemInternal_BuiltinRuntimeReflectionSystem_New, exception);
}

ScriptingObjectPtr InvokeSetScriptableRuntimeReflectionSystem(ScriptingObjectPtr system, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(
        GetCoreScriptingClasses().scriptableRuntimeReflectionSystemSettingsSet_Internal_ScriptableRuntimeReflectionSystemSettings_system);
    invocation.Arguments().AddObject(system);
    return InvokeManagedCallback(invocation, exception);
}

ScriptingObjectPtr InvokeGetScriptableRuntimeReflectionSystemInstance(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(
        GetCoreScriptingClasses().scriptableRuntimeReflectionSystemSettingsGet_Internal_ScriptableRuntimeReflectionSystemSettings_instance, exception);
}

ScriptingObjectPtr InvokeTickRealtimeProbes(ScriptingObjectPtr wrapper, uint8_t* result, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(wrapper,
        GetCoreScriptingClasses().scriptableRuntimeReflectionSystemWrapperInternal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes);
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(result));
    return InvokeManagedCallback(invocation, exception);
}

ScriptingObjectPtr InvokeIsLightmapBakeTypeSupported(int32_t bakeType, uint8_t* result, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses().supportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef);
    invocation.Arguments().AddEnum(bakeType);
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(result));
    return InvokeManagedCallback(invocation, exception);
}

ScriptingObjectPtr InvokeSetMouseMoved(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetCoreScriptingClasses().sendMouseEventsSetMouseMoved, exception);
}

ScriptingObjectPtr InvokeExecuteTasks(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetCoreScriptingClasses().kestuSynchronizationContextExecuteTasks, exception);
}

ScriptingObjectPtr InvokeInitializeSynchronizationContext(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetCoreScriptingClasses().kestuSynchronizationContextInitializeSynchronizationContext, exception);
}
