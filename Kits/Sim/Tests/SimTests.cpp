#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <unistd.h>
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimCloud.h"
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

// Switching between the real and the virtual clock never takes the uptime back: virtual time
// starts on a whole second not before the last reading, and real time goes on from a virtual time
// that ran ahead of it.
TEST(SimClock, SwitchingBetweenRealAndVirtualTimeNeverGoesBack)
{
    kits::sim::Reset();
    const int64_t real = kits::sim::UptimeNanoseconds();
    kits::sim::SetVirtualTime(true);
    const int64_t virtualStart = kits::sim::UptimeNanoseconds();
    EXPECT_GE(virtualStart, real);
    EXPECT_LT(virtualStart, real + 1000000000ll);
    EXPECT_EQ(0, virtualStart % 1000000000ll) << "a whole second";
    kits::sim::AdvanceTime(2.0);
    const int64_t ahead = kits::sim::UptimeNanoseconds();
    kits::sim::SetVirtualTime(false);
    const int64_t realAgain = kits::sim::UptimeNanoseconds();
    EXPECT_GE(realAgain, ahead);
    EXPECT_GE(kits::sim::UptimeNanoseconds(), realAgain);
    kits::sim::SetVirtualTime(true);
    EXPECT_GE(kits::sim::UptimeNanoseconds(), realAgain);
    kits::sim::Reset();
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
        "--kits-language", "ko-KR", "--kits-window", "x11", "--kits-virtual-time", "--kits-capture", "/tmp/shots/", "--kits-screen", "390x844@3",
        "--kits-alert-autodismiss", "--kits-trace-render", "--kits-metal-report", "--kits-frames", "12", "--kits-script", "/tmp/a.kits", "--kits-cloud-dir", "/tmp/cloud/", "level1"};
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
    EXPECT_EQ((std::vector<std::string>{"--kits-window", "x11"}), kits::sim::GetUnhandledArguments());
    const kits::sim::Config& config = kits::sim::GetConfig();
    EXPECT_EQ("/tmp/shots", config.captureDirectory);
    EXPECT_EQ(1, config.captureEveryFrames);
    EXPECT_EQ(390, config.screenWidth);
    EXPECT_EQ(844, config.screenHeight);
    EXPECT_EQ(3, config.screenScale);
    EXPECT_TRUE(config.alertAutoDismiss);
    EXPECT_TRUE(config.traceRender);
    EXPECT_TRUE(config.metalReport);
    EXPECT_EQ(12, config.frameCount);
    EXPECT_EQ("/tmp/a.kits", config.scriptPath);
    EXPECT_EQ("/tmp/cloud", kits::sim::GetCloudConfig().cloudDir);
    kits::sim::Reset();
}

namespace
{
// Applies the arguments after "player"; answers what is left of them.
std::vector<std::string> ApplyPlayerArguments(std::vector<std::string> storage)
{
    storage.insert(storage.begin(), "player");
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(argv.size()) - 1;
    kits::sim::ApplyArguments(argc, argv.data());
    return std::vector<std::string>(argv.begin() + 1, argv.begin() + argc);
}
}

TEST(SimConfig, RelativePathsAreTakenFromTheWorkingFolder)
{
    kits::sim::Reset();
    char folder[4096];
    ASSERT_NE(nullptr, getcwd(folder, sizeof(folder)));
    const std::string here = folder;
    ApplyPlayerArguments({"--kits-bundle", "bundle/", "--kits-home", "./home", "--kits-capture", "shots", "--kits-script", "a.kits"});
    EXPECT_EQ(here + "/bundle", kits::sim::BundlePath());
    EXPECT_EQ(here + "/home", kits::sim::HomePath());
    EXPECT_EQ(here + "/shots", kits::sim::GetConfig().captureDirectory);
    EXPECT_EQ(here + "/a.kits", kits::sim::GetConfig().scriptPath);
    kits::sim::Reset();
}

