// Crash reporting on the device. The crash reporter (Kits/CrashReporter) leaves a pending report
// in the crash-report folder when the process dies of a fatal signal; the next run collects it
// (LoadPendingCrashReport, declared with the report record) when crash reporting is switched on.
#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Utilities/BasicString.h"

namespace kits::crashreporter
{
struct Image;
struct Report;
}

// "CrashReports" in the last of the user's caches folders.
basic_string GetCrashReportFolder();

// Installs the crash reporter's fatal-signal writer over the crash-report folder. Call it once at
// process start, before the managed runtime installs its signal handlers (they chain to it for
// crashes outside managed code). False when the folder cannot be made.
bool InstallCrashReporter();

// The image of a report that holds an address: the first image, in report order, whose range
// holds the address's low bits (36 on the device, whose higher bits carry pointer
// authentication; the report states the width). isFirst: whether that is the report's first image.
const kits::crashreporter::Image* FindImageForAddress(const kits::crashreporter::Report& report, uint64_t address, bool& isFirst);

// FindImageForAddress for many addresses of one report: an index over the report's images
// (which must outlive it), built once in O(n log n), each look-up a binary search.
class CrashImageLookup
{
public:
    explicit CrashImageLookup(const kits::crashreporter::Report& report);
    const kits::crashreporter::Image* Find(uint64_t address, bool& isFirst) const;
    // The bits of an instruction pointer that are address.
    uint64_t AddressMask() const { return m_AddressMask; }

private:
    struct Piece
    {
        uint64_t start;
        uint64_t end;
        size_t image;
    };
    const std::vector<kits::crashreporter::Image>* m_Images;
    uint64_t m_AddressMask;
    std::vector<Piece> m_Pieces;
};
