// The crash report uploader against a loopback server that collects what it posts: new
// exceptions sent at once, repeats counted and sent later, the overflow flush, the log ring, the
// settings, and the pending native crash of a previous run (a forked child crashes for it).
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Kits/CrashReporter/CrashReporter.h"
#include "Modules/CrashReporting/CrashReportUploader.h"
#include "Modules/CrashReporting/Tests/CrashReportTestSupport.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/FormatString.h"

namespace uploadertests
{
using crashtest::ConsoleLines;
using crashtest::LogException;
using crashtest::LogLine;

const char* const kUploading = "Uploading Crash Report\n";

class CrashReportUploader : public crashtest::CrashReportTest
{
protected:
    std::string ReportsPath() const { return std::string("/api/v2/projects/") + crashtest::kProjectId + "/reports"; }

    static std::vector<std::string> Messages(const rapidjson::Value& logMessages)
    {
        std::vector<std::string> messages;
        for (const rapidjson::Value& entry : logMessages.GetArray())
            messages.push_back(entry["message"].GetString());
        return messages;
    }
};

TEST_F(CrashReportUploader, RepeatsOfAnExceptionAreSentOnceThenCountedUntilShutdown)
{
    ::CrashReportUploader uploader;
    uploader.SetSettings(Settings());
    EXPECT_EQ(m_Server.Url(ReportsPath()), uploader.GetUploadURL().c_str());
    for (int i = 0; i < 3; ++i)
        LogException("System.InvalidOperationException", "Boom", "at Game.Tick () [0x00001]");
    std::vector<loopback::Request> posts = Posts();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(1u, ConsoleLines::Count(kUploading));
    EXPECT_EQ("POST", posts[0].method);
    EXPECT_EQ(ReportsPath(), posts[0].target);
    EXPECT_EQ("application/json", posts[0].Field("Content-Type"));
    rapidjson::Document first = Parse(posts[0].body);
    EXPECT_EQ(1, first["counter"].GetInt());
    EXPECT_EQ(std::string("System.InvalidOperationException"), first["managed_exception"]["type"].GetString());
    EXPECT_EQ(std::string("Boom"), first["managed_exception"]["message"].GetString());
    EXPECT_EQ(std::string("at Game.Tick () [0x00001]"), first["managed_exception"]["stack_trace"].GetString());
    EXPECT_FALSE(first.HasMember("native_crash"));
    EXPECT_EQ(1u, uploader.GetStoredReportCount());

    // The player's shutdown sends the repeats.
    GlobalCallbacks::Get().beforePlayerCleanup.Invoke();
    posts = Posts();
    ASSERT_EQ(2u, posts.size());
    rapidjson::Document second = Parse(posts[1].body);
    EXPECT_EQ(2, second["counter"].GetInt());
    EXPECT_EQ(std::string(first["client_report_id"].GetString()), second["client_report_id"].GetString()) << "the stored report";
    EXPECT_EQ(0u, uploader.GetStoredReportCount());
    EXPECT_EQ(0, uploader.SendStoredReports()) << "nothing is left";
}

TEST_F(CrashReportUploader, ApplicationStatesSendRepeatsOrApplyTheSettings)
{
    ::CrashReportUploader uploader;
    uploader.SetSettings(Settings());
    LogException("E", "once", "at A ()");
    LogException("E", "twice", "at B ()");
    LogException("E", "twice", "at B ()");
    ASSERT_EQ(2u, Posts().size());
    GlobalCallbacks::Get().applicationStateChanged.Invoke(1); // resumed: no connect settings here
    GlobalCallbacks::Get().applicationStateChanged.Invoke(3);
    EXPECT_EQ(2u, Posts().size());
    EXPECT_TRUE(uploader.IsEnabled());
    GlobalCallbacks::Get().applicationStateChanged.Invoke(0); // paused
    const std::vector<loopback::Request> posts = Posts();
    ASSERT_EQ(3u, posts.size()) << "only the report with repeats";
    EXPECT_EQ(std::string("twice"), Parse(posts[2].body)["managed_exception"]["message"].GetString());
    EXPECT_EQ(0u, uploader.GetStoredReportCount());
}

TEST_F(CrashReportUploader, TheHundredAndFirstExceptionFlushesAndEndsReportingForTheRun)
{
    ::CrashReportUploader uploader;
    uploader.SetSettings(Settings());
    // The first hundred are counted on the console only: web requests are off meanwhile. The
    // exceptions differ by their stack traces (a type and a trace make the hash).
    const auto trace = [](int i) { return std::string(FormatString("at Distinct%d ()", i).c_str()); };
    const auto message = [](int i) { return std::string(FormatString("distinct %d", i).c_str()); };
    KestuWebRequestManager::Get()->Shutdown();
    for (int i = 0; i < 100; ++i)
        LogException("E", message(i).c_str(), trace(i).c_str());
    LogException("E", message(7).c_str(), trace(7).c_str());
    LogException("E", message(9).c_str(), trace(9).c_str());
    LogException("E", message(9).c_str(), trace(9).c_str());
    EXPECT_EQ(100u, ConsoleLines::Count(kUploading));
    EXPECT_EQ(100u, uploader.GetStoredReportCount());
    EXPECT_TRUE(Posts().empty());

    KestuWebRequestManager::Get()->Initialize();
    LogException("E", message(100).c_str(), trace(100).c_str());
    std::vector<loopback::Request> posts = Posts();
    ASSERT_EQ(3u, posts.size()) << "the new one, then the two with repeats";
    std::vector<std::pair<std::string, int>> sent;
    for (const loopback::Request& post : posts)
    {
        const rapidjson::Document report = Parse(post.body);
        sent.emplace_back(report["managed_exception"]["message"].GetString(), report["counter"].GetInt());
    }
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"distinct 100", 1}, {"distinct 7", 1}, {"distinct 9", 2}}), sent);
    EXPECT_FALSE(uploader.IsInitialized());
    EXPECT_EQ(0u, uploader.GetStoredReportCount());

    // Nothing more in this run: no report, no ring entry, no shutdown send.
    const size_t ringBefore = uploader.GetLogBuffer().GetEntries().size();
    LogException("E", message(101).c_str(), trace(101).c_str());
    LogLine("after the flush");
    GlobalCallbacks::Get().beforePlayerCleanup.Invoke();
    EXPECT_EQ(3u, Posts().size());
    EXPECT_EQ(ringBefore, uploader.GetLogBuffer().GetEntries().size());
    EXPECT_EQ(103u, ConsoleLines::Count(kUploading));
}

