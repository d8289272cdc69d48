#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

namespace
{
// The input manager's text-field flag as "PreUpdate/CheckTexFieldInput" saw it this frame.
bool s_TextFieldInputAtCheck = false;

void PlayerUpdateTime() { GetTimeManager().Update(); }
void AsyncUploadTimeSlicedUpdate() { GetAsyncUploadManager().ExecuteAsyncUploadsForFrame(); }

void ExecuteMainThreadJobs()
{
    if (IsJobQueueCreated())
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
}

void UpdatePreloading() { GetPreloadManager().UpdatePreloading(); }

void UpdateInputManager()
{
    if (WasWorldPlayingAtPlayerLoopStart())
        GetInputManager().Update();
}

void ScriptRunDelayedStartupFrame() { GetDelayedCallManager().Update(DelayedCallManager::kRunStartupFrame); }

void ScriptRunBehaviourFixedUpdate()
{
    if (WasWorldPlayingAtPlayerLoopStart())
        GetFixedBehaviourManager().Update();
}

void ScriptRunDelayedFixedFrameRate()
{
    if (WasWorldPlayingAtPlayerLoopStart())
        GetDelayedCallManager().Update(DelayedCallManager::kRunFixedFrameRate);
}

void CheckTexFieldInput() { s_TextFieldInputAtCheck = GetInputManager().GetTextFieldInput(); }
void ScriptRunBehaviourUpdate() { GetBehaviourManager().Update(); }
void ScriptRunDelayedDynamicFrameRate() { GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate); }
void ScriptRunBehaviourLateUpdate() { GetLateBehaviourManager().Update(); }
void InputEndFrame() { GetInputManager().InputEndFrame(); }
void GUIClearEvents() { GetGUIEventManager().Clear(); }

void ResetInputAxis()
{
    if (GetInputManager().GetTextFieldInput() && !s_TextFieldInputAtCheck)
        GetInputManager().ResetInputAxes();
}

void MemoryFrameMaintenance() { MemoryManager::FrameMaintenance(false); }
}

void RegisterPlayerCoreCallbacks()
{
    using namespace PlayerLoopSystem;
    PlayerLoopCallback* slots = g_PlayerLoopCallbacks;
    slots[Initialization_PlayerUpdateTime] = &PlayerUpdateTime;
    slots[Initialization_AsyncUploadTimeSlicedUpdate] = &AsyncUploadTimeSlicedUpdate;
    slots[EarlyUpdate_ExecuteMainThreadJobs] = &ExecuteMainThreadJobs;
    slots[EarlyUpdate_UpdatePreloading] = &UpdatePreloading;
    slots[EarlyUpdate_UpdateInputManager] = &UpdateInputManager;
    slots[EarlyUpdate_ScriptRunDelayedStartupFrame] = &ScriptRunDelayedStartupFrame;
    slots[FixedUpdate_ScriptRunBehaviourFixedUpdate] = &ScriptRunBehaviourFixedUpdate;
    slots[FixedUpdate_ScriptRunDelayedFixedFrameRate] = &ScriptRunDelayedFixedFrameRate;
    slots[PreUpdate_CheckTexFieldInput] = &CheckTexFieldInput;
    slots[Update_ScriptRunBehaviourUpdate] = &ScriptRunBehaviourUpdate;
    slots[Update_ScriptRunDelayedDynamicFrameRate] = &ScriptRunDelayedDynamicFrameRate;
    slots[PreLateUpdate_ScriptRunBehaviourLateUpdate] = &ScriptRunBehaviourLateUpdate;
    slots[PostLateUpdate_ScriptRunDelayedDynamicFrameRate] = &ScriptRunDelayedDynamicFrameRate;
    slots[PostLateUpdate_UpdateRectTransform] = &UI::RectTransform::UpdateAllChangedRectTransforms;
    slots[PostLateUpdate_InputEndFrame] = &InputEndFrame;
    slots[PostLateUpdate_TriggerEndOfFrameCallbacks] = &RunEndOfFrameCallbacks;
    slots[PostLateUpdate_GUIClearEvents] = &GUIClearEvents;
    slots[PostLateUpdate_ResetInputAxis] = &ResetInputAxis;
    slots[PostLateUpdate_MemoryFrameMaintenance] = &MemoryFrameMaintenance;
}
