// Stand-in for the platform's process information: hardware and uptime queries.
#pragma once
#include <cstdint>

namespace Foundation
{
// Installed physical memory in bytes.
uint64_t ProcessInfoPhysicalMemory();
// Number of active processors; the override (when above 0) lets tests pose as other devices.
uint32_t ProcessInfoProcessorCount();
void ProcessInfoSetProcessorCountOverride(uint32_t count);
void ProcessInfoSetPhysicalMemoryOverride(uint64_t bytes);
// Seconds since the system booted (monotonic).
double ProcessInfoSystemUptime();
}
