// The engine's platform services: system information, the clock since start and the bundle
// answers.
#include "Runtime/Utilities/SystemInfo.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include "Kits/CoreFoundation/UUID.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/Foundation/PropertyList.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/System/Debugger.h"
#include "Kits/System/Dyld.h"
#include "Kits/System/MachTime.h"
#include "PlatformDependent/iPhonePlayer/NSStringConversions.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Containers/DynamicArray.h"

namespace systeminfo
{
int GetPhysicalMemoryMB()
{
    return PhysicalMemoryMB();
}

int GetProcessorCount()
{
    return ProcessorCount();
}

bool IsDebuggerAttached()
{
    return ::IsDebuggerAttached();
}

bool IsVirtualTime()
{
    return kits::sim::IsVirtualTime();
}

uint64_t GetMonotonicTicks()
{
    // In virtual time the durations the engine measures (and prints) are virtual too, so a run
    // repeats; the tick is a nanosecond either way.
    if (kits::sim::IsVirtualTime())
        return uint64_t(kits::sim::UptimeNanoseconds());
    return mach_absolute_time();
}

void CreateRandomUUID(uint8_t (&bytes)[16])
{
    const CoreFoundation::UUIDBytes uuid = CoreFoundation::UUIDCreate();
    memcpy(bytes, uuid.bytes, sizeof(bytes));
}

basic_string GetOperatingSystem()
{
    char text[256];
    snprintf(text, sizeof(text), "%s %s", GetSystemName() ? GetSystemName() : "", GetSystemVersion() ? GetSystemVersion() : "");
    return basic_string(text, MemLabelIdentifier::String);
}

basic_string GetDeviceModel()
{
    const char* model = ::GetDeviceModel();
    return basic_string(model != nullptr ? model : "", MemLabelIdentifier::String);
}

basic_string GetProcessorType()
{
    const NXArchInfo* info = NXGetLocalArchInfo();
    return basic_string(info != nullptr && info->name != nullptr ? info->name : "UNKNOWN", MemLabelIdentifier::String);
}
}

double GetSystemUptime()
{
    return kits::sim::Uptime();
}

double StartupClock::SecondsSinceStart()
{
    const double now = GetSystemUptime();
    double base = m_Base.load(std::memory_order_acquire);
    if (base < 0.0)
    {
        // The first caller (of any thread) sets the base; the others take its value.
        double unset = -1.0;
        base = m_Base.compare_exchange_strong(unset, now, std::memory_order_acq_rel) ? now : unset;
    }
    // A thread that read the clock before the base was set must not go negative.
    return now > base ? now - base : 0.0;
}

double GetTimeSinceStartup()
{
    static StartupClock s_Clock;
    return s_Clock.SecondsSinceStart();
}

int ParseOperatingSystemVersionNumber(const char* version)
{
    int major = 0, minor = 0, patch = 0;
    if (version == nullptr || sscanf(version, "%d.%d.%d\n", &major, &minor, &patch) < 1)
        return 0;
    return major * 10000 + minor * 100 + patch;
}

int GetOperatingSystemVersionNumber()
{
    static std::atomic<int> s_Version{0};
    int version = s_Version.load(std::memory_order_relaxed);
    if (version == 0)
    {
        version = ParseOperatingSystemVersionNumber(GetSystemVersion());
        s_Version.store(version, std::memory_order_relaxed);
    }
    return version;
}

int EstimateGraphicsMemoryMBFor(int physicalMemoryMB)
{
    int rounded = 1;
    while (rounded < physicalMemoryMB && rounded < (1 << 30))
        rounded <<= 1;
    return rounded / 4;
}

int EstimateGraphicsMemoryMB()
{
    return EstimateGraphicsMemoryMBFor(PhysicalMemoryMB());
}

basic_string GetExecutablePath()
{
    kits::objc::AutoreleasePool pool;
    return NSStringToEngineString(NSBundle::mainBundle()->executablePath().get());
}

