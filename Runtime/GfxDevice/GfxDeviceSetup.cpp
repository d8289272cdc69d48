// The device globals, the threading mode and the device's creation and destruction.
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceBootConfig.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
GfxDevice* s_GfxDevice = nullptr;
GfxDevice* s_RealGfxDevice = nullptr;
// The thread that runs static initialisation: the main thread.
// Written by whichever thread takes the device over, read by every thread that checks.
std::atomic<ThreadId> s_RealGfxDeviceThread{Thread::GetCurrentThreadID()};
GfxThreadingMode s_ThreadingMode = kGfxThreadingModeDirect;
// A frame renders when the device exists.
const bool s_RenderingFrameQueryInstalled = (SetRenderingFrameQuery(&IsGfxDeviceCreated), true);

constexpr int32_t kGfxRendererTableSize = 32;
GfxDeviceFactory s_GfxDeviceTestFactories[kGfxRendererTableSize] = {};

ProfilerMarker s_RenderLoopDeviceIdle;
StaticProfilerMarkerRegistration s_RenderLoopDeviceIdleRegistration(s_RenderLoopDeviceIdle, 0, "RenderLoopDevice.Idle", 0);

bool IsGfxRendererOpenGLES(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLES30;
}

void EndGraphicsJobsAfterScriptUpdate()
{
    SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointAfterScriptUpdate);
}

void EndGraphicsJobsAfterScriptLateUpdate()
{
    SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointAfterScriptLateUpdate);
}
}

// ---------------------------------------------------------------------------------------------
// Globals

GfxDevice* GetGfxDevice()
{
    return s_GfxDevice;
}

GfxDevice* GetUncheckedGfxDevice()
{
    return s_GfxDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    s_GfxDevice = device;
}

bool IsGfxDeviceCreated()
{
    return s_GfxDevice != nullptr;
}

GfxDevice* GetRealGfxDevice()
{
    return s_RealGfxDevice;
}

GfxDevice* GetUncheckedRealGfxDevice()
{
    return s_RealGfxDevice;
}

void SetRealGfxDevice(GfxDevice* device)
{
    s_RealGfxDevice = device;
}

bool IsRealGfxDeviceCreated()
{
    return s_RealGfxDevice != nullptr;
}

void SetRealGfxDeviceThread(ThreadId thread)
{
    s_RealGfxDeviceThread.store(thread);
    if (s_RealGfxDevice != nullptr)
        s_RealGfxDevice->OnRealDeviceThreadChanged(thread);
}

bool IsRealGfxDeviceThread()
{
    return Thread::GetCurrentThreadID() == s_RealGfxDeviceThread.load();
}

// ---------------------------------------------------------------------------------------------
// Threading mode

GfxThreadingMode GetGfxThreadingMode()
{
    return s_ThreadingMode;
}

void SetGfxThreadingMode(GfxThreadingMode mode)
{
    s_ThreadingMode = mode;
}

GfxThreadingMode GetGfxThreadingModeFromOptions()
{
    return GetGfxThreadingModeFromOptions(IsInteractiveSession(), systeminfo::GetProcessorCount());
}

GfxThreadingMode GetGfxThreadingModeFromOptions(bool interactive, int processorCount)
{
    if (g_ForceGfxDirect)
        return kGfxThreadingModeDirect;
    if (g_ForceGfxST)
        return kGfxThreadingModeNonThreadedClient;
    if (g_ForceGfxMT)
        return kGfxThreadingModeThreaded;
    if (!interactive)
        return kGfxThreadingModeNonThreadedClient;
    if (g_GfxDisableMTRendering)
        return kGfxThreadingModeDirect;
    return processorCount > 1 ? kGfxThreadingModeThreaded : kGfxThreadingModeDirect;
}

