#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <sys/utsname.h>
#include "Classes/Kestu/ShellServices.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/StoreKit/SKStoreReviewController.h"
#include "Kits/System/ProcessHooks.h"
#include "PlatformDependent/iPhonePlayer/InputSwitches.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/SystemInfo.h"

using PlatformServices = platformtest::SimulatorTest;

TEST_F(PlatformServices, VersionNumbers)
{
    struct Case { const char* version; int number; };
    const Case cases[] = {{"12.4", 120400}, {"13.1.2", 130102}, {"14", 140000}, {"9.3.5", 90305}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.number, ParseOperatingSystemVersionNumber(c.version)) << (c.version ? c.version : "null");
    EXPECT_EQ(ParseOperatingSystemVersionNumber(GetSystemVersion()), GetOperatingSystemVersionNumber());
    EXPECT_EQ(std::string(GetSystemName()) + " " + GetSystemVersion(), systeminfo::GetOperatingSystem().c_str());
}

TEST_F(PlatformServices, GraphicsMemoryAndPhysicalMemory)
{
    struct Case { int physicalMB; int graphicsMB; };
    const Case cases[] = {{2900, 1024}, {4096, 1024}, {4097, 2048}, {1, 0}, {3, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.graphicsMB, EstimateGraphicsMemoryMBFor(c.physicalMB)) << c.physicalMB;

    kits::sim::GetConfig().physicalMemory = uint64_t(2900) << 20;
    EXPECT_EQ(2900, systeminfo::GetPhysicalMemoryMB());
    EXPECT_EQ(1024, EstimateGraphicsMemoryMB());
    kits::sim::GetConfig().physicalMemory = (uint64_t(2048) << 20) - 1; // whole megabytes, rounded down
    EXPECT_EQ(2047, systeminfo::GetPhysicalMemoryMB());
}

TEST_F(PlatformServices, TimeSinceStartupFollowsTheVirtualClock)
{
    kits::sim::SetVirtualTime(true);
    StartupClock clock;
    EXPECT_EQ(0.0, clock.SecondsSinceStart());
    EXPECT_EQ(0.0, clock.SecondsSinceStart());
    kits::sim::AdvanceTime(0.5);
    EXPECT_DOUBLE_EQ(0.5, clock.SecondsSinceStart());
    kits::sim::AdvanceTime(1.25);
    EXPECT_DOUBLE_EQ(1.75, clock.SecondsSinceStart());

    // The engine's own clock only moves forward.
    const double before = GetTimeSinceStartup();
    kits::sim::AdvanceTime(2.0);
    EXPECT_DOUBLE_EQ(before + 2.0, GetTimeSinceStartup());
}

TEST_F(PlatformServices, LanguageCodes)
{
    struct Case { const char* language; int code; };
    const Case cases[] = {
        {"zh-Hant-TW", 41}, {"zh-Hans-CN", 40}, {"zh-HK", 41}, {"zh-TW", 41}, {"zh", 6}, {"pt-BR", 28},
        {"en-GB", 10}, {"hr", 31}, {"sr-Latn", 31}, {"iw", 17}, {"in", 20}, {"nb-NO", 26}, {"vi", 39},
        {"xx", 42}, {"e", 42}, {"", 42}, {nullptr, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, LanguageCodeForLanguage(c.language)) << (c.language ? c.language : "null");
    EXPECT_EQ(LanguageCodeForLanguage(GetPreferredLanguage()), systeminfo::GetSystemLanguage());
}

TEST_F(PlatformServices, FallbackFontOrderFollowsTheLanguage)
{
    struct Case { const char* language; const char* expected[kFallbackFontCount]; };
    const Case cases[] = {
        {"ko-KR", {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"}},
        {"zh-Hans", {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"}},
        {"ja", {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
        {nullptr, {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
    };
    for (const Case& c : cases)
    {
        const char* names[kFallbackFontCount];
        FallbackFontOrderForLanguage(c.language, names);
        for (int i = 0; i < kFallbackFontCount; ++i)
            EXPECT_STREQ(c.expected[i], names[i]) << (c.language ? c.language : "null") << " " << i;
    }
    // The engine's list is the shell's, for the preferred language.
    EXPECT_EQ(FallbackFontNamesForLanguage(), GetFontFallbackNames());
}

TEST_F(PlatformServices, ProcessorTypeAndLoadedImages)
{
    utsname host;
    ASSERT_EQ(0, uname(&host));
    EXPECT_STREQ(host.machine, systeminfo::GetProcessorType().c_str());

    dynamic_array<basic_string, 0> images;
    GetLoadedImageNames(images);
    EXPECT_FALSE(images.empty());
    const basic_string executable = GetExecutablePath();
    for (const basic_string& image : images)
        EXPECT_STRNE(executable.c_str(), image.c_str());
    EXPECT_FALSE(IsARKitLoaded());
}

TEST_F(PlatformServices, ProcessorCountIsQueriedOnce)
{
    const int count = systeminfo::GetProcessorCount();
    EXPECT_GE(count, 1);
    kits::sim::GetConfig().processorCount = count + 3;
    EXPECT_EQ(count, systeminfo::GetProcessorCount());
    kits::sim::Reset();
    EXPECT_EQ(GetDeviceUniqueIdentifier(), GetDeviceUniqueIdentifier());
}

TEST_F(PlatformServices, StoreReviewWhereTheSystemHasIt)
{
    EXPECT_TRUE(RequestStoreReview());
    EXPECT_EQ(1, SKStoreReviewController::requestCount());
    kits::sim::GetConfig().systemVersion = "10.2";
    EXPECT_FALSE(RequestStoreReview());
    kits::sim::GetConfig().systemVersion = "14.4";
    kits::sim::GetConfig().storeReviewAvailable = false;
    EXPECT_FALSE(RequestStoreReview());
    EXPECT_EQ(1, SKStoreReviewController::requestCount());
}

namespace
{
int s_Traps = 0;
bool s_StoredBeforeTrap = false;

void RecordTrap()
{
    ++s_Traps;
    const char* type;
    const char* message;
    const char* stackTrace;
    s_StoredBeforeTrap = GetStoredManagedExceptionInfo(type, message, stackTrace) && std::string(type) == "System.Exception" &&
                         std::string(message) == "boom" && std::string(stackTrace) == "at Game.Update()";
}
}

TEST_F(PlatformServices, NativeUnhandledExceptionStoresThenTraps)
{
    s_Traps = 0;
    s_StoredBeforeTrap = false;
    kits::system::SetTrapHook(&RecordTrap);
    HandleNativeUnhandledException("System.Exception", "boom", "at Game.Update()");
    EXPECT_EQ(1, s_Traps);
    EXPECT_TRUE(s_StoredBeforeTrap);
    // Another thread does nothing.
    std::thread other([] { HandleNativeUnhandledException("Other", "", ""); });
    other.join();
    kits::system::SetTrapHook(nullptr);
    EXPECT_EQ(1, s_Traps);
}

TEST_F(PlatformServices, PlayerSettingsWithoutManagers)
{
    EXPECT_FALSE(GetHideHomeButton());
    EXPECT_EQ(0, GetDeferSystemGesturesMode());
}

TEST_F(PlatformServices, ClipboardIdleTimerAndInputDefaults)
{
    EXPECT_STREQ("", GetClipboardText().c_str());
    SetClipboardText("copied \xE2\x9C\x93");
    EXPECT_STREQ("copied \xE2\x9C\x93", GetClipboardText().c_str());

    EXPECT_TRUE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(false);
    EXPECT_FALSE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(true);
    EXPECT_TRUE(IsIdleTimerEnabled());

    SetGyroscopeSupport(true);
    SetPreciseStylusTouches(true);
    ApplyShellInputDefaults();
    EXPECT_FALSE(IsGyroscopeSupportEnabled());
    EXPECT_FALSE(ArePreciseStylusTouchesEnabled());
    EXPECT_FALSE(ScriptExceptionsAreFatal());
    EXPECT_TRUE(IsIPhone()) << "the simulator's default device is an iPhone";
}

TEST_F(PlatformServices, InstallModeFromTheProvisioningProfile)
{
    // The property list sits inside the signed container, between bytes that are not text.
    const auto profile = [](const std::string& body) {
        return std::string("0\x82\x01\x02\x06\x09", 6) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist>\n"
               "<plist version=\"1.0\"><dict>" + body + "</dict></plist>" + std::string("\xa0\x82\x00", 3);
    };
    const std::string devices = "<key>ProvisionedDevices</key><array><string>00008030-001</string></array>";
    struct Case { std::string bytes; int32_t mode; };
    const Case cases[] = {
        {"", 1},
        {"no property list", 1},
        {profile("<key>Name</key><string>App</string>"), 1},
        {profile("<key>ProvisionedDevices</key><array/>"), 1},
        {profile(devices + "<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>"), 2},
        {profile(devices + "<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict>"), 3},
        {profile(devices), 3},
        {profile("<key>ProvisionsAllDevices</key><true/>" + devices), 4},
        {profile("<key>ProvisionsAllDevices</key><false/>"), 1},
        {profile("<key>ProvisionedDevices</key><array><string>a</string>") , 1}, // malformed
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mode, ParseInstallMode(c.bytes.data(), c.bytes.size())) << c.bytes;
    // The simulator's bundle has no profile: the store's mode.
    EXPECT_EQ(1, GetInstallMode());
}
