// Shared by the job tests: the job system is started on first use (so that a test may first
// pose as another device) and stopped after the last test.
#pragma once
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"

#if defined(__SANITIZE_THREAD__)
constexpr bool kJobTestsUnderThreadSanitizer = true;
#else
constexpr bool kJobTestsUnderThreadSanitizer = false;
#endif

void EnsureJobSystem();

// Collects log entries while alive (any thread).
class JobTestLog
{
public:
    struct Entry
    {
        std::string message;
        int32_t mode;
        int32_t line;
        std::string file;
    };

    JobTestLog();
    ~JobTestLog();
    std::vector<Entry> Entries();
    bool Contains(const std::string& text);

private:
    static void Collect(void* self, const LogEntry& entry, LogType, bool);
    std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};
