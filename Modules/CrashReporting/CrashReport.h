// One crash report for the crash-report service: a managed exception a script raised, or a
// native crash the crash reporter recorded in an earlier run, with the application and device
// block, recent log messages and user metadata. Texts and lists carry their service limits.
//
// The fields are in the order of the report's JSON document, each with its key beside it.
// Copying copies every field (a stored copy keeps the client report id); a move leaves the
// source's strings and arrays empty.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/StringRef.h"

struct CrashReportManagedException
{
    static constexpr size_t kMaxMessageLength = 1024;
    static constexpr size_t kMaxStackTraceLength = 65535;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    basic_string type{MemLabelIdentifier::CrashReporter};       // "type"
    basic_string message{MemLabelIdentifier::CrashReporter};    // "message"
    basic_string stackTrace{MemLabelIdentifier::CrashReporter}; // "stack_trace"
};

struct CrashReportFrame
{
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    basic_string imageUUID{MemLabelIdentifier::CrashReporter};        // "image_uuid"
    basic_string imageName{MemLabelIdentifier::CrashReporter};        // "image_name"
    uint64_t imageBaseAddress = 0;                                    // "image_base_address"
    basic_string pdbName{MemLabelIdentifier::CrashReporter};          // "pdb_name"
    bool isUserImage = false;                                         // "is_user_image"
    uint64_t absolutePC = 0;                                          // "absolute_pc"
    uint64_t relativePC = 0;                                          // "relative_pc"
    bool managed = false;                                             // "managed"
    basic_string managedFrameDesc{MemLabelIdentifier::CrashReporter}; // "managed_frame_desc"
};

struct CrashReportThread
{
    static constexpr size_t kMaxFrames = 2048;

    // Appends a copy; false (and nothing added) once the thread holds kMaxFrames.
    bool AddFrame(const CrashReportFrame& frame);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint32_t number = 0;                                              // "number"
    basic_string name{MemLabelIdentifier::CrashReporter};             // "name"
    bool crashed = false;                                             // "crashed"
    dynamic_array<CrashReportFrame> frames{MemLabelIdentifier::CrashReporter}; // "frames"
};

struct CrashReportNativeCrash
{
    static constexpr size_t kMaxThreads = 1024;

    // Appends a copy; false (and nothing added) once the crash holds kMaxThreads.
    bool AddThread(const CrashReportThread& thread);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    basic_string signalName{MemLabelIdentifier::CrashReporter};       // "signal_name"
    basic_string signalCode{MemLabelIdentifier::CrashReporter};       // "signal_code"
    uint64_t signalAddress = 0;                                       // "signal_address"
    uint64_t signalPC = 0;                                            // "signal_pc"
    dynamic_array<CrashReportThread> threads{MemLabelIdentifier::CrashReporter}; // "threads"
};

struct CrashReportLogMessage
{
    static constexpr size_t kMaxMessageLength = 1024;

    CrashReportLogMessage() = default;
    // The message is cut to kMaxMessageLength characters.
    CrashReportLogMessage(basic_string_ref text, int64_t timestamp, uint32_t frame, int16_t type);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    basic_string message{MemLabelIdentifier::CrashReporter}; // "message"
    int64_t timestamp = 0;                                   // "ts": milliseconds since 1970
    uint32_t frame = 0;                                      // "frame"
    int16_t type = 0;                                        // "type": 0 error, 1 assert, 2 warning, 3 log
};

struct CrashReportUserMetadata
{
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    basic_string key{MemLabelIdentifier::CrashReporter};   // "key"
    basic_string value{MemLabelIdentifier::CrashReporter}; // "value"
};

class CrashReport
{
public:
    // Every field empty or zero, except a fresh client report id and the counter 1.
    CrashReport();
    CrashReport(const CrashReport&) = default;
    CrashReport& operator=(const CrashReport&) = default;
    CrashReport(CrashReport&&) noexcept = default;
    CrashReport& operator=(CrashReport&&) noexcept = default;

