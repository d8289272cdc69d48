#include "Kits/Foundation/ProcessInfo.h"
#include <atomic>
#include <ctime>
#include <unistd.h>

namespace Foundation
{
namespace
{
std::atomic<uint32_t> s_ProcessorCountOverride{0};
std::atomic<uint64_t> s_PhysicalMemoryOverride{0};
}

uint64_t ProcessInfoPhysicalMemory()
{
    if (const uint64_t forced = s_PhysicalMemoryOverride.load())
        return forced;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

uint32_t ProcessInfoProcessorCount()
{
    if (const uint32_t forced = s_ProcessorCountOverride.load())
        return forced;
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? uint32_t(count) : 1;
}

void ProcessInfoSetProcessorCountOverride(uint32_t count) { s_ProcessorCountOverride.store(count); }
void ProcessInfoSetPhysicalMemoryOverride(uint64_t bytes) { s_PhysicalMemoryOverride.store(bytes); }

double ProcessInfoSystemUptime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
}
