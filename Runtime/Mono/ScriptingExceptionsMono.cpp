// The exceptions the access layer makes with the runtime's own factories.
#include "Runtime/Scripting/ScriptingExceptions.h"
#include <cstring>
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
ScriptingExceptionPtr CreateFromImage(MonoImage* image, const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    char message[kScriptingExceptionMessageSize];
    VFormatToBuffer(message, sizeof(message), format, arguments);
    return reinterpret_cast<ScriptingExceptionPtr>(mono_exception_from_name_msg(image, nameSpace, className, message));
}

MonoImage* FindCoreModuleImage()
{
    MonoManager* manager = GetScriptingManagerIfExists();
    if (manager == nullptr)
        return nullptr;
    return reinterpret_cast<MonoImage*>(manager->GetAssemblyImage(manager->GetAssemblyIndexFromName("KestuEngine.CoreModule.dll")));
}
}

ScriptingExceptionPtr CreateScriptingException(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    return CreateFromImage(mono_get_corlib(), nameSpace, className, format, arguments);
}

ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
{
    return reinterpret_cast<ScriptingExceptionPtr>(mono_get_exception_argument_null(parameterName));
}

ScriptingExceptionPtr CreateNullReferenceException()
{
    // The runtime's own factory fills in a default text; the engine's is empty.
    return reinterpret_cast<ScriptingExceptionPtr>(mono_exception_from_name_msg(mono_get_corlib(), "System", "NullReferenceException", ""));
}

ScriptingExceptionPtr CreateKestuException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    MonoImage* image = FindCoreModuleImage();
    ScriptingExceptionPtr exception = image != nullptr
        ? CreateFromImage(image, "KestuEngine", "KestuException", format, arguments)
        : CreateFromImage(mono_get_corlib(), "System", "Exception", format, arguments);
    va_end(arguments);
    return exception;
}
