// The report record, its JSON (read back with RapidJSON's own parser), the exception hash
// (against the published SpookyHash V2 vectors) and the application and device block.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "Kits/CrashReporter/CrashReporter.h"
#include "Modules/CrashReporting/AnalyticsSessionService.h"
#include "Modules/CrashReporting/CrashReport.h"
#include "Modules/CrashReporting/CrashReportUploader.h"
#include "Modules/CrashReporting/Tests/CrashReportTestSupport.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRModule.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/Tests/HashVectors.h"
#include "Runtime/Utilities/VersionNumber.h"

namespace
{
using crashtest::ConsoleLines;

std::string Text(const basic_string& text)
{
    return std::string(text.c_str(), text.size());
}

std::vector<std::string> Keys(const rapidjson::Value& object)
{
    std::vector<std::string> keys;
    for (rapidjson::Value::ConstMemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        keys.push_back(it->name.GetString());
    return keys;
}

rapidjson::Document ParseReport(const CrashReport& report)
{
    rapidjson::Document document;
    document.Parse(report.ToJson().c_str());
    EXPECT_FALSE(document.HasParseError());
    return document;
}

// The keys of a report's document, in the order of the report's field table.
const std::vector<std::string> kReportKeys = {
    "app_build", "install_mode", "install_store", "name", "version", "build_guid", "build_tags", "client_report_id",
    "client_ts", "userid", "debug_device", "cpu", "cpu_count", "cpu_freq", "device_info_flags", "device_model",
    "device_ram", "screen_size", "screen_dpi", "refresh_rate", "sensor_flags", "system_language", "device_type",
    "device_vram", "enabled_vr_devices", "gpu_api", "gpu_caps", "gpu_copy_texture_support", "gpu_device_id",
    "gpu_vendor_id", "gpu_driver", "gpu_max_cubemap_size", "gpu_max_texture_size", "gfx", "gpu_render_texture_support",
    "gpu_shader_caps", "gpu_supported_render_target_count", "gpu_texture_format_support", "gpu_vendor", "gpu_version",
    "is_editor", "is_fullscreen", "is_wsar_remote", "is_ar_app", "localprojectid", "os_family", "os", "platform",
    "platformid", "appid", "screen_orientation", "scripting_backend", "sessionid", "sdk_ver", "sdk_ver_full",
    "vr_device_name", "vr_device_model", "counter",
};
}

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
    EXPECT_EQ(1024u, crash.threads.size());
}

TEST(CrashReportRecord, Json)
{
    CrashReport report;
    const std::string empty = Text(report.ToJson());
    EXPECT_EQ(0u, empty.rfind("{\"app_build\":\"\",\"install_mode\":\"\",", 0)) << empty;
    EXPECT_NE(std::string::npos, empty.find(",\"counter\":1,\"log_messages\":[],\"user_metadata\":[]}")) << empty;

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
    const std::string text = Text(report.ToJson());
    const size_t counter = text.find(",\"counter\":1,");
    ASSERT_NE(std::string::npos, counter) << text;
    EXPECT_EQ(
        ",\"counter\":1,"
        "\"managed_exception\":{\"type\":\"E\",\"message\":\"bad \\\"x\\\"\",\"stack_trace\":\"at A\"},"
        "\"native_crash\":{\"signal_name\":\"SIGABRT\",\"signal_code\":\"SI_TKILL\",\"signal_address\":-1,\"signal_pc\":0,"
        "\"threads\":[{\"number\":7,\"name\":\"\",\"crashed\":true,\"frames\":[{\"image_uuid\":\"\",\"image_name\":\"Unknown\","
        "\"image_base_address\":0,\"pdb_name\":\"\",\"is_user_image\":false,\"absolute_pc\":16,\"relative_pc\":0,"
        "\"managed\":false,\"managed_frame_desc\":\"\"}]}]},"
        "\"log_messages\":[{\"message\":\"hi\",\"ts\":5,\"frame\":6,\"type\":2}],"
        "\"user_metadata\":[{\"key\":\"k\",\"value\":\"v\"}]}",
        text.substr(counter));
}