TEST_F(CrashReportUploader, TenThousandRepeatsFlush)
{
    ::CrashReportUploader uploader;
    uploader.SetSettings(Settings());
    KestuWebRequestManager::Get()->Shutdown();
    for (uint32_t i = 0; i <= ::CrashReportUploader::kMaxRepeats; ++i)
        LogException("E", "again", "at A ()");
    EXPECT_TRUE(uploader.IsInitialized()) << "10000 repeats are still counted";
    LogException("E", "again", "at A ()");
    EXPECT_FALSE(uploader.IsInitialized());
    EXPECT_EQ(2u, ConsoleLines::Count(kUploading));
    KestuWebRequestManager::Get()->Initialize();
}

TEST_F(CrashReportUploader, TheRingHoldsTheNewestLogMessagesOfTheReport)
{
    ::CrashReportUploader uploader;
    uploader.SetSettings(Settings());
    for (int i = 1; i <= 12; ++i)
        LogLine(FormatString("line %d", i).c_str(), i == 12 ? kLogModeScriptingWarning : kLogModeLog);
    LogException("E", "Boom", "at A ()");
    const std::vector<loopback::Request> posts = Posts();
    ASSERT_EQ(1u, posts.size());
    const rapidjson::Document report = Parse(posts[0].body);
    std::vector<std::string> expected;
    for (int i = 3; i <= 12; ++i)
        expected.push_back(FormatString("line %d", i).c_str());
    EXPECT_EQ(expected, Messages(report["log_messages"]));
    const rapidjson::Value& last = report["log_messages"][9];
    EXPECT_EQ(2, last["type"].GetInt()) << "a warning";
    EXPECT_EQ(3, report["log_messages"][0]["type"].GetInt());
    EXPECT_LE(report["log_messages"][0]["ts"].GetInt64(), report["client_ts"].GetInt64());
    EXPECT_GT(report["log_messages"][0]["ts"].GetInt64(), int64_t(1500000000000));
    EXPECT_TRUE(report["user_metadata"].IsArray() && report["user_metadata"].Empty());
}

