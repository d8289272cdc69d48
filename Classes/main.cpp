#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include "Classes/Kestu/RegisterModules.h"
#include "Classes/KestuAppController.h"
#include "Kits/ObjC/Object.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Application/InitializeEngineRuntime.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

namespace
{
constexpr const char* kPlayerUsage =
    "usage: kestu_player [--kits-bundle DIR] [--kits-home DIR] [--kits-virtual-time] [--kits-frames N] [--kits-script FILE]\n"
    "                    [--kits-capture DIR] [--kits-device ID] [--kits-system-version V] [--kits-language L]...\n"
    "                    [--kits-screen WxH@S] [--kits-alert-autodismiss] [--kits-cloud-dir DIR] [--kits-trace-render]\n"
    "                    [boot configuration arguments...]\n"
    "  --kits-frames N      run N engine frames, then terminate\n"
    "  --kits-script FILE   play the script's events at their times; the run ends at its quit, else once the\n"
    "                       frames after its last event have handled it; with --kits-frames N it ends after\n"
    "                       N frames, and events timed later are not played\n"
    "  --kits-capture DIR   write every presented frame as DIR/frame-NNNNNN.png, from 1 (DIR is made); the first\n"
    "                       engine frame presents none\n";

// Takes the simulator's own flags (--kits-...) out of the arguments: they never reach the
// player's boot configuration. Answers the exit status when the command line ends the process
// here (0 after --help, 2 for a wrong flag), -1 to run.
int ApplyPlayerArguments(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::fputs(kPlayerUsage, stdout);
            std::fputs("Exit status: 0 after a quit or the frames asked for, 1 when the engine cannot start on the content, 2 for a wrong "
                       "command line.\n", stdout);
            return 0;
        }
    }
    kits::sim::ApplyArguments(argc, argv);
    bool wrong = false;
    for (const std::string& error : kits::sim::GetArgumentErrors())
    {
        std::fprintf(stderr, "kestu_player: %s\n", error.c_str());
        wrong = true;
    }
    for (const std::string& argument : kits::sim::GetUnhandledArguments())
    {
        if (argument.compare(0, 7, "--kits-") != 0)
            continue;
        std::fprintf(stderr, "kestu_player: unknown flag '%s'\n", argument.c_str());
        wrong = true;
    }
    if (wrong)
    {
        std::fputs(kPlayerUsage, stderr);
        return 2;
    }
    // The capture folder is made with its parents, so that no frame is lost to a missing one.
    const std::string& capture = kits::sim::GetConfig().captureDirectory;
    if (!capture.empty())
    {
        errno = 0;
        kits::MakeFolders(capture);
        struct stat status;
        if (stat(capture.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || access(capture.c_str(), W_OK) != 0)
        {
            std::fprintf(stderr, "kestu_player: cannot write captured frames into '%s': %s\n", capture.c_str(),
                std::strerror(errno != 0 ? errno : ENOTDIR));
            return 1;
        }
    }
    return -1;
}
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Before the uptime clock starts: virtual time then covers the whole run, from a fixed start.
    if (const int status = ApplyPlayerArguments(argc, argv); status >= 0)
        return status;
    // A development trace: one line per transparent record the render-loop dispatch builds.
    SetRenderLoopTrace(kits::sim::GetConfig().traceRender);
    KestuStartUptimeClock();
    // Before the managed runtime: its own fault handlers then chain to the crash writer.
    InstallCrashReporter();
    kits::objc::AutoreleasePool pool;
    RunProcessStartupHooks();

    InitializeEngineRuntime(argc, argv);
    RegisterModulesHook();
    NSLog("-> registered mono modules %p\n", RegisteredMonoModules());
    ApplyShellInputDefaults();
    signal(SIGPIPE, SIG_IGN);
    // The application controller launches the engine, and its display link runs the frames
    // (--kits-frames N, or a script) until the application terminates or a script quits.
    return UIApplicationMain(argc, argv, nullptr, AppControllerDelegateClassName());
}
