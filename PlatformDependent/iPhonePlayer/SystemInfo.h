// Device and process queries of the platform layer.
#pragma once
#include <cstdint>

namespace systeminfo
{
// The device's physical memory in megabytes.
int GetPhysicalMemoryMB();
// The number of processors, from the hardware query made once.
int GetProcessorCount();
}

// Seconds since the first call (which returns 0 and records the base), from the system uptime.
double GetTimeSinceStartup();
