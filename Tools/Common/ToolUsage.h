// Command-line errors of the tools: the first line says what is wrong and names the argument,
// the second gives the usage; the exit code of a bad command line is 2.
#pragma once
#include <cstdarg>
#include <cstdio>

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
