#include "Runtime/Utilities/SystemInfo.h"
#include <cstring>
#include <mutex>
#include "Kits/CoreFoundation/UUID.h"
#include "Kits/Foundation/ProcessInfo.h"
#include "Kits/LibSystem/Debugger.h"
#include "Kits/LibSystem/MachTime.h"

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

bool IsDebuggerAttached()
{
    return ::IsDebuggerAttached();
}

uint64_t GetMonotonicTicks()
{
    return mach_absolute_time();
}

void CreateRandomUUID(uint8_t (&bytes)[16])
{
    const CoreFoundation::UUIDBytes uuid = CoreFoundation::UUIDCreate();
    memcpy(bytes, uuid.bytes, sizeof(bytes));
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
