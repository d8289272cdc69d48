#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Application/PlayerRender.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Camera/ProbeVolumeManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

namespace
{
// The input manager's text-field flag as "PreUpdate/CheckTexFieldInput" saw it this frame.
bool s_TextFieldInputAtCheck = false;

// Systems the player core owns that have nothing to do in this player.
void PlayerCoreNothing() {}

void CallManagedStatic(ScriptingMethodPtr method)
{
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void PlayerUpdateTime()
{
    GetRenderManager().PrepareMotionVectors();
    GetTimeManager().Update();
}

void AsyncUploadTimeSlicedUpdate() { GetAsyncUploadManager().ExecuteAsyncUploadsForFrame(); }

// The renderers' bounds and matrices, then the probe volumes' frame pass.
void UpdateAllRenderersAndProbeVolumes()
{
    UpdateAllRenderers();
    GetProbeVolumeManager().Update();
}

void ExecuteMainThreadJobs()
{
    if (IsJobQueueCreated())
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
}

void ProcessMouseInWindow() { GetScreenManager().UpdateMouseInsideScreen(GetInputManager().GetMousePosition()); }
void UpdateTextureStreamingManager() { GetTextureStreamingManager().Update(); }
void UpdatePreloading() { GetPreloadManager().UpdatePreloading(); }
void RendererNotifyInvisible() { GetRendererScene().NotifyInvisible(); }

void PlayerCleanupCachedData()
{
    if (RenderBufferManagerExists())
        GetRenderBufferManager().Update(RenderBufferManager::kFramesToKeepEachFrame);
    if (g_PlayerCoreHooks.cachedDataCleanup != nullptr)
        g_PlayerCoreHooks.cachedDataCleanup();
}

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

void SendMouseEvents()
{
    const BuildSettings* buildSettings = GetBuildSettingsPtr();
    if (buildSettings == nullptr || !buildSettings->UsesOnMouseEvents())
        return;
    ScriptingMethodPtr method = GetCoreScriptingClasses().sendMouseEventsDoSendMouseEvents;
    if (method == nullptr)
        return;
    // Cameras that render into textures take no mouse events.
    constexpr int32_t kSkipRenderTextureCameras = 1;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddInt(kSkipRenderTextureCameras);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void ScriptRunBehaviourUpdate() { GetBehaviourManager().Update(); }
void ScriptRunDelayedDynamicFrameRate() { GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate); }
// Without scripts the slot is null: skipped quietly rather than reported every frame.
void ScriptRunDelayedTasks()
{
    if (GetCoreScriptingClasses().kestuSynchronizationContextExecuteTasks != nullptr)
        InvokeExecuteTasks();
}
void ScriptRunBehaviourLateUpdate() { GetLateBehaviourManager().Update(); }

void PlayerSendFrameStarted()
{
    if (g_PlayerCoreHooks.frameStarted != nullptr)
        g_PlayerCoreHooks.frameStarted();
    if (g_PlayerCoreHooks.beforeRender != nullptr)
        g_PlayerCoreHooks.beforeRender();
}

void PlayerUpdateCanvases()
{
    if (g_PlayerCoreHooks.canvasUpdateA != nullptr)
        g_PlayerCoreHooks.canvasUpdateA();
    if (g_PlayerCoreHooks.canvasUpdateB != nullptr)
        g_PlayerCoreHooks.canvasUpdateB();
}

void UpdateCustomRenderTextures() { UpdateCustomRenderTexturesForFrame(); }

void ProcessWebSendMessages() { ProcessPluginMessages(GetPluginMessageQueue()); }

void PlayerEmitCanvasGeometry()
{
    if (g_PlayerCoreHooks.canvasGeometryB != nullptr)
        g_PlayerCoreHooks.canvasGeometryB();
    if (g_PlayerCoreHooks.canvasGeometryA != nullptr)
        g_PlayerCoreHooks.canvasGeometryA();
}

void FinishFrameRendering() { PlayerRender(false); }

void PlayerSendFrameComplete()
{
    GetDelayedCallManager().Update(DelayedCallManager::kEndOfFrame);
    if (g_PlayerCoreHooks.frameComplete != nullptr)
        g_PlayerCoreHooks.frameComplete();
}

void PresentAfterDraw()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = *GetGfxDevice();
    if (device.IsInsideFrame())
        device.EndFrame();
    PresentFrameNow();
}

void ClearImmediateRenderers() { GetRendererScene().ClearIntermediateRenderers(); }

void PlayerSendFramePostPresent()
{
    if (g_PlayerCoreHooks.afterPresent != nullptr)
        g_PlayerCoreHooks.afterPresent();
}

void UpdateResolution() { GetScreenManager().ApplyRequestedResolution(); }
void InputEndFrame() { GetInputManager().InputEndFrame(); }
void GUIClearEvents() { GetGUIEventManager().Clear(); }

void ResetInputAxis()
{
    if (GetInputManager().GetTextFieldInput() && !s_TextFieldInputAtCheck)
        GetInputManager().ResetInputAxes();
}

void MemoryFrameMaintenance() { MemoryManager::FrameMaintenance(false); }
void ProfilerEndFrame()
{
    if (IsGfxDeviceCreated())
        GetGfxDevice()->ResetFrameStats();
}

void InvokeOnBeforeRender() { CallManagedStatic(GetCoreScriptingClasses().applicationInvokeOnBeforeRender); }
}