// Every test of the suite runs with the simulator and the settings of a cloud project.
namespace jsontests
{
class CrashReportJson : public crashtest::CrashReportTest
{
};

TEST_F(CrashReportJson, KeysFollowTheFieldTableAndOnlyPresentPartsAreWritten)
{
    CrashReport report;
    EXPECT_EQ(1u, report.counter);
    EXPECT_FALSE(report.hasManagedException);
    EXPECT_FALSE(report.hasNativeCrash);
    const rapidjson::Document plain = ParseReport(report);
    std::vector<std::string> expected = kReportKeys;
    expected.push_back("log_messages");
    expected.push_back("user_metadata");
    EXPECT_EQ(expected, Keys(plain));
    EXPECT_TRUE(plain["log_messages"].IsArray() && plain["log_messages"].Empty());
    EXPECT_TRUE(plain["user_metadata"].IsArray() && plain["user_metadata"].Empty());
    EXPECT_TRUE(plain["build_tags"].IsArray() && plain["enabled_vr_devices"].IsArray());
    EXPECT_EQ(1, plain["counter"].GetInt());
    const std::string id = plain["client_report_id"].GetString();
    EXPECT_EQ(32u, id.size());
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef")) << id;
    EXPECT_NE(id, Text(CrashReport().clientReportId)) << "a fresh id per report";

    report.hasManagedException = true;
    report.SetManagedException("T", std::string(2000, 'm').c_str(), std::string(70000, 's').c_str());
    report.hasNativeCrash = true;
    report.nativeCrash.signalPC = 0x8000000000000000ull;
    const rapidjson::Document full = ParseReport(report);
    expected = kReportKeys;
    for (const char* key : {"managed_exception", "native_crash", "log_messages", "user_metadata"})
        expected.push_back(key);
    EXPECT_EQ(expected, Keys(full));
    EXPECT_EQ((std::vector<std::string>{"type", "message", "stack_trace"}), Keys(full["managed_exception"]));
    EXPECT_EQ(1024u, full["managed_exception"]["message"].GetStringLength());
    EXPECT_EQ(65535u, full["managed_exception"]["stack_trace"].GetStringLength());
    EXPECT_EQ((std::vector<std::string>{"signal_name", "signal_code", "signal_address", "signal_pc", "threads"}), Keys(full["native_crash"]));
    EXPECT_EQ(INT64_MIN, full["native_crash"]["signal_pc"].GetInt64()) << "64-bit numbers are signed";
}

TEST_F(CrashReportJson, CopiesKeepEverythingAndMovesEmptyTheSource)
{
    CrashReport report;
    report.hasManagedException = true;
    report.SetManagedException("T", "M", "S");
    report.buildTags.push_back(basic_string("tag"));
    report.logMessages.push_back(CrashReportLogMessage("line", 1, 2, 3));
    report.counter = 7;
    const CrashReport copy(report);
    EXPECT_EQ(Text(report.ToJson()), Text(copy.ToJson()));
    EXPECT_EQ(Text(report.clientReportId), Text(copy.clientReportId));

    CrashReport moved(std::move(report));
    EXPECT_EQ(Text(copy.ToJson()), Text(moved.ToJson()));
    EXPECT_TRUE(report.clientReportId.empty());
    EXPECT_TRUE(report.managedException.stackTrace.empty());
    EXPECT_TRUE(report.buildTags.empty());
    EXPECT_TRUE(report.logMessages.empty());
}

TEST_F(CrashReportJson, ExceptionHashIsSpookyOfTheTypeOrMessageThenTheStackTrace)
{
    std::string pattern;
    for (size_t i = 0; i < 300; ++i)
        pattern.push_back(char(HashVectorPatternByte(i)));
    for (const HashVector& vector : kHashVectors)
    {
        if (vector.length % 7 != 0 && vector.length < 290)
            continue;
        const basic_string_ref bytes(pattern.data(), vector.length);
        for (size_t split : {size_t(0), vector.length / 3, vector.length})
        {
            const basic_string_ref head(bytes.data(), split), tail(bytes.data() + split, vector.length - split);
            const Hash128 byType = ComputeExceptionHash(head, "unused message", tail);
            const Hash128 byMessage = ComputeExceptionHash("", head, tail);
            if (!head.empty())
            {
                EXPECT_EQ(vector.spookyFirst, byType.hashData.u64[0]) << vector.length << " split " << split;
                EXPECT_EQ(vector.spookySecond, byType.hashData.u64[1]) << vector.length << " split " << split;
            }
            EXPECT_EQ(vector.spookyFirst, byMessage.hashData.u64[0]) << vector.length << " split " << split;
            EXPECT_EQ(vector.spookySecond, byMessage.hashData.u64[1]) << vector.length << " split " << split;
        }
    }
    // Type "" with message M and type M with message "": one report.
    EXPECT_EQ(ComputeExceptionHash("", "Boom", "at A ()"), ComputeExceptionHash("Boom", "", "at A ()"));
    EXPECT_NE(ComputeExceptionHash("E", "Boom", "at A ()"), ComputeExceptionHash("E", "Boom", "at B ()"));
    EXPECT_EQ(ComputeExceptionHash("E", "Boom", "at A ()"), ComputeExceptionHash("E", "Other", "at A ()")) << "the message counts only without a type";
}

TEST_F(CrashReportJson, GpuVersionLosesTheDriverTextFromPositionTwoOn)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const basic_string savedVersion = caps.versionString, savedDriver = caps.driverLibraryString;
    struct Case { const char* version; const char* driver; const char* expected; };
    const Case cases[] = {
        {"ES 3.0 Mesa 22.3.6", "Mesa 22.3.6", "ES 3.0"},
        {"Mesa 22.3.6 ES 3.0", "Mesa 22.3.6", "Mesa 22.3.6 ES 3.0"},
        {"XMesa 1", "Mesa 1", "XMesa 1"},
        {"AB Mesa 1 tail", "Mesa 1", "AB tail"},
        {"ES 3.0", "Mesa 22.3.6", "ES 3.0"},
        {"ES 3.0", "", "ES 3.0"},
    };
    CrashReportUploader uploader;
    for (const Case& c : cases)
    {
        caps.versionString = c.version;
        caps.driverLibraryString = c.driver;
        CrashReport report;
        uploader.BuildAppInfoJson(report, false);
        EXPECT_EQ(c.expected, Text(report.gpuVersion)) << c.version << " / " << c.driver;
        EXPECT_EQ(c.driver, Text(report.gpuDriver));
    }
    caps.versionString = savedVersion;
    caps.driverLibraryString = savedDriver;
}

