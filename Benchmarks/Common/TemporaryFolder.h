#pragma once
// A new folder below $TMPDIR (or /tmp) named after the benchmark; empty when it cannot be made.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace Kestu::Bench
{
inline std::string MakeTemporaryFolder(const char* name)
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kestu-bench-" + name + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}
}