void RegisterPlayerCoreCallbacks()
{
    using namespace PlayerLoopSystem;
    PlayerLoopCallback* slots = g_PlayerLoopCallbacks;
    slots[Initialization_PlayerUpdateTime] = &PlayerUpdateTime;
    slots[Initialization_AsyncUploadTimeSlicedUpdate] = &AsyncUploadTimeSlicedUpdate;
    slots[EarlyUpdate_GpuTimestamp] = &PlayerCoreNothing;
    slots[EarlyUpdate_ExecuteMainThreadJobs] = &ExecuteMainThreadJobs;
    slots[EarlyUpdate_ProcessMouseInWindow] = &ProcessMouseInWindow;
    slots[EarlyUpdate_ClearLines] = &PlayerCoreNothing;
    // Every device is threadable and presents in "PostLateUpdate/PresentAfterDraw".
    slots[EarlyUpdate_PresentBeforeUpdate] = &PlayerCoreNothing;
    // The statistics are reset in "PostLateUpdate/ProfilerEndFrame".
    slots[EarlyUpdate_ResetFrameStatsAfterPresent] = &PlayerCoreNothing;
    slots[EarlyUpdate_UpdateTextureStreamingManager] = &UpdateTextureStreamingManager;
    slots[EarlyUpdate_UpdatePreloading] = &UpdatePreloading;
    slots[EarlyUpdate_RendererNotifyInvisible] = &RendererNotifyInvisible;
    slots[EarlyUpdate_PlayerCleanupCachedData] = &PlayerCleanupCachedData;
    slots[EarlyUpdate_UpdateInputManager] = &UpdateInputManager;
    slots[EarlyUpdate_ScriptRunDelayedStartupFrame] = &ScriptRunDelayedStartupFrame;
    slots[EarlyUpdate_DeliverIosPlatformEvents] = &DeliverIosPlatformEvents;
    slots[FixedUpdate_ClearLines] = &PlayerCoreNothing;
    slots[FixedUpdate_ScriptRunBehaviourFixedUpdate] = &ScriptRunBehaviourFixedUpdate;
    slots[FixedUpdate_ScriptRunDelayedFixedFrameRate] = &ScriptRunDelayedFixedFrameRate;
    slots[PreUpdate_CheckTexFieldInput] = &CheckTexFieldInput;
    slots[PreUpdate_SendMouseEvents] = &SendMouseEvents;
    slots[Update_ScriptRunBehaviourUpdate] = &ScriptRunBehaviourUpdate;
    slots[Update_ScriptRunDelayedDynamicFrameRate] = &ScriptRunDelayedDynamicFrameRate;
    slots[Update_ScriptRunDelayedTasks] = &ScriptRunDelayedTasks;
    slots[PreLateUpdate_ScriptRunBehaviourLateUpdate] = &ScriptRunBehaviourLateUpdate;
    slots[PostLateUpdate_PlayerSendFrameStarted] = &PlayerSendFrameStarted;
    slots[PostLateUpdate_ScriptRunDelayedDynamicFrameRate] = &ScriptRunDelayedDynamicFrameRate;
    slots[PostLateUpdate_PlayerUpdateCanvases] = &PlayerUpdateCanvases;
    slots[PostLateUpdate_UpdateCustomRenderTextures] = &UpdateCustomRenderTextures;
    slots[PostLateUpdate_UpdateAllRenderers] = &UpdateAllRenderersAndProbeVolumes;
    slots[PostLateUpdate_ProcessWebSendMessages] = &ProcessWebSendMessages;
    slots[PostLateUpdate_PlayerEmitCanvasGeometry] = &PlayerEmitCanvasGeometry;
    slots[PostLateUpdate_FinishFrameRendering] = &FinishFrameRendering;
    // The shell's frame entry switches batch mode off before every frame.
    slots[PostLateUpdate_BatchModeUpdate] = &PlayerCoreNothing;
    slots[PostLateUpdate_PlayerSendFrameComplete] = &PlayerSendFrameComplete;
    slots[PostLateUpdate_PresentAfterDraw] = &PresentAfterDraw;
    slots[PostLateUpdate_ClearImmediateRenderers] = &ClearImmediateRenderers;
    slots[PostLateUpdate_PlayerSendFramePostPresent] = &PlayerSendFramePostPresent;
    slots[PostLateUpdate_UpdateResolution] = &UpdateResolution;
    slots[PostLateUpdate_InputEndFrame] = &InputEndFrame;
    slots[PostLateUpdate_TriggerEndOfFrameCallbacks] = &RunEndOfFrameCallbacks;
    slots[PostLateUpdate_GUIClearEvents] = &GUIClearEvents;
    slots[PostLateUpdate_ShaderHandleErrors] = &::ShaderHandleErrors;
    slots[PostLateUpdate_ResetInputAxis] = &ResetInputAxis;
    slots[PostLateUpdate_MemoryFrameMaintenance] = &MemoryFrameMaintenance;
    slots[PostLateUpdate_ProfilerEndFrame] = &ProfilerEndFrame;
    g_PlayerCoreHooks.beforeRender = &InvokeOnBeforeRender;
}
