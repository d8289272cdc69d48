// The core scripting-class table: classes and methods of "KestuEngine.CoreModule.dll" that
// native code uses, looked up by name the first time the table is asked for (once the
// scripting manager exists) and kept until the manager goes away. A slot whose lookup failed
// is null.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

struct CoreScriptingClasses
{
    // StackTraceUtility
    ScriptingMethodPtr extractStackTrace;
    ScriptingMethodPtr extractStringFromExceptionInternal;
    ScriptingMethodPtr setProjectFolder;
};

// Built on first use; all slots null while there is no scripting manager.
const CoreScriptingClasses& GetCoreScriptingClasses();
// Frees the table; the next use builds it again.
void ReleaseCoreScriptingClasses();
