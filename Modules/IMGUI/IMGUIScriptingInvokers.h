// The immediate-mode GUI's managed callbacks, called through its scripting-class table as every
// invoker is (Runtime/Scripting/ScriptingInvokers.h: exceptions, null methods, results).
//
// Main thread, inside the frame.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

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

// The GUI display target of a behaviour class with an OnGUI method: the managed answer, or 1
// when the class or the managed method is missing, for an answer of -1 and after an exception
// (logged).
int32_t GetGUITargetDisplay(ScriptingClassPtr behaviourClass);