TEST_F(CrashReportJson, NothingIsFilledWithoutBuildAndPlayerSettings)
{
    CrashReportUploader uploader;
    SetManagerPtrInContext(kBuildSettings, nullptr);
    CrashReport report;
    report.appBuild = "kept";
    uploader.BuildAppInfoJson(report, true);
    EXPECT_EQ("kept", Text(report.appBuild));
    EXPECT_TRUE(report.platform.empty());
    EXPECT_EQ(0, report.clientTimestamp);
    SetManagerPtrInContext(kBuildSettings, m_Build);
}

// A VR module whose device may be active.
class VRDevice : public IVRModule
{
public:
    void NotifyGfxDevice(int32_t, intptr_t) override {}
    uint32_t GetFramePacing() override { return 0; }
    bool GetStereoCullingParameters(int32_t, Matrix4x4f&, Matrix4x4f&, float&) override { return false; }
    bool IsActive() override { return active; }
    const char* GetDeviceName() override { return "Headset"; }
    const char* GetDeviceModel() override { return "Model 2"; }
    bool active = false;
};

TEST_F(CrashReportJson, TheVRDeviceIsNamedOnlyWhileItIsActive)
{
    CrashReportUploader uploader;
    CrashReport report;
    uploader.BuildAppInfoJson(report, false);
    EXPECT_TRUE(report.vrDeviceName.empty()) << "no VR module";
    VRDevice vr;
    SetModuleInterface<IVRModule>(&vr);
    uploader.BuildAppInfoJson(report, false);
    EXPECT_TRUE(report.vrDeviceName.empty() && report.vrDeviceModel.empty()) << "an inactive device";
    vr.active = true;
    uploader.BuildAppInfoJson(report, false);
    SetModuleInterface<IVRModule>(nullptr);
    EXPECT_EQ("Headset", Text(report.vrDeviceName));
    EXPECT_EQ("Model 2", Text(report.vrDeviceModel));
}

