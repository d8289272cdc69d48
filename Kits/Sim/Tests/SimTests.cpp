#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
class VirtualTime : public testing::Test
{
protected:
    void SetUp() override
    {
        kits::sim::Reset();
        kits::sim::SetVirtualTime(true);
    }
    void TearDown() override { kits::sim::Reset(); }
};
}

TEST_F(VirtualTime, StandsStillUntilAdvancedAndNeverGoesBack)
{
    const double start = kits::sim::Uptime();
    EXPECT_EQ(start, kits::sim::Uptime());
    kits::sim::AdvanceTime(0.25);
    EXPECT_DOUBLE_EQ(start + 0.25, kits::sim::Uptime());
    kits::sim::AdvanceTime(-1.0);
    kits::sim::AdvanceTimeTo(start);
    EXPECT_DOUBLE_EQ(start + 0.25, kits::sim::Uptime());
    // The virtual wall clock follows the uptime from the virtual boot.
    EXPECT_DOUBLE_EQ(kits::sim::BootTime() + kits::sim::Uptime(), kits::sim::WallClock());
}

TEST_F(VirtualTime, RunLoopRunsWorkInDueOrderAndAdvancesTheClock)
{
    std::vector<std::string> ran;
    const double start = kits::sim::Uptime();
    kits::sim::Schedule(0.5, [&] { ran.push_back("b@" + std::to_string(kits::sim::Uptime() - start)); });
    kits::sim::Schedule(0.1, [&] { ran.push_back("a"); });
    kits::sim::Schedule(0.5, [&] { ran.push_back("c"); });
    const int target = 0;
    kits::sim::Schedule(0.2, [&] { ran.push_back("cancelled"); }, &target);
    kits::sim::Schedule(0.0, [&] {
        ran.push_back("now");
        kits::sim::Schedule(0.0, [&] { ran.push_back("queued by now"); });
    });
    kits::sim::CancelTarget(&target);

    EXPECT_EQ(2u, kits::sim::RunDue());
    kits::sim::RunUntil(start + 1.0);
    const std::vector<std::string> expected = {"now", "queued by now", "a", "b@0.500000", "c"};
    EXPECT_EQ(expected, ran);
    EXPECT_DOUBLE_EQ(start + 1.0, kits::sim::Uptime());
    EXPECT_EQ(0u, kits::sim::PendingCount());
}

TEST_F(VirtualTime, InputIsDeliveredOnlyWhenAccepted)
{
    int delivered = 0;
    kits::sim::PostInput([&] { ++delivered; });
    kits::sim::RunUntil(kits::sim::Uptime() + 1.0);
    EXPECT_EQ(0, delivered);
    EXPECT_EQ(1u, kits::sim::DeliverInput());
    EXPECT_EQ(1, delivered);
}

TEST(SimConfig, KitsFlagsAreTakenOutOfTheArguments)
{
    kits::sim::Reset();
    std::vector<std::string> storage = {"player", "--kits-device", "iPad8,12", "-batchmode", "--kits-home", "/tmp/home/",
        "--kits-language", "ko-KR", "--kits-capture", "/tmp/shots", "--kits-virtual-time", "level1"};
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(argv.size()) - 1;
    kits::sim::ApplyArguments(argc, argv.data());

    ASSERT_EQ(3, argc);
    EXPECT_STREQ("player", argv[0]);
    EXPECT_STREQ("-batchmode", argv[1]);
    EXPECT_STREQ("level1", argv[2]);
    EXPECT_EQ(nullptr, argv[3]);
    EXPECT_EQ("iPad8,12", kits::sim::GetConfig().modelIdentifier);
    EXPECT_EQ("/tmp/home", kits::sim::HomePath());
    EXPECT_EQ(std::vector<std::string>{"ko-KR"}, kits::sim::GetConfig().languages);
    EXPECT_TRUE(kits::sim::IsVirtualTime());
    EXPECT_EQ((std::vector<std::string>{"--kits-capture", "/tmp/shots"}), kits::sim::GetUnhandledArguments());
    kits::sim::Reset();
}

TEST(SimConfig, SystemVersionComparison)
{
    kits::sim::Reset();
    struct Case { const char* version; int major; int minor; bool atLeast; };
    const Case cases[] = {
        {"14.4", 9, 0, true}, {"8.4", 9, 0, false}, {"9", 9, 0, true}, {"10.2", 10, 3, false}, {"10.3.1", 10, 3, true}, {"11.0", 10, 3, true},
    };
    for (const Case& c : cases)
    {
        kits::sim::GetConfig().systemVersion = c.version;
        EXPECT_EQ(c.atLeast, kits::sim::SystemVersionAtLeast(c.major, c.minor)) << c.version;
    }
    kits::sim::Reset();
}
