#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include "Kits/CrashReporter/CrashReporter.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Modules/CrashReporting/CrashReport.h"
#include "Modules/CrashReporting/CrashReportUploader.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

TEST(CrashReportRecord, LimitsOfTextsAndLists)
{
    CrashReport report;
    report.SetManagedException("", std::string(2000, 'm').c_str(), std::string(70000, 's').c_str());
    EXPECT_EQ(1024u, report.managedException.message.size());
    EXPECT_EQ(65535u, report.managedException.stackTrace.size());
    EXPECT_EQ(1024u, CrashReportLogMessage(std::string(1500, 'l').c_str(), 1, 2, 3).message.size());

    CrashReportThread thread;
    for (size_t i = 0; i < CrashReportThread::kMaxFrames; ++i)
        ASSERT_TRUE(thread.AddFrame(CrashReportFrame()));
    EXPECT_FALSE(thread.AddFrame(CrashReportFrame())) << "the 2049th frame";
    EXPECT_EQ(2048u, thread.frames.size());
    CrashReportNativeCrash crash;
    for (size_t i = 0; i < CrashReportNativeCrash::kMaxThreads; ++i)
        ASSERT_TRUE(crash.AddThread(CrashReportThread()));
    EXPECT_FALSE(crash.AddThread(CrashReportThread())) << "the 1025th thread";
}

TEST(CrashReportRecord, Json)
{
    CrashReport report;
    EXPECT_EQ("{\"log_messages\":[],\"user_metadata\":[]}", report.ToJson());

    report.hasManagedException = true;
    report.SetManagedException("E", "bad \"x\"", "at A");
    report.hasNativeCrash = true;
    report.nativeCrash.signalName = "SIGABRT";
    report.nativeCrash.signalCode = "SI_TKILL";
    report.nativeCrash.signalAddress = 0xFFFFFFFFFFFFFFFFull;
    CrashReportThread thread;
    thread.number = 7;
    thread.crashed = true;
    CrashReportFrame frame;
    frame.imageName = "Unknown";
    frame.absolutePC = 16;
    thread.AddFrame(frame);
    report.nativeCrash.AddThread(thread);
    report.logMessages.push_back(CrashReportLogMessage("hi", 5, 6, 2));
    CrashReportUserMetadata pair;
    pair.key = "k";
    pair.value = "v";
    report.userMetadata.push_back(pair);
    EXPECT_EQ(
        "{\"managed_exception\":{\"type\":\"E\",\"message\":\"bad \\\"x\\\"\",\"stack_trace\":\"at A\"},"
        "\"native_crash\":{\"signal_name\":\"SIGABRT\",\"signal_code\":\"SI_TKILL\",\"signal_address\":-1,\"signal_pc\":0,"
        "\"threads\":[{\"number\":7,\"name\":\"\",\"crashed\":true,\"frames\":[{\"image_uuid\":\"\",\"image_name\":\"Unknown\","
        "\"image_base_address\":0,\"pdb_name\":\"\",\"is_user_image\":false,\"absolute_pc\":16,\"relative_pc\":0,"
        "\"managed\":false,\"managed_frame_desc\":\"\"}]}]},"
        "\"log_messages\":[{\"message\":\"hi\",\"ts\":5,\"frame\":6,\"type\":2}],"
        "\"user_metadata\":[{\"key\":\"k\",\"value\":\"v\"}]}",
        report.ToJson());
}

TEST(CrashReportUploaderSettings, PendingReportIsCollectedOnceWhenFirstEnabled)
{
    // The first enabling settings of the process collect; a repeated run has nothing to show.
    static int s_UploaderSettingsRuns = 0;
    if (s_UploaderSettingsRuns++ != 0)
        GTEST_SKIP() << "collection happens once per process";
    foundationtest::SimulatorScope simulator;
    platformtest::ConsoleCapture console;
    CrashReportUploader* uploader = CrashReportUploader::Get();
    ASSERT_NE(nullptr, uploader) << "made by the engine's start-up";

    CrashReportingSettings settings;
    settings.enabled = false;
    settings.eventURL = "https://reports.example";
    uploader->SetSettings(settings);
    EXPECT_TRUE(console.Lines().empty()) << "disabled: nothing collected";
    EXPECT_TRUE(uploader->GetUploadURL().empty());

    // The engine's graphics start-up applies the settings; without connect settings nothing happens.
    GlobalCallbacks::Get().afterPlayerGraphicsInitialized.Invoke();
    EXPECT_FALSE(uploader->IsEnabled());
    EXPECT_TRUE(console.Lines().empty());

    // A crash of the previous run waits; the first enabling settings collect and send it.
    const std::string folder = GetCrashReportFolder().c_str();
    mkdir(folder.c_str(), 0755);
    kits::crashreporter::Report pending;
    pending.signal = {"SIGBUS", "BUS_ADRERR", 8};
    foundationtest::WriteWholeFile(folder + "/" + kits::crashreporter::kPendingReportFileName, kits::crashreporter::WriteReport(pending));
    settings.enabled = true;
    uploader->SetSettings(settings);
    EXPECT_TRUE(uploader->GetUploadURL().find("https://reports.example/api/v2/projects/") == 0) << uploader->GetUploadURL().c_str();
    ASSERT_EQ(2u, console.Lines().size());
    EXPECT_EQ(0u, console.Lines()[0].rfind("CrashReporter: Successfully deleted pending crash report after sending it: ", 0)) << console.Lines()[0];
    EXPECT_EQ("Uploading Crash Report\n", console.Lines()[1]);
    foundationtest::WriteWholeFile(folder + "/" + kits::crashreporter::kPendingReportFileName, kits::crashreporter::WriteReport(pending));
    uploader->SetSettings(settings);
    EXPECT_EQ(2u, console.Lines().size()) << "collected once per run";
    EXPECT_TRUE(uploader->IsInitialized());
}
