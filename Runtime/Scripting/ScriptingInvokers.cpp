#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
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

ScriptingObjectPtr InvokersObject(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    return InvokersPrepare(invocation, exception, local) ? invocation.Invoke(exception) : nullptr;
}

bool InvokersBool(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    return InvokersPrepare(invocation, exception, local) && invocation.InvokeReturningBool(exception);
}

int32_t InvokersInt(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    return InvokersPrepare(invocation, exception, local) ? invocation.InvokeReturningInt(exception) : 0;
}

ScriptingObjectPtr InvokersNoArguments(ScriptingMethodPtr method, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(method);
    return InvokersObject(invocation, exception);
}
}

ScriptingObjectPtr InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetAudioScriptingClasses().audioSettingsInvokeOnAudioManagerUpdate, exception);
}

ScriptingObjectPtr InvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetAudioScriptingClasses().audioSettingsInvokeOnAudioSourcePlay);
    invocation.Arguments().AddObject(audioSource);
    return InvokersObject(invocation, exception);
}

ScriptingObjectPtr InvokeMakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().eventInternal_MakeMasterEventCurrent);
    invocation.Arguments().AddInt(displayIndex);
    return InvokersObject(invocation, exception);
}

ScriptingObjectPtr InvokeCallWindowDelegate(ScriptingObjectPtr windowFunction, int32_t windowID, int32_t secondValue, ScriptingObjectPtr skin,
    int32_t forceRect, float width, float height, ScriptingObjectPtr style, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().guiCallWindowDelegate);
    ScriptingArguments& arguments = invocation.Arguments();
    arguments.AddObject(windowFunction);
    arguments.AddInt(windowID);
    arguments.AddInt(secondValue);
    arguments.AddObject(skin);
    arguments.AddInt(forceRect);
    arguments.AddFloat(width);
    arguments.AddFloat(height);
    arguments.AddObject(style);
    return InvokersObject(invocation, exception);
}

int32_t InvokeGetGUITargetAttrValue(ScriptingObjectPtr systemType, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().guiTargetAttributeGetGUITargetAttrValue);
    invocation.Arguments().AddObject(systemType);
    invocation.Arguments().AddString("OnGUI");
    return InvokersInt(invocation, exception);
}

bool InvokeEndGUIFromException(ScriptingExceptionPtr thrown, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().guiUtilityEndGUIFromException);
    invocation.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(thrown));
    return InvokersBool(invocation, exception);
}

ScriptingObjectPtr InvokeBeginGUI(int32_t secondMode, int32_t instanceID, int32_t firstMode, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().guiUtilityBeginGUI);
    invocation.Arguments().AddInt(secondMode);
    invocation.Arguments().AddInt(instanceID);
    invocation.Arguments().AddInt(firstMode);
    return InvokersObject(invocation, exception);
}

ScriptingObjectPtr InvokeEndGUI(int32_t firstMode, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().guiUtilityEndGUI);
    invocation.Arguments().AddInt(firstMode);
    return InvokersObject(invocation, exception);
}

ScriptingObjectPtr InvokeMarkGUIChanged(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetIMGUIScriptingClasses().guiUtilityMarkGUIChanged, exception);
}

ScriptingObjectPtr InvokeRemoveCapture(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetIMGUIScriptingClasses().guiUtilityRemoveCapture, exception);
}

ScriptingObjectPtr InvokeTakeCapture(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetIMGUIScriptingClasses().guiUtilityTakeCapture, exception);
}

bool InvokeApplicationWantsToQuit(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses().applicationInternal_ApplicationWantsToQuit);
    return InvokersBool(invocation, exception);
}

ScriptingObjectPtr InvokeApplicationQuit(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetCoreScriptingClasses().applicationInternal_ApplicationQuit, exception);
}

ScriptingObjectPtr InvokeFocusChanged(bool hasFocus, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses().applicationInvokeFocusChanged);
    invocation.Arguments().AddBoolean(hasFocus);
    return InvokersObject(invocation, exception);
}

ScriptingObjectPtr InvokeBuiltinRuntimeReflectionSystemNew(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetCoreScriptingClasses().builtinRuntimeReflectionSystemInternal_BuiltinRuntimeReflectionSystem_New, exception);
}

ScriptingObjectPtr InvokeSetScriptableRuntimeReflectionSystem(ScriptingObjectPtr system, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(
        GetCoreScriptingClasses().scriptableRuntimeReflectionSystemSettingsSet_Internal_ScriptableRuntimeReflectionSystemSettings_system);
    invocation.Arguments().AddObject(system);
    return InvokersObject(invocation, exception);
}

ScriptingObjectPtr InvokeGetScriptableRuntimeReflectionSystemInstance(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(
        GetCoreScriptingClasses().scriptableRuntimeReflectionSystemSettingsGet_Internal_ScriptableRuntimeReflectionSystemSettings_instance, exception);
}

ScriptingObjectPtr InvokeTickRealtimeProbes(ScriptingObjectPtr wrapper, uint8_t* result, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(wrapper,
        GetCoreScriptingClasses().scriptableRuntimeReflectionSystemWrapperInternal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes);
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(result));
    return InvokersObject(invocation, exception);
}

ScriptingObjectPtr InvokeIsLightmapBakeTypeSupported(int32_t bakeType, uint8_t* result, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses().supportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef);
    invocation.Arguments().AddEnum(bakeType);
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(result));
    return InvokersObject(invocation, exception);
}

ScriptingObjectPtr InvokeSetMouseMoved(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetCoreScriptingClasses().sendMouseEventsSetMouseMoved, exception);
}

ScriptingObjectPtr InvokeExecuteTasks(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetCoreScriptingClasses().kestuSynchronizationContextExecuteTasks, exception);
}

ScriptingObjectPtr InvokeInitializeSynchronizationContext(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetCoreScriptingClasses().kestuSynchronizationContextInitializeSynchronizationContext, exception);
}

ScriptingObjectPtr InvokeClearManagedDescriptors(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetXRScriptingClasses().internal_SubsystemDescriptorsInternal_ClearManagedDescriptors, exception);
}

ScriptingObjectPtr InvokeClearManagedInstances(ScriptingExceptionPtr* exception)
{
    return InvokersNoArguments(GetXRScriptingClasses().internal_SubsystemInstancesInternal_ClearManagedInstances, exception);
}

int32_t GetGUITargetDisplay(ScriptingClassPtr behaviourClass)
{
    if (behaviourClass == nullptr || GetIMGUIScriptingClasses().guiTargetAttributeGetGUITargetAttrValue == nullptr)
        return 1;
    ScriptingExceptionPtr exception = nullptr;
    const int32_t target = InvokeGetGUITargetAttrValue(ScriptingClassGetSystemType(behaviourClass), &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, 0, nullptr, true);
        return 1;
    }
    return target == -1 ? 1 : target;
}
