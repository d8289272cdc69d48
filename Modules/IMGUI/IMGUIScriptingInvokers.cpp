#include "Modules/IMGUI/IMGUIScriptingInvokers.h"
#include "Modules/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingInvokers.h"

ScriptingObjectPtr InvokeMakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().eventInternal_MakeMasterEventCurrent);
    invocation.Arguments().AddInt(displayIndex);
    return InvokeManagedCallback(invocation, exception);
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
    return InvokeManagedCallback(invocation, exception);
}

int32_t InvokeGetGUITargetAttrValue(ScriptingObjectPtr systemType, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().guiTargetAttributeGetGUITargetAttrValue);
    invocation.Arguments().AddObject(systemType);
    invocation.Arguments().AddString("OnGUI");
    return InvokeManagedCallbackReturningInt(invocation, exception);
}

bool InvokeEndGUIFromException(ScriptingExceptionPtr thrown, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().guiUtilityEndGUIFromException);
    invocation.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(thrown));
    return InvokeManagedCallbackReturningBool(invocation, exception);
}

ScriptingObjectPtr InvokeBeginGUI(int32_t secondMode, int32_t instanceID, int32_t firstMode, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().guiUtilityBeginGUI);
    invocation.Arguments().AddInt(secondMode);
    invocation.Arguments().AddInt(instanceID);
    invocation.Arguments().AddInt(firstMode);
    return InvokeManagedCallback(invocation, exception);
}

ScriptingObjectPtr InvokeEndGUI(int32_t firstMode, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptingClasses().guiUtilityEndGUI);
    invocation.Arguments().AddInt(firstMode);
    return InvokeManagedCallback(invocation, exception);
}

ScriptingObjectPtr InvokeMarkGUIChanged(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetIMGUIScriptingClasses().guiUtilityMarkGUIChanged, exception);
}

ScriptingObjectPtr InvokeRemoveCapture(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetIMGUIScriptingClasses().guiUtilityRemoveCapture, exception);
}

ScriptingObjectPtr InvokeTakeCapture(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetIMGUIScriptingClasses().guiUtilityTakeCapture, exception);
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
