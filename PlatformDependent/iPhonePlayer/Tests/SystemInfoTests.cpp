#include <gtest/gtest.h>
#include "Kits/Foundation/ProcessInfo.h"
#include "Runtime/Utilities/SystemInfo.h"

TEST(SystemInfo, PhysicalMemoryIsReportedInWholeMegabytes)
{
    const struct { uint64_t bytes; int megabytes; } cases[] = {
        {uint64_t(3) << 30, 3072},
        {(uint64_t(2048) << 20) - 1, 2047}, // the job allocators pick their block size at 2048
        {uint64_t(1) << 20, 1},
    };
    for (const auto& c : cases)
    {
        Foundation::ProcessInfoSetPhysicalMemoryOverride(c.bytes);
        EXPECT_EQ(c.megabytes, systeminfo::GetPhysicalMemoryMB());
    }
    Foundation::ProcessInfoSetPhysicalMemoryOverride(0);
    EXPECT_EQ(int(Foundation::ProcessInfoPhysicalMemory() >> 20), systeminfo::GetPhysicalMemoryMB());
}

TEST(SystemInfo, ProcessorCountIsQueriedOnce)
{
    const int count = systeminfo::GetProcessorCount();
    EXPECT_GE(count, 1);
    Foundation::ProcessInfoSetProcessorCountOverride(uint32_t(count) + 3);
    EXPECT_EQ(count, systeminfo::GetProcessorCount());
    Foundation::ProcessInfoSetProcessorCountOverride(0);
}

TEST(SystemInfo, TimeSinceStartupCountsFromTheFirstCall)
{
    const double first = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    const double later = GetTimeSinceStartup();
    EXPECT_GE(later, first);
    EXPECT_LT(later, first + 60.0);
}
