// Test helper: records the message, mode and instance ID of every log report made while it
// lives (reports from the test's own thread; use a locked collector where workers log).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

class LogMessages
{
public:
    LogMessages() { GlobalCallbacks::Get().logMessage.Register(nullptr, &Collect, this); }
    ~LogMessages() { GlobalCallbacks::Get().logMessage.Unregister(&Collect, this); }
    LogMessages(const LogMessages&) = delete;
    LogMessages& operator=(const LogMessages&) = delete;

    std::vector<std::string> messages;
    std::vector<int32_t> modes;
    std::vector<int32_t> instanceIDs;

private:
    static void Collect(void* self, const LogEntry& entry, LogType, bool)
    {
        static_cast<LogMessages*>(self)->messages.push_back(entry.message);
        static_cast<LogMessages*>(self)->modes.push_back(entry.mode);
        static_cast<LogMessages*>(self)->instanceIDs.push_back(entry.instanceID);
    }
};
