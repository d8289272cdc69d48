#include "Modules/CrashReporting/CrashReport.h"
#include <algorithm>
#include <cstring>
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
void AssignCut(basic_string& target, basic_string_ref text, size_t limit)
{
    target.assign(text.data() != nullptr ? text.data() : "", std::min(text.size(), limit));
}

// The service reads every 64-bit number as signed.
int64_t Signed(uint64_t value)
{
    return int64_t(value);
}
}

template<class TransferFunction>
void CrashReportManagedException::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(type, "type");
    transfer.Transfer(message, "message");
    transfer.Transfer(stackTrace, "stack_trace");
}

template<class TransferFunction>
void CrashReportFrame::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(imageUUID, "image_uuid");
    transfer.Transfer(imageName, "image_name");
    transfer.Transfer(Signed(imageBaseAddress), "image_base_address");
    transfer.Transfer(pdbName, "pdb_name");
    transfer.Transfer(isUserImage, "is_user_image");
    transfer.Transfer(Signed(absolutePC), "absolute_pc");
    transfer.Transfer(Signed(relativePC), "relative_pc");
    transfer.Transfer(managed, "managed");
    transfer.Transfer(managedFrameDesc, "managed_frame_desc");
}

template<class TransferFunction>
void CrashReportThread::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(number, "number");
    transfer.Transfer(name, "name");
    transfer.Transfer(crashed, "crashed");
    transfer.Transfer(frames, "frames");
}

template<class TransferFunction>
void CrashReportNativeCrash::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(signalName, "signal_name");
    transfer.Transfer(signalCode, "signal_code");
    transfer.Transfer(Signed(signalAddress), "signal_address");
    transfer.Transfer(Signed(signalPC), "signal_pc");
    transfer.Transfer(threads, "threads");
}

template<class TransferFunction>
void CrashReportLogMessage::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(message, "message");
    transfer.Transfer(timestamp, "ts");
    transfer.Transfer(frame, "frame");
    transfer.Transfer(type, "type");
}

template<class TransferFunction>
void CrashReportUserMetadata::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(key, "key");
    transfer.Transfer(value, "value");
}

