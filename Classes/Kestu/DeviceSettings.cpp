// Device settings: the device answers the engine asks for, each computed once where it cannot
// change, and the model table.
#include "Classes/Kestu/DeviceSettings.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include "Kits/Foundation/NSProcessInfo.h"
#include "Kits/System/Sysctl.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace
{
enum MatchKind
{
    kExact,
    kPrefix,
};

// A row answers its code, or computes it from n, the integer after the comma.
struct ModelRow
{
    const char* identifier;
    MatchKind match;
    int code;
    int (*byNumber)(int n);
};

const ModelRow kModelTable[] = {
    {"iPhone2,1", kExact, 3, nullptr},
    {"iPhone3,", kPrefix, 8, nullptr},
    {"iPhone4,", kPrefix, 11, nullptr},
    {"iPhone5,", kPrefix, 0, [](int n) { return n <= 2 ? 13 : 17; }},
    {"iPhone6,", kPrefix, 18, nullptr},
    {"iPhone7,2", kPrefix, 21, nullptr},
    {"iPhone7,1", kPrefix, 22, nullptr},
    {"iPhone8,1", kPrefix, 25, nullptr},
    {"iPhone8,2", kPrefix, 26, nullptr},
    {"iPhone8,4", kPrefix, 29, nullptr},
    {"iPhone9,1", kPrefix, 31, nullptr},
    {"iPhone9,3", kPrefix, 31, nullptr},
    {"iPhone9,2", kPrefix, 32, nullptr},
    {"iPhone9,4", kPrefix, 32, nullptr},
    {"iPhone10,1", kPrefix, 37, nullptr},
    {"iPhone10,4", kPrefix, 37, nullptr},
    {"iPhone10,2", kPrefix, 38, nullptr},
    {"iPhone10,5", kPrefix, 38, nullptr},
    {"iPhone10,3", kPrefix, 39, nullptr},
    {"iPhone10,6", kPrefix, 39, nullptr},
    {"iPhone11,8", kPrefix, 42, nullptr},
    {"iPhone11,2", kPrefix, 40, nullptr},
    {"iPhone11,4", kPrefix, 41, nullptr},
    {"iPhone11,6", kPrefix, 41, nullptr},
    {"iPhone12,1", kExact, 48, nullptr},
    {"iPhone12,3", kExact, 49, nullptr},
    {"iPhone12,5", kExact, 50, nullptr},
    {"iPhone12,8", kExact, 53, nullptr},
    {"iPhone13,1", kExact, 56, nullptr},
    {"iPhone13,2", kExact, 57, nullptr},
    {"iPhone13,3", kExact, 58, nullptr},
    {"iPhone13,4", kExact, 59, nullptr},
    {"iPod4,1", kExact, 9, nullptr},
    {"iPod5,", kPrefix, 14, nullptr},
    {"iPod7,", kPrefix, 33, nullptr},
    {"iPod9,", kPrefix, 51, nullptr},
    {"iPad2,", kPrefix, 0, [](int n) { return n <= 4 ? 10 : 15; }},
    {"iPad3,", kPrefix, 0, [](int n) { return n <= 3 ? 12 : 16; }},
    {"iPad4,", kPrefix, 0, [](int n) { return n <= 3 ? 19 : n <= 6 ? 20 : 23; }},
    {"iPad5,", kPrefix, 0, [](int n) { return n == 1 || n == 2 ? 28 : 24; }},
    {"iPad6,", kPrefix, 0, [](int n) { return n == 7 || n == 8 ? 27 : n == 3 || n == 4 ? 30 : 34; }},
    {"iPad7,", kPrefix, 0, [](int n) { return n == 1 || n == 2 ? 35 : n == 3 || n == 4 ? 36 : n == 5 || n == 6 ? 45 : 52; }},
    {"iPad8,", kPrefix, 0, [](int n) { return n >= 1 && n <= 4 ? 43 : n == 9 || n == 10 ? 54 : n >= 11 ? 55 : 44; }},
    {"iPad11,", kPrefix, 0, [](int n) { return n == 1 || n == 2 ? 47 : n == 3 || n == 4 ? 46 : 60; }},
    {"iPad13,", kPrefix, 61, nullptr},
    {"iPhone", kPrefix, 10001, nullptr},
    {"iPad", kPrefix, 10002, nullptr},
    {"iPod", kPrefix, 10003, nullptr},
};

// The integer after the comma (standard parser), 0 when absent.
int NumberAfterComma(const char* identifier)
{
    const char* comma = strchr(identifier, ',');
    return comma != nullptr ? atoi(comma + 1) : 0;
}

bool IsOneOf(int code, std::initializer_list<int> codes)
{
    for (int candidate : codes)
        if (candidate == code)
            return true;
    return false;
}

bool IsNotchedPhone(int code)
{
    return IsOneOf(code, {39, 40, 41, 42, 48, 49, 50});
}

char* CopyOf(const char* text)
{
    return text != nullptr ? strdup(text) : nullptr;
}
}

