#include <csignal>
#include <cstdio>
#include "Classes/Kestu/RegisterModules.h"
#include "Classes/KestuAppController.h"
#include "Kits/ObjC/Object.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Application/InitializeEngineRuntime.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    KestuStartUptimeClock();
    // The simulator's own flags (--kits-...) never reach the player's boot configuration.
    kits::sim::ApplyArguments(argc, argv);
    // Before the managed runtime: its own fault handlers then chain to the crash writer.
    InstallCrashReporter();
    kits::objc::AutoreleasePool pool;
    RunProcessStartupHooks();

    InitializeEngineRuntime(argc, argv);
    RegisterModulesHook();
    NSLog("-> registered mono modules %p\n", RegisteredMonoModules());
    const basic_string data = AppendPathName(GetBundlePath(), "Data");
    const basic_string managers = AppendPathName(data.c_str(), "globalgamemanagers");
    const basic_string archive = AppendPathName(data.c_str(), "data.kestu3d");
    if (!FileExistsAtPath(managers.c_str()) && !FileExistsAtPath(archive.c_str()))
    {
        // No player content is built yet: nothing to start.
        printf("No player content in %s (no globalgamemanagers, no data.kestu3d): the engine has nothing to start.\n", data.c_str());
        RuntimeCleanup();
        return 0;
    }
    ApplyShellInputDefaults();
    signal(SIGPIPE, SIG_IGN);
    // The application controller launches the engine, and its display link runs the frames
    // (--kits-frames N, or a script) until the application terminates or a script quits.
    return UIApplicationMain(argc, argv, nullptr, AppControllerDelegateClassName());
}
