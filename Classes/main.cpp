#include <cstdio>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/KestuAppController.h"
#include "Kits/ObjC/Object.h"
#include "Kits/Sim/SimConfig.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Application/InitializeEngineRuntime.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

int main(int argc, char** argv)
{
    KestuStartUptimeClock();
    // The simulator's own flags (--kits-...) never reach the player.
    kits::sim::ApplyArguments(argc, argv);
    // Before the managed runtime: its own fault handlers then chain to the crash writer.
    InstallCrashReporter();
    kits::objc::AutoreleasePool pool;
    ApplyShellInputDefaults();

    InitializeEngineRuntime(argc, argv);
    const basic_string data = AppendPathName(GetBundlePath(), "Data");
    const basic_string managers = AppendPathName(data.c_str(), "globalgamemanagers");
    if (!FileExistsAtPath(managers.c_str()))
    {
        // No player content is built yet: nothing to start.
        printf("No player content in %s (no globalgamemanagers): the engine has nothing to start.\n", data.c_str());
        RuntimeCleanup();
        return 0;
    }

    KestuStartEngineWithoutGraphics(GetBundlePath());
    // The rendering interface, the display manager and the main window with its view; the
    // graphics device then builds the main display's surface through the controller.
    SelectRenderingAPI();
    DisplayManager::Initialize();
    AppControllerCreateMainView();
    KestuStartEngineGraphics();
    DisplayManager::Instance()->updateDisplayListCacheInKestu();
    KestuStartFirstScene();
    GetAppController().engineStarted = true;
    // Until the application controller drives frames from its display link: --kits-frames N
    // frames (a script's quit ends the process from inside the frame), else until a quit.
    const int32_t frames = kits::sim::GetConfig().frameCount;
    for (int32_t frame = 0; frames <= 0 || frame < frames; ++frame)
    {
        KestuFlushDeferredEvents();
        AppControllerBeforeFrame();
        KestuProcessInputForFrame();
        KestuRunFrame();
    }
    KestuShutdownEngine();
    return 0;
}
