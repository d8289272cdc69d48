#include "Runtime/Input/StartupClock.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
StartupClockFunction s_Clock = nullptr;
}

double GetStartupSeconds()
{
    return s_Clock != nullptr ? s_Clock() : GetTimeSinceStartup();
}

void SetStartupClock(StartupClockFunction clock)
{
    s_Clock = clock;
}