TEST_F(CrashReportJson, ApplicationAndDeviceBlockOnMesa)
{
    glestest::SurfacelessContext context;
    KESTU_REQUIRE_GLES_CONTEXT(context);
    glestest::DeviceScope device(context);
    ASSERT_NE(nullptr, device.Device());
    SetGfxDevice(device.Device());
    const GraphicsCaps& caps = GetGraphicsCaps();

    // The graphics values are taken when the settings enable the uploader.
    CrashReportUploader uploader;
    uploader.SetSettings(Settings());
    CrashReport report;
    const int64_t before = GetCurrentTimestampMs();
    uploader.BuildAppInfoJson(report, true);
    const int64_t after = GetCurrentTimestampMs();
    SetGfxDevice(nullptr);

    EXPECT_EQ(11u, report.gpuAPI) << "OpenGL ES 3";
    EXPECT_EQ("Mesa/X.org", Text(report.gpuVendor));
    EXPECT_EQ(Text(caps.rendererString), Text(report.gfx));
    EXPECT_FALSE(report.gfx.empty());
    EXPECT_EQ(Text(caps.driverLibraryString), Text(report.gpuDriver));
    EXPECT_EQ(0u, Text(caps.versionString).rfind(Text(report.gpuVersion), 0)) << Text(report.gpuVersion);
    EXPECT_EQ(int32_t(caps.maxTextureSize), report.gpuMaxTextureSize);
    EXPECT_EQ(int32_t(caps.maxCubeMapSize), report.gpuMaxCubemapSize);
    EXPECT_EQ(int32_t(caps.videoMemoryMB), report.deviceVRAM);
    EXPECT_EQ(1u, report.gpuRenderTextureSupport & 1u);
    EXPECT_EQ(0x11u, report.gpuTextureFormatSupport & 0x11u);
    EXPECT_EQ(0xC0000840u, report.deviceInfoFlags & 0xC0000840u);

    EXPECT_EQ("store", Text(report.installMode)) << "the simulator's bundle has no profile";
    EXPECT_EQ("Apple Store", Text(report.installStore));
    EXPECT_EQ(Text(GetBundleShortVersion()), Text(report.version));
    EXPECT_EQ("00000000000000000000000000000000", Text(report.buildGUID));
    EXPECT_EQ("11111111222222223333333344444444", Text(report.localProjectId));
    EXPECT_EQ(crashtest::kProjectId, Text(report.appId));
    EXPECT_EQ(32u, report.userId.size());
    EXPECT_LE(before, report.clientTimestamp);
    EXPECT_GE(after, report.clientTimestamp);
    EXPECT_EQ("iPhonePlayer", Text(report.platform));
    EXPECT_EQ(8u, report.platformId);
    EXPECT_EQ(0, report.osFamily);
    EXPECT_EQ("Ravlik", Text(report.scriptingBackend));
    EXPECT_EQ(1, report.deviceType);
    EXPECT_EQ(0, report.cpuFrequency);
    EXPECT_FALSE(report.isEditor);
    EXPECT_EQ(0x86u, report.sensorFlags & 0x8Eu) << "bits 1, 2 and 7 always, 3 never";
    EXPECT_EQ(0, report.sessionId) << "no analytics session runs";
    EXPECT_EQ(GetEngineVersion(), Text(report.sdkVersion));
    EXPECT_EQ(GetEngineVersionWithBuildId(), Text(report.sdkVersionFull));
    EXPECT_EQ(Text(systeminfo::GetOperatingSystem()), Text(report.os));
}
}
