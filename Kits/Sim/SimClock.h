// The kits' clock. Real time by default; in virtual time the clock stands still until the
// simulator (or a test) advances it, so runs are deterministic and never sleep.
#pragma once
#include <cstdint>

namespace kits::sim
{
// Switching to virtual time starts it at the current uptime rounded up to whole seconds (or at
// the virtual time left before, when that is later); switching back to real time goes on from
// the virtual time when it ran ahead of the real clock. Either way the uptime never goes back.
void SetVirtualTime(bool enabled);
// Switches virtual time on at a fixed uptime, the same in every run: a process that reads no
// clock before (the player's --kits-virtual-time) repeats its times and dates exactly.
void StartVirtualTimeAtFixedUptime();
// The fixed uptime of StartVirtualTimeAtFixedUptime, in seconds after the virtual boot.
constexpr double kVirtualStartUptime = 1000.0;
bool IsVirtualTime();

// Seconds since the (simulated) boot, monotonic: CLOCK_BOOTTIME in real time (later by the
// virtual time's lead, once virtual time ran ahead of it).
double Uptime();
// Uptime in nanoseconds.
int64_t UptimeNanoseconds();
// Virtual time only: moves the clock forward (negative steps are ignored).
void AdvanceTime(double seconds);
void AdvanceTimeTo(double uptimeSeconds);

// Frames the application has run: the layer that runs them notes each one, and the driver's
// --kits-frames N waits for N of them (an application may skip refreshes).
void NoteFrame();
int64_t NotedFrames();

// Wall-clock seconds since 1970: the host's clock in real time, the virtual boot time plus
// the uptime in virtual time.
double WallClock();
// Wall-clock seconds of the boot: /proc/stat's btime in real time (0 when unreadable).
double BootTime();
}
