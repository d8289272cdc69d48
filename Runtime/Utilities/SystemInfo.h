// Device and process queries. The engine declares what it asks of the platform here; the
// platform layer (PlatformDependent/) answers.
#pragma once
#include <cstdint>

namespace systeminfo
{
// The device's physical memory in megabytes.
int GetPhysicalMemoryMB();
// The number of processors, from the hardware query made once.
int GetProcessorCount();
// Whether a debugger traces this process.
bool IsDebuggerAttached();
// The monotonic machine time: ticks since an arbitrary start.
uint64_t GetMonotonicTicks();
// The 16 bytes of a freshly created random (version 4) UUID, in order.
void CreateRandomUUID(uint8_t (&bytes)[16]);
}

// Seconds since the first call (which returns 0 and records the base), from the system uptime.
double GetTimeSinceStartup();

// The device's identifier for this app's vendor: UTF-8 text, fetched once and cached for the
// life of the process; null when the system gives none.
const char* GetDeviceUniqueIdentifier();

// The main bundle's folder as a UTF-8 path, computed on the first call and cached for the run.
const char* GetApplicationFolderPath();