    // Copies the texts, the message cut to 1024 characters and the stack trace to 65535; the
    // caller sets hasManagedException.
    void SetManagedException(basic_string_ref type, basic_string_ref message, basic_string_ref stackTrace);
    // The compact JSON text of the report: "managed_exception" and "native_crash" only when
    // their flags are set; "log_messages" and "user_metadata" always, empty as [].
    basic_string ToJson() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    basic_string appBuild{MemLabelIdentifier::CrashReporter};        // "app_build"
    basic_string installMode{MemLabelIdentifier::CrashReporter};     // "install_mode"
    basic_string installStore{MemLabelIdentifier::CrashReporter};    // "install_store"
    basic_string name{MemLabelIdentifier::CrashReporter};            // "name"
    basic_string version{MemLabelIdentifier::CrashReporter};         // "version"
    basic_string buildGUID{MemLabelIdentifier::CrashReporter};       // "build_guid"
    dynamic_array<basic_string> buildTags{MemLabelIdentifier::CrashReporter}; // "build_tags"
    basic_string clientReportId{MemLabelIdentifier::CrashReporter};  // "client_report_id"
    int64_t clientTimestamp = 0;                                     // "client_ts"
    basic_string userId{MemLabelIdentifier::CrashReporter};          // "userid"
    bool debugDevice = false;                                        // "debug_device"
    basic_string cpu{MemLabelIdentifier::CrashReporter};             // "cpu"
    int32_t cpuCount = 0;                                            // "cpu_count"
    int32_t cpuFrequency = 0;                                        // "cpu_freq"
    uint32_t deviceInfoFlags = 0;                                    // "device_info_flags"
    basic_string deviceModel{MemLabelIdentifier::CrashReporter};     // "device_model"
    int32_t deviceRAM = 0;                                           // "device_ram": megabytes
    basic_string screenSize{MemLabelIdentifier::CrashReporter};      // "screen_size"
    int32_t screenDPI = 0;                                           // "screen_dpi"
    int32_t refreshRate = 0;                                         // "refresh_rate"
    uint32_t sensorFlags = 0;                                        // "sensor_flags"
    basic_string systemLanguage{MemLabelIdentifier::CrashReporter};  // "system_language"
    int32_t deviceType = 0;                                          // "device_type"
    int32_t deviceVRAM = 0;                                          // "device_vram": megabytes
    dynamic_array<basic_string> enabledVRDevices{MemLabelIdentifier::CrashReporter}; // "enabled_vr_devices"
    uint32_t gpuAPI = 0;                                             // "gpu_api"
    uint32_t gpuCaps = 0;                                            // "gpu_caps"
    uint32_t gpuCopyTextureSupport = 0;                              // "gpu_copy_texture_support"
    int32_t gpuDeviceID = 0;                                         // "gpu_device_id"
    int32_t gpuVendorID = 0;                                         // "gpu_vendor_id"
    basic_string gpuDriver{MemLabelIdentifier::CrashReporter};       // "gpu_driver"
    int32_t gpuMaxCubemapSize = 0;                                   // "gpu_max_cubemap_size"
    int32_t gpuMaxTextureSize = 0;                                   // "gpu_max_texture_size"
    basic_string gfx{MemLabelIdentifier::CrashReporter};             // "gfx"
    uint32_t gpuRenderTextureSupport = 0;                            // "gpu_render_texture_support"
    uint32_t gpuShaderCaps = 0;                                      // "gpu_shader_caps"
    int32_t gpuSupportedRenderTargetCount = 0;                       // "gpu_supported_render_target_count"
    uint32_t gpuTextureFormatSupport = 0;                            // "gpu_texture_format_support"
    basic_string gpuVendor{MemLabelIdentifier::CrashReporter};       // "gpu_vendor"
    basic_string gpuVersion{MemLabelIdentifier::CrashReporter};      // "gpu_version"
    bool isEditor = false;                                           // "is_editor"
    bool isFullscreen = false;                                       // "is_fullscreen"
    bool isWSARemote = false;                                        // "is_wsar_remote"
    bool isARApp = false;                                            // "is_ar_app"
    basic_string localProjectId{MemLabelIdentifier::CrashReporter};  // "localprojectid"
    int32_t osFamily = 0;                                            // "os_family"
    basic_string os{MemLabelIdentifier::CrashReporter};              // "os"
    basic_string platform{MemLabelIdentifier::CrashReporter};        // "platform"
    uint32_t platformId = 0;                                         // "platformid"
    basic_string appId{MemLabelIdentifier::CrashReporter};           // "appid"
    int32_t screenOrientation = 0;                                   // "screen_orientation"
    basic_string scriptingBackend{MemLabelIdentifier::CrashReporter}; // "scripting_backend"
    int64_t sessionId = 0;                                           // "sessionid"
    basic_string sdkVersion{MemLabelIdentifier::CrashReporter};      // "sdk_ver"
    basic_string sdkVersionFull{MemLabelIdentifier::CrashReporter};  // "sdk_ver_full"
    basic_string vrDeviceName{MemLabelIdentifier::CrashReporter};    // "vr_device_name"
    basic_string vrDeviceModel{MemLabelIdentifier::CrashReporter};   // "vr_device_model"
    uint32_t counter = 1;                                            // "counter"
    bool hasManagedException = false;
    CrashReportManagedException managedException;                    // "managed_exception"
    bool hasNativeCrash = false;
    CrashReportNativeCrash nativeCrash;                              // "native_crash"
    dynamic_array<CrashReportLogMessage> logMessages{MemLabelIdentifier::CrashReporter};      // "log_messages"
    dynamic_array<CrashReportUserMetadata> userMetadata{MemLabelIdentifier::CrashReporter};   // "user_metadata"
};

// What identifies repeats of one exception: the 128-bit SpookyHash (seeds 0) of the type, or the
// message when the type is empty, followed directly by the stack trace.
Hash128 ComputeExceptionHash(basic_string_ref type, basic_string_ref message, basic_string_ref stackTrace);

// The platform layer implements it: the pending report of the crash reporter from the previous
// run, converted, with the file deleted; null when there is none or it cannot be read. The
// caller owns the report (label CrashReporter, KESTU_DELETE).
CrashReport* LoadPendingCrashReport();