int DeviceModelCodeForIdentifier(const char* identifier)
{
    if (identifier == nullptr)
        return 0;
    for (const ModelRow& row : kModelTable)
    {
        const bool matches = row.match == kExact ? strcmp(identifier, row.identifier) == 0 : strncmp(identifier, row.identifier, strlen(row.identifier)) == 0;
        if (matches)
            return row.byNumber != nullptr ? row.byNumber(NumberAfterComma(identifier)) : row.code;
    }
    return 0;
}

float ScreenDPIForModelCode(int code)
{
    if (code == 10)
        return 132;
    if (IsOneOf(code, {3, 15}))
        return 163;
    if (IsOneOf(code, {12, 16, 19, 24, 27, 30, 34, 35, 36, 43, 44, 45, 54, 55, 10002}))
        return 264;
    if (IsOneOf(code, {8, 9, 11, 13, 14, 17, 18, 20, 21, 23, 25, 28, 29, 31, 33, 37, 42, 48, 51, 52, 53, 10001, 10003}))
        return 326;
    if (IsOneOf(code, {22, 26, 32, 38}))
        return 401;
    if (IsOneOf(code, {39, 40, 41, 49, 50}))
        return 458;
    return 0;
}

bool ModelSupportsUpsideDown(int code)
{
    return !IsNotchedPhone(code);
}

int ModelOrientationSupportMask(int code)
{
    return IsNotchedPhone(code) ? 26 : 30;
}

bool ModelSupportsStylus(int code)
{
    return IsOneOf(code, {27, 30, 35, 36});
}

const char* GetVendorIdentifier()
{
    static const char* const s_Identifier = [] () -> const char* {
        kits::objc::AutoreleasePool pool;
        kits::Ref<NSUUID> identifier = kits::msg(UIDevice::currentDevice(), &UIDevice::identifierForVendor);
        return identifier ? CopyOf(identifier->UUIDString()->UTF8String()) : nullptr;
    }();
    return s_Identifier;
}

const char* GetSystemName()
{
    static const char* s_Name = nullptr;
    if (s_Name == nullptr && UIDevice::currentDevice()->respondsToSelector("systemName"))
        s_Name = CopyOf(UIDevice::currentDevice()->systemName()->UTF8String());
    return s_Name;
}

const char* GetSystemVersion()
{
    static const char* s_Version = nullptr;
    if (s_Version == nullptr && UIDevice::currentDevice()->respondsToSelector("systemVersion"))
        s_Version = CopyOf(UIDevice::currentDevice()->systemVersion()->UTF8String());
    return s_Version;
}

const char* GetDeviceModel()
{
    static const char* const s_Model = [] () -> const char* {
        size_t size = 0;
        if (sysctlbyname("hw.machine", nullptr, &size, nullptr, 0) != 0)
            return nullptr;
        char* model = static_cast<char*>(malloc(size + 1));
        if (model == nullptr || sysctlbyname("hw.machine", model, &size, nullptr, 0) != 0)
        {
            free(model);
            return nullptr;
        }
        model[size] = '\0';
        return model;
    }();
    return s_Model;
}

int ProcessorCount()
{
    static int s_Count = 0;
    if (s_Count <= 0)
    {
        int mib[2] = {CTL_HW, HW_NCPU};
        int count = 0;
        size_t size = sizeof(count);
        if (sysctl(mib, 2, &count, &size, nullptr, 0) == 0)
            s_Count = count;
    }
    return s_Count;
}

int PhysicalMemoryMB()
{
    return int(NSProcessInfo::processInfo()->physicalMemory() >> 20);
}

int GetDeviceModelCode()
{
    static int s_Code = 0;
    if (s_Code == 0)
        s_Code = DeviceModelCodeForIdentifier(GetDeviceModel());
    return s_Code;
}

bool DeviceSupportsUpsideDown()
{
    return ModelSupportsUpsideDown(GetDeviceModelCode());
}

int DeviceOrientationSupportMask()
{
    return ModelOrientationSupportMask(GetDeviceModelCode());
}

bool DeviceSupportsStylus()
{
    return ModelSupportsStylus(GetDeviceModelCode());
}

bool DisplayHasWideColorGamut()
{
    kits::objc::AutoreleasePool pool;
    kits::Ref<UITraitCollection> traits = UIScreen::mainScreen()->traitCollection();
    if (!traits->respondsToSelector("displayGamut"))
        return false;
    return kits::objc::objc_msgSend<NSInteger>(traits.get(), "displayGamut") == UIDisplayGamutP3;
}

float GetScreenDPI()
{
    static float s_DPI = -1.0f;
    if (s_DPI < 0.0f)
        s_DPI = ScreenDPIForModelCode(GetDeviceModelCode());
    return s_DPI;
}
