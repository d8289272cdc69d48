#include <gtest/gtest.h>
#include <cstdarg>
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"

namespace
{
bool QuietConsole(int, const char*, va_list)
{
    return false;
}
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A listing is read by CTest's test discovery: only the test names go to the output.
    const bool listing = testing::GTEST_FLAG(list_tests);
    if (listing)
        SetConsoleHook(&QuietConsole);
    const bool started = StartManagedTestHost();
    if (listing)
        SetConsoleHook(nullptr);
    if (!started)
        return 1;
    const int result = RUN_ALL_TESTS();
    StopManagedTestHost();
    return result;
}
