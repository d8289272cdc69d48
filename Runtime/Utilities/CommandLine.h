// The process command line: kept as given at start-up, answering flag and value queries.
// Options are written with a leading dash ("-batchmode"); names compare ignoring ASCII case.
#pragma once
#include "Runtime/Utilities/BasicString.h"

template<typename T, size_t Alignment>
class dynamic_array;

// Keeps argc and argv (not copied: they must outlive the process's use of them), takes the
// flags and applies the log's stack-trace options ("-stackTraceLogType", "-forceFullStacktrace").
void ParseCommandLine(int argc, const char* const* argv);

// True when some argument equals "-" + name.
bool HasARGV(const char* name);
// The arguments after the first "-" + name, up to the first empty argument or the first
// argument that starts a key ("-x" where x is not a digit). Appended to values.
void GetARGVValues(const char* name, dynamic_array<basic_string, 0>& values);
// The first of those values, or an empty string (label String).
basic_string GetARGVValue(const char* name);

// "-batchmode"; SetBatchMode overwrites the flag.
bool IsBatchMode();
void SetBatchMode(bool batchMode);
// "-headless", or batch mode with "-nographics", or the key "headless" in the boot config.
bool IsHeadless();
// Not batch mode, not "-automated", not a test run ("-runTests" or "-runEditorTests").
bool IsInteractiveSession();
