#include "Kits/Sim/SimConfig.h"
#include "Kits/Sim/SimCloud.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ftw.h>
#include <mutex>
#include <unistd.h>
#include "Kits/Sim/SimClock.h"

namespace kits::sim
{
namespace
{
// Reached from other kits' static initialisers: constructed on first use.
struct ConfigState
{
    std::mutex mutex;
    std::vector<ResetHook> resetHooks;
    std::vector<std::string> unhandledArguments;
    std::vector<std::string> argumentErrors;
    // Temporary homes this process made; removed at exit.
    std::vector<std::string> temporaryHomes;
};

ConfigState& GetState()
{
    static ConfigState* const s_State = new ConfigState();
    return *s_State;
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A path of the command line or the environment: relative ones name a place under the working
// folder, which the engine changes later.
std::string AbsolutePath(const char* path)
{
    char folder[PATH_MAX];
    if (path[0] == '/' || path[0] == 0 || getcwd(folder, sizeof(folder)) == nullptr)
        return path;
    std::string absolute = WithoutTrailingSlash(folder);
    const char* rest = path;
    while (rest[0] == '.' && rest[1] == '/')
        rest += 2;
    if (strcmp(rest, ".") == 0)
        return absolute;
    return (absolute == "/" ? "" : absolute) + "/" + rest;
}

std::string EnvironmentText(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return ".";
    std::string path(buffer, size_t(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The preferred languages of the environment's locale: LANGUAGE (a ':' list), else LANG, each
// without its encoding and modifier and with '-' for '_' ("zh_TW.UTF-8" gives "zh-TW"). "C" and
// "POSIX" name no language.
std::vector<std::string> EnvironmentLanguages()
{
    std::vector<std::string> languages;
    for (const char* name : {"LANGUAGE", "LANG"})
    {
        const std::string value = EnvironmentText(name);
        for (size_t start = 0; start < value.size();)
        {
            size_t end = value.find(':', start);
            if (end == std::string::npos)
                end = value.size();
            std::string language = value.substr(start, end - start);
            language = language.substr(0, language.find_first_of(".@"));
            std::replace(language.begin(), language.end(), '_', '-');
            if (!language.empty() && language != "C" && language != "POSIX")
                languages.push_back(language);
            start = end + 1;
        }
        if (!languages.empty())
            break;
    }
    return languages;
}

Config DefaultConfig()
{
    Config config;
    if (std::vector<std::string> languages = EnvironmentLanguages(); !languages.empty())
        config.languages = std::move(languages);
    if (std::string home = EnvironmentText("KITS_HOME"); !home.empty())
        config.homePath = WithoutTrailingSlash(AbsolutePath(home.c_str()));
    if (std::string bundle = EnvironmentText("KITS_BUNDLE"); !bundle.empty())
        config.bundlePath = WithoutTrailingSlash(AbsolutePath(bundle.c_str()));
    if (std::string device = EnvironmentText("KITS_DEVICE"); !device.empty())
        config.modelIdentifier = device;
    if (std::string version = EnvironmentText("KITS_SYSTEM_VERSION"); !version.empty())
        config.systemVersion = version;
    config.softMetal = EnvironmentText("KITS_METAL") == "soft";
    config.metalSync = EnvironmentText("KITS_METAL_SYNC") == "1";
    return config;
}

// Never destroyed, like the state above: exit handlers of other kits (the user defaults'
// writer) read it after the function-local statics are gone.
Config& ConfigStorage()
{
    static Config* const s_Config = new Config(DefaultConfig());
    return *s_Config;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void RemoveTemporaryHomes()
{
    std::lock_guard<std::mutex> lock(GetState().mutex);
    for (const std::string& home : GetState().temporaryHomes)
        nftw(home.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string MakeTemporaryHome()
{
    std::string base = EnvironmentText("TMPDIR");
    if (base.empty())
        base = "/tmp";
    std::string pattern = WithoutTrailingSlash(base) + "/kits-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return WithoutTrailingSlash(base);
    if (GetState().temporaryHomes.empty())
        atexit(&RemoveTemporaryHomes);
    GetState().temporaryHomes.push_back(pattern);
    return pattern;
}

// "390x844@3": points and scale; a malformed value changes nothing.
void ParseScreen(const char* text, Config& config)
{
    double width = 0, height = 0, scale = 0;
    if (sscanf(text, "%lfx%lf@%lf", &width, &height, &scale) != 3 || !(width > 0 && width < 100000) || !(height > 0 && height < 100000) || !(scale > 0 && scale <= 8))
    {
        fprintf(stderr, "kits: ignoring malformed screen \"%s\" (expected WxH@S)\n", text);
        return;
    }
    config.screenWidth = width;
    config.screenHeight = height;
    config.screenScale = scale;
    config.screenNativeScale = scale;
}

// "14.4.1" → {14, 4}; missing parts count as 0.
void ParseVersion(const std::string& text, int& major, int& minor)
{
    major = 0;
    minor = 0;
    sscanf(text.c_str(), "%d.%d", &major, &minor);
}
}

Config& GetConfig()
{
    return ConfigStorage();
}

void Reset()
{
    std::vector<ResetHook> hooks;
    {
        std::lock_guard<std::mutex> lock(GetState().mutex);
        ConfigStorage() = DefaultConfig();
        GetState().unhandledArguments.clear();
        GetState().argumentErrors.clear();
        hooks = GetState().resetHooks;
    }
    SetVirtualTime(false);
    for (size_t i = hooks.size(); i-- > 0;)
        hooks[i]();
}

void AddResetHook(ResetHook hook)
{
    std::lock_guard<std::mutex> lock(GetState().mutex);
    GetState().resetHooks.push_back(hook);
}

bool SystemVersionAtLeast(int major, int minor)
{
    int haveMajor, haveMinor;
    ParseVersion(GetConfig().systemVersion, haveMajor, haveMinor);
    return haveMajor != major ? haveMajor > major : haveMinor >= minor;
}

const std::string& HomePath()
{
    std::lock_guard<std::mutex> lock(GetState().mutex);
    Config& config = ConfigStorage();
    if (config.homePath.empty())
        config.homePath = MakeTemporaryHome();
    return config.homePath;
}

bool HomeIsTemporary()
{
    std::lock_guard<std::mutex> lock(GetState().mutex);
    const std::vector<std::string>& temporary = GetState().temporaryHomes;
    return std::find(temporary.begin(), temporary.end(), ConfigStorage().homePath) != temporary.end();
}

const std::string& BundlePath()
{
    std::lock_guard<std::mutex> lock(GetState().mutex);
    Config& config = ConfigStorage();
    if (config.bundlePath.empty())
        config.bundlePath = ExecutableFolder();
    return config.bundlePath;
}

void ApplyArguments(int& argc, char** argv)
{
    Config& config = GetConfig();
    std::vector<std::string>& unhandled = GetState().unhandledArguments;
    std::vector<std::string>& errors = GetState().argumentErrors;
    int kept = argc > 0 ? 1 : 0;
    bool languagesGiven = false;
    static const char* const kValueFlags[] = {"--kits-bundle", "--kits-home", "--kits-device", "--kits-system-version", "--kits-screen",
        "--kits-capture", "--kits-script", "--kits-frames", "--kits-language", "--kits-cloud-dir", "--kits-game-center-player"};
    for (int i = kept; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (strncmp(argument, "--kits-", 7) != 0)
        {
            argv[kept++] = argv[i];
            continue;
        }
        const bool hasValue = i + 1 < argc;
        const bool known = std::any_of(std::begin(kValueFlags), std::end(kValueFlags), [argument](const char* flag) { return strcmp(argument, flag) == 0; });
        if (strcmp(argument, "--kits-virtual-time") == 0)
            StartVirtualTimeAtFixedUptime();
        else if (strcmp(argument, "--kits-alert-autodismiss") == 0)
            config.alertAutoDismiss = true;
        else if (strcmp(argument, "--kits-trace-render") == 0)
            config.traceRender = true;
        else if (strcmp(argument, "--kits-metal-report") == 0)
            config.metalReport = true;
        else if (!hasValue)
        {
            if (known)
                errors.push_back(std::string("'") + argument + "' needs a value");
            else
                unhandled.push_back(argument);
        }
        else
        {
            const char* value = argv[++i];
            if (strcmp(argument, "--kits-bundle") == 0)
                config.bundlePath = WithoutTrailingSlash(AbsolutePath(value));
            else if (strcmp(argument, "--kits-home") == 0)
                config.homePath = WithoutTrailingSlash(AbsolutePath(value));
            else if (strcmp(argument, "--kits-device") == 0)
                config.modelIdentifier = value;
            else if (strcmp(argument, "--kits-system-version") == 0)
                config.systemVersion = value;
            else if (strcmp(argument, "--kits-screen") == 0)
                ParseScreen(value, config);
            else if (strcmp(argument, "--kits-capture") == 0)
            {
                config.captureDirectory = WithoutTrailingSlash(AbsolutePath(value));
                config.captureEveryFrames = config.captureEveryFrames > 0 ? config.captureEveryFrames : 1;
            }
            else if (strcmp(argument, "--kits-script") == 0)
                config.scriptPath = AbsolutePath(value);
            else if (strcmp(argument, "--kits-cloud-dir") == 0)
                GetCloudConfig().cloudDir = WithoutTrailingSlash(AbsolutePath(value));
            else if (strcmp(argument, "--kits-frames") == 0)
            {
                char* end = nullptr;
                errno = 0;
                const long frames = value[0] >= '0' && value[0] <= '9' ? strtol(value, &end, 10) : -1;
                if (end == nullptr || *end != 0 || errno != 0 || frames > INT32_MAX)
                    errors.push_back(std::string("'--kits-frames' expects a whole number of frames, not '") + value + "'");
                else
                    config.frameCount = int32_t(frames);
            }
            else if (strcmp(argument, "--kits-game-center-player") == 0)
            {
                const std::string player = value;
                const size_t slash = player.find('/');
                config.gameCenterPlayerID = player.substr(0, slash);
                config.gameCenterPlayerAlias = slash == std::string::npos ? config.gameCenterPlayerID : player.substr(slash + 1);
                if (config.gameCenterPlayerID.empty() || config.gameCenterPlayerAlias.empty())
                {
                    errors.push_back(std::string("'--kits-game-center-player' expects a player identifier and an optional /alias, not '") + value + "'");
                    config.gameCenterPlayerID.clear();
                    config.gameCenterPlayerAlias.clear();
                }
            }
            else if (strcmp(argument, "--kits-language") == 0)
            {
                if (!languagesGiven)
                    config.languages.clear();
                languagesGiven = true;
                config.languages.push_back(value);
            }
            else
            {
                unhandled.push_back(argument);
                unhandled.push_back(value);
            }
        }
    }
    if (kept < argc)
        argv[kept] = nullptr;
    argc = kept;
}

const std::vector<std::string>& GetArgumentErrors()
{
    return GetState().argumentErrors;
}

const std::vector<std::string>& GetUnhandledArguments()
{
    return GetState().unhandledArguments;
}
}
