// Writes the crash-report fuzz target's seed corpus into the folder given: reports made by the
// crash reporter's own writer, with and without a managed exception.
#include <cstdio>
#include <string>
#include "Kits/CrashReporter/CrashReporter.h"

namespace
{
bool WriteSeed(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && written;
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    using namespace kits::crashreporter;
    Report report;
    report.signal = {"SIGSEGV", "SEGV_MAPERR", 0x10};
    report.threads.push_back({7, true, {0x401000, 0x7f0000001234, 0xF000000401008}});
    report.threads.push_back({8, false, {}});
    report.images.push_back({0x400000, 0x2000, "/app/player", "0011aabb"});
    report.images.push_back({0x7f0000000000, 0x100000, "/lib/libc.so.6", ""});
    report.logMessages.push_back({"Loading \"level0\"\n", 1700000000000, 3, 3});
    report.userMetadata.push_back({"build", "tag"});
    bool ok = WriteSeed(std::string(argv[1]) + "/native.json", WriteReport(report));
    report.hasManagedException = true;
    report.managedException = {"System.NullReferenceException", "Object reference not set", "at Game.Update ()"};
    ok = WriteSeed(std::string(argv[1]) + "/managed.json", WriteReport(report)) && ok;
    ok = WriteSeed(std::string(argv[1]) + "/empty.json", WriteReport(Report())) && ok;
    return ok ? 0 : 1;
}
