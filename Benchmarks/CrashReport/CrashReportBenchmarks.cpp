// Crash reports against plain anchors:
//   BM_ToJson_Report        CrashReport::ToJson of a report with a managed exception, the whole
//                           application block and 50 log messages (the engine's JSON writer)
//   BM_ToJson_RapidJson     a raw RapidJSON Writer of the same document into a StringBuffer,
//                           copied into a string (the anchor)
//   BM_ExceptionHash_64KiB  ComputeExceptionHash of a type and a 64 KiB stack trace (hashed as
//                           one run without joining them)
//   BM_SpookyHash_64KiB     SpookyHash128 over the same bytes already joined in one buffer (the
//                           anchor)
// Both writers must print the same text and both hashes agree. After the run one line per pair:
// "ratio engine / anchor = x" (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <cstdio>
#include <string>
#include "Modules/CrashReporting/CrashReport.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
CrashReport* s_Report = nullptr;
std::string s_Type;
std::string s_Trace;
std::string s_Joined;

void Fill(CrashReport& report)
{
    report.appBuild = "1.4.2 (118)";
    report.installMode = "store";
    report.installStore = "Apple Store";
    report.name = "com.example.rhythm";
    report.version = "1.4.2";
    report.buildGUID = "6c3b1f0e2d4a59788796a5b4c3d2e1f0";
    report.buildTags.push_back(basic_string("release"));
    report.buildTags.push_back(basic_string("music"));
    report.clientTimestamp = 1700000123456;
    report.userId = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    report.cpu = "x86_64";
    report.cpuCount = 6;
    report.deviceInfoFlags = 0xC3000840u;
    report.deviceModel = "iPhone12,1";
    report.deviceRAM = 3783;
    report.screenSize = "828 x 1792";
    report.screenDPI = 326;
    report.refreshRate = 60;
    report.sensorFlags = 0xB7u;
    report.systemLanguage = "English";
    report.deviceType = 1;
    report.deviceVRAM = 1024;
    report.gpuAPI = 11;
    report.gpuCaps = 0x2F1u;
    report.gpuCopyTextureSupport = 0x1Fu;
    report.gpuDeviceID = 0;
    report.gpuVendorID = 0;
    report.gpuDriver = "Mesa 22.3.6";
    report.gpuMaxCubemapSize = 16384;
    report.gpuMaxTextureSize = 16384;
    report.gfx = "llvmpipe (LLVM 15.0.6, 256 bits)";
    report.gpuRenderTextureSupport = 0x1FFu;
    report.gpuShaderCaps = 35;
    report.gpuSupportedRenderTargetCount = 8;
    report.gpuTextureFormatSupport = 0x3FFu;
    report.gpuVendor = "Mesa/X.org";
    report.gpuVersion = "OpenGL ES 3.2";
    report.isFullscreen = true;
    report.localProjectId = "11111111222222223333333344444444";
    report.os = "iOS 14.4";
    report.platform = "iPhonePlayer";
    report.platformId = 8;
    report.appId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    report.screenOrientation = 1;
    report.scriptingBackend = "Ravlik";
    report.sdkVersion = "1.0.0f1";
    report.sdkVersionFull = "1.0.0f1_0123456789ab";
    report.hasManagedException = true;
    report.SetManagedException("System.InvalidOperationException", "The beat map has no track named \"Intro\"",
        "Game.BeatMap.Track (System.String name) [0x0002a] in BeatMap.cs:112\n"
        "Game.Level.Start () [0x00010] in Level.cs:40\n");
    for (int i = 0; i < 50; ++i)
        report.logMessages.push_back(CrashReportLogMessage(
            FormatString("Beat %d: the note at %d ms was hit %d ms late on lane %d", i, 1000 + i * 250, i % 17, i % 4).c_str(),
            1700000000000 + i * 250, uint32_t(100 + i), int16_t(i % 4)));
}

void WriteString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* key, const basic_string& value)
{
    writer.Key(key);
    writer.String(value.c_str(), rapidjson::SizeType(value.size()));
}

