// Device and process queries. The engine declares what it asks of the platform here; the
// platform layer (PlatformDependent/) answers. Texts are engine strings (label String) or,
// where a comment says so, texts kept for the life of the process.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

template<typename T, size_t Alignment>
class dynamic_array;

namespace systeminfo
{
// The device's physical memory in megabytes.
int GetPhysicalMemoryMB();
// The number of processors, from the hardware query made once.
int GetProcessorCount();
// Whether a debugger traces this process.
bool IsDebuggerAttached();
// The monotonic machine time: ticks since an arbitrary start.
uint64_t GetMonotonicTicks();
// Whether the platform's clock is virtual (a simulated device stepped in virtual time): the
// clock then stands still while the engine works, and work on other threads must not decide
// what a frame sees, so that every run repeats.
bool IsVirtualTime();
// The 16 bytes of a freshly created random (version 4) UUID, in order.
void CreateRandomUUID(uint8_t (&bytes)[16]);

// "<system name> <system version>", for example "iOS 14.4".
basic_string GetOperatingSystem();
// The hardware model identifier ("iPhone12,1").
basic_string GetDeviceModel();
// The name of the local architecture, "UNKNOWN" when there is none.
basic_string GetProcessorType();
// The engine's language code of the first preferred language (42: unknown), computed once.
int GetSystemLanguage();
// The player's platform code (8) and operating-system family (0); the same on every call.
int32_t GetRuntimePlatform();
int32_t GetOperatingSystemFamily();
}

// The player's platform name, "iPhonePlayer" (label String).
basic_string GetPlayerPlatformName();
// The lower-case language code of a system-language value ("af" for 0 ... "zh-hant" for 41);
// empty (default label) for any value outside 0 to 41, 42 and negative values included.
basic_string SystemLanguageToCode(int32_t language);
// The English name of a system-language value ("Afrikaans" for 0 ... "ChineseTraditional" for
// 41); empty (default label) outside 0 to 41.
basic_string SystemLanguageToName(int32_t language);

// Seconds since the first call (which returns 0 and records the base), on the platform's
// monotonic clock: it never goes backwards, also when the wall clock is set. Any thread.
double GetTimeSinceStartup();

// The device's identifier for this app's vendor: UTF-8 text, fetched once and cached for the
// life of the process; null when the system gives none.
const char* GetDeviceUniqueIdentifier();

// The main bundle's folder as a UTF-8 path, computed on the first call and cached for the run.
const char* GetApplicationFolderPath();
// The application's Documents folder (label String); empty when the platform knows none.
basic_string GetDocumentsDirectory();

// The system version as major x 10000 + minor x 100 + patch ("13.1.2" gives 130102), computed
// once and kept while non-zero.
int GetOperatingSystemVersionNumber();
// The physical memory rounded up to a power of two megabytes, divided by 4.
int EstimateGraphicsMemoryMB();

// How the application was installed, from its embedded provisioning profile (read once): 1 from
// the store (no profile, or one without provisioned devices), 2 a development build (provisioned
// devices, "get-task-allow" true), 3 ad hoc (provisioned devices, "get-task-allow" false), 4
// enterprise ("ProvisionsAllDevices" true).
int32_t GetInstallMode();
// Whether the device has a gyroscope: false while the shell's motion manager is off.
bool IsGyroAvailable();

// Whether any loaded image other than the executable has "ARKit" in its path.
bool IsARKitLoaded();
basic_string GetExecutablePath();
// The paths of the loaded images except the executable, in loader order.
void GetLoadedImageNames(dynamic_array<basic_string, 0>& names);
// The main bundle's identifier, "CFBundleVersion" and "CFBundleShortVersionString" (the bundle
// version when that is missing); computed once.
basic_string GetBundleIdentifier();
basic_string GetBundleVersion();
basic_string GetBundleShortVersion();

// The system's fallback fonts in matching order for the preferred language; four names kept
// for the life of the process. The font engine's longer list starts from them.
constexpr int kFontFallbackNameCount = 4;
const char* const* GetFontFallbackNames();
// The Info.plist value "UILaunchStoryboardName", kept once read; null when absent.
const char* GetLaunchStoryboardName();
// Whether the hardware model is an iPhone; computed once.
bool IsIPhone();
// The idle timer (the screen dims and locks after a while) and its switch.
bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);