// The log hook's refreshes: the engine's clean-up re-registers it (last in the list, once);
// the scripting manager's load does so only while the world is not playing, and it plays here.
TEST_F(CrashReportUploader, TheCleanUpsRefreshMovesTheLogHookLastAndKeepsItOnce)
{
    ::CrashReportUploader uploader;
    uploader.SetSettings(Settings());
    // Notes how many lines the uploader's ring holds when the probe is called.
    struct Probe
    {
        static void Log(void* self, const LogEntry&, LogType, bool)
        {
            Probe& probe = *static_cast<Probe*>(self);
            probe.seen = probe.uploader->GetLogBuffer().GetEntries().size();
        }
        ::CrashReportUploader* uploader;
        size_t seen;
    } probe{&uploader, 0};
    ThreadSafeCallbackArray<const LogEntry&, LogType, bool>& hook = GlobalCallbacks::Get().logMessage;
    hook.Register(nullptr, &Probe::Log, &probe);
    const size_t registered = hook.GetNumRegistered();
    LogLine("before");
    const size_t first = probe.seen;
    EXPECT_EQ(first, uploader.GetLogBuffer().GetEntries().size()) << "the uploader's hook ran first";

    GlobalCallbacks::Get().logHookRefresh.Invoke();
    LogLine("after the scripting manager's refresh");
    EXPECT_EQ(first + 1, probe.seen) << "unchanged while the world plays";

    GlobalCallbacks::Get().logHookRefreshAtCleanup.Invoke();
    EXPECT_EQ(registered, hook.GetNumRegistered()) << "re-registered, not added twice";
    LogLine("after the clean-up's refresh");
    EXPECT_EQ(first + 1, probe.seen) << "the uploader's hook now runs after the probe";
    EXPECT_EQ(first + 2, uploader.GetLogBuffer().GetEntries().size());
    hook.Unregister(&Probe::Log, &probe);
}

TEST_F(CrashReportUploader, ALineLoggedWhileSendingOnlyJoinsTheRing)
{
    ::CrashReportUploader uploader;
    uploader.SetSettings(Settings());
    // The console line of the send logs again on the sending thread: a line and an exception.
    ConsoleLines::OnLine() = [](const std::string& line) {
        if (line == kUploading)
        {
            LogLine("logged while sending");
            LogException("E", "raised while sending", "at Send ()");
        }
    };
    LogException("E", "Boom", "at A ()");
    ConsoleLines::OnLine() = nullptr;
    ASSERT_EQ(1u, Posts().size()) << "the nested exception made no report";
    LogException("E", "Second", "at B ()");
    const std::vector<loopback::Request> posts = Posts();
    ASSERT_EQ(2u, posts.size());
    const rapidjson::Document second = Parse(posts[1].body);
    EXPECT_EQ(std::string("Second"), second["managed_exception"]["message"].GetString());
    EXPECT_EQ((std::vector<std::string>{"logged while sending", "raised while sending"}), Messages(second["log_messages"]));
}