void WriteStrings(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* key, const dynamic_array<basic_string>& values)
{
    writer.Key(key);
    writer.StartArray();
    for (const basic_string& value : values)
        writer.String(value.c_str(), rapidjson::SizeType(value.size()));
    writer.EndArray();
}

// The report's document field by field, as the raw writer writes it.
void WriteRaw(const CrashReport& r, rapidjson::Writer<rapidjson::StringBuffer>& w)
{
    w.StartObject();
    WriteString(w, "app_build", r.appBuild);
    WriteString(w, "install_mode", r.installMode);
    WriteString(w, "install_store", r.installStore);
    WriteString(w, "name", r.name);
    WriteString(w, "version", r.version);
    WriteString(w, "build_guid", r.buildGUID);
    WriteStrings(w, "build_tags", r.buildTags);
    WriteString(w, "client_report_id", r.clientReportId);
    w.Key("client_ts"); w.Int64(r.clientTimestamp);
    WriteString(w, "userid", r.userId);
    w.Key("debug_device"); w.Bool(r.debugDevice);
    WriteString(w, "cpu", r.cpu);
    w.Key("cpu_count"); w.Int(r.cpuCount);
    w.Key("cpu_freq"); w.Int(r.cpuFrequency);
    w.Key("device_info_flags"); w.Uint(r.deviceInfoFlags);
    WriteString(w, "device_model", r.deviceModel);
    w.Key("device_ram"); w.Int(r.deviceRAM);
    WriteString(w, "screen_size", r.screenSize);
    w.Key("screen_dpi"); w.Int(r.screenDPI);
    w.Key("refresh_rate"); w.Int(r.refreshRate);
    w.Key("sensor_flags"); w.Uint(r.sensorFlags);
    WriteString(w, "system_language", r.systemLanguage);
    w.Key("device_type"); w.Int(r.deviceType);
    w.Key("device_vram"); w.Int(r.deviceVRAM);
    WriteStrings(w, "enabled_vr_devices", r.enabledVRDevices);
    w.Key("gpu_api"); w.Uint(r.gpuAPI);
    w.Key("gpu_caps"); w.Uint(r.gpuCaps);
    w.Key("gpu_copy_texture_support"); w.Uint(r.gpuCopyTextureSupport);
    w.Key("gpu_device_id"); w.Int(r.gpuDeviceID);
    w.Key("gpu_vendor_id"); w.Int(r.gpuVendorID);
    WriteString(w, "gpu_driver", r.gpuDriver);
    w.Key("gpu_max_cubemap_size"); w.Int(r.gpuMaxCubemapSize);
    w.Key("gpu_max_texture_size"); w.Int(r.gpuMaxTextureSize);
    WriteString(w, "gfx", r.gfx);
    w.Key("gpu_render_texture_support"); w.Uint(r.gpuRenderTextureSupport);
    w.Key("gpu_shader_caps"); w.Uint(r.gpuShaderCaps);
    w.Key("gpu_supported_render_target_count"); w.Int(r.gpuSupportedRenderTargetCount);
    w.Key("gpu_texture_format_support"); w.Uint(r.gpuTextureFormatSupport);
    WriteString(w, "gpu_vendor", r.gpuVendor);
    WriteString(w, "gpu_version", r.gpuVersion);
    w.Key("is_editor"); w.Bool(r.isEditor);
    w.Key("is_fullscreen"); w.Bool(r.isFullscreen);
    w.Key("is_wsar_remote"); w.Bool(r.isWSARemote);
    w.Key("is_ar_app"); w.Bool(r.isARApp);
    WriteString(w, "localprojectid", r.localProjectId);
    w.Key("os_family"); w.Int(r.osFamily);
    WriteString(w, "os", r.os);
    WriteString(w, "platform", r.platform);
    w.Key("platformid"); w.Uint(r.platformId);
    WriteString(w, "appid", r.appId);
    w.Key("screen_orientation"); w.Int(r.screenOrientation);
    WriteString(w, "scripting_backend", r.scriptingBackend);
    w.Key("sessionid"); w.Int64(r.sessionId);
    WriteString(w, "sdk_ver", r.sdkVersion);
    WriteString(w, "sdk_ver_full", r.sdkVersionFull);
    WriteString(w, "vr_device_name", r.vrDeviceName);
    WriteString(w, "vr_device_model", r.vrDeviceModel);
    w.Key("counter"); w.Uint(r.counter);
    w.Key("managed_exception");
    w.StartObject();
    WriteString(w, "type", r.managedException.type);
    WriteString(w, "message", r.managedException.message);
    WriteString(w, "stack_trace", r.managedException.stackTrace);
    w.EndObject();
    w.Key("log_messages");
    w.StartArray();
    for (const CrashReportLogMessage& entry : r.logMessages)
    {
        w.StartObject();
        WriteString(w, "message", entry.message);
        w.Key("ts"); w.Int64(entry.timestamp);
        w.Key("frame"); w.Uint(entry.frame);
        w.Key("type"); w.Int(entry.type);
        w.EndObject();
    }
    w.EndArray();
    w.Key("user_metadata");
    w.StartArray();
    w.EndArray();
    w.EndObject();
}

