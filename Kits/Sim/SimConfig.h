// The simulated device and process the kits answer for: model, system version, languages,
// memory, switches of optional platform features, and the application's folders. One
// process-wide record; tests change it and call Reset() to restore the defaults.
//
// Defaults come from the environment when the record is first used: KITS_HOME (the
// application's home folder; a fresh temporary folder per process when unset, removed at exit),
// KITS_BUNDLE (the application bundle; the executable's folder when unset), KITS_DEVICE (model
// identifier), KITS_SYSTEM_VERSION, KITS_METAL ("soft" switches the software Metal device on),
// KITS_METAL_SYNC ("1": Metal command buffers complete inside commit), and the preferred languages from the locale in LANGUAGE or
// LANG ("zh_TW.UTF-8" gives "zh-TW"; "en-US" when neither names one).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kits::sim
{
struct Config
{
    std::string modelIdentifier = "iPhone12,1";
    std::string systemName = "iOS";
    std::string systemVersion = "14.4";
    // 0 phone, 1 pad.
    int32_t idiom = 0;
    // Preferred languages, first the most preferred ("AppleLanguages").
    std::vector<std::string> languages = {"en-US"};
    // 0: the host's.
    uint64_t physicalMemory = 0;
    int32_t processorCount = 0;
    // Empty: derived from the host's machine identifier.
    std::string vendorIdentifier;
    bool hasVendorIdentifier = true;
    bool forceTouchAvailable = false;
    bool displayP3 = false;
    // The software Metal device exists (MTLCreateSystemDefaultDevice answers it); off: no Metal.
    bool softMetal = false;
    // The software Metal device's name and the feature sets it supports (MTLFeatureSet values:
    // an iOS GPU of family 4, which has sets 0 to 12).
    std::string metalDeviceName = "Kits Software Metal";
    std::vector<int32_t> metalFeatureSets = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Metal command buffers complete inside commit rather than on the device's GPU thread.
    bool metalSync = false;
    // At termination the simulator prints how many Metal command buffers were committed and how
    // many Metal drawables presented.
    bool metalReport = false;
    bool storeReviewAvailable = true;
    // -1: ask the host (TracerPid), 0 or 1: forced.
    int32_t debuggerAttached = -1;
    std::string homePath;
    std::string bundlePath;
    // The folder whose fonts are the device's installed fonts ("": the host's font configuration).
    std::string fontFolder;

    // The main screen: size in points (portrait), scale, native scale and refresh rate.
    double screenWidth = 414;
    double screenHeight = 896;
    double screenScale = 2;
    double screenNativeScale = 2;
    int32_t maximumFramesPerSecond = 60;
    // Safe-area insets of the main screen in portrait (top, left, bottom, right), in points.
    double safeAreaInsets[4] = {0, 0, 0, 0};

    // Presenting copies every Nth presented frame back (0: never); glReadPixels is slow.
    int32_t captureEveryFrames = 0;
    // Where captured frames are written as PNG ("": kept in memory only).
    std::string captureDirectory;
    // The next presented frame is also read back and written as a PNG to this path, which is
    // then cleared ("": none); a script's "capture" command sets it.
    std::string captureNextPath;
    // A blocking alert is answered with its first action as soon as it is presented.
    bool alertAutoDismiss = false;
    // The player prints a development trace of the records it renders.
    bool traceRender = false;
    // Simulator script run by the application's main loop ("": none).
    std::string scriptPath;
    // Engine frames the main loop runs before terminating the application (0: until told to
    // stop); the layer that runs the frames reports each one (NoteFrame, Kits/Sim/Driver).
    int32_t frameCount = 0;
    // The device's Game Center account: a local player who signs in without a sign-in screen
    // ("": the device has none, and every sign-in answers "The user canceled").
    std::string gameCenterPlayerID;
    std::string gameCenterPlayerAlias;
};

Config& GetConfig();

// Restores the default record (environment included) and calls every reset hook, newest first,
// so singletons of the kits start over. Tests only; main thread.
void Reset();
typedef void (*ResetHook)();
void AddResetHook(ResetHook hook);

// Compares the simulated system version with major.minor: true when it is at least that.
bool SystemVersionAtLeast(int major, int minor = 0);

// The home folder (created on first use, without a trailing '/').
const std::string& HomePath();
// Whether the home folder is the temporary one made for this process (removed at exit).
bool HomeIsTemporary();
// The bundle folder without a trailing '/'.
const std::string& BundlePath();

// Removes the kits' own command-line flags from argv (argc shrinks) and applies them:
// --kits-bundle DIR, --kits-home DIR, --kits-device ID, --kits-system-version V,
// --kits-virtual-time (from a fixed uptime), --kits-language L (repeatable), --kits-screen WxH@S,
// --kits-capture DIR, --kits-script FILE, --kits-frames N (engine frames), --kits-alert-autodismiss,
// --kits-trace-render, --kits-metal-report,
// --kits-cloud-dir DIR (the simulated iCloud service's folder, which devices may share),
// --kits-game-center-player ID[/ALIAS] (the signed-in Game Center account; the alias is the
// identifier when not given).
// Relative paths are made absolute against the working folder. Other "--kits-" flags (with the
// word after them) are kept in GetUnhandledArguments() for the layers above; a flag of the list
// without its value, or a --kits-frames that is no whole number, gives a line of
// GetArgumentErrors() instead. The rest of argv keeps its order.
void ApplyArguments(int& argc, char** argv);
const std::vector<std::string>& GetUnhandledArguments();
const std::vector<std::string>& GetArgumentErrors();
}
