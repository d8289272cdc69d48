// Test helper: records every log report made while it lives, from any thread.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"

class LogCollector
{
public:
    struct Entry
    {
        std::string message;
        std::string exceptionClassName;
        std::string strippedStackTrace;
        std::string stackTrace;
        std::string file;
        int32_t line;
        int32_t mode;
        int32_t instanceID;
        LogType type;
        int32_t identifier;
    };

    enum Options : uint32_t
    {
        kShowConsole = 0,
        kQuietConsole = 1,      // nothing reaches the console while it lives
        kForgetLoggedOnce = 2,  // at the end, messages logged once may be logged again
    };

    explicit LogCollector(uint32_t options = kShowConsole);
    ~LogCollector();
    LogCollector(const LogCollector&) = delete;
    LogCollector& operator=(const LogCollector&) = delete;

    std::vector<Entry> Entries() const;
    std::vector<std::string> Messages() const;
    // The messages of reports of these types, in order.
    std::vector<std::string> MessagesOf(std::initializer_list<LogType> types) const;
    std::vector<int32_t> Modes() const;
    std::vector<int32_t> InstanceIDs() const;
    // Whether a message contains the text; how many do.
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    void Clear();

private:
    static void Collect(void* self, const LogEntry& entry, LogType type, bool mainThread);
    // One field of every entry, in order.
    template<typename T>
    std::vector<T> Each(T Entry::*field) const;

    uint32_t m_Options;
    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};