GfxThreadingMode AdjustGfxThreadingModeForRenderer(GfxThreadingMode mode, int32_t renderer)
{
    if (renderer < 2 || renderer > 23)
        return kGfxThreadingModeDirect;
    if ((renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x) && mode >= kGfxThreadingModeClientWorkerJobs)
        mode = kGfxThreadingModeThreaded;
    // Renderers 2, 4, 13, 14, 16, 18, 21, 22 and 23 keep a threaded mode.
    constexpr uint32_t kThreadedRenderers = 0x395805;
    if ((kThreadedRenderers & (1u << (renderer - 2))) == 0)
        return kGfxThreadingModeDirect;
    if (mode == kGfxThreadingModeClientWorkerNativeJobs)
    {
        // Native graphics jobs only on renderers 13, 18, 21, 22 and 23.
        constexpr uint32_t kNativeJobRenderers = 0x721;
        const bool native = renderer >= 13 && (kNativeJobRenderers & (1u << (renderer - 13))) != 0;
        return native ? kGfxThreadingModeClientWorkerNativeJobs : kGfxThreadingModeClientWorkerJobs;
    }
    return mode;
}

GfxDeviceRenderer GetRendererFromRenderingAPI(int32_t api)
{
    switch (api)
    {
        case 2: return kGfxRendererOpenGLES20;
        case 3: return kGfxRendererOpenGLES3x;
        case 4: return kGfxRendererMetal;
        default: return kGfxRendererNull;
    }
}

// ---------------------------------------------------------------------------------------------
// Creation

void SetGfxDeviceFactoryForTesting(int32_t renderer, GfxDeviceFactory factory)
{
    if (renderer >= 0 && renderer < kGfxRendererTableSize)
        s_GfxDeviceTestFactories[renderer] = factory;
}

GfxDevice* CreateRealGfxDevice(int32_t renderer)
{
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    if (renderer >= 0 && renderer < kGfxRendererTableSize && s_GfxDeviceTestFactories[renderer] != nullptr)
        return s_GfxDeviceTestFactories[renderer]();
    if (IsGfxRendererOpenGLES(renderer))
        return CreateGfxDeviceGLES(renderer);
    if (renderer == kGfxRendererMetal)
        return CreateGfxDeviceMetal();
    return nullptr;
}

GfxDevice* CreateClientOrRealGfxDevice(int32_t renderer, bool clientFlag)
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode == kGfxThreadingModeDirect || mode == kGfxThreadingModeDirectNativeJobs)
    {
        GfxDevice* device = CreateRealGfxDevice(renderer);
        if (device == nullptr)
            return nullptr;
        SetRealGfxDevice(device);
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
        return device;
    }
    const bool threaded = mode >= kGfxThreadingModeThreaded && mode <= kGfxThreadingModeClientWorkerNativeJobs;
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDeviceClient* client = KESTU_NEW(GfxDeviceClient, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice, clientFlag, GfxDeviceClient::kMainStreamSize, nullptr);
    GfxDevice* real = CreateRealGfxDevice(renderer);
    if (real == nullptr)
    {
        KESTU_DELETE(client, MemLabelIdentifier::GfxDevice);
        return nullptr;
    }
    client->GetWorker()->SetRealDevice(real);
    client->SetRealDevice(real);
    SetRealGfxDevice(real);
    if (threaded)
        client->GetWorker()->StartThread();
    // The client takes the device from the worker while the back end finishes its set-up.
    client->AcquireThreadOwnership();
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(real))
        threadable->ThreadedCreationHook(0);
    client->ReleaseThreadOwnership();
    return client;
}

GfxDevice* CreateGfxDeviceWithThreadingMode(int32_t renderer, bool clientFlag)
{
    const GfxThreadingMode chosen = GetGfxThreadingMode();
    SetGfxThreadingMode(AdjustGfxThreadingModeForRenderer(chosen, renderer));
    GfxDevice* device = CreateClientOrRealGfxDevice(renderer, clientFlag);
    if (device == nullptr)
        SetGfxThreadingMode(chosen);
    return device;
}

