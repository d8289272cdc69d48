// Information about the process and the (simulated) device it runs on.
#pragma once
#include <cstdint>
#include "Kits/Foundation/NSString.h"

class NSProcessInfo : public NSObject
{
    KITS_OBJC_CLASS(NSProcessInfo, NSObject)

public:
    static NSProcessInfo* processInfo();

    // The simulated memory, else the host's (pages x page size).
    uint64_t physicalMemory() const;
    // The simulated processor count, else the host's active processors.
    NSUInteger processorCount() const;
    NSUInteger activeProcessorCount() const { return processorCount(); }
    // Seconds since the (simulated) boot.
    NSTimeInterval systemUptime() const;
    kits::Ref<NSString> processName() const;
    int processIdentifier() const;
};
