// The client that stands in front of the real device when the threading mode is not direct.
// Main-thread code calls it; with a render thread (modes 2 to 4) it writes each operation into a
// single-producer, single-consumer command stream that GfxDeviceWorker replays on the real device
// on the thread "KestuGfxDeviceWorker". Without one (mode 1) it calls the real device at once.
//
// Operations whose command is carried in the stream return at once; the few whose result only
// the real device knows wait for the worker. An operation the client writes no command for takes
// the device from the worker for the call (thread ownership), so it runs on the calling thread
// after every command written before it, never beside the worker; while a display list is
// recorded it is refused with an error instead.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxClientStateCache.h"
#include "Runtime/GfxDevice/threaded/GfxClientRecordingContext.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

class GfxDeviceWorker;
class GfxDisplayList;
class ThreadedDisplayList;

template<auto Operation>
struct GfxClientForward;

class GfxDeviceClient : public GfxDevice
{
public:
    static constexpr uint32_t kMainStreamSize = 8388608;

    // externalWorker: the caller owns the worker (no Quit, no wait, no deletion). worker: null to
    // make one. The stream exists only when the threading mode asks for a render thread.
    GfxDeviceClient(MemLabelId label, bool externalWorker, uint32_t mainStreamSize, GfxDeviceWorker* worker);
    // Stops the worker (Quit) unless StopWorkerAndAcquireDevice did; the worker takes the real
    // device along.
    ~GfxDeviceClient() override;

    // Binds the client to the back end (null unbinds).
    void SetRealDevice(GfxDevice* real);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    // A render thread exists.
    bool IsThreaded() const { return m_WorkerFlag; }
    // Operations go into the stream (else straight to the real device).
    bool IsRecording() const { return m_RecordingFlag; }
    // When frames are synchronised with the render thread: 0 when each frame begins (the only
    // mode so far); other modes keep buffers mapped across frames unsafe to share.
    int32_t GetFrameSyncMode() const { return m_FrameSyncMode; }
    void SetFrameSyncMode(int32_t mode) { m_FrameSyncMode = mode; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    int32_t GetThreadOwnershipCount() const { return m_ThreadOwnershipCount; }
    const GfxClientStateCaches& GetStateCaches() const { return m_StateCaches; }

    // One data block into the current stream: only the pointer (the caller keeps the memory
    // alive until the worker used it), inline up to the largest block that fits, else streamed
    // in 4096-byte pieces.
    void WriteBufferData(const void* data, uint32_t size, bool pointerOnly);

    // Shutdown, before the device is destroyed: the worker hands the device back and ends; from
    // then on every operation runs on the calling thread.
    void StopWorkerAndAcquireDevice();

    // Display lists: between Begin and End the client writes into its recording stream; End
    // runs the list once with the sheet and hands it out when it may run again (the caller owns
    // that reference). One recording at a time: a second Begin, or an End without a Begin, logs
    // an error and returns false.
    bool BeginRecordingDisplayList();
    bool EndRecordingDisplayList(GfxDisplayList*& list, const ShaderPropertySheet* properties);
    bool IsRecordingDisplayList() const { return m_RecordingDepth > 0; }
    // GfxDisplayList::Call on this client: sends the list with its patch values to the render
    // thread, or patches it and runs it here without one.
    void CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* properties);
    // Active colour surface i of the last SetRenderTargets (render passes aside).
    RenderSurfaceBase* GetActiveColorSurfaceMirror(int32_t index) const
    {
        return index >= 0 && index < RenderTargetSetup::kMaxColorAttachments ? m_ActiveColorSurfaces[index] : nullptr;
    }
    RenderSurfaceBase* GetActiveDepthSurfaceMirror() const { return m_ActiveDepthSurface; }
    GfxClientRecordingContext& GetCurrentContext() { return m_Contexts[m_RecordingDepth]; }
    // A synchronous operation during a recording would wait for a reply that never comes: it
    // logs an error and the caller returns its neutral result (true when refused).
    bool RefuseSynchronousWhileRecording(const char* operation) const;

    using GfxDevice::SetRenderTargets;
#define GFX_DEVICE_OP(kind, result, name, parameters, arguments) result name parameters override;
#include "Runtime/GfxDevice/GfxDeviceOps.def"

private:
    template<auto Operation>
    friend struct GfxClientForward;
    friend class GfxClientOwnershipScope;

    // Publishes, wakes the worker and waits for its reply.
    void WriteSynchronous();

    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_RealDevice = nullptr;
    bool m_WorkerFlag = false;
    bool m_RecordingFlag = false;
    int32_t m_FrameSyncMode = 0;
    bool m_ExternalWorker = false;
    int32_t m_RecordingDepth = 0;
    ThreadedStreamBuffer* m_MainStream = nullptr;
    ThreadedStreamBuffer* m_RecordingStream = nullptr;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    int32_t m_ScissorEnabled = -1;
    int32_t m_ThreadOwnershipCount = 0;
    uint32_t m_LastCPUFence = 0;
    int32_t m_BeginFrameResult = 0;
    int32_t m_PresentCounter = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    // A random-write target is set (SetRandomWriteTarget* since the last clear).
    bool m_RandomWriteTargets = false;
    GfxClientStateCaches m_StateCaches;
    // What the last SetRenderTargets bound, whether or not the worker ran it yet.
    RenderSurfaceBase* m_ActiveColorSurfaces[RenderTargetSetup::kMaxColorAttachments] = {};
    RenderSurfaceBase* m_ActiveDepthSurface = nullptr;
    int32_t m_ActiveColorCount = 0;

    // Context 0 belongs to the main stream, context 1 to a display list being recorded.
    GfxClientRecordingContext m_Contexts[2];
};
