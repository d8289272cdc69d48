#include "Modules/XR/XRUpdateCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_XRUpdateCallbacks(MemLabelIdentifier::VR);

void XRHooksSyncGfxJobs()
{
    SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointWaitForPresent);
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = *GetGfxDevice();
        device.WaitOnCPUFence(device.InsertCPUFence());
    }
}

void XRHooksCreate(void*) { GetXRUpdateCallbacks(); }
void XRHooksDestroy(void*) { s_XRUpdateCallbacks.Destroy<XRUpdateCallbacks>(); }
InitCleanupCallback s_XRUpdateCallbacksNode(&XRHooksCreate, &XRHooksDestroy, -100);
}

XRUpdateCallbacks& GetXRUpdateCallbacks()
{
    // Every XR hook asks for it: the common case skips the creation lock.
    if (XRUpdateCallbacks* hooks = s_XRUpdateCallbacks.Get<XRUpdateCallbacks>())
        return *hooks;
    return *s_XRUpdateCallbacks.Create<XRUpdateCallbacks>();
}
XRUpdateCallbacks* GetXRUpdateCallbacksIfExists() { return s_XRUpdateCallbacks.Get<XRUpdateCallbacks>(); }

XRUpdateCallbacks::XRUpdateCallbacks()
    : gpuSync(&XRHooksSyncGfxJobs)
{
    g_PlayerCoreHooks.frameStarted = &InvokeFrameStart;
    g_PlayerCoreHooks.frameComplete = &InvokeFrameComplete;
    g_PlayerCoreHooks.afterPresent = &InvokeAfterPresent;
    GlobalCallbacks::Get().playerPauseChanged.Register(&InvokePause);
}

XRUpdateCallbacks::~XRUpdateCallbacks()
{
    g_PlayerCoreHooks.frameStarted = nullptr;
    g_PlayerCoreHooks.frameComplete = nullptr;
    g_PlayerCoreHooks.afterPresent = nullptr;
    GlobalCallbacks::Get().playerPauseChanged.Unregister(&InvokePause);
}

void XRUpdateCallbacks::InvokeEarlyUpdate()
{
    XRUpdateCallbacks& hooks = GetXRUpdateCallbacks();
    hooks.earlyUpdateA.Invoke();
    hooks.earlyUpdateB.Invoke();
}

void XRUpdateCallbacks::InvokeUpdate() { GetXRUpdateCallbacks().update.Invoke(); }
void XRUpdateCallbacks::InvokeFixedUpdate() { GetXRUpdateCallbacks().fixedUpdate.Invoke(); }

void XRUpdateCallbacks::InvokeFrameStart()
{
    XRUpdateCallbacks& hooks = GetXRUpdateCallbacks();
    // Callbacks after the GPU sync need the frame's GPU work done; without them nothing waits.
    if (hooks.afterGpuSync.GetNumRegistered() != 0)
    {
        if (hooks.gpuSync != nullptr)
            hooks.gpuSync();
        hooks.afterGpuSync.Invoke();
    }
    hooks.frameStart.Invoke();
}

void XRUpdateCallbacks::InvokeFrameComplete() { GetXRUpdateCallbacks().frameComplete.Invoke(); }
void XRUpdateCallbacks::InvokeAfterPresent() { GetXRUpdateCallbacks().afterPresent.Invoke(); }
void XRUpdateCallbacks::InvokePause(bool paused) { GetXRUpdateCallbacks().pause.Invoke(paused); }
