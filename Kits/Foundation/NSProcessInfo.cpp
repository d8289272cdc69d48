#include "Kits/Foundation/NSProcessInfo.h"
#include <climits>
#include <unistd.h>
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"

KITS_OBJC_IMPLEMENT_CLASS(NSProcessInfo, nullptr)

NSProcessInfo* NSProcessInfo::processInfo()
{
    static NSProcessInfo* const s_ProcessInfo = new NSProcessInfo();
    return s_ProcessInfo;
}

uint64_t NSProcessInfo::physicalMemory() const
{
    if (const uint64_t simulated = kits::sim::GetConfig().physicalMemory)
        return simulated;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

NSUInteger NSProcessInfo::processorCount() const
{
    if (const int32_t simulated = kits::sim::GetConfig().processorCount; simulated > 0)
        return NSUInteger(simulated);
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? NSUInteger(count) : 1;
}

NSTimeInterval NSProcessInfo::systemUptime() const
{
    return kits::sim::Uptime();
}

kits::Ref<NSString> NSProcessInfo::processName() const
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    std::string path(buffer, length > 0 ? size_t(length) : 0);
    return NSString::string(path.substr(path.rfind('/') + 1));
}

int NSProcessInfo::processIdentifier() const
{
    return int(getpid());
}
