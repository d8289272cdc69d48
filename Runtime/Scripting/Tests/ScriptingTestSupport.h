// Shared helpers of the scripting tests: log capture and fixture lookups.
#pragma once
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct CapturedLogEntry
{
    std::string message;
    std::string exceptionClassName;
    std::string strippedStackTrace;
    std::string stackTrace;
    std::string file;
    int32_t line;
    int32_t mode;
    int32_t instanceID;
};

// Records every log entry dispatched (from any thread) while it lives; the console stays quiet.
class ScopedLogCapture
{
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    std::vector<CapturedLogEntry> Entries() const;

private:
    static void Record(const LogEntry& entry, LogType type, bool mainThread);
};

// A class of the fixtures assembly "KestuTests.Scripting.dll", namespace "KestuTests".
ScriptingClassPtr FixtureClass(const char* name);
ScriptingMethodPtr FixtureMethod(const char* className, const char* methodName, int32_t argumentCount = -1);
std::string ToStdString(ScriptingStringPtr string);
