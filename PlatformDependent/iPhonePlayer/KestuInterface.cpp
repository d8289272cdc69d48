#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include <algorithm>
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlayerPrefs.h"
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
DisplayDeviceInfo s_Displays[kMaxDisplays] = {};
bool s_DisplayResolutionKnown[kMaxDisplays] = {};
int s_DisplayCount = 0;
bool s_PausedByResign = false;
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
    ApplyAutorotationSettings();
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        if (settings->defaultScreenOrientation == 4)
            GetScreenManager().RequestOrientation(kAutoRotation);
        else
            RequestDefaultOrientation(settings->defaultScreenOrientation);
    }
}

void KestuStartEngineGraphics()
{
    if (InitializeGfxDevice() == nullptr)
        return KestuStartupFailed("gfx device intialization failed");
    GetLowerResBlitTexture();
    if (!PlayerInitEngineGraphics())
        return KestuStartupFailed("gfx intialization failed");
    InitNewInputSystem();
}

void KestuStartFirstScene()
{
    KestuPublishDisplayList();
    FirstSceneLoadState& state = GetFirstSceneLoadState();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->GetShowSplashScreen())
    {
        StartFirstSceneLoad(false);
        state.loaded = true;
        if (!IsFirstSceneLoaded())
            KestuFirstSceneFailed();
    }
    else if (AsyncOperation* pending = StartFirstSceneLoad(true))
    {
        state.pending = pending;
        pending->SetAllowSceneActivation(false);
    }
    else
    {
        state.loaded = true;
    }
    if (IsGfxDeviceCreated())
        GetGfxDevice()->BeginFrameStats();
}

void KestuFirstSceneFailed()
{
    KestuStartupFailed("first scene load failed");
}

void KestuShutdownEngine()
{
    ShutdownPlayer();
    DestroyDisplaysEngineSurfaces();
    DestroyGfxDevice();
    RuntimeCleanup();
}

void KestuApplyFocus(int focus)
{
    SetPlayerFocus(focus != 0);
}

void KestuReceivedMemoryWarning()
{
    NotifyPlayerLowMemory();
}

namespace
{
bool KestuRuntimeReadyFor(const char* function)
{
    if (IsRuntimeInitialized())
        return true;
    PrintConsole("%s called while kestu runtime is not inited, ignoring.\n", function);
    return false;
}

void KestuWarnUnlessMainThread()
{
    if (!Thread::CurrentThreadIsMainThread())
        PrintConsole("Warning: Calling KestuPause functions should be done on the main thread!");
}
}

void KestuPause(int pause)
{
    if (!KestuRuntimeReadyFor("KestuPause"))
        return;
    KestuWarnUnlessMainThread();
    if (!s_PausedByResign)
    {
        MessageData data;
        data.boolValue = pause == 1;
        SendMessageToEveryone(kOnApplicationPause, &data);
    }
    s_PausedByResign = false;
    SetPlayerPause(pause != 0 ? kPlayerPaused : kPlayerRunning);
    PlayerPrefs::Sync();
}

bool KestuIsPaused()
{
    if (!KestuRuntimeReadyFor("KestuIsPaused"))
        return true;
    return GetPlayerPause() == kPlayerPaused;
}

void KestuPrepareResign()
{
    KestuWarnUnlessMainThread();
    if (KestuIsPaused())
        return;
    if (!IsResumeMessagePending())
    {
        s_PausedByResign = true;
        SetPauseMessagePending();
    }
}

void KestuPrepareResume()
{
    KestuWarnUnlessMainThread();
    if (!KestuIsPaused())
        return;
    if (!IsPauseMessagePending())
    {
        s_PausedByResign = true;
        SetResumeMessagePending();
    }
}

int MapRenderingAPIs(const int32_t* list, size_t count, int capacity, int32_t* apis)
{
    int written = 0;
    const size_t walk = std::min<size_t>(capacity > 0 ? size_t(capacity) : 0, count);
    for (size_t i = 0; i < walk; ++i)
    {
        const int32_t code = list[i] == 8 ? 2 : list[i] == 11 ? 3 : list[i] == 16 ? 4 : 0;
        if (code != 0)
            apis[written++] = code;
    }
    if (written == 0 && capacity > 0)
    {
        apis[0] = 2;
        written = 1;
    }
    return written;
}

int KestuListRenderingAPIs(int capacity, int32_t* apis)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr)
        return MapRenderingAPIs(nullptr, 0, capacity, apis);
    const dynamic_array<int32_t>& list = build->GetGraphicsAPIs();
    return MapRenderingAPIs(list.data(), list.size(), capacity, apis);
}

void KestuGetSystemResolution(int32_t* width, int32_t* height)
{
    const IPhoneScreenState& state = GetIPhoneScreenState();
    *width = state.systemWidth;
    *height = state.systemHeight;
}

void KestuGetRenderingResolution(int32_t* width, int32_t* height)
{
    const IPhoneScreenState& state = GetIPhoneScreenState();
    *width = state.requestedWidth > 0 ? state.requestedWidth : state.screenWidth;
    *height = state.requestedHeight > 0 ? state.requestedHeight : state.screenHeight;
}

int32_t KestuSetScreenSizeAndOrientation(int32_t width, int32_t height, int32_t orientation)
{
    return UpdateSystemSizeAndOrientation(width, height, orientation);
}

void KestuSetSafeArea(float x, float y, float width, float height)
{
    SetSafeArea(x, y, width, height);
}

int32_t KestuGetRequestedOrientation()
{
    return GetRequestedOrientation();
}

bool KestuIsOrientationEnabled(int32_t orientation)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen == nullptr || screen->IsAutorotationEnabled(orientation);
}

