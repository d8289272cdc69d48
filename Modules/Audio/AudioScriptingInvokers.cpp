#include "Modules/Audio/AudioScriptingInvokers.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingInvokers.h"

ScriptingObjectPtr InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception)
{
    return InvokeManagedCallbackWithoutArguments(GetAudioScriptingClasses().audioSettingsInvokeOnAudioManagerUpdate, exception);
}

ScriptingObjectPtr InvokeOnAudioConfigurationChanged(bool deviceWasChanged, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetAudioScriptingClasses().audioSettingsInvokeOnAudioConfigurationChanged);
    invocation.Arguments().AddBoolean(deviceWasChanged);
    return InvokeManagedCallback(invocation, exception);
}

ScriptingObjectPtr InvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetAudioScriptingClasses().audioSettingsInvokeOnAudioSourcePlay);
    invocation.Arguments().AddObject(audioSource);
    return InvokeManagedCallback(invocation, exception);
}

ScriptingObjectPtr InvokeSampleFramesOverflow(ScriptingObjectPtr provider, int32_t droppedFrames, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(provider, GetAudioScriptingClasses().audioSampleProviderInvokeSampleFramesOverflow);
    invocation.Arguments().AddInt(droppedFrames);
    return InvokeManagedCallback(invocation, exception);
}
