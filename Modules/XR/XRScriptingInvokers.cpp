#include "Modules/XR/XRScriptingInvokers.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingInvokers.h"

ScriptingObjectPtr InvokeClearManagedDescriptors(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetXRScriptingClasses().internal_SubsystemDescriptorsInternal_ClearManagedDescriptors, exception);
}

ScriptingObjectPtr InvokeClearManagedInstances(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetXRScriptingClasses().internal_SubsystemInstancesInternal_ClearManagedInstances, exception);
}
