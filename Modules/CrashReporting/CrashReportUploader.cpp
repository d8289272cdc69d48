#include "Modules/CrashReporting/CrashReportUploader.h"
#include <algorithm>
#include "Modules/CrashReporting/AnalyticsSessionService.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequest.h"
#include "Modules/KestuWebRequest/Public/UploadHandler/UploadHandler.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/IVRModule.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/VersionNumber.h"

namespace
{
LazyStaticObject s_CrashReportUploader(MemLabelIdentifier::CrashReporter, 16);

void CreateCrashReportUploader(void*)
{
    s_CrashReportUploader.Create<CrashReportUploader>();
    s_CrashReportUploader.SetRootNames("", "");
}

void DestroyCrashReportUploader(void*)
{
    s_CrashReportUploader.Destroy<CrashReportUploader>();
}

InitCleanupCallback s_CrashReportUploaderNode(&CreateCrashReportUploader, &DestroyCrashReportUploader, 0);

// Set while this thread handles an exception or sends reports: what that logs only joins the
// ring, so sending never comes back into the exception path (nor changes the stored reports
// while they are being sent).
thread_local bool t_HandlingException = false;

class HandlingExceptionScope
{
public:
    HandlingExceptionScope() : m_Outer(t_HandlingException) { t_HandlingException = true; }
    ~HandlingExceptionScope() { t_HandlingException = m_Outer; }
    HandlingExceptionScope(const HandlingExceptionScope&) = delete;
    HandlingExceptionScope& operator=(const HandlingExceptionScope&) = delete;

private:
    bool m_Outer;
};

const char* InstallModeName(int32_t mode)
{
    switch (mode)
    {
        case 1: return "store";
        case 2: return "dev_release";
        case 3: return "adhoc";
        case 4: return "enterprise";
        case 5: return "editor";
        default: return "";
    }
}

// The GPU capability flags: one bit per feature a crash may depend on.
uint32_t ComputeGpuCapsWord(const GraphicsCaps& caps)
{
    uint32_t word = 0;
    word |= caps.SupportsInstancing() ? 0x1u : 0u;
    word |= caps.SupportsIndirectArgumentsBuffer() ? 0x2u : 0u; // compute
    word |= caps.maxRandomWriteTargets != 0 ? 0x4u : 0u;
    word |= caps.hasMSAARenderTextures ? 0x8u : 0u;
    word |= caps.has3DTextures ? 0x10u : 0u;
    word |= caps.has2DArrayTextures ? 0x20u : 0u;
    word |= caps.hasCubeArrayTextures ? 0x40u : 0u;
    word |= caps.hasNativeShadowMaps ? 0x80u : 0u;
    word |= caps.hasSparseTextures ? 0x100u : 0u;
    word |= caps.has32BitIndexBuffers ? 0x200u : 0u;
    return word;
}

// The version text without the driver text and the one character before it, when the driver
// text occurs from position 2 on ("ES 3.0 Mesa 22.3.6" less "Mesa 22.3.6" is "ES 3.0").
basic_string VersionWithoutDriver(const basic_string& version, const basic_string& driver)
{
    basic_string result(version.c_str(), MemLabelIdentifier::CrashReporter);
    const size_t at = driver.empty() ? basic_string::npos : version.find(driver);
    if (at == basic_string::npos || at < 2)
        return result;
    basic_string cut(version.c_str(), at - 1, MemLabelIdentifier::CrashReporter);
    cut.append(version.c_str() + at + driver.size());
    return cut;
}

bool Supports(const GraphicsCaps& caps, int32_t format, int32_t usage)
{
    return caps.IsFormatSupported(GraphicsFormat(format), usage, 0);
}

void CopyStrings(dynamic_array<basic_string>& target, const dynamic_array<basic_string>& source)
{
    target.clear();
    for (const basic_string& text : source)
        target.push_back(basic_string(text.c_str(), MemLabelIdentifier::CrashReporter));
}

void Assign(basic_string& target, const basic_string& source)
{
    target.assign(source.c_str(), source.size());
}
}

