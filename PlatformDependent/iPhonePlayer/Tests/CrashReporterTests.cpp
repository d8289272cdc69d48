#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Kits/CrashReporter/CrashReporter.h"
#include "Modules/CrashReporting/CrashReport.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
namespace crash = kits::crashreporter;

class CrashCollect : public platformtest::SimulatorTest
{
protected:
    std::string Folder() const { return GetCrashReportFolder().c_str(); }
    std::string PendingPath() const { return Folder() + "/" + crash::kPendingReportFileName; }
    void WritePending(const std::string& text)
    {
        mkdir(Folder().c_str(), 0755);
        platformtest::WriteWholeFile(PendingPath(), text);
    }
    static CrashReport* Load()
    {
        platformtest::ConsoleCapture::Lines().clear();
        return LoadPendingCrashReport();
    }
    static const std::vector<std::string>& Console() { return platformtest::ConsoleCapture::Lines(); }

    platformtest::ConsoleCapture m_Console;
};

struct OwnedReport
{
    explicit OwnedReport(CrashReport* r) : report(r) {}
    ~OwnedReport()
    {
        if (report != nullptr)
            KESTU_DELETE(report, MemLabelIdentifier::CrashReporter);
    }
    CrashReport* operator->() const { return report; }
    CrashReport* report;
};

// Images: the application at 0x4000 (first, the user image), a library at 0x10000.
crash::Report FixtureReport()
{
    crash::Report report;
    report.signal = {"SIGSEGV", "SEGV_MAPERR", 0x28};
    report.images.push_back({0x4000, 0x1000, "/app/Player", "aa11"});
    report.images.push_back({0x10000, 0x8000, "/usr/lib/libSystem.dylib", "bb22"});
    report.threads.push_back({5, true, {0xF000000004010ull, 0x10020, 0x900000}});
    report.threads.push_back({6, false, {0x4ff0}});
    report.logMessages.push_back({"loaded level0", 1234, 17, 3});
    report.userMetadata.push_back({"region", "eu"});
    return report;
}
}

TEST_F(CrashCollect, NoPendingReport)
{
    EXPECT_EQ(nullptr, Load());
    ASSERT_EQ(1u, Console().size());
    EXPECT_EQ("CrashReporter: No pending report exists at " + PendingPath() + "\n", Console()[0]);
    EXPECT_EQ(m_Home + "/Library/Caches/CrashReports", Folder());
}

TEST_F(CrashCollect, UnreadableAndUnparsableReports)
{
    // A folder in the file's place cannot be read; it stays for the next run.
    mkdir(Folder().c_str(), 0755);
    mkdir(PendingPath().c_str(), 0755);
    EXPECT_EQ(nullptr, Load());
    ASSERT_EQ(1u, Console().size());
    EXPECT_EQ(0u, Console()[0].rfind("CrashReporter: failed to load crash report data: ", 0)) << Console()[0];
    rmdir(PendingPath().c_str());

    // Garbage, a truncated report and one too large to read: refused and moved aside.
    const std::string good = crash::WriteReport(FixtureReport());
    const std::string cases[] = {"\x7f" "ELF garbage", good.substr(0, good.size() - 9)};
    for (const std::string& text : cases)
    {
        WritePending(text);
        EXPECT_EQ(nullptr, Load());
        ASSERT_EQ(2u, Console().size());
        EXPECT_EQ(0u, Console()[0].rfind("CrashReporter: Could not parse crash report: The report is not valid JSON", 0)) << Console()[0];
        EXPECT_EQ("CrashReporter: Moved unreadable crash report aside: " + PendingPath() + ".corrupt\n", Console()[1]);
        EXPECT_EQ(nullptr, Load()) << "the next start finds no report";
    }
    WritePending("");
    ASSERT_EQ(0, truncate(PendingPath().c_str(), off_t(crash::kMaxReportBytes) + 1));
    EXPECT_EQ(nullptr, Load());
    EXPECT_EQ(0u, Console()[0].rfind("CrashReporter: Could not parse crash report: The report is larger than", 0)) << Console()[0];
}

