#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/AudioInterface.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Graphics/TextureDecrunchJobs.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/WebRequestInterface.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/GlobalGameManagersLoading.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/SceneLoading.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
int32_t s_PlayerPause = kPlayerRunning;
bool s_PlayerFocus = true;

// A static method of KestuEngine.Application, when the scripting manager exists and the
// method is there.
// The managed side of the player's life cycle is called only while the scripting manager exists;
// the methods come from the core class table through their invokers.
bool PlayerScriptsRunning()
{
    return GetManagerPtrFromContext(kMonoManager) != nullptr;
}
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    OfferNativeDebuggerAttach();
    FileSystem::SetCurrentDirectory(dataFolder);
    CreatePersistentManager();
    RegisterDefaultResourceFiles(applicationFolder);
    InitializeEngineNoGraphics();

    // A missing archive is the usual case, not an error; a bad one has reported itself.
    const basic_string archive = AppendPathName(dataFolder, "data.kestu3d");
    GetFileSystem().InstallPlayerDataArchive(dataFolder, archive.c_str());

    // Answered by the archive first when one is mounted, then by the folder; a folder of that
    // name does not count.
    const basic_string managers = AppendPathName(dataFolder, kGlobalGameManagersPath);
    if (!FileExistsAtPath(managers.c_str()))
    {
        PrintConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder);
        return false;
    }
    const basic_string error = LoadEarlyGlobalGameManagers(kGlobalGameManagersPath);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GlobalCallbacks::Get().afterEngineInitializedNoGraphics.Invoke();
    return true;
}

void ConvertToLowerCase(char* text)
{
    for (; *text != '\0'; ++text)
        if (*text >= 'A' && *text <= 'Z')
            *text = char(*text - 'A' + 'a');
}

void RegisterDefaultResourceFiles(const char* applicationFolder)
{
    PersistentManager& persistent = GetPersistentManager();
    const basic_string resources = AppendPathName(applicationFolder, "Data/kestu default resources");
    persistent.SetPathRemap(kBuiltinResourcesPath, resources.c_str());
    char extra[] = "Resources/kestu_builtin_extra";
    ConvertToLowerCase(extra);
    persistent.SetPathRemap(extra, "Resources/kestu_builtin_extra");
}

bool PlayerInitEngineGraphics()
{
    InitializeEngineGraphics();
    const basic_string unsupported = CheckGpuRequirements(GetGraphicsCaps());
    if (!unsupported.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    OfferManagedDebuggerAttach();
    basic_string error = LoadGlobalGameManagers(kGlobalGameManagersPath, kGlobalGameManagersAssetsPath, 0xFFFFFFFFu);
    if (const ScriptingManager* scripting = GetScriptingManagerIfExists(); error.empty() && scripting != nullptr)
        error = scripting->GetStartupError();
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    SetBuiltinTimeParams(-1.0f);
    if (IsGfxDeviceCreated())
        GetGfxDevice()->SetSRGBWrite(GetActiveColorSpace() == 1);
    GlobalCallbacks::Get().afterPlayerGraphicsInitialized.Invoke();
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

bool IsFirstSceneLoaded()
{
    const Scene* scene = GetRuntimeSceneManager().GetSceneByBuildIndex(0);
    return scene != nullptr && scene->GetLoadState() == kSceneLoaded;
}

void SetPlayerPause(int32_t state)
{
    if (state == s_PlayerPause || GetBuildSettingsPtr() == nullptr)
        return;
    const bool paused = state == kPlayerPaused;
    if (IAudio* audio = GetIAudio())
        audio->SetPlayerPaused(paused);
    GetDirectorManager().SetPaused(paused);
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPause();

    ScreenManager* screen = GetScreenManagerPtr();
    if (paused && screen != nullptr)
        screen->SetMouseInsideScreen(false);
    if (screen != nullptr)
        screen->SetCursorLockBlocked(!paused, ScreenManager::kCursorLockBlockedByPause);
    if (!paused)
    {
        ResetInputState();
        if (screen != nullptr)
            screen->SetCursorLockBlocked(true, ScreenManager::kCursorLockBlockedByPause);
    }
    s_PlayerPause = state;
    GlobalCallbacks::Get().playerPauseChanged.Invoke(paused);
    GlobalCallbacks::Get().applicationStateChanged.Invoke(paused ? 0 : 1);
}

int32_t GetPlayerPause()
{
    return s_PlayerPause;
}

void SetPlayerPauseState(int32_t state)
{
    s_PlayerPause = state;
}

void SetPlayerFocus(bool focus)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorLockBlocked(focus, ScreenManager::kCursorLockBlockedByFocusLoss);
    if (GetBuildSettingsPtr() == nullptr || focus == s_PlayerFocus)
        return;
    s_PlayerFocus = focus;
    if (!focus)
        ResetInputState();
    if (PlayerScriptsRunning())
        InvokeFocusChanged(focus);
    MessageData data;
    data.boolValue = focus;
    SendMessageToEveryone(kOnApplicationFocus, &data);
}

bool GetPlayerFocus()
{
    return s_PlayerFocus;
}

void NotifyPlayerLowMemory()
{
    GlobalCallbacks::Get().lowMemory.Invoke();
    if (PlayerScriptsRunning())
    {
        ScriptingInvocation invocation(GetCoreScriptingClasses().applicationCallLowMemory);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

void RunPlayerQuitSequence()
{
    if (GetPlayerSettingsPtr() == nullptr)
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->QuitApplication(0);
    MessageData none;
    SendMessageToEveryone(kOnApplicationQuit, &none);

    // Scripts are asked, but their answer cannot keep the player running.
    MonoManager* scripting = static_cast<MonoManager*>(GetManagerPtrFromContext(kMonoManager));
    if (scripting != nullptr && !scripting->IsBeingDestroyed())
        InvokeApplicationWantsToQuit();
    if (PlayerScriptsRunning())
        InvokeApplicationQuit();
    GlobalCallbacks::Get().applicationStateChanged.Invoke(2);

    if (IAudio* audio = GetIAudio())
        audio->StopVideoTextures();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetMouseInsideScreen(false);
        screen->SetCursorLockState(0);
        screen->SetCursorLockBlocked(false, ScreenManager::kCursorLockBlockedByPause);
    }
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->Stop();
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
        scenes->AbortLoadingScenes();
}

void ShutdownPlayer()
{
    SetPlayerPauseState(kPlayerPaused);
    // First: whatever waits for a download (a movie being opened) is released at once instead
    // of holding the quit until the request times out.
    if (IWebRequest* web = GetIWebRequest())
        web->AbortRequestsInProgress();
    RunPlayerQuitSequence();
    GlobalCallbacks::Get().beforePlayerCleanup.Invoke();
    // The render trace ends with the CPU images texture reads extracted, when there were any.
    if (IsRenderLoopTraceEnabled() && GetExtractImagesJobRunCount() != 0)
        LogStringMsg("RLS texture image extractions %llu", (unsigned long long)GetExtractImagesJobRunCount());

    DestroyPreloadManager();
    PlayerPrefs::Sync();
    ShutdownNewInputSystem();
    CleanupEngine();
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    CleanupManagedRuntime();
    ShutdownJobSystem();
}