const CrashReportingSettings* GetCrashReportingSettings()
{
    // The block belongs to the connect settings manager (global manager 17). This player
    // registers no class for that slot, so it stays empty and there is no block to read.
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The log ring

CrashReportLogBuffer::CrashReportLogBuffer()
{
    m_Slots.resize_initialized(kDefaultCapacity);
}

uint32_t CrashReportLogBuffer::GetCapacity() const
{
    MutexLockScope lock(m_Lock);
    return uint32_t(m_Slots.size());
}

int32_t CrashReportLogBuffer::GetWritePosition() const
{
    MutexLockScope lock(m_Lock);
    return m_WritePosition;
}

void CrashReportLogBuffer::Add(basic_string_ref message, int64_t timestamp, uint32_t frame, int16_t type)
{
    MutexLockScope lock(m_Lock);
    if (m_Slots.empty())
        return;
    m_Slots[size_t(m_WritePosition)] = CrashReportLogMessage(message, timestamp, frame, type);
    if (++m_WritePosition == int32_t(m_Slots.size()))
    {
        m_WritePosition = 0;
        m_Wrapped = true;
    }
}

dynamic_array<CrashReportLogMessage> CrashReportLogBuffer::GetEntriesLocked() const
{
    dynamic_array<CrashReportLogMessage> entries(MemLabelIdentifier::CrashReporter);
    if (m_Wrapped)
        for (size_t i = size_t(m_WritePosition); i < m_Slots.size(); ++i)
            entries.push_back(m_Slots[i]);
    for (size_t i = 0; i < size_t(m_WritePosition); ++i)
        entries.push_back(m_Slots[i]);
    return entries;
}

dynamic_array<CrashReportLogMessage> CrashReportLogBuffer::GetEntries() const
{
    MutexLockScope lock(m_Lock);
    return GetEntriesLocked();
}

void CrashReportLogBuffer::SetCapacity(uint32_t n)
{
    if (n > kMaxCapacity)
        return;
    MutexLockScope lock(m_Lock);
    if (n == m_Slots.size())
        return;
    const dynamic_array<CrashReportLogMessage> entries = GetEntriesLocked();
    const size_t kept = std::min<size_t>(n, entries.size());
    m_Slots.clear();
    m_Slots.resize_initialized(n);
    for (size_t i = 0; i < kept; ++i)
        m_Slots[i] = entries[entries.size() - kept + i];
    // An empty ring has no position to wrap to.
    m_WritePosition = n != 0 ? int32_t(kept % n) : 0;
    m_Wrapped = n != 0 && kept == n;
}

// ---------------------------------------------------------------------------------------------
// The uploader

CrashReportUploader* CrashReportUploader::Get()
{
    return s_CrashReportUploader.Get<CrashReportUploader>();
}

CrashReportUploader::CrashReportUploader()
{
    RegisterCallbacks();
}

CrashReportUploader::~CrashReportUploader()
{
    m_Initialized = false;
    UnregisterCallbacks();
}

void CrashReportUploader::RegisterCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterPlayerGraphicsInitialized.Register(nullptr, &AfterPlayerGraphicsInitialized, this);
    callbacks.applicationStateChanged.Register(nullptr, &ApplicationStateChanged, this);
    callbacks.beforePlayerCleanup.Register(nullptr, &BeforePlayerCleanup, this);
    callbacks.logHookRefresh.Register(nullptr, &LogHookRefresh, this);
    callbacks.logHookRefreshAtCleanup.Register(nullptr, &LogHookRefreshAtCleanup, this);
    ReregisterLogHook();
}

void CrashReportUploader::UnregisterCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterPlayerGraphicsInitialized.Unregister(&AfterPlayerGraphicsInitialized, this);
    callbacks.applicationStateChanged.Unregister(&ApplicationStateChanged, this);
    callbacks.beforePlayerCleanup.Unregister(&BeforePlayerCleanup, this);
    callbacks.logHookRefresh.Unregister(&LogHookRefresh, this);
    callbacks.logHookRefreshAtCleanup.Unregister(&LogHookRefreshAtCleanup, this);
    callbacks.logMessage.Unregister(&LogMessage, this);
}

void CrashReportUploader::ReregisterLogHook()
{
    ThreadSafeCallbackArray<const LogEntry&, LogType, bool>& hook = GlobalCallbacks::Get().logMessage;
    hook.Unregister(&LogMessage, this);
    hook.Register(nullptr, &LogMessage, this);
}

