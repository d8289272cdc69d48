#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PreloadManager/SceneLoading.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/PathNameUtility.h"

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    (void)applicationFolder;
    // The managed runtime starts once per process, before any manager exists, from the data
    // folder's "Managed" folder.
    if (!IsManagedRuntimeInitialized())
    {
        const basic_string managed = AppendPathName(dataFolder, "Managed");
        const char* arguments[] = {""};
        if (!InitializeManagedRuntime(managed.c_str(), managed.c_str(), 1, arguments))
        {
            PrintConsole("   %s\n", "Ravlik intialization failed");
            return false;
        }
    }
    InitializeManagedAttributeManager();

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

AsyncOperation* StartFirstSceneLoad(bool asynchronous)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (scenes.GetActiveScene() == nullptr)
        scenes.CreateAndActivateEmptyScene();
    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();
    return LoadFirstScene(asynchronous);
}

AsyncOperation* LoadFirstScene(bool asynchronous)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.GetDontDestroyOnLoadScene().DetachAllRoots();
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);
    BuildSettings* settings = GetBuildSettingsPtr();
    const basic_string path = settings != nullptr ? settings->GetScenePathName(0) : basic_string();
    if (!asynchronous)
    {
        scenes.LoadScene(path.c_str(), "level0", "sharedassets0.assets", 0, kSceneLoadFirstScene);
        return nullptr;
    }
    return scenes.LoadSceneAsyncInternal(path.c_str(), "level0", "sharedassets0.assets", 0, kSceneLoadFirstScene, 0, false);
}
