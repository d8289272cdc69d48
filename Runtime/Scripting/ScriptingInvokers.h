// The managed callbacks the engine calls through the scripting-class tables: one function per
// managed method, each a slot read, one invocation and the conversion of its result. None lets a
// managed exception into its caller: with an exception out-parameter the exception is stored
// there and not logged (the caller decides); without one (null) it is logged with instance
// ID 0. After an exception the result is null, false or 0. A null method slot (a required
// lookup that failed, already reported when the table was built) logs "Failed to call function
// because it was null" and gives the same neutral result without calling the runtime.
//
// Main thread, inside the frame or during start-up and shutdown.
//
// The modules keep the invokers of their own tables (Modules/Audio/AudioScriptingInvokers.h,
// Modules/IMGUI/IMGUIScriptingInvokers.h, Modules/XR/XRScriptingInvokers.h).
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptingInvocation;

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

// Mouse events, the synchronisation context.
ScriptingObjectPtr InvokeSetMouseMoved(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeExecuteTasks(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeInitializeSynchronizationContext(ScriptingExceptionPtr* exception = nullptr);

// The call every invoker makes, the modules' invokers included: the invocation's method with
// the exception handling and null-method report above; the result, or null, false or 0.
ScriptingObjectPtr InvokeManagedCallback(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);
bool InvokeManagedCallbackReturningBool(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);
int32_t InvokeManagedCallbackReturningInt(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);
// A static method without arguments.
ScriptingObjectPtr InvokeManagedCallbackWithoutArguments(ScriptingMethodPtr method, ScriptingExceptionPtr* exception);
