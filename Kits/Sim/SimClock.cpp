#include "Kits/Sim/SimClock.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace kits::sim
{
namespace
{
std::atomic<bool> s_Virtual{false};
std::atomic<int64_t> s_VirtualUptime{0};
// Added to the real clock once virtual time ran ahead of it and was switched off: the uptime
// never goes back, or whatever measured from a later reading (the startup clock's base) would
// stand still until the real clock caught up.
std::atomic<int64_t> s_RealOffset{0};
std::atomic<int64_t> s_NotedFrames{0};
// The virtual boot: 2020-09-13 12:26:40 UTC, a fixed date so virtual wall clocks repeat.
constexpr double kVirtualBootTime = 1600000000.0;

int64_t RealUptimeNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return int64_t(now.tv_sec) * 1000000000ll + now.tv_nsec;
}

int64_t ShiftedRealUptimeNanoseconds()
{
    return RealUptimeNanoseconds() + s_RealOffset.load(std::memory_order_relaxed);
}
}

void SetVirtualTime(bool enabled)
{
    const bool wasVirtual = s_Virtual.load();
    if (enabled && !wasVirtual)
    {
        // Rounded up, and not below an earlier virtual time: no reading made so far is later.
        constexpr int64_t kSecond = 1000000000ll;
        const int64_t from = std::max(ShiftedRealUptimeNanoseconds(), s_VirtualUptime.load());
        s_VirtualUptime.store((from + kSecond - 1) / kSecond * kSecond);
    }
    if (!enabled && wasVirtual)
    {
        const int64_t ahead = s_VirtualUptime.load() - ShiftedRealUptimeNanoseconds();
        if (ahead > 0)
            s_RealOffset.fetch_add(ahead);
    }
    s_Virtual.store(enabled);
}

void StartVirtualTimeAtFixedUptime()
{
    s_VirtualUptime.store(int64_t(kVirtualStartUptime * 1e9));
    s_Virtual.store(true);
}

bool IsVirtualTime()
{
    return s_Virtual.load(std::memory_order_relaxed);
}

int64_t UptimeNanoseconds()
{
    if (s_Virtual.load(std::memory_order_relaxed))
        return s_VirtualUptime.load(std::memory_order_relaxed);
    return ShiftedRealUptimeNanoseconds();
}

void NoteFrame()
{
    s_NotedFrames.fetch_add(1, std::memory_order_relaxed);
}

int64_t NotedFrames()
{
    return s_NotedFrames.load(std::memory_order_relaxed);
}

double Uptime()
{
    return double(UptimeNanoseconds()) * 1e-9;
}

void AdvanceTime(double seconds)
{
    if (!s_Virtual.load() || !(seconds > 0.0))
        return;
    s_VirtualUptime.fetch_add(int64_t(seconds * 1e9 + 0.5));
}

void AdvanceTimeTo(double uptimeSeconds)
{
    const int64_t target = int64_t(uptimeSeconds * 1e9 + 0.5);
    int64_t current = s_VirtualUptime.load();
    while (s_Virtual.load() && target > current && !s_VirtualUptime.compare_exchange_weak(current, target))
    {
    }
}

double BootTime()
{
    if (IsVirtualTime())
        return kVirtualBootTime;
    FILE* stat = fopen("/proc/stat", "r");
    if (stat == nullptr)
        return 0.0;
    char line[512];
    double bootTime = 0.0;
    while (fgets(line, sizeof(line), stat) != nullptr)
    {
        if (strncmp(line, "btime ", 6) == 0)
        {
            bootTime = double(strtoll(line + 6, nullptr, 10));
            break;
        }
    }
    fclose(stat);
    return bootTime;
}

double WallClock()
{
    if (IsVirtualTime())
        return kVirtualBootTime + Uptime();
    timeval now;
    gettimeofday(&now, nullptr);
    return double(now.tv_sec) + double(now.tv_usec) * 1e-6;
}
}
