// The internal calls of the resources bindings.
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Everything with a destructor lives here; the caller raises the exception with none alive.
ScriptingObjectPtr FindBuiltinResourceForScripting(ScriptingObjectPtr systemType, ScriptingStringPtr path, ScriptingExceptionPtr& exception)
{
    if (systemType == nullptr)
    {
        exception = CreateArgumentNullException("type");
        return nullptr;
    }
    const basic_string pathText = ScriptingStringToUTF8(path);
    if (pathText.empty())
    {
        exception = CreateArgumentException("Invalid path");
        return nullptr;
    }
    ScriptingClassPtr requestedClass = ScriptingClassFromSystemType(systemType);
    const TypeRecord* nativeType = FindNativeTypeForScriptingClass(requestedClass);
    Object* object = GetBuiltinResourceManager().GetResource(nativeType, pathText);
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
    if (wrapper == nullptr || requestedClass == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), requestedClass))
        return nullptr;
    return wrapper;
}
}

ScriptingObjectPtr GetBuiltinResourceForScripting(ScriptingObjectPtr systemType, ScriptingStringPtr path)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = FindBuiltinResourceForScripting(systemType, path, exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return result;
}

void RegisterResourcesBindings()
{
    ScriptingAddInternalCall("KestuEngine.Resources::GetBuiltinResource", reinterpret_cast<const void*>(&GetBuiltinResourceForScripting));
}
