// What every fuzz target over the engine does first (from LLVMFuzzerInitialize): start the
// runtime and keep the console quiet, as damaged input reports itself on nearly every run.
#pragma once
#include <cstdarg>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Logging/LogSystem.h"

inline void InitializeFuzzTarget()
{
    RuntimeInitialize();
    SetConsoleHook([](int, const char*, va_list) { return false; });
}
