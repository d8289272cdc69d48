// Shared by the job tests: the job system is started on first use (so that a test may first
// pose as another device) and stopped after the last test.
#pragma once
#include "Runtime/Testing/LogCollector.h"

#if defined(__SANITIZE_THREAD__)
constexpr bool kJobTestsUnderThreadSanitizer = true;
#else
constexpr bool kJobTestsUnderThreadSanitizer = false;
#endif

void EnsureJobSystem();
