#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include <algorithm>
#include "PlatformDependent/iPhonePlayer/LocalFileSystemiPhone.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Misc/Player.h"

namespace
{
struct DisplayEntry
{
    void* screen;
    bool resolutionKnown;
};

DisplayEntry s_Displays[kMaxDisplays] = {};
int s_DisplayCount = 0;
}

void KestuStartUptimeClock()
{
    GetTimeSinceStartup();
}

namespace
{
void KestuStartupFailed(const char* message)
{
    PrintConsole("   %s\n", message);
    RequestProcessExit(1);
}
}

void KestuStartEngineWithoutGraphics(const char* bundlePath)
{
    const basic_string data = AppendPathName(bundlePath, "Data");
    const basic_string managed = AppendPathName(data.c_str(), "Managed");
    const char* arguments[] = {""};
    if (!InitializeManagedRuntime(managed.c_str(), managed.c_str(), 1, arguments))
        return KestuStartupFailed("Ravlik intialization failed");
    static_cast<LocalFileSystemiPhone*>(GetFileSystem().GetLocalHandler())->MountAssetCatalog();
    if (!PlayerInitEngineNoGraphics(data.c_str(), bundlePath))
        return KestuStartupFailed("engine intialization failed");
}

void KestuStartEngineGraphics()
{
    if (InitializeGfxDevice() == nullptr)
        return KestuStartupFailed("gfx device intialization failed");
    if (!PlayerInitEngineGraphics())
        return KestuStartupFailed("gfx intialization failed");
}

void KestuStartFirstScene()
{
    KestuPublishDisplayList();
    StartFirstSceneLoad(false);
}

void KestuShutdownEngine()
{
    ShutdownPlayer();
    DestroyGfxDevice();
    RuntimeCleanup();
}

void KestuUpdateDisplayList(void** screens, int count)
{
    const int given = screens != nullptr && count > 0 ? count : 0;
    for (int i = 0; i < s_DisplayCount; ++i)
    {
        if (std::find(screens, screens + given, s_Displays[i].screen) == screens + given)
            s_Displays[i].screen = nullptr;
    }
    for (int k = 0; k < given; ++k)
    {
        void* screen = screens[k];
        if (screen == nullptr)
            continue;
        DisplayEntry* begin = s_Displays;
        DisplayEntry* end = s_Displays + s_DisplayCount;
        if (std::any_of(begin, end, [screen](const DisplayEntry& entry) { return entry.screen == screen; }))
            continue;
        DisplayEntry* freeEntry = std::find_if(begin, end, [](const DisplayEntry& entry) { return entry.screen == nullptr; });
        if (freeEntry != end)
            freeEntry->screen = screen;
        else if (s_DisplayCount < kMaxDisplays)
            s_Displays[s_DisplayCount++].screen = screen;
    }
    for (int i = 0; i < s_DisplayCount; ++i)
        s_Displays[i].resolutionKnown = false;
    SetDisplayListChangedPending();
}

int GetDisplayCount()
{
    return s_DisplayCount;
}

int KestuGetTargetFrameRate()
{
    const int32_t target = GetTargetFrameRate();
    return target < 1 ? 30 : target;
}

bool IsDisplayActive(int index)
{
    return index == 0;
}

void* GetDisplayScreen(int index)
{
    return index >= 0 && index < s_DisplayCount ? s_Displays[index].screen : nullptr;
}

void KestuPublishDisplayList()
{
    // Nothing to tell before the scripts are loaded.
    ScriptingMethodPtr method = GetCoreScriptingClasses().displayRecreateDisplayList;
    if (method == nullptr)
        return;
    ScriptingClassPtr intPtrClass = GetCommonScriptingClasses().intPtr;
    if (intPtrClass == nullptr)
        return;
    ScriptingArrayPtr array = ScriptingArrayNew(intPtrClass, sizeof(void*), s_DisplayCount);
    for (int i = 0; i < s_DisplayCount; ++i)
        *static_cast<void**>(ScriptingArrayElementPtr(array, i, sizeof(void*))) = s_Displays[i].screen;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddArray(array);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void KestuDisplayListChanged()
{
    KestuPublishDisplayList();
    if (ScriptingMethodPtr method = GetCoreScriptingClasses().displayFireDisplaysUpdated)
    {
        ScriptingInvocation invocation(method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

void KestuFlushDeferredEvents()
{
    FlushKeyboardShowRequest();
}

bool KestuHideHomeButton() { return GetHideHomeButton(); }
bool KestuDeferSystemGesturesTop() { return (GetDeferSystemGesturesMode() & 1) != 0; }
bool KestuDeferSystemGesturesLeft() { return (GetDeferSystemGesturesMode() & 2) != 0; }
bool KestuDeferSystemGesturesBottom() { return (GetDeferSystemGesturesMode() & 4) != 0; }
bool KestuDeferSystemGesturesRight() { return (GetDeferSystemGesturesMode() & 8) != 0; }