void GetLoadedImageNames(dynamic_array<basic_string, 0>& names)
{
    const basic_string executable = GetExecutablePath();
    const uint32_t count = _dyld_image_count();
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* name = _dyld_get_image_name(i);
        if (name != nullptr && strcmp(executable.c_str(), name) != 0)
            names.push_back(basic_string(name, MemLabelIdentifier::String));
    }
}

bool IsARKitLoaded()
{
    dynamic_array<basic_string, 0> names(MemLabelIdentifier::TempAlloc);
    GetLoadedImageNames(names);
    for (const basic_string& name : names)
        if (strstr(name.c_str(), "ARKit") != nullptr)
            return true;
    return false;
}

namespace
{
// A signed profile is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxProvisioningProfileBytes = size_t(1) << 20;

bool NumberIsTrue(NSObject* value)
{
    const NSNumber* number = kits::Cast<NSNumber>(value);
    return number != nullptr && number->boolValue();
}

// The install mode from the bundle's "embedded.mobileprovision" (store when there is none).
int32_t ReadInstallMode(const NSBundle* bundle)
{
    const kits::Ref<NSString> path = bundle->pathForResource("embedded", "mobileprovision");
    FILE* file = path != nullptr ? fopen(path->utf8().c_str(), "rb") : nullptr;
    if (file == nullptr)
        return 1;
    std::string bytes;
    char chunk[4096];
    size_t read = 0;
    while (bytes.size() < kMaxProvisioningProfileBytes && (read = fread(chunk, 1, sizeof(chunk), file)) != 0)
        bytes.append(chunk, std::min(read, kMaxProvisioningProfileBytes - bytes.size()));
    fclose(file);
    return ParseInstallMode(bytes.data(), bytes.size());
}

struct BundleAnswers
{
    basic_string identifier;
    basic_string version;
    basic_string shortVersion;
    int32_t installMode;

    BundleAnswers()
    {
        kits::objc::AutoreleasePool pool;
        NSBundle* bundle = NSBundle::mainBundle();
        identifier = NSStringToEngineString(bundle->bundleIdentifier().get());
        const NSString* bundleVersion = kits::Cast<NSString>(bundle->objectForInfoDictionaryKey("CFBundleVersion"));
        const NSString* shortBundleVersion = kits::Cast<NSString>(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString"));
        version = NSStringToEngineString(bundleVersion);
        shortVersion = NSStringToEngineString(shortBundleVersion != nullptr ? shortBundleVersion : bundleVersion);
        installMode = ReadInstallMode(bundle);
    }
};

const BundleAnswers& GetBundleAnswers()
{
    static const BundleAnswers s_Answers;
    return s_Answers;
}
}

basic_string GetBundleIdentifier()
{
    return GetBundleAnswers().identifier;
}

basic_string GetBundleVersion()
{
    return GetBundleAnswers().version;
}

basic_string GetBundleShortVersion()
{
    return GetBundleAnswers().shortVersion;
}

int32_t ParseInstallMode(const char* bytes, size_t length)
{
    const std::string_view text(bytes, length);
    const size_t start = text.find("<?xml");
    const size_t end = start == std::string_view::npos ? std::string_view::npos : text.find("</plist>", start);
    if (end == std::string_view::npos)
        return 1;
    std::string error;
    const kits::Ref<NSObject> list = ParseXMLPropertyList(bytes + start, end + 8 - start, error);
    const NSDictionary* profile = kits::Cast<NSDictionary>(list.get());
    if (profile == nullptr)
        return 1;
    if (NumberIsTrue(profile->objectForKey(std::string("ProvisionsAllDevices"))))
        return 4;
    const NSArray* devices = kits::Cast<NSArray>(profile->objectForKey(std::string("ProvisionedDevices")));
    if (devices == nullptr || devices->count() == 0)
        return 1;
    const NSDictionary* entitlements = kits::Cast<NSDictionary>(profile->objectForKey(std::string("Entitlements")));
    return entitlements != nullptr && NumberIsTrue(entitlements->objectForKey(std::string("get-task-allow"))) ? 2 : 3;
}

int32_t GetInstallMode()
{
    return GetBundleAnswers().installMode;
}
