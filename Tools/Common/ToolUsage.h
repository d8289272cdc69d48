// Command lines of the tools: "--help" or "-h" prints the usage on the standard output and exits
// 0; a wrong command line prints what is wrong, naming the argument, then the usage, on the
// standard error, and exits 2.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
inline int ToolUsageError(const char* program, const char* usage, const char* format, ...)
{
    std::fprintf(stderr, "%s: ", program);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "\nusage: %s %s\n", program, usage);
    return 2;
}

// Whether any argument asks for the usage.
inline bool IsToolHelpRequest(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

// The usage (and what follows it, when given) on the standard output; the exit code 0.
inline int ToolUsageHelp(const char* program, const char* usage, const char* details = nullptr)
{
    std::printf("usage: %s %s\n", program, usage);
    if (details != nullptr)
        std::printf("%s\n", details);
    return 0;
}

// A whole decimal number from low to high, the argument's whole text (no sign junk, no rest).
inline bool ParseToolWhole(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= low && out <= high;
}
