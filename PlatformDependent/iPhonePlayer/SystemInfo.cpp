#include "PlatformDependent/iPhonePlayer/SystemInfo.h"
#include "Kits/Foundation/ProcessInfo.h"
#include <mutex>

namespace systeminfo
{
int GetPhysicalMemoryMB()
{
    return int(Foundation::ProcessInfoPhysicalMemory() >> 20);
}

int GetProcessorCount()
{
    static const int count = int(Foundation::ProcessInfoProcessorCount());
    return count;
}
}

double GetTimeSinceStartup()
{
    static std::once_flag once;
    static double base;
    const double now = Foundation::ProcessInfoSystemUptime();
    std::call_once(once, [now] { base = now; });
    // A thread that read the clock just before the first call finished must not go negative.
    return now > base ? now - base : 0.0;
}
