#include "Runtime/Testing/LogCollector.h"
#include <algorithm>
#include <cstdarg>
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
bool QuietConsole(int, const char*, va_list)
{
    return false;
}

std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}
}

LogCollector::LogCollector(uint32_t options)
    : m_Options(options)
{
    if (m_Options & kQuietConsole)
        SetConsoleHook(&QuietConsole);
    GlobalCallbacks::Get().logMessage.Register(nullptr, &Collect, this);
}

LogCollector::~LogCollector()
{
    GlobalCallbacks::Get().logMessage.Unregister(&Collect, this);
    if (m_Options & kQuietConsole)
        SetConsoleHook(nullptr);
    if (m_Options & kForgetLoggedOnce)
        ClearLogMessageOnceSet();
}

void LogCollector::Collect(void* self, const LogEntry& entry, LogType type, bool)
{
    LogCollector* collector = static_cast<LogCollector*>(self);
    Entry recorded{Text(entry.message), Text(entry.exceptionClassName), Text(entry.strippedStackTrace), Text(entry.stackTrace),
        Text(entry.file), entry.line, entry.mode, entry.instanceID, type, entry.identifier};
    std::lock_guard<std::mutex> lock(collector->m_Mutex);
    collector->m_Entries.push_back(std::move(recorded));
}

std::vector<LogCollector::Entry> LogCollector::Entries() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries;
}

template<typename T>
std::vector<T> LogCollector::Each(T Entry::*field) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<T> values;
    for (const Entry& entry : m_Entries)
        values.push_back(entry.*field);
    return values;
}

std::vector<std::string> LogCollector::Messages() const
{
    return Each(&Entry::message);
}

std::vector<std::string> LogCollector::MessagesOf(std::initializer_list<LogType> types) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> messages;
    for (const Entry& entry : m_Entries)
        if (std::find(types.begin(), types.end(), entry.type) != types.end())
            messages.push_back(entry.message);
    return messages;
}

std::vector<int32_t> LogCollector::Modes() const
{
    return Each(&Entry::mode);
}

std::vector<int32_t> LogCollector::InstanceIDs() const
{
    return Each(&Entry::instanceID);
}

bool LogCollector::Contains(const std::string& text) const
{
    return Count(text) != 0;
}

int LogCollector::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int count = 0;
    for (const Entry& entry : m_Entries)
        if (entry.message.find(text) != std::string::npos)
            ++count;
    return count;
}

void LogCollector::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.clear();
}