template<class TransferFunction>
void CrashReport::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(appBuild, "app_build");
    transfer.Transfer(installMode, "install_mode");
    transfer.Transfer(installStore, "install_store");
    transfer.Transfer(name, "name");
    transfer.Transfer(version, "version");
    transfer.Transfer(buildGUID, "build_guid");
    transfer.Transfer(buildTags, "build_tags");
    transfer.Transfer(clientReportId, "client_report_id");
    transfer.Transfer(clientTimestamp, "client_ts");
    transfer.Transfer(userId, "userid");
    transfer.Transfer(debugDevice, "debug_device");
    transfer.Transfer(cpu, "cpu");
    transfer.Transfer(cpuCount, "cpu_count");
    transfer.Transfer(cpuFrequency, "cpu_freq");
    transfer.Transfer(deviceInfoFlags, "device_info_flags");
    transfer.Transfer(deviceModel, "device_model");
    transfer.Transfer(deviceRAM, "device_ram");
    transfer.Transfer(screenSize, "screen_size");
    transfer.Transfer(screenDPI, "screen_dpi");
    transfer.Transfer(refreshRate, "refresh_rate");
    transfer.Transfer(sensorFlags, "sensor_flags");
    transfer.Transfer(systemLanguage, "system_language");
    transfer.Transfer(deviceType, "device_type");
    transfer.Transfer(deviceVRAM, "device_vram");
    transfer.Transfer(enabledVRDevices, "enabled_vr_devices");
    transfer.Transfer(gpuAPI, "gpu_api");
    transfer.Transfer(gpuCaps, "gpu_caps");
    transfer.Transfer(gpuCopyTextureSupport, "gpu_copy_texture_support");
    transfer.Transfer(gpuDeviceID, "gpu_device_id");
    transfer.Transfer(gpuVendorID, "gpu_vendor_id");
    transfer.Transfer(gpuDriver, "gpu_driver");
    transfer.Transfer(gpuMaxCubemapSize, "gpu_max_cubemap_size");
    transfer.Transfer(gpuMaxTextureSize, "gpu_max_texture_size");
    transfer.Transfer(gfx, "gfx");
    transfer.Transfer(gpuRenderTextureSupport, "gpu_render_texture_support");
    transfer.Transfer(gpuShaderCaps, "gpu_shader_caps");
    transfer.Transfer(gpuSupportedRenderTargetCount, "gpu_supported_render_target_count");
    transfer.Transfer(gpuTextureFormatSupport, "gpu_texture_format_support");
    transfer.Transfer(gpuVendor, "gpu_vendor");
    transfer.Transfer(gpuVersion, "gpu_version");
    transfer.Transfer(isEditor, "is_editor");
    transfer.Transfer(isFullscreen, "is_fullscreen");
    transfer.Transfer(isWSARemote, "is_wsar_remote");
    transfer.Transfer(isARApp, "is_ar_app");
    transfer.Transfer(localProjectId, "localprojectid");
    transfer.Transfer(osFamily, "os_family");
    transfer.Transfer(os, "os");
    transfer.Transfer(platform, "platform");
    transfer.Transfer(platformId, "platformid");
    transfer.Transfer(appId, "appid");
    transfer.Transfer(screenOrientation, "screen_orientation");
    transfer.Transfer(scriptingBackend, "scripting_backend");
    transfer.Transfer(sessionId, "sessionid");
    transfer.Transfer(sdkVersion, "sdk_ver");
    transfer.Transfer(sdkVersionFull, "sdk_ver_full");
    transfer.Transfer(vrDeviceName, "vr_device_name");
    transfer.Transfer(vrDeviceModel, "vr_device_model");
    transfer.Transfer(counter, "counter");
    if (hasManagedException)
        transfer.Transfer(managedException, "managed_exception");
    if (hasNativeCrash)
        transfer.Transfer(nativeCrash, "native_crash");
    transfer.Transfer(logMessages, "log_messages");
    transfer.Transfer(userMetadata, "user_metadata");
}

bool CrashReportThread::AddFrame(const CrashReportFrame& frame)
{
    if (frames.size() >= kMaxFrames)
        return false;
    frames.push_back(frame);
    return true;
}

bool CrashReportNativeCrash::AddThread(const CrashReportThread& thread)
{
    if (threads.size() >= kMaxThreads)
        return false;
    threads.push_back(thread);
    return true;
}

CrashReportLogMessage::CrashReportLogMessage(basic_string_ref text, int64_t timestamp_, uint32_t frame_, int16_t type_)
    : timestamp(timestamp_), frame(frame_), type(type_)
{
    AssignCut(message, text, kMaxMessageLength);
}

CrashReport::CrashReport()
{
    clientReportId.assign(GUIDToString(NewGUID()).c_str());
}

void CrashReport::SetManagedException(basic_string_ref type, basic_string_ref message, basic_string_ref stackTrace)
{
    AssignCut(managedException.type, type, SIZE_MAX);
    AssignCut(managedException.message, message, CrashReportManagedException::kMaxMessageLength);
    AssignCut(managedException.stackTrace, stackTrace, CrashReportManagedException::kMaxStackTraceLength);
}

basic_string CrashReport::ToJson() const
{
    JsonTransferWriter writer;
    const_cast<CrashReport&>(*this).Transfer(writer);
    basic_string text(MemLabelIdentifier::CrashReporter);
    writer.OutputToString(text);
    return text;
}

Hash128 ComputeExceptionHash(basic_string_ref type, basic_string_ref message, basic_string_ref stackTrace)
{
    const basic_string_ref head = !type.empty() ? type : message;
    uint64_t first = 0, second = 0;
    SpookyHash128Joined(head.data(), head.size(), stackTrace.data(), stackTrace.size(), &first, &second);
    return Hash128(first, second);
}
