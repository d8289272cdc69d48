// The platform's crash reporter: on a fatal signal it writes a pending report file (JSON) into
// a folder chosen at installation; the next run parses that file. The file holds the signal,
// the crashed thread's frames, the loaded images (ELF build-ids as UUIDs, the main executable
// first), the managed exception handed over before the process stopped, log messages and user
// metadata.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kits::crashreporter
{
// The pending report's name inside the crash-report folder.
extern const char* const kPendingReportFileName;
// Larger files are refused by the parser: no report the writer makes comes near it.
constexpr size_t kMaxReportBytes = size_t(32) << 20;

struct Signal
{
    std::string name;
    std::string code;
    uint64_t address = 0;
};

struct Thread
{
    uint32_t number = 0;
    bool crashed = false;
    // Instruction pointers, innermost first.
    std::vector<uint64_t> frames;
};

struct Image
{
    uint64_t base = 0;
    uint64_t size = 0;
    std::string name;
    std::string uuid;
};

struct ManagedException
{
    std::string type;
    std::string message;
    std::string stackTrace;
};

struct LogMessage
{
    std::string message;
    uint64_t timestamp = 0;
    int32_t frame = 0;
    int32_t type = 0;
};

struct UserMetadata
{
    std::string key;
    std::string value;
};

// The device's instruction pointers carry pointer-authentication bits above bit 35.
constexpr uint32_t kDeviceAddressBits = 36;

struct Report
{
    // The width of the addresses of the process that crashed; bits above it are not address.
    uint32_t addressBits = kDeviceAddressBits;
    Signal signal;
    std::vector<Thread> threads;
    std::vector<Image> images;
    bool hasManagedException = false;
    ManagedException managedException;
    std::vector<LogMessage> logMessages;
    std::vector<UserMetadata> userMetadata;
};

// False with a description in error when a report of that many bytes is refused unread.
bool CheckReportSize(uint64_t length, std::string& error);
// The file's text for a report.
std::string WriteReport(const Report& report);
// False with a description in error for anything that is not a whole report of this format.
bool ParseReport(const void* bytes, size_t length, Report& report, std::string& error);

// Installs the writer for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP (creating the
// folder). After writing it restores the handler that was installed before and raises the
// signal again. Install it before the managed runtime sets its own handlers, which then chain
// to it for crashes outside managed code. False when the folder cannot be made.
bool InstallFatalSignalWriter(const char* folder);
void UninstallFatalSignalWriter();
// The managed exception that is about to end the process; the next report written carries it.
void SetManagedException(const char* type, const char* message, const char* stackTrace);
}
