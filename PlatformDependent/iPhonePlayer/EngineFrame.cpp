#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "Kits/Sim/SimClock.h"
#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/MotionSensors.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/PlayerRender.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/2D/SplashScreen.h"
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
// The splash screen shows while the first scene loads: the scene activates once the splash
// fades, the splash paused until loading ends; nothing but rendering until then.
void EngineFrameWhileFirstSceneLoads(FirstSceneLoadState& state)
{
    AsyncOperation* pending = state.pending;
    const bool splash = SplashScreen::IsEnabled();
    if (pending == nullptr || (splash && !SplashScreen::IsFadingOrDone()))
    {
        GetPreloadManager().UpdatePreloading();
        PlayerRender(true);
        return;
    }
    if (!pending->GetAllowSceneActivation())
    {
        pending->SetAllowSceneActivation(true);
        if (splash)
            SplashScreen::SetPaused(true);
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
    SplashScreen::SetPaused(false);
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
    if (GetPlayerPause() != kPlayerRunning || !SplashScreen::IsFinished())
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
