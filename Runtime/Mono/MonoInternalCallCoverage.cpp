#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include <array>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <utility>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

namespace
{
void AppendClassName(basic_string& text, MonoClass* klass)
{
    if (MonoClass* outer = mono_class_get_nesting_type(klass))
    {
        AppendClassName(text, outer);
        text += "/";
    }
    else if (const char* nameSpace = mono_class_get_namespace(klass); nameSpace != nullptr && nameSpace[0] != '\0')
    {
        text += nameSpace;
        text += ".";
    }
    text += mono_class_get_name(klass);
}

// Classes whose scripting interface is built while their native objects are not: their calls
// have no native functions yet (the managed test host fakes them). One summary line per group.
struct AwaitingClasses
{
    const char* summary;
    std::initializer_list<const char*> classes;
};
const AwaitingClasses kClassesAwaitingNativeObjects[] = {
    {"the particle emissions with a particle record await the native particle records", {"KestuEngine.ParticleSystem"}},
};
constexpr size_t kAwaitingGroupCount = sizeof(kClassesAwaitingNativeObjects) / sizeof(kClassesAwaitingNativeObjects[0]);

// The group of the signature's class; kAwaitingGroupCount for none.
size_t AwaitingGroupOf(const basic_string& signature)
{
    for (size_t group = 0; group < kAwaitingGroupCount; ++group)
    {
        for (const char* className : kClassesAwaitingNativeObjects[group].classes)
        {
            const size_t length = std::strlen(className);
            if (std::strncmp(signature.c_str(), className, length) == 0 && std::strncmp(signature.c_str() + length, "::", 2) == 0)
                return group;
        }
    }
    return kAwaitingGroupCount;
}

// The runtime's own exception for a call without a function does not say which call it was, and
// the runtime hands a function nothing that tells it which method it stands for: each unbound
// signature gets a raiser of its own from this pool, which raises System.MissingMethodException
// with the signature, on every call. Main thread (start-up and registrations).
constexpr size_t kUnboundRaiserCount = 1024;
basic_string* s_UnboundSignatures[kUnboundRaiserCount];
size_t s_UnboundCount = 0;
bool s_UnboundPoolFullReported = false;

[[noreturn]] void RaiseMissingMethod(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseMissingMethod(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseSystemException("MissingMethodException", format, arguments);
}

template<size_t Index>
void RaiseUnboundInternalCall()
{
    RaiseMissingMethod("%s", s_UnboundSignatures[Index]->c_str());
}

template<size_t... Index>
constexpr std::array<const void*, sizeof...(Index)> MakeUnboundRaisers(std::index_sequence<Index...>)
{
    return {reinterpret_cast<const void*>(&RaiseUnboundInternalCall<Index>)...};
}

const std::array<const void*, kUnboundRaiserCount> kUnboundRaisers = MakeUnboundRaisers(std::make_index_sequence<kUnboundRaiserCount>());

void BindUnboundRaiser(const basic_string& signature)
{
    for (size_t i = 0; i < s_UnboundCount; ++i)
        if (*s_UnboundSignatures[i] == signature)
            return;
    if (s_UnboundCount == kUnboundRaiserCount)
    {
        if (!s_UnboundPoolFullReported)
            WarningStringMsg("More than %zu internal calls have no native function; the rest raise the runtime's own exception.", kUnboundRaiserCount);
        s_UnboundPoolFullReported = true;
        return;
    }
    // Kept for the process: the runtime holds the name, the raiser reads it.
    s_UnboundSignatures[s_UnboundCount] = KESTU_NEW(basic_string, MemLabelIdentifier::ScriptingNativeRuntime, signature);
    ScriptingRuntimeAddInternalCall(s_UnboundSignatures[s_UnboundCount]->c_str(), kUnboundRaisers[s_UnboundCount]);
    ++s_UnboundCount;
}
}

void RebindUnboundInternalCalls(const char* name, const void* function)
{
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < s_UnboundCount; ++i)
    {
        const char* signature = s_UnboundSignatures[i]->c_str();
        if (std::strncmp(signature, name, length) == 0 && (signature[length] == '(' || signature[length] == '\0'))
            mono_add_internal_call(signature, function != nullptr ? function : kUnboundRaisers[i]);
    }
}

basic_string GetInternalCallSignature(ScriptingMethodPtr method)
{
    MonoMethod* monoMethod = reinterpret_cast<MonoMethod*>(method);
    basic_string text(MemLabelIdentifier::String);
    AppendClassName(text, mono_method_get_class(monoMethod));
    text += "::";
    text += mono_method_get_name(monoMethod);
    char* parameters = mono_signature_get_desc(mono_method_signature(monoMethod), 1);
    text += "(";
    text += parameters;
    text += ")";
    mono_free(parameters);
    return text;
}

namespace
{
bool s_UnregisteredCallsLogged = true;
}

void SetUnregisteredInternalCallsLogged(bool logged)
{
    s_UnregisteredCallsLogged = logged;
}

size_t ReportUnregisteredInternalCalls(ScriptingImagePtr image)
{
    dynamic_array<ScriptingClassPtr, 0> classes(MemLabelIdentifier::TempAlloc);
    ScriptingImageGetClasses(image, classes);
    size_t missing = 0;
    size_t awaiting[kAwaitingGroupCount] = {};
    for (ScriptingClassPtr klass : classes)
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(reinterpret_cast<MonoClass*>(klass), &iterator))
        {
            uint32_t implementationFlags = 0;
            mono_method_get_flags(method, &implementationFlags);
            if ((implementationFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) == 0)
                continue;
            const basic_string signature = GetInternalCallSignature(reinterpret_cast<ScriptingMethodPtr>(method));
            if (ResolveScriptingInternalCall(signature.c_str()) != nullptr)
                continue;
            BindUnboundRaiser(signature);
            if (const size_t group = AwaitingGroupOf(signature); group != kAwaitingGroupCount)
            {
                ++awaiting[group];
                continue;
            }
            if (s_UnregisteredCallsLogged)
                ErrorStringMsg("Internal call %s has no registered native function; calling it raises System.MissingMethodException.", signature.c_str());
            ++missing;
        }
    }
    for (size_t group = 0; group < kAwaitingGroupCount; ++group)
    {
        if (awaiting[group] != 0 && s_UnregisteredCallsLogged)
            LogStringMsg("%zu internal calls of %s; scripts cannot call them yet.", awaiting[group], kClassesAwaitingNativeObjects[group].summary);
    }
    return missing;
}
