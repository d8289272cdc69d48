#include "Runtime/Scripting/CoreScriptingClasses.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
const char kCoreModule[] = "KestuEngine.CoreModule.dll";

CoreScriptingClasses* s_CoreScriptingClasses = nullptr;
const CoreScriptingClasses kEmptyTable = {};

ScriptingMethodPtr RequireMethod(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingMethodPtr method = FindScriptingMethod(kCoreModule, nameSpace, className, methodName);
    if (method == nullptr)
        ErrorStringMsg("Unable to find method %s in [%s]%s.%s", methodName, kCoreModule, nameSpace, className);
    return method;
}
}

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    if (s_CoreScriptingClasses != nullptr)
        return *s_CoreScriptingClasses;
    if (GetScriptingManagerIfExists() == nullptr)
        return kEmptyTable;

    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::ScriptManager, sizeof(CoreScriptingClasses), 8);
    std::memset(memory, 0, sizeof(CoreScriptingClasses));
    CoreScriptingClasses* table = static_cast<CoreScriptingClasses*>(memory);
    table->extractStackTrace = RequireMethod("KestuEngine", "StackTraceUtility", "ExtractStackTrace");
    table->extractStringFromExceptionInternal = RequireMethod("KestuEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal");
    table->setProjectFolder = RequireMethod("KestuEngine", "StackTraceUtility", "SetProjectFolder");
    table->sceneManagerSceneLoaded = FindScriptingMethod(kCoreModule, "KestuEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded");
    table->sceneManagerSceneUnloaded = FindScriptingMethod(kCoreModule, "KestuEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded");
    table->sceneManagerActiveSceneChanged =
        FindScriptingMethod(kCoreModule, "KestuEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged");
    s_CoreScriptingClasses = table;
    return *table;
}

void ReleaseCoreScriptingClasses()
{
    KESTU_FREE(MemLabelIdentifier::ScriptManager, s_CoreScriptingClasses);
    s_CoreScriptingClasses = nullptr;
}
