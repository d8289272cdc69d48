#include "Runtime/Scripting/CoreScriptingClasses.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
CoreScriptingClasses* s_CoreScriptingClasses = nullptr;
const CoreScriptingClasses kEmptyTable = {};

ScriptingMethodPtr RequireMethod(const char* className, const char* methodName)
{
    return RequireScriptingMethod(kCoreModuleAssemblyName, "KestuEngine", className, methodName);
}

ScriptingClassPtr RequireClass(const char* className)
{
    return RequireScriptingClass(kCoreModuleAssemblyName, "KestuEngine", className);
}
}

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    if (s_CoreScriptingClasses == nullptr)
    {
        if (GetScriptingManagerIfExists() == nullptr)
            return kEmptyTable;
        BuildCoreScriptingClasses();
    }
    return *s_CoreScriptingClasses;
}

void BuildCoreScriptingClasses()
{
    if (s_CoreScriptingClasses == nullptr)
    {
        void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::ScriptManager, sizeof(CoreScriptingClasses), 8);
        s_CoreScriptingClasses = static_cast<CoreScriptingClasses*>(memory);
        RegisterScriptingClassTableCallbacks(&BuildCoreScriptingClasses, &ReleaseCoreScriptingClasses);
    }
    CoreScriptingClasses& table = *s_CoreScriptingClasses;
    std::memset(&table, 0, sizeof(table));
    table.attributeHelperEngineGetDefaultExecutionOrderFor = RequireMethod("AttributeHelperEngine", "GetDefaultExecutionOrderFor");
    table.attributeHelperEngineGetParentTypeDisallowingMultipleInclusion = RequireMethod("AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion");
    table.attributeHelperEngineGetRequiredComponents = RequireMethod("AttributeHelperEngine", "GetRequiredComponents");
    table.monoBehaviour = RequireClass("MonoBehaviour");
    table.kestuObject = RequireClass("Object");
    table.scriptableObject = RequireClass("ScriptableObject");
    table.iSerializationCallbackReceiver = RequireClass("ISerializationCallbackReceiver");
    table.serializeField = RequireClass("SerializeField");
    table.serializePrivateVariables = RequireClass("SerializePrivateVariables");
    table.extractStackTrace = RequireMethod("StackTraceUtility", "ExtractStackTrace");
    table.extractStringFromExceptionInternal = RequireMethod("StackTraceUtility", "ExtractStringFromExceptionInternal");
    table.setProjectFolder = RequireMethod("StackTraceUtility", "SetProjectFolder");
    // The synchronisation context joins the core module later; until then the start skips it.
    table.initializeSynchronizationContext = FindScriptingMethodWithNesting(kCoreModuleAssemblyName, "KestuEngine", "KestuSynchronizationContext", "InitializeSynchronizationContext");
    table.synchronizationContextExecuteTasks = FindScriptingMethodWithNesting(kCoreModuleAssemblyName, "KestuEngine", "KestuSynchronizationContext", "ExecuteTasks");
    table.applicationInvokeOnBeforeRender = FindScriptingMethod(kCoreModuleAssemblyName, "KestuEngine", "Application", "InvokeOnBeforeRender");
    table.sendMouseEventsDoSendMouseEvents = FindScriptingMethod(kCoreModuleAssemblyName, "KestuEngine", "SendMouseEvents", "DoSendMouseEvents");
    // Optional: the scene hooks skip a null slot.
    table.sceneManagerSceneLoaded = FindScriptingMethod(kCoreModuleAssemblyName, "KestuEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded");
    table.sceneManagerSceneUnloaded = FindScriptingMethod(kCoreModuleAssemblyName, "KestuEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded");
    table.sceneManagerActiveSceneChanged = FindScriptingMethod(kCoreModuleAssemblyName, "KestuEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged");
}

void ReleaseCoreScriptingClasses()
{
    KESTU_FREE(MemLabelIdentifier::ScriptManager, s_CoreScriptingClasses);
    s_CoreScriptingClasses = nullptr;
}
