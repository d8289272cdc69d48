#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

void ScheduleEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame)
{
    AtomicQueue* queue = GetEndOfFrameCallbackQueue(nextFrame);
    if (queue == nullptr)
    {
        // No frame runs outside the runtime's life: nothing can still read what the callback frees.
        AssertMsg(false, "End-of-frame callback scheduled outside the runtime's life");
        callback->RunAndDispose();
        return;
    }
    AtomicNode* node = static_cast<AtomicNode*>(KESTU_MALLOC(MemLabelIdentifier::Thread, sizeof(AtomicNode)));
    node->data[0] = callback;
    node->data[1] = nullptr;
    node->data[2] = nullptr;
    queue->Enqueue(node);
}

void InvokeGfxDeviceEventCallbacks(GfxDevice* device, int32_t rendererType, int32_t eventType)
{
    if (eventType == kGfxDeviceEventInitialize)
        SetNativePluginRendererType(rendererType);
    GlobalCallbacks::Get().graphicsDeviceEvent.Invoke(eventType);

    MutexLockScope lock(GetNativePluginMutex());
    dynamic_array<NativePluginRecord>* records = GetNativePluginRecords();
    // A callback may change the list: its size is read again after every call.
    for (size_t i = 0; records != nullptr && i < records->size(); ++i)
        if (NativePluginDeviceEventCallback callback = (*records)[i].deviceEventCallback)
            callback(device, rendererType, eventType);
}

void InvokeNativePluginRenderCallbacks(int32_t eventID)
{
    if (!IsGfxDeviceCreated() || !IsRealGfxDeviceCreated())
        return;
    GfxDevice& device = *GetRealGfxDevice();
    MutexLockScope lock(GetNativePluginMutex());
    dynamic_array<NativePluginRecord>* records = GetNativePluginRecords();
    for (size_t i = 0; records != nullptr && i < records->size(); ++i)
        if (NativePluginRenderCallback callback = (*records)[i].renderCallback)
        {
            device.BeforePluginRender();
            callback(eventID);
            device.AfterPluginRender();
        }
}

void GfxDevice::InvokeNativePluginRenderCallbacks(int32_t eventID)
{
    ::InvokeNativePluginRenderCallbacks(eventID);
}

void GfxDevice::InvokeDeviceEventCallbacks()
{
    // Each function sees both phases before the next one runs.
    for (size_t i = 0; i < m_DeviceEventCallbacks.size(); ++i)
    {
        m_DeviceEventCallbacks[i](*this, 0);
        m_DeviceEventCallbacks[i](*this, 1);
    }
}

void EndOfFrameGfxDeviceCleanup(GfxDevice& device)
{
    ProcessReleasedSharedGeometryBuffers(device);
    ReleaseFrameGeometryBuffers(device);
    device.EndGeometryJobFrame();
    GetGeometryJobTasks().ResetLocalFences();
    device.InvokeDeviceEventCallbacks();
}
