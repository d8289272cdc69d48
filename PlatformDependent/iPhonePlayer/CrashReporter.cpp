// Crash reporting on the device: the crash reporter's fatal-signal writer, the collection of
// the report a crashed run left behind, and the store of the managed exception that is about to
// end the process.
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include "Kits/CrashReporter/CrashReporter.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSValue.h"
#include "Modules/CrashReporting/CrashReport.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
bool s_HasManagedException = false;
char* s_ManagedExceptionType = nullptr;
char* s_ManagedExceptionMessage = nullptr;
char* s_ManagedExceptionStackTrace = nullptr;

void ReplaceManagedExceptionText(char*& slot, const char* text)
{
    free(slot);
    slot = strdup(text != nullptr ? text : "");
}

CrashReportFrame ConvertCrashFrame(const CrashImageLookup& images, uint64_t pc)
{
    CrashReportFrame frame;
    frame.absolutePC = pc;
    bool isFirst = false;
    if (const kits::crashreporter::Image* image = images.Find(pc, isFirst))
    {
        frame.imageUUID = image->uuid.c_str();
        frame.imageName = image->name.c_str();
        frame.imageBaseAddress = image->base;
        frame.isUserImage = isFirst;
        // The offset inside the image: the masked address is what lies within it.
        frame.relativePC = (pc & images.AddressMask()) - image->base;
    }
    else
    {
        frame.imageName = "Unknown";
        frame.relativePC = 0;
    }
    return frame;
}

CrashReport* ConvertCrashReport(const kits::crashreporter::Report& parsed)
{
    CrashReport* report = KESTU_NEW(CrashReport, MemLabelIdentifier::CrashReporter);
    report->hasNativeCrash = true;
    CrashReportNativeCrash& crash = report->nativeCrash;
    crash.signalName = parsed.signal.name.c_str();
    crash.signalCode = parsed.signal.code.c_str();
    crash.signalAddress = parsed.signal.address;
    crash.signalPC = 0;
    const CrashImageLookup images(parsed);
    for (const kits::crashreporter::Thread& source : parsed.threads)
    {
        if (crash.threads.size() >= CrashReportNativeCrash::kMaxThreads)
            break; // the record would drop every further thread
        CrashReportThread thread;
        thread.number = source.number;
        thread.crashed = source.crashed;
        for (uint64_t pc : source.frames)
            if (!thread.AddFrame(ConvertCrashFrame(images, pc)))
                break;
        crash.AddThread(thread);
    }
    if (parsed.hasManagedException)
    {
        report->hasManagedException = true;
        report->SetManagedException(parsed.managedException.type.c_str(), parsed.managedException.message.c_str(),
            parsed.managedException.stackTrace.c_str());
    }
    report->logMessages.clear();
    for (const kits::crashreporter::LogMessage& message : parsed.logMessages)
        report->logMessages.push_back(CrashReportLogMessage(message.message.c_str(), int64_t(message.timestamp),
            uint32_t(message.frame), int16_t(message.type)));
    report->userMetadata.clear();
    for (const kits::crashreporter::UserMetadata& pair : parsed.userMetadata)
    {
        CrashReportUserMetadata entry;
        entry.key = pair.key.c_str();
        entry.value = pair.value.c_str();
        report->userMetadata.push_back(entry);
    }
    return report;
}

// A report that cannot be parsed would fail the same way at every start: it goes aside.
void MovePendingReportAside(const basic_string& path)
{
    const basic_string aside = path + ".corrupt";
    if (rename(path.c_str(), aside.c_str()) == 0)
        PrintConsole("CrashReporter: Moved unreadable crash report aside: %s\n", aside.c_str());
    else
        PrintConsole("CrashReporter: Failed to move unreadable crash report aside: %s - Error: %s\n", path.c_str(), strerror(errno));
}
}

