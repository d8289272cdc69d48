// One crash report for the crash-report service: a managed exception a script raised, or a
// native crash the crash reporter recorded in an earlier run, with recent log messages and user
// metadata. Texts and lists carry their service limits.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

struct CrashReportManagedException
{
    static constexpr size_t kMaxMessageLength = 1024;
    static constexpr size_t kMaxStackTraceLength = 65535;

    basic_string type{MemLabelIdentifier::CrashReporter};
    basic_string message{MemLabelIdentifier::CrashReporter};
    basic_string stackTrace{MemLabelIdentifier::CrashReporter};
};

struct CrashReportFrame
{
    basic_string imageUUID{MemLabelIdentifier::CrashReporter};
    basic_string imageName{MemLabelIdentifier::CrashReporter};
    uint64_t imageBaseAddress = 0;
    basic_string pdbName{MemLabelIdentifier::CrashReporter};
    bool isUserImage = false;
    uint64_t absolutePC = 0;
    uint64_t relativePC = 0;
    bool managed = false;
    basic_string managedFrameDesc{MemLabelIdentifier::CrashReporter};
};

struct CrashReportThread
{
    static constexpr size_t kMaxFrames = 2048;

    // Appends a copy; false (and nothing added) once the thread holds kMaxFrames.
    bool AddFrame(const CrashReportFrame& frame);

    uint32_t number = 0;
    basic_string name{MemLabelIdentifier::CrashReporter};
    bool crashed = false;
    dynamic_array<CrashReportFrame> frames{MemLabelIdentifier::CrashReporter};
};

struct CrashReportNativeCrash
{
    static constexpr size_t kMaxThreads = 1024;

    // Appends a copy; false (and nothing added) once the crash holds kMaxThreads.
    bool AddThread(const CrashReportThread& thread);

    basic_string signalName{MemLabelIdentifier::CrashReporter};
    basic_string signalCode{MemLabelIdentifier::CrashReporter};
    uint64_t signalAddress = 0;
    uint64_t signalPC = 0;
    dynamic_array<CrashReportThread> threads{MemLabelIdentifier::CrashReporter};
};

struct CrashReportLogMessage
{
    static constexpr size_t kMaxMessageLength = 1024;

    CrashReportLogMessage() = default;
    // The message is cut to kMaxMessageLength characters.
    CrashReportLogMessage(const char* text, int64_t timestamp, uint32_t frame, int16_t type);

    basic_string message{MemLabelIdentifier::CrashReporter};
    int64_t timestamp = 0;
    uint32_t frame = 0;
    int16_t type = 0;
};

struct CrashReportUserMetadata
{
    basic_string key{MemLabelIdentifier::CrashReporter};
    basic_string value{MemLabelIdentifier::CrashReporter};
};

class CrashReport
{
public:
    // Copies the texts, the message cut to 1024 characters and the stack trace to 65535; the
    // caller sets hasManagedException.
    void SetManagedException(const char* type, const char* message, const char* stackTrace);
    // The compact JSON text of the report: "managed_exception" and "native_crash" only when
    // their flags are set; "log_messages" and "user_metadata" always, empty as [].
    basic_string ToJson() const;

    bool hasManagedException = false;
    CrashReportManagedException managedException;
    bool hasNativeCrash = false;
    CrashReportNativeCrash nativeCrash;
    dynamic_array<CrashReportLogMessage> logMessages{MemLabelIdentifier::CrashReporter};
    dynamic_array<CrashReportUserMetadata> userMetadata{MemLabelIdentifier::CrashReporter};
};

// The platform layer implements it: the pending report of the crash reporter from the previous
// run, converted, with the file deleted; null when there is none or it cannot be read. The
// caller owns the report (label CrashReporter, KESTU_DELETE).
CrashReport* LoadPendingCrashReport();