TEST_F(CrashCollect, ConvertsTheReportAndDeletesTheFile)
{
    WritePending(crash::WriteReport(FixtureReport()));
    OwnedReport report(Load());
    ASSERT_NE(nullptr, report.report);
    ASSERT_EQ(1u, Console().size());
    EXPECT_EQ("CrashReporter: Successfully deleted pending crash report after sending it: " + PendingPath() + "\n", Console()[0]);
    EXPECT_NE(0, access(PendingPath().c_str(), F_OK));

    EXPECT_TRUE(report->hasNativeCrash);
    EXPECT_FALSE(report->hasManagedException);
    const CrashReportNativeCrash& native = report->nativeCrash;
    EXPECT_EQ("SIGSEGV", native.signalName);
    EXPECT_EQ("SEGV_MAPERR", native.signalCode);
    EXPECT_EQ(0x28u, native.signalAddress);
    EXPECT_EQ(0u, native.signalPC);
    ASSERT_EQ(2u, native.threads.size());
    EXPECT_EQ(5u, native.threads[0].number);
    EXPECT_TRUE(native.threads[0].crashed);
    EXPECT_EQ("", native.threads[0].name);

    struct Expected { uint64_t absolute, relative, base; const char* image; const char* uuid; bool user; };
    const Expected expected[] = {
        {0xF000000004010ull, 0x10, 0x4000, "/app/Player", "aa11", true},   // matched on the low 36 bits
        {0x10020, 0x20, 0x10000, "/usr/lib/libSystem.dylib", "bb22", false},
        {0x900000, 0, 0, "Unknown", "", false},                            // in no image
    };
    ASSERT_EQ(3u, native.threads[0].frames.size());
    for (size_t i = 0; i < 3; ++i)
    {
        const CrashReportFrame& frame = native.threads[0].frames[i];
        EXPECT_EQ(expected[i].absolute, frame.absolutePC) << i;
        EXPECT_EQ(expected[i].relative, frame.relativePC) << i;
        EXPECT_EQ(expected[i].base, frame.imageBaseAddress) << i;
        EXPECT_EQ(expected[i].image, frame.imageName) << i;
        EXPECT_EQ(expected[i].uuid, frame.imageUUID) << i;
        EXPECT_EQ(expected[i].user, frame.isUserImage) << i;
        EXPECT_EQ("", frame.pdbName) << i;
        EXPECT_FALSE(frame.managed) << i;
    }
    ASSERT_EQ(1u, report->logMessages.size());
    EXPECT_EQ("loaded level0", report->logMessages[0].message);
    EXPECT_EQ(1234, report->logMessages[0].timestamp);
    EXPECT_EQ(17u, report->logMessages[0].frame);
    EXPECT_EQ(3, report->logMessages[0].type);
    ASSERT_EQ(1u, report->userMetadata.size());
    EXPECT_EQ("eu", report->userMetadata[0].value);

    const std::string json = report->ToJson().c_str();
    EXPECT_EQ(std::string::npos, json.find("\"managed_exception\"")) << json;
    EXPECT_NE(std::string::npos, json.find("\"signal_pc\":0,")) << json;
}

TEST_F(CrashCollect, LimitsAndManagedException)
{
    crash::Report fixture = FixtureReport();
    fixture.threads.assign(1030, crash::Thread{1, false, {0x4000}});
    fixture.threads[0].frames.assign(2100, 0x4000);
    fixture.hasManagedException = true;
    fixture.managedException = {"System.Exception", std::string(2000, 'm'), std::string(70000, 's')};
    WritePending(crash::WriteReport(fixture));
    OwnedReport report(Load());
    ASSERT_NE(nullptr, report.report);
    EXPECT_EQ(1024u, report->nativeCrash.threads.size());
    EXPECT_EQ(2048u, report->nativeCrash.threads[0].frames.size());
    EXPECT_TRUE(report->hasManagedException);
    EXPECT_EQ("System.Exception", report->managedException.type);
    EXPECT_EQ(1024u, report->managedException.message.size());
    EXPECT_EQ(65535u, report->managedException.stackTrace.size());
}

TEST_F(CrashCollect, FailedDeleteStillAnswersTheReport)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser may delete from a read-only folder";
    WritePending(crash::WriteReport(FixtureReport()));
    chmod(Folder().c_str(), 0555);
    OwnedReport report(Load());
    chmod(Folder().c_str(), 0755);
    ASSERT_NE(nullptr, report.report);
    ASSERT_EQ(1u, Console().size());
    EXPECT_EQ("CrashReporter: Failed to delete pending crash report after sending it: " + PendingPath() +
        " - Error: Permission denied\n", Console()[0]);
}