CrashImageLookup::CrashImageLookup(const kits::crashreporter::Report& report)
    : m_Images(&report.images)
    , m_AddressMask(report.addressBits >= 64 ? ~uint64_t(0) : (uint64_t(1) << report.addressBits) - 1)
{
    // Disjoint pieces of the address space, each won by the first image (in report order) that
    // covers it: one sweep over the sorted starts and ends.
    struct Edge { uint64_t at; bool opens; size_t image; };
    std::vector<Edge> edges;
    edges.reserve(m_Images->size() * 2);
    for (size_t i = 0; i < m_Images->size(); ++i)
    {
        const kits::crashreporter::Image& image = (*m_Images)[i];
        if (image.size == 0 || image.base + image.size < image.base)
            continue;
        edges.push_back({image.base, true, i});
        edges.push_back({image.base + image.size, false, i});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
    std::set<size_t> open;
    for (size_t e = 0; e < edges.size();)
    {
        const uint64_t at = edges[e].at;
        for (; e < edges.size() && edges[e].at == at; ++e)
        {
            if (edges[e].opens)
                open.insert(edges[e].image);
            else
                open.erase(edges[e].image);
        }
        if (!open.empty() && e < edges.size())
            m_Pieces.push_back({at, edges[e].at, *open.begin()});
    }
}

const kits::crashreporter::Image* CrashImageLookup::Find(uint64_t address, bool& isFirst) const
{
    isFirst = false;
    const uint64_t masked = address & m_AddressMask;
    auto it = std::upper_bound(m_Pieces.begin(), m_Pieces.end(), masked, [](uint64_t a, const Piece& p) { return a < p.start; });
    if (it == m_Pieces.begin())
        return nullptr;
    --it;
    if (masked >= it->end)
        return nullptr;
    isFirst = it->image == 0;
    return &(*m_Images)[it->image];
}

const kits::crashreporter::Image* FindImageForAddress(const kits::crashreporter::Report& report, uint64_t address, bool& isFirst)
{
    return CrashImageLookup(report).Find(address, isFirst);
}

basic_string GetCrashReportFolder()
{
    const kits::Ref<NSArray> folders = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    const NSString* caches = folders->count() != 0 ? kits::Cast<NSString>(folders->objectAtIndex(folders->count() - 1)) : nullptr;
    return AppendPathName(caches != nullptr ? caches->utf8().c_str() : "", "CrashReports");
}

CrashReport* LoadPendingCrashReport()
{
    const basic_string path = AppendPathName(GetCrashReportFolder(), kits::crashreporter::kPendingReportFileName);
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
    {
        PrintConsole("CrashReporter: No pending report exists at %s\n", path.c_str());
        return nullptr;
    }
    // The size is checked before anything is read: the file is outside data.
    std::string error;
    if (S_ISREG(status.st_mode) && !kits::crashreporter::CheckReportSize(uint64_t(status.st_size), error))
    {
        PrintConsole("CrashReporter: Could not parse crash report: %s\n", error.c_str());
        MovePendingReportAside(path);
        return nullptr;
    }
    const kits::Ref<NSData> data = NSData::dataWithContentsOfFile(path.c_str(), &error);
    if (data == nullptr)
    {
        PrintConsole("CrashReporter: failed to load crash report data: %s\n", error.c_str());
        return nullptr;
    }
    kits::crashreporter::Report parsed;
    if (!kits::crashreporter::ParseReport(data->bytes(), data->length(), parsed, error))
    {
        PrintConsole("CrashReporter: Could not parse crash report: %s\n", error.c_str());
        MovePendingReportAside(path);
        return nullptr;
    }
    CrashReport* report = ConvertCrashReport(parsed);
    if (unlink(path.c_str()) == 0)
        PrintConsole("CrashReporter: Successfully deleted pending crash report after sending it: %s\n", path.c_str());
    else
        PrintConsole("CrashReporter: Failed to delete pending crash report after sending it: %s - Error: %s\n", path.c_str(), strerror(errno));
    return report;
}

bool InstallCrashReporter()
{
    return kits::crashreporter::InstallFatalSignalWriter(GetCrashReportFolder().c_str());
}

void StoreManagedExceptionInfo(const char* type, const char* message, const char* stackTrace)
{
    ReplaceManagedExceptionText(s_ManagedExceptionType, type);
    ReplaceManagedExceptionText(s_ManagedExceptionMessage, message);
    ReplaceManagedExceptionText(s_ManagedExceptionStackTrace, stackTrace);
    s_HasManagedException = true;
    // The crash reporter writes them into the report of the crash that follows.
    kits::crashreporter::SetManagedException(s_ManagedExceptionType, s_ManagedExceptionMessage, s_ManagedExceptionStackTrace);
}

bool GetStoredManagedExceptionInfo(const char*& type, const char*& message, const char*& stackTrace)
{
    type = s_ManagedExceptionType;
    message = s_ManagedExceptionMessage;
    stackTrace = s_ManagedExceptionStackTrace;
    return s_HasManagedException;
}
