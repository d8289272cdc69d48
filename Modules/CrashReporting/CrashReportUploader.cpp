#include "Modules/CrashReporting/CrashReportUploader.h"
#include "Modules/CrashReporting/CrashReport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"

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

void ApplyCrashReportSettingsAfterGraphics()
{
    if (CrashReportUploader* uploader = CrashReportUploader::Get())
        uploader->ApplySettings();
}
}

CrashReportUploader* CrashReportUploader::Get()
{
    return s_CrashReportUploader.Get<CrashReportUploader>();
}

CrashReportUploader::CrashReportUploader()
{
    GlobalCallbacks::Get().afterPlayerGraphicsInitialized.Register(&ApplyCrashReportSettingsAfterGraphics);
}

CrashReportUploader::~CrashReportUploader()
{
    m_Initialized = false;
    GlobalCallbacks::Get().afterPlayerGraphicsInitialized.Unregister(&ApplyCrashReportSettingsAfterGraphics);
}

void CrashReportUploader::ApplySettings()
{
    // The crash-reporting block belongs to the connect settings manager (global manager 17).
    // This player registers no class for it, so that slot is always empty, there is no block to
    // hand on and crash reporting stays off.
}

void CrashReportUploader::SetSettings(const CrashReportingSettings& settings)
{
    m_Enabled = settings.enabled;
    if (!m_Enabled)
        return;
    const PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    m_UploadURL = FormatString("%s/api/v2/projects/%s/reports", settings.eventURL.c_str(),
        playerSettings != nullptr ? playerSettings->cloudProjectId.c_str() : "");
    if (!m_Initialized)
    {
        SendPendingCrashReport();
        m_Initialized = true;
    }
}

void CrashReportUploader::SendPendingCrashReport()
{
    CrashReport* report = LoadPendingCrashReport();
    if (report == nullptr)
        return;
    SendReport(*report);
    KESTU_DELETE(report, MemLabelIdentifier::CrashReporter);
}

void CrashReportUploader::SendReport(const CrashReport&)
{
    PrintConsole("Uploading Crash Report\n");
    // The report's JSON is posted through a web request; this player has no web request module,
    // so no request can be made and the report goes no further.
}
