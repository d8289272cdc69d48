// For benchmarks that time chosen managed methods inside a running player: the managed runtime's
// profiler calls back on entering and leaving the named methods only, and a helper assembly's
// static int (int) methods can be called by name. Main thread; hooks are installed before the
// runtime starts (only methods compiled after that get them).
#pragma once
#include <cstdint>

namespace ManagedMethodHooks
{
struct TimedMethod
{
    const char* className;
    const char* methodName;
};

// enter/leave get the index of the method in methods; the array must outlive the runtime.
void Install(const TimedMethod* methods, int32_t count, void (*enter)(int32_t index), void (*leave)(int32_t index));
// The class nameSpace.className of the assembly at path; false when it cannot be loaded.
bool LoadHelperClass(const char* path, const char* nameSpace, const char* className);
// The result of the helper's static method name(argument); -1 when it is missing or raises.
int32_t CallHelper(const char* name, int32_t argument);
} // namespace ManagedMethodHooks
