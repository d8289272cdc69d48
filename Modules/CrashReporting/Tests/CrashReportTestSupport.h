// Test support of the crash-report suites: a simulator with its own home and bundle, player and
// build settings of a cloud project, web requests switched on, a loopback server that collects
// the reports posted to it, and the console lines printed meanwhile.
#pragma once
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Modules/CrashReporting/CrashReportUploader.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequestManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Runtime/Testing/TestModules.h"

namespace crashtest
{
inline const TestModules kSettingsModules = {.modules = {"Misc"}};
constexpr const char* kProjectId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// The console lines printed while it lives (any thread).
class ConsoleLines
{
public:
    ConsoleLines()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
        SetConsoleHook(&Capture);
    }
    ~ConsoleLines() { SetConsoleHook(nullptr); }

    static std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines();
    }
    static size_t Count(const std::string& line)
    {
        size_t count = 0;
        for (const std::string& printed : Get())
            count += printed == line ? 1 : 0;
        return count;
    }
    // Called with each line as it is printed, on the printing thread, outside the lock.
    static void (*&OnLine())(const std::string&)
    {
        static void (*s_OnLine)(const std::string&) = nullptr;
        return s_OnLine;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }
    static bool Capture(int, const char* format, va_list arguments)
    {
        char text[4096];
        vsnprintf(text, sizeof(text), format, arguments);
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Lines().push_back(text);
        }
        if (OnLine() != nullptr)
            OnLine()(text);
        return false;
    }
};

// A script exception as the scripting layer reports it.
inline void LogException(const char* type, const char* message, const char* stackTrace)
{
    LogEntry entry;
    entry.message = message;
    entry.exceptionClassName = type;
    entry.stackTrace = stackTrace;
    entry.mode = kLogModeException | kLogModeError | kLogModeStacktraceSupplied;
    DispatchLogEntry(entry);
}

inline void LogLine(const char* message, int32_t mode = kLogModeLog)
{
    DebugStringToFile(message, mode, __FILE__, __LINE__);
}

// The simulator, the settings and web requests, for one test.
class CrashReportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kSettingsModules);
        if (!IsJobQueueCreated())
            InitializeJobSystem();
        KestuWebRequestManager::Get()->Initialize();
        NSLogSetCaptureHook([](const char*) {});
        m_Player = ProduceObject<PlayerSettings>();
        m_Player->cloudProjectId = kProjectId;
        m_Player->productGUID = GUID(0x11111111, 0x22222222, 0x33333333, 0x44444444);
        SetManagerPtrInContext(kPlayerSettings, m_Player);
        m_Build = ProduceObject<BuildSettings>();
        SetManagerPtrInContext(kBuildSettings, m_Build);
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitForRequestsToEnd());
        SetManagerPtrInContext(kPlayerSettings, nullptr);
        DestroySingleObject(m_Player);
        SetManagerPtrInContext(kBuildSettings, nullptr);
        DestroySingleObject(m_Build);
        NSLogSetCaptureHook(nullptr);
    }

    // Until no web request is alive, running the main thread's queued work meanwhile (bounded).
    static bool WaitForRequestsToEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
            if (KestuWebRequestManager::Get()->GetRequestCount() == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // The settings that point the uploader at the test's server.
    CrashReportingSettings Settings(bool enabled = true, uint32_t logBufferSize = CrashReportLogBuffer::kDefaultCapacity) const
    {
        CrashReportingSettings settings;
        settings.enabled = enabled;
        settings.eventURL = m_Server.Url("").c_str();
        settings.logBufferSize = logBufferSize;
        return settings;
    }

    // The reports posted so far, once every request has ended.
    std::vector<loopback::Request> Posts()
    {
        EXPECT_TRUE(WaitForRequestsToEnd());
        return m_Server.Requests();
    }

    static rapidjson::Document Parse(const std::string& body)
    {
        rapidjson::Document document;
        document.Parse(body.c_str());
        EXPECT_FALSE(document.HasParseError()) << body;
        EXPECT_TRUE(document.IsObject()) << body;
        return document;
    }

    foundationtest::SimulatorScope m_Simulator;
    ConsoleLines m_Console;
    loopback::Server m_Server{[](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200); }};
    PlayerSettings* m_Player = nullptr;
    BuildSettings* m_Build = nullptr;
};
}
