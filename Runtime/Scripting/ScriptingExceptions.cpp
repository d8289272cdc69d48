#include "Runtime/Scripting/ScriptingExceptions.h"
#include <cstdlib>
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
ScriptingRaiseHook s_RaiseHook = nullptr;

ScriptingExceptionPtr CreateWithText(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = CreateScriptingException(nameSpace, className, format, arguments);
    va_end(arguments);
    return exception;
}

// Through the hook when one is set (it never returns), else into the calling script.
[[noreturn]] void RaiseMessage(const char* nameSpace, const char* className, const char* message)
{
    if (s_RaiseHook != nullptr)
    {
        s_RaiseHook(nameSpace, className, message);
        std::abort();
    }
    ScriptingRaiseException(CreateWithText(nameSpace, className, "%s", message));
}
}

void SetScriptingRaiseHook(ScriptingRaiseHook hook)
{
    s_RaiseHook = hook;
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

void RaiseScriptingExceptionFormatted(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    char message[kScriptingExceptionMessageSize];
    VFormatToBuffer(message, sizeof(message), format, arguments);
    RaiseMessage(nameSpace, className, message);
}

void RaiseSystemException(const char* className, const char* format, va_list arguments)
{
    RaiseScriptingExceptionFormatted("System", className, format, arguments);
}

void RaiseArgumentException(const char* format, ...)
{
    char message[kScriptingExceptionMessageSize];
    va_list arguments;
    va_start(arguments, format);
    VFormatToBuffer(message, sizeof(message), format, arguments);
    va_end(arguments);
    RaiseMessage("System", "ArgumentException", message);
}

void RaiseNullReferenceException(const char* format, ...)
{
    char message[kScriptingExceptionMessageSize];
    va_list arguments;
    va_start(arguments, format);
    VFormatToBuffer(message, sizeof(message), format, arguments);
    va_end(arguments);
    RaiseMessage("System", "NullReferenceException", message);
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
