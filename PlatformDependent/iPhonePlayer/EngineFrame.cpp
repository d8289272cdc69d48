#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Utilities/CommandLine.h"

FirstSceneLoadState& GetFirstSceneLoadState()
{
    static FirstSceneLoadState s_State;
    return s_State;
}

void KestuRunFrame()
{
    SetBatchMode(false);
    FirstSceneLoadState& state = GetFirstSceneLoadState();
    if (state.loaded)
    {
        PlayerLoop();
        return;
    }
    if (AsyncOperation* pending = state.pending)
    {
        if (!pending->GetAllowSceneActivation())
            pending->SetAllowSceneActivation(true);
        GetPreloadManager().UpdatePreloading();
        if (!pending->IsDone())
            return;
        state.pending = nullptr;
        pending->Release();
        state.loaded = true;
        PlayerLoop();
        return;
    }
    GetPreloadManager().UpdatePreloading();
}