TEST(SimConfig, FlagsWithoutTheirValueOrWithABadFrameCountAreErrors)
{
    struct Case { std::vector<std::string> arguments; const char* error; int32_t frames; };
    const Case cases[] = {
        {{"--kits-frames", "12"}, nullptr, 12},
        {{"--kits-frames", "0"}, nullptr, 0},
        {{"--kits-frames", "ten"}, "'--kits-frames' expects a whole number of frames, not 'ten'", 0},
        {{"--kits-frames", "-3"}, "'--kits-frames' expects a whole number of frames, not '-3'", 0},
        {{"--kits-frames", "12x"}, "'--kits-frames' expects a whole number of frames, not '12x'", 0},
        {{"--kits-frames", "99999999999"}, "'--kits-frames' expects a whole number of frames, not '99999999999'", 0},
        {{"--kits-frames"}, "'--kits-frames' needs a value", 0},
        {{"--kits-bundle"}, "'--kits-bundle' needs a value", 0},
    };
    for (const Case& c : cases)
    {
        kits::sim::Reset();
        EXPECT_TRUE(ApplyPlayerArguments(c.arguments).empty());
        const std::vector<std::string> expected = c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(expected, kits::sim::GetArgumentErrors()) << c.arguments[0];
        EXPECT_EQ(c.frames, kits::sim::GetConfig().frameCount);
        EXPECT_TRUE(kits::sim::GetUnhandledArguments().empty());
    }
    kits::sim::Reset();
    EXPECT_TRUE(kits::sim::GetArgumentErrors().empty());
}

TEST(SimConfig, TheGameCenterPlayerFlagNamesTheAccount)
{
    struct Case { const char* value; const char* id; const char* alias; bool error; };
    const Case cases[] = {
        {"G:1001/Ann Lee", "G:1001", "Ann Lee", false},
        {"G:7", "G:7", "G:7", false},
        {"/Ann", "", "", true},
        {"G:7/", "", "", true},
    };
    for (const Case& c : cases)
    {
        kits::sim::Reset();
        EXPECT_TRUE(ApplyPlayerArguments({"--kits-game-center-player", c.value}).empty());
        EXPECT_EQ(c.id, kits::sim::GetConfig().gameCenterPlayerID) << c.value;
        EXPECT_EQ(c.alias, kits::sim::GetConfig().gameCenterPlayerAlias) << c.value;
        const std::vector<std::string> expected = c.error
            ? std::vector<std::string>{std::string("'--kits-game-center-player' expects a player identifier and an optional /alias, not '") + c.value + "'"}
            : std::vector<std::string>{};
        EXPECT_EQ(expected, kits::sim::GetArgumentErrors()) << c.value;
    }
    kits::sim::Reset();
}

TEST(SimConfig, VirtualTimeFromTheCommandLineStartsAtTheSameUptimeEveryRun)
{
    kits::sim::Reset();
    ApplyPlayerArguments({"--kits-virtual-time"});
    EXPECT_TRUE(kits::sim::IsVirtualTime());
    EXPECT_DOUBLE_EQ(kits::sim::kVirtualStartUptime, kits::sim::Uptime());
    EXPECT_DOUBLE_EQ(kits::sim::BootTime() + kits::sim::kVirtualStartUptime, kits::sim::WallClock());
    kits::sim::Reset();
}

TEST(SimConfig, MalformedScreensChangeNothing)
{
    kits::sim::Reset();
    for (const char* screen : {"390x844", "0x844@3", "390x844@0", "axb@c", "390x844@99"})
    {
        std::vector<std::string> storage = {"player", "--kits-screen", screen};
        std::vector<char*> argv = {storage[0].data(), storage[1].data(), storage[2].data(), nullptr};
        int argc = 3;
        kits::sim::ApplyArguments(argc, argv.data());
        EXPECT_EQ(414, kits::sim::GetConfig().screenWidth) << screen;
        EXPECT_EQ(2, kits::sim::GetConfig().screenScale) << screen;
    }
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
