#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include <array>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <utility>
#include "Runtime/Containers/DynamicArray.h"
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

namespace
{
// "Namespace.Class", "Namespace.Outer/Inner" of a type row, from the metadata alone, as
// AppendClassName spells the class.
void AppendTypeRowName(basic_string& text, MonoImage* image, const MonoTableInfo* types, const dynamic_array<uint32_t, 0>& enclosing, uint32_t row, int depth)
{
    const uint32_t outer = row < enclosing.size() ? enclosing[row] : 0;
    if (outer != 0 && depth < 64)
    {
        AppendTypeRowName(text, image, types, enclosing, outer, depth + 1);
        text += "/";
    }
    else if (const char* nameSpace = mono_metadata_string_heap(image, mono_metadata_decode_row_col(types, int(row - 1), MONO_TYPEDEF_NAMESPACE)); nameSpace[0] != '\0')
    {
        text += nameSpace;
        text += ".";
    }
    text += mono_metadata_string_heap(image, mono_metadata_decode_row_col(types, int(row - 1), MONO_TYPEDEF_NAME));
}
}

size_t ReportUnregisteredInternalCalls(ScriptingImagePtr image)
{
    MonoImage* monoImage = reinterpret_cast<MonoImage*>(image);
    if (monoImage == nullptr)
        return 0;
    // The method table read row by row, not the classes and their method lists: only the
    // internal calls become runtime methods, and one registered under its name alone (most are)
    // is recognised from the metadata names without its signature.
    const MonoTableInfo* types = mono_image_get_table_info(monoImage, MONO_TABLE_TYPEDEF);
    const MonoTableInfo* methods = mono_image_get_table_info(monoImage, MONO_TABLE_METHOD);
    const MonoTableInfo* nesting = mono_image_get_table_info(monoImage, MONO_TABLE_NESTEDCLASS);
    const uint32_t typeRows = uint32_t(mono_table_info_get_rows(types));
    const uint32_t methodRows = uint32_t(mono_table_info_get_rows(methods));
    dynamic_array<uint32_t, 0> enclosing(MemLabelIdentifier::TempAlloc);
    enclosing.resize_initialized(typeRows + 1, 0);
    for (int row = 0; row < mono_table_info_get_rows(nesting); ++row)
    {
        const uint32_t nested = mono_metadata_decode_row_col(nesting, row, MONO_NESTED_CLASS_NESTED);
        if (nested <= typeRows)
            enclosing[nested] = mono_metadata_decode_row_col(nesting, row, MONO_NESTED_CLASS_ENCLOSING);
    }
    size_t missing = 0;
    size_t awaiting[kAwaitingGroupCount] = {};
    basic_string typeName(MemLabelIdentifier::String);
    basic_string byName(MemLabelIdentifier::String);
    // Row 1 is the module's own pseudo class.
    for (uint32_t type = 2; type <= typeRows; ++type)
    {
        const uint32_t first = mono_metadata_decode_row_col(types, int(type - 1), MONO_TYPEDEF_METHOD_LIST);
        const uint32_t end = type < typeRows ? mono_metadata_decode_row_col(types, int(type), MONO_TYPEDEF_METHOD_LIST) : methodRows + 1;
        typeName.resize(0);
        for (uint32_t row = first; row < end && row <= methodRows; ++row)
        {
            if ((mono_metadata_decode_row_col(methods, int(row - 1), MONO_METHOD_IMPLFLAGS) & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) == 0)
                continue;
            if (typeName.empty())
                AppendTypeRowName(typeName, monoImage, types, enclosing, type, 0);
            byName = typeName;
            byName += "::";
            byName += mono_metadata_string_heap(monoImage, mono_metadata_decode_row_col(methods, int(row - 1), MONO_METHOD_NAME));
            if (ResolveScriptingInternalCall(byName.c_str()) != nullptr)
                continue;
            MonoMethod* method = mono_get_method(monoImage, MONO_TOKEN_METHOD_DEF | row, nullptr);
            if (method == nullptr)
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
