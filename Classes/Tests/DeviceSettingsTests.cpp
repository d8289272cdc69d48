#include <gtest/gtest.h>
#include "Classes/Kestu/DeviceSettings.h"
#include "Kits/Sim/SimConfig.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

TEST(DeviceModelTable, IdentifiersGiveTheirCodes)
{
    struct Case { const char* identifier; int code; };
    const Case cases[] = {
        {"iPhone5,1", 13}, {"iPhone5,3", 17}, {"iPad4,7", 23}, {"iPad8,12", 55}, {"iPad7,11", 52}, {"iPhone12,1", 48},
        {"iPhone12,10", 10001}, // the exact row fails, the generic iPhone row applies
        {"iPhone2,1", 3}, {"iPhone2,2", 10001}, {"iPhone10,6", 39}, {"iPhone11,8", 42}, {"iPhone7,2", 21},
        {"iPad2,4", 10}, {"iPad2,5", 15}, {"iPad4,4", 20}, {"iPad5,2", 28}, {"iPad5,3", 24}, {"iPad6,8", 27}, {"iPad6,4", 30},
        {"iPad6,11", 34}, {"iPad7,4", 36}, {"iPad7,6", 45}, {"iPad8,10", 54}, {"iPad8,5", 44}, {"iPad8,1", 43},
        {"iPad11,4", 46}, {"iPad11,6", 60}, {"iPad13,1", 61}, {"iPad99,1", 10002},
        {"iPod4,1", 9}, {"iPod9,1", 51}, {"iPod1,1", 10003},
        {"x86_64", 0}, {"", 0}, {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, DeviceModelCodeForIdentifier(c.identifier)) << (c.identifier ? c.identifier : "null");
}

TEST(DeviceModelTable, ModelAnswersForEveryCodedRow)
{
    struct Case { int code; float dpi; bool upsideDown; int mask; bool stylus; };
    const Case cases[] = {
        {0, 0, true, 30, false},       // "x86_64": nothing known
        {10, 132, true, 30, false},    {3, 163, true, 30, false},    {15, 163, true, 30, false},
        {27, 264, true, 30, true},     {30, 264, true, 30, true},    {35, 264, true, 30, true},
        {36, 264, true, 30, true},     {10002, 264, true, 30, false}, {13, 326, true, 30, false},
        {48, 326, false, 26, false},   {42, 326, false, 26, false},  {10001, 326, true, 30, false},
        {22, 401, true, 30, false},    {38, 401, true, 30, false},   {39, 458, false, 26, false},
        {40, 458, false, 26, false},   {41, 458, false, 26, false},  {49, 458, false, 26, false},
        {50, 458, false, 26, false},   {46, 0, true, 30, false},     {56, 0, true, 30, false},
        {61, 0, true, 30, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.dpi, ScreenDPIForModelCode(c.code)) << c.code;
        EXPECT_EQ(c.upsideDown, ModelSupportsUpsideDown(c.code)) << c.code;
        EXPECT_EQ(c.mask, ModelOrientationSupportMask(c.code)) << c.code;
        EXPECT_EQ(c.stylus, ModelSupportsStylus(c.code)) << c.code;
    }
}

TEST(DeviceModelTable, TheDeviceAnswersAreComputedOnce)
{
    // The simulator's default model, read from "hw.machine" on first use and kept.
    EXPECT_STREQ(kits::sim::GetConfig().modelIdentifier.c_str(), GetDeviceModel());
    const int code = GetDeviceModelCode();
    EXPECT_EQ(DeviceModelCodeForIdentifier(GetDeviceModel()), code);
    kits::sim::GetConfig().modelIdentifier = "iPad4,7";
    EXPECT_EQ(code, GetDeviceModelCode());
    EXPECT_EQ(ScreenDPIForModelCode(code), GetScreenDPI());
    EXPECT_EQ(ModelOrientationSupportMask(code), DeviceOrientationSupportMask());
    kits::sim::Reset();
}

TEST(DeviceModelTable, WideColorFromTheScreenTraits)
{
    kits::sim::Reset();
    EXPECT_FALSE(DisplayHasWideColorGamut());
    kits::sim::GetConfig().displayP3 = true;
    EXPECT_TRUE(DisplayHasWideColorGamut());
    // Before the traits answer the gamut.
    kits::sim::GetConfig().systemVersion = "9.3";
    EXPECT_FALSE(DisplayHasWideColorGamut());
    kits::sim::Reset();
}
