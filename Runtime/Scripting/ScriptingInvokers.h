// The managed callbacks the engine calls through the scripting-class tables: one function per
// managed method, each a slot read, one invocation and the conversion of its result. None lets a
// managed exception into its caller: with an exception out-parameter the exception is stored
// there and not logged (the caller decides); without one (null) it is logged with instance
// ID 0. After an exception the result is null, false or 0. A null method slot (a required
// lookup that failed, already reported when the table was built) logs "Failed to call function
// because it was null" and gives the same neutral result without calling the runtime.
//
// Main thread, inside the frame or during start-up and shutdown.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

// Audio: once per audio manager update; when an audio source starts playing (its wrapper).
ScriptingObjectPtr InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource, ScriptingExceptionPtr* exception = nullptr);

// Immediate-mode GUI.
ScriptingObjectPtr InvokeMakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeCallWindowDelegate(ScriptingObjectPtr windowFunction, int32_t windowID, int32_t secondValue, ScriptingObjectPtr skin,
    int32_t forceRect, float width, float height, ScriptingObjectPtr style, ScriptingExceptionPtr* exception = nullptr);
// The display target a GUI class declares for its "OnGUI" method, as the managed side answers it.
int32_t InvokeGetGUITargetAttrValue(ScriptingObjectPtr systemType, ScriptingExceptionPtr* exception = nullptr);
// True when the managed side has dealt with the exception an OnGUI method or window threw.
bool InvokeEndGUIFromException(ScriptingExceptionPtr thrown, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeBeginGUI(int32_t secondMode, int32_t instanceID, int32_t firstMode, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeEndGUI(int32_t firstMode, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeMarkGUIChanged(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeRemoveCapture(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeTakeCapture(ScriptingExceptionPtr* exception = nullptr);

// Application: the quit request (false withdraws it), the quit, the focus change.
bool InvokeApplicationWantsToQuit(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeApplicationQuit(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeFocusChanged(bool hasFocus, ScriptingExceptionPtr* exception = nullptr);

// Reflection systems of the lighting code. The two *ByRef calls answer through the byte at
// result, written by the managed method only: callers set it to false first.
ScriptingObjectPtr InvokeBuiltinRuntimeReflectionSystemNew(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeSetScriptableRuntimeReflectionSystem(ScriptingObjectPtr system, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeGetScriptableRuntimeReflectionSystemInstance(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeTickRealtimeProbes(ScriptingObjectPtr wrapper, uint8_t* result, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeIsLightmapBakeTypeSupported(int32_t bakeType, uint8_t* result, ScriptingExceptionPtr* exception = nullptr);

// Mouse events, the synchronisation context, the XR subsystem manager's teardown.
ScriptingObjectPtr InvokeSetMouseMoved(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeExecuteTasks(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeInitializeSynchronizationContext(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeClearManagedDescriptors(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeClearManagedInstances(ScriptingExceptionPtr* exception = nullptr);

// The GUI display target of a behaviour class with an OnGUI method: the managed answer, or 1
// when the class or the managed method is missing, for an answer of -1 and after an exception
// (logged).
int32_t GetGUITargetDisplay(ScriptingClassPtr behaviourClass);
