#include <gtest/gtest.h>
#include <sched.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/utsname.h>
#include <unistd.h>
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/System/Dyld.h"
#include "Kits/System/ExtendedAttributes.h"
#include "Kits/System/Malloc.h"
#include "Kits/System/ProcessHooks.h"
#include "Kits/System/Sysctl.h"

TEST(Sysctl, HardwareMachineFollowsTheSizeProtocol)
{
    kits::sim::Reset();
    kits::sim::GetConfig().modelIdentifier = "iPhone10,3";
    size_t size = 0;
    ASSERT_EQ(0, sysctlbyname("hw.machine", nullptr, &size, nullptr, 0));
    EXPECT_EQ(11u, size);
    char small[4];
    size_t smallSize = sizeof(small);
    EXPECT_EQ(-1, sysctlbyname("hw.machine", small, &smallSize, nullptr, 0));
    EXPECT_EQ(ENOMEM, errno);
    char model[32];
    size = sizeof(model);
    ASSERT_EQ(0, sysctlbyname("hw.machine", model, &size, nullptr, 0));
    EXPECT_STREQ("iPhone10,3", model);
    EXPECT_EQ(-1, sysctlbyname("hw.machine", nullptr, &size, model, 4));
    EXPECT_EQ(EPERM, errno);
    EXPECT_EQ(-1, sysctlbyname("kern.nothing", nullptr, &size, nullptr, 0));
    EXPECT_EQ(ENOENT, errno);
    kits::sim::Reset();
}

TEST(Sysctl, ProcessorsBootTimeAndTracedFlag)
{
    kits::sim::Reset();
    kits::sim::GetConfig().processorCount = 6;
    int mib[4] = {CTL_HW, HW_NCPU, 0, 0};
    int count = 0;
    size_t size = sizeof(count);
    ASSERT_EQ(0, sysctl(mib, 2, &count, &size, nullptr, 0));
    EXPECT_EQ(6, count);

    // Without a simulated count: the processors the calling thread may run on, not every
    // processor of the machine.
    kits::sim::GetConfig().processorCount = 0;
    cpu_set_t saved;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(saved), &saved));
    for (int wanted : {1, 2})
    {
        if (CPU_COUNT(&saved) < wanted)
            continue;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu)
        {
            if (CPU_ISSET(cpu, &saved))
            {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        }
        ASSERT_EQ(0, sched_setaffinity(0, sizeof(pinned), &pinned));
        size = sizeof(count);
        ASSERT_EQ(0, sysctl(mib, 2, &count, &size, nullptr, 0));
        EXPECT_EQ(wanted, count);
    }
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(saved), &saved));
    size = sizeof(count);

    kits::sim::SetVirtualTime(true);
    timeval boot = {};
    size = sizeof(boot);
    mib[0] = CTL_KERN;
    mib[1] = KERN_BOOTTIME;
    ASSERT_EQ(0, sysctl(mib, 2, &boot, &size, nullptr, 0));
    EXPECT_EQ(time_t(kits::sim::BootTime()), boot.tv_sec);

    kits::sim::GetConfig().debuggerAttached = 1;
    kinfo_proc info = {};
    size = sizeof(info);
    int procMib[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, int(getpid())};
    ASSERT_EQ(0, sysctl(procMib, 4, &info, &size, nullptr, 0));
    EXPECT_NE(0, info.kp_proc.p_flag & P_TRACED);
    kits::sim::Reset();
}

TEST(ExtendedAttributes, PlatformNamesLiveInTheUserNamespace)
{
    char buffer[256];
    EXPECT_STREQ("user.com.apple.MobileBackup", kits::system::HostAttributeName("com.apple.MobileBackup", buffer));
    char path[] = "/tmp/kits-xattr-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const uint8_t one = 1;
    if (kits::system::setxattr(path, "com.apple.MobileBackup", &one, 1, 0, 0) != 0)
    {
        const int error = errno;
        unlink(path);
        if (error == ENOTSUP)
            GTEST_SKIP() << "no user attributes here";
        FAIL() << strerror(error);
    }
    uint8_t read = 0;
    EXPECT_EQ(1, kits::system::getxattr(path, "com.apple.MobileBackup", &read, 1, 0, 0));
    EXPECT_EQ(1, read);
    EXPECT_EQ(0, kits::system::removexattr(path, "com.apple.MobileBackup", 0));
    EXPECT_EQ(-1, kits::system::removexattr(path, "com.apple.MobileBackup", 0));
    EXPECT_EQ(-1, kits::system::setxattr(path, "com.apple.MobileBackup", &one, 1, 4, 0)) << "positions are refused";
    unlink(path);
}

TEST(Dyld, ImagesStartWithTheExecutable)
{
    ASSERT_GE(_dyld_image_count(), 2u);
    char executable[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    EXPECT_STREQ(executable, _dyld_get_image_name(0));
    EXPECT_NE(nullptr, _dyld_get_image_name(1));
    EXPECT_EQ(nullptr, _dyld_get_image_name(_dyld_image_count()));

    utsname host;
    ASSERT_EQ(0, uname(&host));
    ASSERT_NE(nullptr, NXGetLocalArchInfo());
    EXPECT_STREQ(host.machine, NXGetLocalArchInfo()->name);
}

TEST(ProcessHooks, TrapAndExitGoThroughTheirHooks)
{
    static int s_Traps;
    static int s_ExitStatus;
    s_Traps = 0;
    s_ExitStatus = -1;
    kits::system::SetTrapHook([] { ++s_Traps; });
    kits::system::SetExitHook([](int status) { s_ExitStatus = status; });
    kits::system::Trap();
    kits::system::Exit(3);
    kits::system::SetTrapHook(nullptr);
    kits::system::SetExitHook(nullptr);
    EXPECT_EQ(1, s_Traps);
    EXPECT_EQ(3, s_ExitStatus);
}

TEST(SystemHeap, BlocksNeverStartAPage)
{
    // A block at a page start would make every ownership test of it a system call. Sizes that
    // fill pages exactly make glibc hand out page-aligned chunks regularly.
    std::vector<void*> blocks;
    for (int i = 0; i < 4000; ++i)
    {
        const size_t size = i % 2 == 0 ? 4064 : size_t(1 + i % 300);
        void* block = system_malloc(size);
        ASSERT_NE(nullptr, block);
        EXPECT_NE(0u, reinterpret_cast<uintptr_t>(block) & 4095) << i;
        EXPECT_EQ(size, malloc_size(block));
        void* grown = system_realloc(block, size + 4080);
        ASSERT_NE(nullptr, grown);
        EXPECT_NE(0u, reinterpret_cast<uintptr_t>(grown) & 4095) << i;
        EXPECT_EQ(size + 4080, malloc_size(grown));
        blocks.push_back(grown);
    }
    for (void* block : blocks)
        EXPECT_TRUE(system_free_if_live(block));
}
