// Exceptions that internal-call bodies raise into the calling script. Creation and raising are
// separate: a body creates the exception into a variable, releases what it owns, and raises it
// with ScriptingRaiseException as its last step, because raising unwinds the native frames
// without running destructors. The Raise forms create and raise in one go and are only safe
// where no object with a destructor is alive. Messages are formatted into 5,120 bytes (longer
// text is cut to 5,119 characters).
#pragma once
#include <cstdarg>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

constexpr size_t kScriptingExceptionMessageSize = 5120;

// That class of the core class library.
ScriptingExceptionPtr CreateScriptingException(const char* nameSpace, const char* className, const char* format, va_list arguments);
ScriptingExceptionPtr CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The runtime supplies the message.
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);
// Message "".
ScriptingExceptionPtr CreateNullReferenceException();
// KestuEngine.KestuException of "KestuEngine.CoreModule.dll"; System.Exception with the same
// message when that assembly is not loaded.
ScriptingExceptionPtr CreateKestuException(const char* format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void RaiseScriptingExceptionFormatted(const char* nameSpace, const char* className, const char* format, va_list arguments);
// Namespace "System".
[[noreturn]] void RaiseSystemException(const char* className, const char* format, va_list arguments);
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceExceptionEmpty();

// For tests of native code that raises without a managed runtime: while a hook is set, the
// Raise forms hand the exception's namespace, class and message to it instead of the runtime.
// The hook must not return (a test throws from it); null restores the runtime.
typedef void (*ScriptingRaiseHook)(const char* nameSpace, const char* className, const char* message);
void SetScriptingRaiseHook(ScriptingRaiseHook hook);

// The pointer itself, or a raised System.NullReferenceException "(null)".
void* ScriptingRaiseIfNullPointer(void* pointer);
template<typename T>
T* ScriptingRaiseIfNull(T* pointer)
{
    return static_cast<T*>(ScriptingRaiseIfNullPointer(const_cast<void*>(static_cast<const void*>(pointer))));
}

// "Unsupported enum type '%s' used for field '%s' in class '%s'": the enum's underlying type,
// the field and its declaring class. Creates no exception.
basic_string FormatUnsupportedEnumFieldMessage(ScriptingFieldPtr field);
