// The engine's crash-report service object: configured by the crash-reporting settings, it
// sends the native crash that the crash reporter recorded during an earlier run the first time
// crash reporting is switched on. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

class CrashReport;

// The crash-reporting block of the connect settings.
struct CrashReportingSettings
{
    bool enabled = false;
    // The service's base address.
    basic_string eventURL;
    uint32_t logBufferSize = 0;
};

class CrashReportUploader
{
public:
    // The process-wide instance, made by the engine's static initialisation; null outside it.
    static CrashReportUploader* Get();

    CrashReportUploader();
    ~CrashReportUploader();

    // Hands the connect settings' crash-reporting block to SetSettings. This player registers
    // no connect settings class, so its manager slot stays empty and crash reporting stays off.
    void ApplySettings();
    // Nothing unless enabled; else builds the upload address and, the first time, sends the
    // pending report of the previous run.
    void SetSettings(const CrashReportingSettings& settings);
    void SendPendingCrashReport();
    // Prints "Uploading Crash Report" and posts the report's JSON when web requests exist.
    void SendReport(const CrashReport& report);

    bool IsInitialized() const { return m_Initialized; }
    bool IsEnabled() const { return m_Enabled; }
    const basic_string& GetUploadURL() const { return m_UploadURL; }

private:
    bool m_Initialized = false;
    bool m_Enabled = false;
    basic_string m_UploadURL{MemLabelIdentifier::CrashReporter};
};