void CrashReportUploader::AfterPlayerGraphicsInitialized(void* self)
{
    static_cast<CrashReportUploader*>(self)->ApplySettings();
}

void CrashReportUploader::ApplicationStateChanged(void* self, int32_t code)
{
    CrashReportUploader* uploader = static_cast<CrashReportUploader*>(self);
    if (code == 0 || code == 2)
        uploader->SendStoredReports();
    else if (code == 1)
        uploader->ApplySettings();
}

void CrashReportUploader::BeforePlayerCleanup(void* self)
{
    static_cast<CrashReportUploader*>(self)->SendStoredReports();
}

void CrashReportUploader::LogHookRefresh(void* self)
{
    if (!IsWorldPlaying())
        static_cast<CrashReportUploader*>(self)->ReregisterLogHook();
}

void CrashReportUploader::LogHookRefreshAtCleanup(void* self)
{
    static_cast<CrashReportUploader*>(self)->ReregisterLogHook();
}

void CrashReportUploader::LogMessage(void* self, const LogEntry& entry, LogType type, bool)
{
    static_cast<CrashReportUploader*>(self)->OnLogMessage(entry.exceptionClassName, entry.message, entry.stackTrace, type);
}

void CrashReportUploader::ApplySettings()
{
    if (const CrashReportingSettings* settings = GetCrashReportingSettings())
        SetSettings(*settings);
}

void CrashReportUploader::SetSettings(const CrashReportingSettings& settings)
{
    m_Enabled = settings.enabled;
    if (!m_Enabled)
        return;
    m_UploadURL = FormatString("%s/api/v2/projects/%s/reports", settings.eventURL.c_str(), GetCloudProjectId().c_str());
    SetLogBufferSize(settings.logBufferSize);
    m_GraphicsAPI = IsGfxDeviceCreated() ? uint32_t(GetGfxDevice()->GetRenderer()) : 0u;
    m_GpuCaps = ComputeGpuCapsWord(GetGraphicsCaps());
    if (!m_Initialized)
    {
        SendPendingCrashReport();
        m_Initialized = true;
    }
}

bool CrashReportUploader::SetLogBufferSize(uint32_t size, ScriptingExceptionPtr* error)
{
    if (size > CrashReportLogBuffer::kMaxCapacity)
    {
        if (error != nullptr)
            *error = CreateArgumentException("logBufferSize must be less than or equal to %d", int(CrashReportLogBuffer::kMaxCapacity));
        return false;
    }
    m_LogBuffer.SetCapacity(size);
    return true;
}

void CrashReportUploader::OnLogMessage(const char* exceptionType, const char* message, const char* stackTrace, LogType logType)
{
    if (!m_Initialized || !m_Enabled)
        return;
    if (logType == LogTypeException && !t_HandlingException)
    {
        OnException(exceptionType, message, stackTrace);
        return;
    }
    if (m_LogBuffer.GetCapacity() == 0)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const uint32_t frame = time != nullptr && IsWorldPlaying() ? uint32_t(time->GetFrameCount()) : 0u;
    m_LogBuffer.Add(message, GetCurrentTimestampMs(), frame, int16_t(logType));
}

void CrashReportUploader::OnException(const char* type, const char* message, const char* stackTrace)
{
    const Hash128 hash = ComputeExceptionHash(type, message, stackTrace);
    MutexLockScope lock(m_Lock);
    HandlingExceptionScope handling;
    ReportMap::iterator found = m_Reports.find(hash);
    if (found == m_Reports.end())
    {
        CrashReport report;
        report.hasManagedException = true;
        report.SetManagedException(type, message, stackTrace);
        BuildAppInfoJson(report, true);
        SendReport(report);
        report.counter = 0;
        m_Reports.emplace(hash, std::move(report));
        if (m_Reports.size() > kMaxStoredReports)
            Flush();
        return;
    }
    BuildAppInfoJson(found->second, true);
    ++found->second.counter;
    if (found->second.counter > kMaxRepeats || m_Reports.size() > kMaxStoredReports)
        Flush();
}

void CrashReportUploader::Flush()
{
    SendStoredReports();
    m_Initialized = false;
    UnregisterCallbacks();
}

