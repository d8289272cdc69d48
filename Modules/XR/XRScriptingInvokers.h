// The XR module's managed callbacks, called through its scripting-class table as every invoker
// is (Runtime/Scripting/ScriptingInvokers.h: exceptions, null methods, results).
//
// Main thread.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

// The subsystem manager's teardown: the managed descriptor and instance lists are emptied.
ScriptingObjectPtr InvokeClearManagedDescriptors(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeClearManagedInstances(ScriptingExceptionPtr* exception = nullptr);
