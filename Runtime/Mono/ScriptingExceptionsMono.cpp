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

#define KESTU_CREATE_SYSTEM_EXCEPTION(className)                                                  \
    va_list arguments;                                                                           \
    va_start(arguments, format);                                                                 \
    ScriptingExceptionPtr exception = CreateScriptingException("System", className, format, arguments); \
    va_end(arguments);                                                                           \
    return exception

ScriptingExceptionPtr CreateArgumentException(const char* format, ...) { KESTU_CREATE_SYSTEM_EXCEPTION("ArgumentException"); }
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) { KESTU_CREATE_SYSTEM_EXCEPTION("InvalidOperationException"); }
ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...) { KESTU_CREATE_SYSTEM_EXCEPTION("IndexOutOfRangeException"); }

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

void RaiseScriptingExceptionFormatted(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    ScriptingRaiseException(CreateScriptingException(nameSpace, className, format, arguments));
}

void RaiseSystemException(const char* className, const char* format, va_list arguments)
{
    RaiseScriptingExceptionFormatted("System", className, format, arguments);
}

void RaiseArgumentException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = CreateScriptingException("System", "ArgumentException", format, arguments);
    va_end(arguments);
    ScriptingRaiseException(exception);
}

void RaiseNullReferenceException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = CreateScriptingException("System", "NullReferenceException", format, arguments);
    va_end(arguments);
    ScriptingRaiseException(exception);
}

void RaiseNullReferenceExceptionEmpty()
{
    ScriptingRaiseException(CreateNullReferenceException());
}

void* ScriptingRaiseIfNullPointer(void* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceException("(null)");
    return pointer;
}

basic_string FormatUnsupportedEnumFieldMessage(ScriptingFieldPtr field)
{
    ScriptingClassPtr enumClass = ScriptingClassFromType(ScriptingFieldGetType(field));
    ScriptingTypePtr baseType = enumClass != nullptr ? ScriptingClassGetEnumBaseType(enumClass) : nullptr;
    char* baseTypeName = baseType != nullptr ? ScriptingTypeGetName(baseType) : nullptr;
    basic_string message = FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'",
        baseTypeName != nullptr ? baseTypeName : "", ScriptingFieldGetName(field), ScriptingClassGetName(ScriptingFieldGetParent(field)));
    ScriptingFree(baseTypeName);
    return message;
}
