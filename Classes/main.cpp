#include <cstdio>
#include "Kits/ObjC/Object.h"
#include "Kits/Sim/SimConfig.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/LocalFileSystemiPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/File/FileSystem.h"

int main(int argc, char** argv)
{
    KestuStartUptimeClock();
    // The simulator's own flags (--kits-...) never reach the player.
    kits::sim::ApplyArguments(argc, argv);
    kits::objc::AutoreleasePool pool;
    ApplyShellInputDefaults();

    RuntimeInitialize();
    static_cast<LocalFileSystemiPhone*>(GetFileSystem().GetLocalHandler())->MountAssetCatalog();
    printf("Kestu runtime started and stopped; the player and its sample content are not built yet.\n");
    RuntimeCleanup();
    return 0;
}