int32_t CrashReportUploader::SendStoredReports()
{
    MutexLockScope lock(m_Lock);
    HandlingExceptionScope sending;
    int32_t sent = 0;
    for (ReportMap::value_type& entry : m_Reports)
    {
        if (entry.second.counter == 0)
            continue;
        SendReport(entry.second);
        entry.second.counter = 0;
        ++sent;
    }
    m_Reports.clear();
    return sent;
}

size_t CrashReportUploader::GetStoredReportCount()
{
    MutexLockScope lock(m_Lock);
    return m_Reports.size();
}

void CrashReportUploader::SendPendingCrashReport()
{
    CrashReport* report = LoadPendingCrashReport();
    if (report == nullptr)
        return;
    // The log messages and user metadata read from the crash reporter's file stay.
    BuildAppInfoJson(*report, false);
    SendReport(*report);
    KESTU_DELETE(report, MemLabelIdentifier::CrashReporter);
}

void CrashReportUploader::SendReport(const CrashReport& report)
{
    HandlingExceptionScope sending;
    const basic_string text = report.ToJson();
    PrintConsole("Uploading Crash Report\n");
    UploadHandlerRaw* upload = CreateUploadHandlerRaw(text.data(), text.size());
    upload->SetContentType("application/json");
    KestuWebRequest* request = CreateKestuWebRequest();
    if (request == nullptr)
    {
        upload->Release();
        return;
    }
    if (request->GetState() == KestuWebRequest::kStateCreated)
    {
        request->SetUrl(basic_string_ref(m_UploadURL.c_str(), m_UploadURL.size()));
        request->SetMethod(KestuWebRequest::kMethodPost);
        request->SetRequestHeader("Content-Type", "application/json", true);
    }
    request->SetUploadHandler(upload);
    upload->Release();
    // The answer is never read: nothing waits for it and nothing is sent again.
    request->Begin();
    request->Release();
}

