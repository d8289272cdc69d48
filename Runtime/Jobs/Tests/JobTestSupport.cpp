#include "Runtime/Jobs/Tests/JobTestSupport.h"
#include <gtest/gtest.h>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

void EnsureJobSystem()
{
    if (!IsJobQueueCreated())
        InitializeJobSystem();
}

JobTestLog::JobTestLog()
{
    GlobalCallbacks::Get().logMessage.Register(nullptr, &JobTestLog::Collect, this);
}

JobTestLog::~JobTestLog()
{
    GlobalCallbacks::Get().logMessage.Unregister(&JobTestLog::Collect, this);
}

void JobTestLog::Collect(void* self, const LogEntry& entry, LogType, bool)
{
    JobTestLog* log = static_cast<JobTestLog*>(self);
    std::lock_guard<std::mutex> lock(log->m_Mutex);
    log->m_Entries.push_back(Entry{entry.message, entry.mode, entry.line, entry.file});
}

std::vector<JobTestLog::Entry> JobTestLog::Entries()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries;
}

bool JobTestLog::Contains(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const Entry& entry : m_Entries)
    {
        if (entry.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}