TEST_F(CrashCollect, ImageLookupTakesTheFirstImageInReportOrder)
{
    crash::Report report;
    report.images.push_back({0x2000, 0x1000, "outer-late", ""});
    report.images.push_back({0x1000, 0x4000, "wide", ""});
    report.images.push_back({0x2800, 0x100, "inner", ""});
    report.images.push_back({0x9000, 0, "empty", ""});
    struct Case { uint64_t address; const char* image; bool first; };
    const Case cases[] = {
        {0x1000, "wide", false}, {0x2000, "outer-late", true}, {0x2850, "outer-late", true}, {0x2fff, "outer-late", true},
        {0x3000, "wide", false}, {0x4fff, "wide", false}, {0x5000, nullptr, false}, {0xfff, nullptr, false},
        {0x9000, nullptr, false}, {(uint64_t(0xABC) << 36) | 0x2001, "outer-late", true},
    };
    for (const Case& c : cases)
    {
        bool first = !c.first;
        const crash::Image* image = FindImageForAddress(report, c.address, first);
        EXPECT_EQ(c.image != nullptr, image != nullptr) << std::hex << c.address;
        if (image != nullptr && c.image != nullptr)
        {
            EXPECT_EQ(c.image, image->name) << std::hex << c.address;
        }
        EXPECT_EQ(c.first, first) << std::hex << c.address;
    }
}

// The managed runtime's own switch of its debug options (MONO_DEBUG, read at its start).
extern "C" int mini_parse_debug_option(const char* option);

namespace
{
// Left uninstrumented, so the sanitizer builds fault for real.
__attribute__((noinline, no_sanitize("address", "undefined"))) void CrashReporterDereferenceNull()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}
}

TEST_F(CrashCollect, CrashRoundTrip)
{
    // Installed here and inherited: the child does nothing but crash. The managed exception
    // stored before the crash travels with the report.
    ASSERT_TRUE(InstallCrashReporter());
    StoreManagedExceptionInfo("System.InvalidOperationException", "stopped", "at Game.Tick ()");
    const pid_t child = fork();
    if (child == 0)
    {
        // The report chains to the managed runtime's handler, which would leave its own crash
        // files in the working folder, and would attach the debugger it found at its start to
        // print native stacks (leaving the debugger's command file in /tmp).
        setenv("MONO_CRASH_NOFILE", "1", 1);
        mini_parse_debug_option("no-gdb-backtrace");
        CrashReporterDereferenceNull();
        _exit(0);
    }
    crash::UninstallFatalSignalWriter();
    ASSERT_NE(-1, child);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child crashed";

    OwnedReport report(Load());
    ASSERT_NE(nullptr, report.report) << (Console().empty() ? "" : Console()[0]);
    const CrashReportNativeCrash& native = report->nativeCrash;
    EXPECT_EQ("SIGSEGV", native.signalName);
    EXPECT_EQ("SEGV_MAPERR", native.signalCode);
    EXPECT_EQ(0u, native.signalAddress);
    ASSERT_EQ(1u, native.threads.size());
    EXPECT_TRUE(native.threads[0].crashed);
    ASSERT_FALSE(native.threads[0].frames.empty());
    const CrashReportFrame& top = native.threads[0].frames[0];
    EXPECT_TRUE(top.isUserImage) << top.imageName.c_str();
    EXPECT_FALSE(top.imageUUID.empty()) << "the build-id names the executable";
    EXPECT_EQ(top.absolutePC - top.imageBaseAddress, top.relativePC);
    char executable[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    EXPECT_EQ(executable, top.imageName);

    ASSERT_TRUE(report->hasManagedException);
    EXPECT_EQ("System.InvalidOperationException", report->managedException.type);
    EXPECT_EQ("stopped", report->managedException.message);
    EXPECT_EQ("at Game.Tick ()", report->managedException.stackTrace);

    // Collected once: the file is gone for the next start.
    EXPECT_EQ(nullptr, Load());
    EXPECT_EQ("CrashReporter: No pending report exists at " + PendingPath() + "\n", Console()[0]);
}
