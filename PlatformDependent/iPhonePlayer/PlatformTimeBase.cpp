#include "Kits/System/MachTime.h"
#include "Runtime/Profiler/TimeBase.h"

void GetPlatformTimeBase(uint32_t& numerator, uint32_t& denominator)
{
    mach_timebase_info_data_t info = {0, 0};
    if (mach_timebase_info(&info) != 0)
        info = {0, 0};
    numerator = info.numer;
    denominator = info.denom;
}
