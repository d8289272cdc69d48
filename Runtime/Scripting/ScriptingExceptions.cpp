#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/FormatString.h"

#define KESTU_CREATE_SYSTEM_EXCEPTION(className)                                                  \
    va_list arguments;                                                                           \
    va_start(arguments, format);                                                                 \
    ScriptingExceptionPtr exception = CreateScriptingException("System", className, format, arguments); \
    va_end(arguments);                                                                           \
    return exception

ScriptingExceptionPtr CreateArgumentException(const char* format, ...) { KESTU_CREATE_SYSTEM_EXCEPTION("ArgumentException"); }
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) { KESTU_CREATE_SYSTEM_EXCEPTION("InvalidOperationException"); }
ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...) { KESTU_CREATE_SYSTEM_EXCEPTION("IndexOutOfRangeException"); }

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