void CrashReportUploader::BuildAppInfoJson(CrashReport& report, bool withLogs)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    const PlayerSettings* player = GetPlayerSettingsPtr();
    if (build == nullptr || player == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();

    Assign(report.appBuild, GetBundleVersion());
    const int32_t installMode = GetInstallMode();
    report.installMode.assign(InstallModeName(installMode));
    report.installStore.assign(installMode == 1 ? "Apple Store" : "");
    Assign(report.name, GetBundleIdentifier());
    if (report.name.empty())
        Assign(report.name, GetBundleIdentifier());
    Assign(report.version, GetBundleShortVersion());
    Assign(report.buildGUID, GUIDToString(build->GetBuildGUID()));
    CopyStrings(report.buildTags, build->GetBuildTags());
    report.clientTimestamp = GetCurrentTimestampMs();
    {
        AnalyticsSessionService service;
        Assign(report.userId, service.GetCloudUserId());
    }
    report.debugDevice = build->IsDebugBuild();

    Assign(report.cpu, systeminfo::GetProcessorType());
    report.cpuCount = systeminfo::GetProcessorCount();
    report.cpuFrequency = 0;
    Assign(report.deviceModel, systeminfo::GetDeviceModel());
    report.deviceRAM = systeminfo::GetPhysicalMemoryMB();
    // The two high flags: 32-bit index buffers and instancing.
    report.deviceInfoFlags = 0xC0000000u | 0x840u | (caps.has32BitIndexBuffers ? 0x1000000u : 0u) | (caps.SupportsInstancing() ? 0x2000000u : 0u);

    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr)
    {
        report.screenSize = FormatString("%u x %u", unsigned(screen->GetWidth()), unsigned(screen->GetHeight()));
        report.screenDPI = int32_t(screen->GetDPI());
        report.refreshRate = screen->GetCurrentResolution().refreshRate;
    }
    else
    {
        report.screenSize.assign("");
        report.screenDPI = 0;
        report.refreshRate = 0;
    }
    report.sensorFlags = (IsGyroAvailable() ? 0x1u : 0u) | 0x2u | 0x4u | (IsMultiTouchEnabled() ? 0x10u : 0u) | (IsIPhone() ? 0x20u : 0u) |
        (IsForceTouchCapable() ? 0x40u : 0u) | 0x80u;
    Assign(report.systemLanguage, SystemLanguageToName(systeminfo::GetSystemLanguage()));
    report.deviceType = 1;
    report.deviceVRAM = int32_t(caps.videoMemoryMB);
    CopyStrings(report.enabledVRDevices, build->GetEnabledVRDevices());

    report.gpuAPI = m_GraphicsAPI;
    report.gpuCaps = m_GpuCaps;
    report.gpuCopyTextureSupport = caps.copyTextureSupport;
    report.gpuDeviceID = int32_t(caps.deviceID);
    report.gpuVendorID = int32_t(caps.vendorID);
    Assign(report.gpuDriver, caps.driverLibraryString);
    report.gpuMaxCubemapSize = int32_t(caps.maxCubeMapSize);
    report.gpuMaxTextureSize = int32_t(caps.maxTextureSize);
    Assign(report.gfx, caps.rendererString);
    report.gpuShaderCaps = uint32_t(GetShaderLevelFromRequirements(caps.shaderCaps));
    report.gpuSupportedRenderTargetCount = int32_t(caps.maxColorRenderTargets);
    Assign(report.gpuVendor, caps.vendorString);
    report.gpuVersion = VersionWithoutDriver(caps.versionString, caps.driverLibraryString);

    static const int32_t kRenderFormats[] = {144, 145, 48, 52, 75, 49, 46};
    uint32_t renderSupport = 0x1u | (caps.hasMSAARenderTextures ? 0x100u : 0u);
    for (size_t i = 0; i < sizeof(kRenderFormats) / sizeof(kRenderFormats[0]); ++i)
        renderSupport |= Supports(caps, kRenderFormats[i], kFormatUsageRender) ? 1u << (i + 1) : 0u;
    report.gpuRenderTextureSupport = renderSupport;
    struct FormatBit { uint32_t bit; int32_t format; };
    static const FormatBit kTextureFormats[] = {{1, 101}, {2, 113}, {3, 118}, {5, 124}, {6, 136}, {7, 52}, {8, 48}, {9, 49}};
    uint32_t textureSupport = 0x1u | 0x10u;
    for (const FormatBit& entry : kTextureFormats)
        textureSupport |= Supports(caps, entry.format, kFormatUsageSample) ? 1u << entry.bit : 0u;
    report.gpuTextureFormatSupport = textureSupport;

    report.isEditor = false;
    report.isFullscreen = screen != nullptr && screen->IsFullScreen();
    report.isWSARemote = player->isWsaHolographicRemotingEnabled;
    report.isARApp = IsARKitLoaded();
    Assign(report.localProjectId, GUIDToString(player->productGUID));
    report.osFamily = systeminfo::GetOperatingSystemFamily();
    Assign(report.os, systeminfo::GetOperatingSystem());
    Assign(report.platform, GetPlayerPlatformName());
    report.platformId = uint32_t(systeminfo::GetRuntimePlatform());
    Assign(report.appId, GetCloudProjectId());
    report.screenOrientation = screen != nullptr ? screen->GetScreenOrientation() : 0;
    report.scriptingBackend.assign("Ravlik");
    if (const AnalyticsSessionService* session = GetAnalyticsSessionServicePtr())
        report.sessionId = session->GetSessionId();
    report.sdkVersion.assign(GetEngineVersion());
    report.sdkVersionFull.assign(GetEngineVersionWithBuildId());
    // Empty unless a VR module reports an active device (none does in this player).
    IVRModule* vr = GetVRModule();
    const bool vrActive = vr != nullptr && vr->IsActive();
    const char* vrName = vrActive ? vr->GetDeviceName() : nullptr;
    const char* vrModel = vrActive ? vr->GetDeviceModel() : nullptr;
    report.vrDeviceName.assign(vrName != nullptr ? vrName : "");
    report.vrDeviceModel.assign(vrModel != nullptr ? vrModel : "");

    if (!withLogs)
        return;
    report.logMessages = m_LogBuffer.GetEntries();
    report.userMetadata.clear();
    for (const MetadataMap::value_type& pair : m_UserMetadata)
    {
        CrashReportUserMetadata entry;
        Assign(entry.key, pair.first);
        Assign(entry.value, pair.second);
        report.userMetadata.push_back(entry);
    }
}
