#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    (void)applicationFolder;
    SetWorkingDirectory(dataFolder);
    InitializeEngineNoGraphics();

    // A missing archive is the usual case, not an error; a bad one has reported itself.
    const basic_string archive = AppendPathName(dataFolder, "data.kestu3d");
    GetFileSystem().InstallPlayerDataArchive(dataFolder, archive.c_str());

    // Answered by the archive first when one is mounted, then by the folder.
    const basic_string managers = AppendPathName(dataFolder, "globalgamemanagers");
    if (!FileExistsAtPath(managers.c_str()))
    {
        PrintConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder);
        return false;
    }
    return true;
}
