// Arbitrary bytes as a pending crash report: the parser answers a report or an error, never
// crashes or reads out of bounds; a parsed report writes back to text that parses the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "Kits/CrashReporter/CrashReporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kits::crashreporter::Report report;
    std::string error;
    if (!kits::crashreporter::ParseReport(data, size, report, error))
        return 0;
    const std::string text = kits::crashreporter::WriteReport(report);
    kits::crashreporter::Report again;
    if (!kits::crashreporter::ParseReport(text.data(), text.size(), again, error) ||
        kits::crashreporter::WriteReport(again) != text)
        abort();
    return 0;
}
