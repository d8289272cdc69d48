#include "Runtime/Mono/Benchmarks/ManagedMethodHooks.h"
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/profiler.h>
#include <cstring>
#include <vector>

// The profiler's state type is the embedder's to define.
struct _MonoProfiler
{
    int unused;
};

namespace
{
_MonoProfiler s_Profiler;
const ManagedMethodHooks::TimedMethod* s_Methods = nullptr;
int32_t s_MethodCount = 0;
void (*s_Enter)(int32_t) = nullptr;
void (*s_Leave)(int32_t) = nullptr;
// The compiled methods, in the order of s_Methods (null until the JIT compiles them).
std::vector<MonoMethod*> s_Compiled;
MonoClass* s_Helper = nullptr;

int32_t IndexOf(MonoMethod* method)
{
    for (size_t i = 0; i < s_Compiled.size(); ++i)
        if (s_Compiled[i] == method)
            return int32_t(i);
    return -1;
}

MonoProfilerCallInstrumentationFlags Filter(MonoProfiler*, MonoMethod* method)
{
    const char* name = mono_method_get_name(method);
    const char* type = mono_class_get_name(mono_method_get_class(method));
    for (int32_t i = 0; i < s_MethodCount; ++i)
        if (std::strcmp(type, s_Methods[i].className) == 0 && std::strcmp(name, s_Methods[i].methodName) == 0)
        {
            s_Compiled[size_t(i)] = method;
            return MonoProfilerCallInstrumentationFlags(MONO_PROFILER_CALL_INSTRUMENTATION_ENTER | MONO_PROFILER_CALL_INSTRUMENTATION_LEAVE |
                                                        MONO_PROFILER_CALL_INSTRUMENTATION_EXCEPTION_LEAVE);
        }
    return MONO_PROFILER_CALL_INSTRUMENTATION_NONE;
}

void OnEnter(MonoProfiler*, MonoMethod* method, MonoProfilerCallContext*)
{
    const int32_t index = IndexOf(method);
    if (index >= 0)
        s_Enter(index);
}

void OnLeave(MonoProfiler*, MonoMethod* method, MonoProfilerCallContext*)
{
    const int32_t index = IndexOf(method);
    if (index >= 0)
        s_Leave(index);
}

void OnExceptionLeave(MonoProfiler*, MonoMethod* method, MonoObject*)
{
    const int32_t index = IndexOf(method);
    if (index >= 0)
        s_Leave(index);
}
} // namespace

namespace ManagedMethodHooks
{
void Install(const TimedMethod* methods, int32_t count, void (*enter)(int32_t), void (*leave)(int32_t))
{
    s_Methods = methods;
    s_MethodCount = count;
    s_Enter = enter;
    s_Leave = leave;
    s_Compiled.assign(size_t(count), nullptr);
    MonoProfilerHandle profiler = mono_profiler_create(&s_Profiler);
    mono_profiler_set_call_instrumentation_filter_callback(profiler, &Filter);
    mono_profiler_set_method_enter_callback(profiler, &OnEnter);
    mono_profiler_set_method_leave_callback(profiler, &OnLeave);
    mono_profiler_set_method_exception_leave_callback(profiler, &OnExceptionLeave);
}

bool LoadHelperClass(const char* path, const char* nameSpace, const char* className)
{
    MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), path);
    s_Helper = assembly != nullptr ? mono_class_from_name(mono_assembly_get_image(assembly), nameSpace, className) : nullptr;
    return s_Helper != nullptr;
}

int32_t CallHelper(const char* name, int32_t argument)
{
    MonoMethod* method = s_Helper != nullptr ? mono_class_get_method_from_name(s_Helper, name, 1) : nullptr;
    if (method == nullptr)
        return -1;
    void* arguments[] = {&argument};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr || result == nullptr)
        return -1;
    return *static_cast<int32_t*>(mono_object_unbox(result));
}
} // namespace ManagedMethodHooks
