#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "Kits/Sim/SimClock.h"
#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/MotionSensors.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/PlayerRender.h"
#include "Runtime/GfxDevice/AppControllerCallbacks.h"
#include "Runtime/Graphics/EngineSplashScreen.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Utilities/CommandLine.h"

FirstSceneLoadState& GetFirstSceneLoadState()
{
    static FirstSceneLoadState s_State;
    return s_State;
}

namespace
{
// The splash screen shows while the first scene loads: nothing but rendering until it is done.
void EngineFrameWhileFirstSceneLoads(FirstSceneLoadState& state)
{
    EngineSplashScreen& splash = GetEngineSplashScreen();
    AsyncOperation* pending = state.pending;
    if (pending == nullptr || !splash.IsShowing())
    {
        GetPreloadManager().UpdatePreloading();
        PlayerRender(true);
        return;
    }
    if (!pending->GetAllowSceneActivation())
    {
        pending->SetAllowSceneActivation(true);
        splash.StartLoadingTimer();
    }
    GetPreloadManager().UpdatePreloading();
    if (!pending->IsDone())
    {
        PlayerRender(true);
        return;
    }
    state.pending = nullptr;
    const bool failed = pending->HasFailed();
    pending->Release();
    state.loaded = true;
    splash.StopLoadingTimer();
    if (failed)
        KestuFirstSceneFailed();
    PlayerLoop();
}
}

void KestuRunFrame()
{
    SetBatchMode(false);
    FirstSceneLoadState& state = GetFirstSceneLoadState();
    if (state.loaded)
        PlayerLoop();
    else
        EngineFrameWhileFirstSceneLoads(state);
    kits::sim::NoteFrame();

    // Application.Quit sets both flags; scripts cannot refuse once here.
    const InputManager* input = GetInputManagerPtr();
    if (input != nullptr && input->GetQuitRequested() && input->GetEngineStopRequested())
    {
        KestuShutdownEngine();
        AppControllerQuit();
    }
}

bool& KestuInputResetDone()
{
    static bool s_InputResetDone = false;
    return s_InputResetDone;
}

void KestuProcessInputForFrame()
{
    if (GetPlayerPause() != kPlayerRunning || !GetEngineSplashScreen().IsFinished())
        return;
    bool& resetDone = KestuInputResetDone();
    if (!resetDone)
    {
        ResetInputState();
        resetDone = true;
    }
    PollGyroscopeAndMotion();
    PollAccelerometer();
    ProcessTouchesForFrame();
}
