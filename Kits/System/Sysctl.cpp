#include "Kits/System/Sysctl.h"
#include <cerrno>
#include <sched.h>
#include <cstring>
#include <string>
#include <unistd.h>
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/System/Debugger.h"

namespace
{
int Answer(const void* value, size_t size, void* oldValue, size_t* oldLength)
{
    if (oldLength == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    if (oldValue == nullptr)
    {
        *oldLength = size;
        return 0;
    }
    if (*oldLength < size)
    {
        errno = ENOMEM;
        return -1;
    }
    memcpy(oldValue, value, size);
    *oldLength = size;
    return 0;
}

int ProcessorCount()
{
    if (const int32_t simulated = kits::sim::GetConfig().processorCount; simulated > 0)
        return simulated;
    // A device runs the process on all of its processors; here the process may be pinned to
    // fewer, and those are the ones it can use.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}

timeval BootTimeValue()
{
    const double bootTime = kits::sim::BootTime();
    timeval value;
    value.tv_sec = time_t(bootTime);
    value.tv_usec = suseconds_t((bootTime - double(value.tv_sec)) * 1e6);
    return value;
}
}

int sysctl(int* name, unsigned int nameLength, void* oldValue, size_t* oldLength, void* newValue, size_t newLength)
{
    if (newValue != nullptr || newLength != 0)
    {
        errno = EPERM;
        return -1;
    }
    if (name != nullptr && nameLength == 2 && name[0] == CTL_HW && name[1] == HW_NCPU)
    {
        const int count = ProcessorCount();
        return Answer(&count, sizeof(count), oldValue, oldLength);
    }
    if (name != nullptr && nameLength == 2 && name[0] == CTL_KERN && name[1] == KERN_BOOTTIME)
    {
        const timeval bootTime = BootTimeValue();
        return Answer(&bootTime, sizeof(bootTime), oldValue, oldLength);
    }
    if (name != nullptr && nameLength == 4 && name[0] == CTL_KERN && name[1] == KERN_PROC && name[2] == KERN_PROC_PID && name[3] == getpid())
    {
        kinfo_proc info = {};
        info.kp_proc.p_pid = name[3];
        info.kp_proc.p_flag = IsDebuggerAttached() ? P_TRACED : 0;
        return Answer(&info, sizeof(info), oldValue, oldLength);
    }
    errno = ENOENT;
    return -1;
}

int sysctlbyname(const char* name, void* oldValue, size_t* oldLength, void* newValue, size_t newLength)
{
    if (name == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    if (strcmp(name, "hw.machine") == 0)
    {
        if (newValue != nullptr || newLength != 0)
        {
            errno = EPERM;
            return -1;
        }
        const std::string& model = kits::sim::GetConfig().modelIdentifier;
        return Answer(model.c_str(), model.size() + 1, oldValue, oldLength);
    }
    int mib[2];
    if (strcmp(name, "hw.ncpu") == 0)
    {
        mib[0] = CTL_HW;
        mib[1] = HW_NCPU;
    }
    else if (strcmp(name, "kern.boottime") == 0)
    {
        mib[0] = CTL_KERN;
        mib[1] = KERN_BOOTTIME;
    }
    else
    {
        errno = ENOENT;
        return -1;
    }
    return sysctl(mib, 2, oldValue, oldLength, newValue, newLength);
}
