// The kernel values the platform's sysctl interface answers, from the simulated device
// (Kits/Sim) and the host: "hw.machine" (the model identifier), hw.ncpu (6, 3), kern.boottime
// (1, 21) and the traced flag of kern.proc.pid (1, 14, 1, pid). Reading only: a new value is
// refused (EPERM). Follows the platform's calling convention: with a null output the size is
// reported; a too small output fails with ENOMEM.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/time.h>

#ifndef CTL_KERN
#define CTL_KERN 1
#endif
#ifndef CTL_HW
#define CTL_HW 6
#endif
#ifndef KERN_BOOTTIME
#define KERN_BOOTTIME 21
#endif
#ifndef KERN_PROC
#define KERN_PROC 14
#endif
#ifndef KERN_PROC_PID
#define KERN_PROC_PID 1
#endif
#ifndef HW_NCPU
#define HW_NCPU 3
#endif
#ifndef P_TRACED
#define P_TRACED 0x00000800
#endif

struct extern_proc
{
    int32_t p_flag;
    int32_t p_pid;
};

struct kinfo_proc
{
    extern_proc kp_proc;
};

int sysctl(int* name, unsigned int nameLength, void* oldValue, size_t* oldLength, void* newValue, size_t newLength);
int sysctlbyname(const char* name, void* oldValue, size_t* oldLength, void* newValue, size_t newLength);