void ReadGfxJobsSyncPointOption(GfxDevice& device)
{
    device.SetGfxJobsSyncPoint(device.GetDefaultJobsSyncPoint());
    const char* value = g_GfxJobsSync;
    if (value == nullptr)
        return;
    static const char* const kSyncPointNames[] = {"end-of-frame", "after-script-update", "after-script-late-update", "wait-for-present"};
    for (int point = 0; point < 4; ++point)
        if (std::strcmp(value, kSyncPointNames[point]) == 0)
            device.SetGfxJobsSyncPoint(GfxJobsSyncPoint(point));
}

namespace
{
BackBufferActivationFunction s_BackBufferActivation = nullptr;
}

void SetBackBufferActivationFunction(BackBufferActivationFunction function)
{
    s_BackBufferActivation = function;
}

GfxDevice* InitializeGfxDevice()
{
    if (s_GfxDevice != nullptr)
        return s_GfxDevice;
    SetGfxThreadingMode(GetGfxThreadingModeFromOptions());
    // The list runs before the device exists; nothing of this program registers into it.
    GlobalCallbacks::Get().afterGraphicsDeviceCreated.Invoke();
    const GfxDeviceRenderer renderer = GetRendererFromRenderingAPI(GetSelectedRenderingAPI());
    GfxDevice* device = CreateGfxDeviceWithThreadingMode(renderer, false);
    if (device == nullptr)
        return nullptr;
    ReadGfxJobsSyncPointOption(*device);
    SetGfxDevice(device);
    if (GetGfxThreadingMode() == kGfxThreadingModeDirect)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.PostInitialize();
    // The device's frame timing is handed its first dynamic-resolution scale record.
    EnsureScalableBufferManager();
    RenderSurfaceTextureMap::Create();
    if (caps.hasAsyncCommands)
        CreateAsyncCommandQueue();
    if (s_BackBufferActivation != nullptr)
        s_BackBufferActivation();
    else
        SetBackBufferActive(*device);
    g_PlayerLoopCallbacks[PlayerLoopSystem::PreLateUpdate_EndGraphicsJobsAfterScriptUpdate] = &EndGraphicsJobsAfterScriptUpdate;
    g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_EndGraphicsJobsAfterScriptLateUpdate] = &EndGraphicsJobsAfterScriptLateUpdate;
    AppControllerGfxInited();
    return device;
}

// ---------------------------------------------------------------------------------------------
// Destruction

void DestroyGfxDevice()
{
    if (s_GfxDevice == nullptr)
        return;
    GfxDevice* device = s_GfxDevice;
    // Jobs still writing into the shared buffers finish before the buffers go.
    device->EndGeometryJobFrame();
    ShutdownSharedGeometryBuffers(*device);
    s_GfxDevice = nullptr;
    // Direct mode: the main-thread device is the real one, which must not dangle.
    if (s_RealGfxDevice == device)
        s_RealGfxDevice = nullptr;
    KESTU_DELETE(device, MemLabelIdentifier::GfxDevice);
    // After the render thread is gone: it uses its own record to the end.
    ReleaseThreadSharedGeometryRecords();
    GetGraphicsCaps().Shutdown();
    TextureIdMap::Clear();
    RenderSurfaceTextureMap::Destroy();
    DestroyAsyncCommandQueue();
}

void DestroyRealGfxDevice()
{
    GfxDevice* real = s_RealGfxDevice;
    s_RealGfxDevice = nullptr;
    if (real != nullptr)
        KESTU_DELETE(real, MemLabelIdentifier::GfxDevice);
}

void CreateGraphicsDeviceState()
{
    // No device-side state of the graphics layer outlives a device in this build.
}

// ---------------------------------------------------------------------------------------------
// Jobs sync

void SyncGfxDeviceJobs()
{
    if (s_GfxDevice != nullptr)
        s_GfxDevice->SyncAsyncJobs();
}

void SyncGfxDeviceJobsAtPoint(GfxJobsSyncPoint point)
{
    if (s_GfxDevice == nullptr)
        return;
    if (point != kGfxJobsSyncPointImmediate && point != s_GfxDevice->GetGfxJobsSyncPoint())
        return;
    s_GfxDevice->SyncAsyncJobs();
    if (AsyncCommandQueue* queue = GetAsyncCommandQueue())
        queue->Drain();
}
