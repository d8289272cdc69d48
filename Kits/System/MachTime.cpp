#include "Kits/System/MachTime.h"
#include <ctime>

uint64_t mach_absolute_time()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

int mach_timebase_info(mach_timebase_info_data_t* info)
{
    info->numer = 1;
    info->denom = 1;
    return 0;
}
