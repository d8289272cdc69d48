// The engine's crash-report service object. It watches the log for script exceptions, keeps a
// short ring of recent log messages, posts each new exception as a report's JSON to
// "<event URL>/api/v2/projects/<cloud project id>/reports", counts repeats of the same exception
// (by ComputeExceptionHash) and posts the counts later, and on its first enabling settings sends
// the native crash the crash reporter recorded in an earlier run. It does nothing until its
// settings enable it; this player has no connect settings, so the process-wide instance stays off.
//
// Threads: log messages arrive on whichever thread logged them; exceptions are handled, and
// their reports sent, under the uploader's recursive lock on that thread. A line logged while a
// report is being sent on the same thread only joins the ring. Settings and the other hooks run
// on the main thread. Failed posts are neither noticed nor retried.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include "Modules/CrashReporting/CrashReport.h"
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"

// The crash-reporting block of the connect settings.
struct CrashReportingSettings
{
    bool enabled = false;
    // The service's base address.
    basic_string eventURL;
    uint32_t logBufferSize = 0;
};

// The block of the connect settings manager (global manager 17); null, as this player registers
// no class for that manager.
const CrashReportingSettings* GetCrashReportingSettings();

// The recent non-exception log messages: a ring of slots (10 at first, at most 50) with its own
// lock. Any thread.
class CrashReportLogBuffer
{
public:
    static constexpr uint32_t kDefaultCapacity = 10;
    static constexpr uint32_t kMaxCapacity = 50;

    CrashReportLogBuffer();

    // Nothing when n equals the capacity or exceeds kMaxCapacity; else keeps the newest entries
    // that fit, in order, from slot 0.
    void SetCapacity(uint32_t n);
    uint32_t GetCapacity() const;
    // Into the slot at the write position (the message cut to 1024 characters); nothing at
    // capacity 0.
    void Add(basic_string_ref message, int64_t timestamp, uint32_t frame, int16_t type);
    // A copy of the entries, oldest first.
    dynamic_array<CrashReportLogMessage> GetEntries() const;
    int32_t GetWritePosition() const;

private:
    dynamic_array<CrashReportLogMessage> GetEntriesLocked() const;

    bool m_Wrapped = false;
    int32_t m_WritePosition = 0;
    dynamic_array<CrashReportLogMessage> m_Slots{MemLabelIdentifier::CrashReporter};
    mutable Mutex m_Lock;
};

class CrashReportUploader
{
public:
    // The stored reports: one per distinct exception; a flush follows when there are more.
    static constexpr size_t kMaxStoredReports = 100;
    // A flush follows when one exception repeated more often.
    static constexpr uint32_t kMaxRepeats = 10000;

    // The process-wide instance, made by the engine's static initialisation; null outside it.
    static CrashReportUploader* Get();

    // Off, with an empty address and a ring of 10; registers its six hooks.
    CrashReportUploader();
    // Clears initialised and removes every hook that is registered.
    ~CrashReportUploader();
    CrashReportUploader(const CrashReportUploader&) = delete;
    CrashReportUploader& operator=(const CrashReportUploader&) = delete;

    // SetSettings with the connect settings' crash-reporting block, when there is one.
    void ApplySettings();
    // Nothing but the enabled flag unless enabled; else the upload address, the ring's size, the
    // graphics values, and the first time the pending report of the previous run.
    void SetSettings(const CrashReportingSettings& settings);
    // Resizes the ring up to 50. A larger size changes nothing and answers false, with an
    // ArgumentException for a script in error when error is given.
    bool SetLogBufferSize(uint32_t size, ScriptingExceptionPtr* error = nullptr);
    // The log hook's work: exceptionType is the exception's class name for script exceptions.
    void OnLogMessage(const char* exceptionType, const char* message, const char* stackTrace, LogType logType);
    // Posts every stored report that has repeats, then forgets them all; the number posted.
    int32_t SendStoredReports();
    // Posts the crash reporter's pending report of the previous run, if there is one.
    void SendPendingCrashReport();
    // Prints "Uploading Crash Report" and posts the report's JSON when web requests exist.
    void SendReport(const CrashReport& report);
    // The application and device block of a report, and with logs its log messages and user
    // metadata. Nothing without both build and player settings.
    void BuildAppInfoJson(CrashReport& report, bool withLogs);

    bool IsInitialized() const { return m_Initialized.load(std::memory_order_relaxed); }
    bool IsEnabled() const { return m_Enabled.load(std::memory_order_relaxed); }
    const basic_string& GetUploadURL() const { return m_UploadURL; }
    const CrashReportLogBuffer& GetLogBuffer() const { return m_LogBuffer; }
    size_t GetStoredReportCount();

private:
    struct HashOrder
    {
        bool operator()(const Hash128& a, const Hash128& b) const
        {
            return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0] : a.hashData.u64[1] < b.hashData.u64[1];
        }
    };
    typedef std::map<Hash128, CrashReport, HashOrder, StlLabelAllocator<std::pair<const Hash128, CrashReport>, MemLabelIdentifier::CrashReporter>>
        ReportMap;
    typedef std::map<basic_string, basic_string, std::less<basic_string>,
        StlLabelAllocator<std::pair<const basic_string, basic_string>, MemLabelIdentifier::CrashReporter>>
        MetadataMap;

    void RegisterCallbacks();
    void UnregisterCallbacks();
    void ReregisterLogHook();
    void OnException(const char* type, const char* message, const char* stackTrace);
    void Flush();

    static void AfterPlayerGraphicsInitialized(void* self);
    static void ApplicationStateChanged(void* self, int32_t code);
    static void BeforePlayerCleanup(void* self);
    static void LogHookRefresh(void* self);
    static void LogHookRefreshAtCleanup(void* self);
    static void LogMessage(void* self, const LogEntry& entry, LogType type, bool isMainThread);

    // Read by the log hook on any thread.
    std::atomic<bool> m_Initialized{false};
    std::atomic<bool> m_Enabled{false};
    basic_string m_UploadURL{MemLabelIdentifier::CrashReporter};
    Mutex m_Lock;
    ReportMap m_Reports;
    CrashReportLogBuffer m_LogBuffer;
    MetadataMap m_UserMetadata;
    uint32_t m_GraphicsAPI = 0;
    uint32_t m_GpuCaps = 0;
};