basic_string RawText(const CrashReport& report)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    WriteRaw(report, writer);
    return basic_string(buffer.GetString(), buffer.GetSize(), MemLabelIdentifier::CrashReporter);
}

void BM_ToJson_Report(benchmark::State& state)
{
    for (auto _ : state)
    {
        basic_string text = s_Report->ToJson();
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_ToJson_RapidJson(benchmark::State& state)
{
    for (auto _ : state)
    {
        basic_string text = RawText(*s_Report);
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_ExceptionHash_64KiB(benchmark::State& state)
{
    for (auto _ : state)
    {
        const Hash128 hash = ComputeExceptionHash(basic_string_ref(s_Type.data(), s_Type.size()), "message",
            basic_string_ref(s_Trace.data(), s_Trace.size()));
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_Joined.size()));
}

void BM_SpookyHash_64KiB(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint64_t first = 0, second = 0;
        SpookyHash128(s_Joined.data(), s_Joined.size(), &first, &second);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_Joined.size()));
}

BENCHMARK(BM_ToJson_Report);
BENCHMARK(BM_ToJson_RapidJson);
BENCHMARK(BM_ExceptionHash_64KiB);
BENCHMARK(BM_SpookyHash_64KiB);

// The writers print the same text, and the hash is the anchor's.
bool CheckContent()
{
    const basic_string engine = s_Report->ToJson();
    const basic_string raw = RawText(*s_Report);
    if (!(engine == raw))
    {
        std::printf("the writers disagree:\n%s\n%s\n", engine.c_str(), raw.c_str());
        return false;
    }
    uint64_t first = 0, second = 0;
    SpookyHash128(s_Joined.data(), s_Joined.size(), &first, &second);
    const Hash128 hash = ComputeExceptionHash(basic_string_ref(s_Type.data(), s_Type.size()), "message", basic_string_ref(s_Trace.data(), s_Trace.size()));
    if (hash != Hash128(first, second))
    {
        std::printf("the hashes disagree\n");
        return false;
    }
    std::printf("report %zu bytes, stack trace %zu bytes\n", engine.size(), s_Trace.size());
    return true;
}
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    s_Report = new CrashReport();
    Fill(*s_Report);
    s_Type = "System.InvalidOperationException";
    for (size_t line = 0; s_Trace.size() < 65536; ++line)
        s_Trace += FormatString("  at Game.Module%zu.Step (System.Int32 beat) [0x%05zx] in Module%zu.cs:%zu\n", line % 37, line * 7, line % 37, line).c_str();
    s_Trace.resize(65536);
    s_Joined = s_Type + s_Trace;
    if (!CheckContent())
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_ToJson_Report", "BM_ToJson_RapidJson");
        reporter.PrintRatio("BM_ExceptionHash_64KiB", "BM_SpookyHash_64KiB");
    });
    delete s_Report;
    return Kestu::Bench::FinishBenchmarks();
}