TEST_F(CrashReportUploader, ExceptionsFromSeveralThreadsMakeOneReport)
{
    ::CrashReportUploader uploader;
    uploader.SetSettings(Settings());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
            {
                LogLine(FormatString("worker %d line %d", t, i).c_str());
                LogException("E", "Shared", "at Worker.Run ()");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(1u, Posts().size());
    EXPECT_EQ(1, uploader.SendStoredReports());
    const std::vector<loopback::Request> posts = Posts();
    ASSERT_EQ(2u, posts.size());
    const rapidjson::Document repeats = Parse(posts[1].body);
    EXPECT_EQ(99, repeats["counter"].GetInt());
    EXPECT_EQ(10u, repeats["log_messages"].Size());
}

TEST_F(CrashReportUploader, LogBufferSizesAndShrinking)
{
    ::CrashReportUploader uploader;
    EXPECT_FALSE(uploader.SetLogBufferSize(51));
    EXPECT_EQ(10u, uploader.GetLogBuffer().GetCapacity()) << "51 keeps the capacity";
    EXPECT_TRUE(uploader.SetLogBufferSize(50));
    EXPECT_EQ(50u, uploader.GetLogBuffer().GetCapacity());

    const auto messages = [](const CrashReportLogBuffer& buffer) {
        std::vector<std::string> texts;
        for (const CrashReportLogMessage& entry : buffer.GetEntries())
            texts.push_back(entry.message.c_str());
        return texts;
    };
    const auto numbered = [](int from, int to) {
        std::vector<std::string> texts;
        for (int i = from; i <= to; ++i)
            texts.push_back(std::to_string(i));
        return texts;
    };
    CrashReportLogBuffer full;
    for (int i = 1; i <= 12; ++i)
        full.Add(std::to_string(i).c_str(), i, 0, 3);
    EXPECT_EQ(numbered(3, 12), messages(full));
    full.SetCapacity(5);
    EXPECT_EQ(numbered(8, 12), messages(full));
    EXPECT_EQ(0, full.GetWritePosition()) << "full again: the oldest slot is next";
    full.Add("13", 13, 0, 3);
    EXPECT_EQ(numbered(9, 13), messages(full));

    CrashReportLogBuffer partial;
    for (int i = 1; i <= 3; ++i)
        partial.Add(std::to_string(i).c_str(), i, 0, 3);
    partial.SetCapacity(5);
    EXPECT_EQ(numbered(1, 3), messages(partial));
    EXPECT_EQ(3, partial.GetWritePosition());
    partial.Add("4", 4, 0, 3);
    EXPECT_EQ(numbered(1, 4), messages(partial));
    partial.SetCapacity(60);
    EXPECT_EQ(5u, partial.GetCapacity()) << "above 50: unchanged";

    // No slots: nothing is kept, and the ring can grow again.
    partial.SetCapacity(0);
    partial.Add("lost", 5, 0, 3);
    EXPECT_TRUE(messages(partial).empty());
    partial.SetCapacity(2);
    partial.Add("a", 6, 0, 3);
    EXPECT_EQ((std::vector<std::string>{"a"}), messages(partial));
    full.Add(std::string(3000, 'x').c_str(), 14, 0, 3);
    EXPECT_EQ(1024u, full.GetEntries().back().message.size());
}

TEST_F(CrashReportUploader, DisabledSettingsAndEarlyExceptionsChangeNothing)
{
    const std::string folder = GetCrashReportFolder().c_str();
    mkdir(folder.c_str(), 0755);
    const std::string pending = folder + "/" + kits::crashreporter::kPendingReportFileName;
    kits::crashreporter::Report report;
    report.signal = {"SIGBUS", "BUS_ADRERR", 8};
    foundationtest::WriteWholeFile(pending, kits::crashreporter::WriteReport(report));

    ::CrashReportUploader uploader;
    LogException("E", "before enabling", "at A ()");
    uploader.SetSettings(Settings(false, 5));
    LogException("E", "while disabled", "at A ()");
    EXPECT_FALSE(uploader.IsEnabled());
    EXPECT_FALSE(uploader.IsInitialized());
    EXPECT_TRUE(uploader.GetUploadURL().empty());
    EXPECT_EQ(10u, uploader.GetLogBuffer().GetCapacity());
    EXPECT_NE("<missing>", foundationtest::ReadWholeFile(pending)) << "the pending report waits";
    EXPECT_EQ(0u, ConsoleLines::Count(kUploading));
    EXPECT_EQ(0u, uploader.GetStoredReportCount());
    EXPECT_TRUE(Posts().empty());
    unlink(pending.c_str());
}

TEST_F(CrashReportUploader, PendingReportIsCollectedOnceWhenFirstEnabled)
{
    // The engine's graphics start-up applies the settings; without connect settings nothing
    // happens to the process-wide uploader.
    ASSERT_NE(nullptr, ::CrashReportUploader::Get()) << "made by the engine's start-up";
    GlobalCallbacks::Get().afterPlayerGraphicsInitialized.Invoke();
    EXPECT_FALSE(::CrashReportUploader::Get()->IsEnabled());
    EXPECT_TRUE(ConsoleLines::Get().empty());

    // A crash of the previous run waits; the first enabling settings collect and send it.
    ::CrashReportUploader uploader;
    const std::string folder = GetCrashReportFolder().c_str();
    mkdir(folder.c_str(), 0755);
    kits::crashreporter::Report pending;
    pending.signal = {"SIGBUS", "BUS_ADRERR", 8};
    pending.logMessages.push_back({"stored with the crash", 1700000000000, 3, 2});
    pending.userMetadata.push_back({"level", "3"});
    foundationtest::WriteWholeFile(folder + "/" + kits::crashreporter::kPendingReportFileName, kits::crashreporter::WriteReport(pending));
    LogLine("of this run");
    const size_t printed = ConsoleLines::Get().size();
    uploader.SetSettings(Settings());
    const std::vector<std::string> lines = ConsoleLines::Get();
    ASSERT_EQ(printed + 2, lines.size()) << "the collection, then the send";
    EXPECT_EQ(0u, lines[printed].rfind("CrashReporter: Successfully deleted pending crash report after sending it: ", 0)) << lines[printed];
    EXPECT_EQ(kUploading, lines[printed + 1]);
    std::vector<loopback::Request> posts = Posts();
    ASSERT_EQ(1u, posts.size());
    const rapidjson::Document sent = Parse(posts[0].body);
    EXPECT_EQ(std::string("SIGBUS"), sent["native_crash"]["signal_name"].GetString());
    EXPECT_EQ(std::vector<std::string>{"stored with the crash"}, Messages(sent["log_messages"])) << "the crash's own messages";
    ASSERT_EQ(1u, sent["user_metadata"].Size());
    EXPECT_EQ(std::string("level"), sent["user_metadata"][0]["key"].GetString());

    foundationtest::WriteWholeFile(folder + "/" + kits::crashreporter::kPendingReportFileName, kits::crashreporter::WriteReport(pending));
    uploader.SetSettings(Settings());
    EXPECT_EQ(1u, Posts().size()) << "collected once per run";
    EXPECT_TRUE(uploader.IsInitialized());
    unlink((folder + "/" + kits::crashreporter::kPendingReportFileName).c_str());
}

TEST_F(CrashReportUploader, ANativeCrashOfTheLastRunIsSentWithThisRunsApplicationBlock)
{
    // The writer is installed here and inherited: the child does nothing but crash.
    ASSERT_TRUE(InstallCrashReporter());
    const pid_t child = fork();
    if (child == 0)
    {
        raise(SIGSEGV);
        _exit(0);
    }
    kits::crashreporter::UninstallFatalSignalWriter();
    ASSERT_NE(-1, child);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child crashed";
    const std::string path = std::string(GetCrashReportFolder().c_str()) + "/" + kits::crashreporter::kPendingReportFileName;
    ASSERT_NE("<missing>", foundationtest::ReadWholeFile(path));

    ::CrashReportUploader uploader;
    const int64_t before = GetCurrentTimestampMs();
    const size_t printed = ConsoleLines::Get().size();
    uploader.SetSettings(Settings());
    const std::vector<std::string> lines = ConsoleLines::Get();
    ASSERT_EQ(printed + 2, lines.size());
    EXPECT_EQ("CrashReporter: Successfully deleted pending crash report after sending it: " + path + "\n", lines[printed]);
    EXPECT_EQ(kUploading, lines[printed + 1]);
    EXPECT_EQ("<missing>", foundationtest::ReadWholeFile(path));

    const std::vector<loopback::Request> posts = Posts();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(ReportsPath(), posts[0].target);
    const rapidjson::Document report = Parse(posts[0].body);
    ASSERT_TRUE(report.HasMember("native_crash"));
    const rapidjson::Value& crash = report["native_crash"];
    EXPECT_EQ(std::string("SIGSEGV"), crash["signal_name"].GetString());
    ASSERT_EQ(1u, crash["threads"].Size());
    EXPECT_TRUE(crash["threads"][0]["crashed"].GetBool());
    char executable[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    bool inTestBinary = false;
    for (const rapidjson::Value& frame : crash["threads"][0]["frames"].GetArray())
        inTestBinary = inTestBinary || std::string(frame["image_name"].GetString()) == executable;
    EXPECT_TRUE(inTestBinary) << "a frame of the binary that crashed";
    EXPECT_FALSE(report.HasMember("managed_exception"));
    // This run's application block and clock.
    EXPECT_EQ(std::string("iPhonePlayer"), report["platform"].GetString());
    EXPECT_EQ(std::string(crashtest::kProjectId), report["appid"].GetString());
    EXPECT_LE(before, report["client_ts"].GetInt64());
    EXPECT_GE(GetCurrentTimestampMs(), report["client_ts"].GetInt64());
    EXPECT_EQ(1, report["counter"].GetInt());
}
}
