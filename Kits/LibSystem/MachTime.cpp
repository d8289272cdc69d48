#include "Kits/LibSystem/MachTime.h"
#include <ctime>

uint64_t mach_absolute_time()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}