bool KestuHasOrientationRequest() { return GetIPhoneScreenState().orientationRequested; }
bool KestuIsAutorotationRequested() { return GetIPhoneScreenState().autorotationRequested; }
bool KestuHasAutorotationSettingsChange() { return GetIPhoneScreenState().rotationSettingsChanged; }

void KestuClearOrientationRequests()
{
    IPhoneScreenState& state = GetIPhoneScreenState();
    state.orientationRequested = false;
    state.autorotationRequested = false;
    state.rotationSettingsChanged = false;
    state.requestedOrientation = 0;
}

void KestuFinishRendering()
{
    if (IsGfxDeviceCreated())
        GetGfxDevice()->Finish();
}

float ComputeScreenScale(int32_t scalingMode, int32_t targetPixelDensity, float fixedDPIFactor, float dpi, float nativeScale)
{
    if (scalingMode != 1 || targetPixelDensity < 1)
        return -1.0f;
    const float target = float(targetPixelDensity) * fixedDPIFactor;
    if (dpi <= target)
        return -1.0f;
    return target / dpi * nativeScale;
}

float KestuComputeScreenScale(void* screen)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || screen == nullptr)
        return -1.0f;
    return ComputeScreenScale(settings->resolutionScalingMode, settings->targetPixelDensity,
        GetQualitySettings().GetCurrent().resolutionScalingFixedDPIFactor, GetScreenManager().GetDPI(),
        float(static_cast<const UIScreen*>(screen)->nativeScale()));
}

int KestuDisplayManager_RelativeMouseAt(float, float, int32_t* display, float* relativeX, float* relativeY)
{
    *display = 0;
    *relativeX = 0.0f;
    *relativeY = 0.0f;
    return 0;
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
        DisplayDeviceInfo* begin = s_Displays;
        DisplayDeviceInfo* end = s_Displays + s_DisplayCount;
        if (std::any_of(begin, end, [screen](const DisplayDeviceInfo& entry) { return entry.screen == screen; }))
            continue;
        DisplayDeviceInfo* freeEntry = std::find_if(begin, end, [](const DisplayDeviceInfo& entry) { return entry.screen == nullptr; });
        if (freeEntry != end)
            freeEntry->screen = screen;
        else if (s_DisplayCount < kMaxDisplays)
            s_Displays[s_DisplayCount++].screen = screen;
    }
    std::fill(std::begin(s_DisplayResolutionKnown), std::end(s_DisplayResolutionKnown), false);
    SetDisplayListChangedPending();
}

DisplayDeviceInfo* GetDisplayDeviceInfo(int index)
{
    if (index < 0 || index >= s_DisplayCount || s_Displays[index].screen == nullptr)
        return nullptr;
    DisplayDeviceInfo& entry = s_Displays[index];
    if (!s_DisplayResolutionKnown[index])
    {
        s_DisplayResolutionKnown[index] = true;
        KestuDisplayManager_DisplayRenderingResolution(entry.screen, &entry.renderingWidth, &entry.renderingHeight);
    }
    return &entry;
}

bool GetDisplayRenderingSize(int index, int32_t& width, int32_t& height)
{
    const DisplayDeviceInfo* entry = GetDisplayDeviceInfo(index);
    if (entry == nullptr)
        return false;
    width = entry->renderingWidth;
    height = entry->renderingHeight;
    return true;
}

void KestuMarkDisplayResolutionStale(void* screen)
{
    for (int i = 0; screen != nullptr && i < s_DisplayCount; ++i)
    {
        if (s_Displays[i].screen == screen)
            s_DisplayResolutionKnown[i] = false;
    }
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

int32_t KestuGetAccelerometerFrequency()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->accelerometerFrequency : 0;
}

bool KestuUsesCustomBackgroundBehavior()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->iosUseCustomAppBackgroundBehavior;
}

bool KestuUsesOSAutorotation()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings == nullptr || settings->useOSAutorotation;
}

int32_t KestuKeyCodeFromName(const char* name)
{
    return name != nullptr && name[0] != '\0' ? KeyCodeFromName(name) : 0;
}

void KestuSetConsoleHook(ConsoleHook hook)
{
    SetConsoleHook(hook);
}

bool KestuHideHomeButton() { return GetHideHomeButton(); }
bool KestuDeferSystemGesturesTop() { return (GetDeferSystemGesturesMode() & 1) != 0; }
bool KestuDeferSystemGesturesLeft() { return (GetDeferSystemGesturesMode() & 2) != 0; }
bool KestuDeferSystemGesturesBottom() { return (GetDeferSystemGesturesMode() & 4) != 0; }
bool KestuDeferSystemGesturesRight() { return (GetDeferSystemGesturesMode() & 8) != 0; }

namespace
{
void KestuForwardTouches(const UITouchSet& touches, UIEvent* event)
{
    static const UITouchSet s_NoTouches;
    AddTouchEvent(touches, event != nullptr ? event->allTouches() : s_NoTouches);
}
}

void KestuTouchesBeganWithEvent(const UITouchSet& touches, UIEvent* event)
{
    KestuForwardTouches(touches, event);
}

void KestuTouchesMovedWithEvent(const UITouchSet& touches, UIEvent* event)
{
    KestuForwardTouches(touches, event);
}

void KestuTouchesEndedWithEvent(const UITouchSet& touches, UIEvent* event)
{
    KestuForwardTouches(touches, event);
}

void KestuTouchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event)
{
    KestuForwardTouches(touches, event);
}

void KestuSetViewTouchProcessing(UIView* view, int policy)
{
    SetViewTouchProcessing(view, policy);
}
