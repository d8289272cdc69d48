// The audio module's managed callbacks, called through its scripting-class table as every
// invoker is (Runtime/Scripting/ScriptingInvokers.h: exceptions, null methods, results).
//
// Main thread.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

// Once per audio manager update; after the audio configuration changed (whether the device
// changed); when an audio source starts playing (its wrapper).
ScriptingObjectPtr InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeOnAudioConfigurationChanged(bool deviceWasChanged, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource, ScriptingExceptionPtr* exception = nullptr);

// A sample provider's overflow report: the frames it discarded, to its managed object. On the
// producer's thread, inside a ScriptingThreadScope.
ScriptingObjectPtr InvokeSampleFramesOverflow(ScriptingObjectPtr provider, int32_t droppedFrames, ScriptingExceptionPtr* exception = nullptr);
