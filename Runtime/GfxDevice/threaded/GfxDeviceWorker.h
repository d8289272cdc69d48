// The render-thread side of the threaded device: owns the thread "KestuGfxDeviceWorker", holds
// the real device and replays the command stream the client writes. It signals the client when a
// synchronous command is done, counts passed CPU fences, keeps the render thread's statistics
// snapshot and creates GPU programs that other threads ask for. Without a render thread the
// object exists but has no thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class GfxDevice;
class Thread;
struct CreateGpuProgramOutput;
class GpuProgram;
class ThreadedDisplayList;

// One GPU program creation asked of the device thread; the requester owns it and waits on its
// semaphore.
struct GfxProgramRequest
{
    int32_t programType = 0;
    const uint8_t* blob = nullptr;
    size_t blobSize = 0;
    CreateGpuProgramOutput* output = nullptr;
    GpuProgram* result = nullptr;
    Semaphore done;
};

// CPU fences count up from 1 and skip 0 when they wrap; fences compare modulo 2^32, so a fence
// is ahead of another when it lies less than 2^31 after it.
constexpr uint32_t NextGfxCPUFence(uint32_t last)
{
    return last + 1u == 0u ? 1u : last + 1u;
}
constexpr bool IsGfxCPUFenceAhead(uint32_t fence, uint32_t reference)
{
    return int32_t(fence - reference) > 0;
}

class GfxDeviceWorker
{
public:
    static constexpr uint32_t kPublishInterval = 64;
    static constexpr size_t kThreadTempAllocatorSize = 262144;

    // mainStream: the client's ring, null without a render thread.
    explicit GfxDeviceWorker(ThreadedStreamBuffer* mainStream);
    // Joins the thread and destroys the real device.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Runs commands from the stream until one ends the loop; every 64th command publishes the
    // read position.
    virtual void RunCommandLoop(ThreadedStreamBuffer& stream);
    // Logs "Gfx command not handled: %d (Last command: %d)"; the loop goes on. With assertions
    // compiled in the entry is fatal and the process exit is requested after it.
    virtual void CommandNotHandled(int32_t command, ThreadedStreamBuffer& stream);
    virtual int32_t GetThreadAffinity() { return -1; }
    virtual int32_t GetThreadPriority() { return 5; }

    void SetRealDevice(GfxDevice* device) { m_RealDevice = device; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    // Creates the render thread, which takes the device over.
    void StartThread();
    // Joins the render thread (after it ran Quit); the calling thread becomes the device thread.
    void StopThread();
    bool HasThread() const { return m_Thread != nullptr; }
    Thread* GetThread() const { return m_Thread; }

    // Reads and runs one command; true ends the current loop.
    bool RunCommand(ThreadedStreamBuffer& stream);
    // Runs a display list's recorded commands up to its end (not counted for publication).
    void RunDisplayList(ThreadedDisplayList& list);

    // The reading side of a data block (see GfxDeviceClient::WriteBufferData).
    const void* ReadBufferData(ThreadedStreamBuffer& stream, uint32_t size, bool pointerOnly);
    void ReleaseBufferData(ThreadedStreamBuffer& stream);

    // Called by the client on the main thread.
    void WaitForCommandDone() { m_CommandDone.WaitForSignal(); }
    void WaitForPresent() { m_PresentDone.WaitForSignal(); }
    bool HasCPUFencePassed(uint32_t fence) const;
    void WaitOnCPUFence(uint32_t fence);
    void CopyFrameStats(GfxDeviceStats& out);
    uint32_t GetPassedFences() const { return m_PassedFences.load(std::memory_order_acquire); }
    int32_t GetLastCommand() const { return m_LastCommand; }

    // Signals a client waiting for a synchronous command.
    void SignalCommandDone() { m_CommandDone.Signal(); }

    // The main thread holds the real device (between WorkerReleaseDevice and
    // WorkerAcquireDevice) but still streams uploads and draws: before running one the render
    // thread waits until the device is handed back and takes it. The client signals the hand-back
    // once per release, before it writes WorkerAcquireDevice.
    void WaitForDeviceIfLent();
    void SignalDeviceReturned() { m_DeviceReturned.Signal(); }

    // Program requests: any thread queues one, then writes its command; the device thread makes
    // the oldest program for each command it reads.
    void QueueProgramRequest(GfxProgramRequest* request);
    void ProcessProgramRequests();

    // The process-wide render-thread wait total in nanoseconds (the time the render thread slept
    // waiting for commands since the last BeginFrameStats command).
    static uint64_t GetRenderThreadWaitNanoseconds();

private:
    static void* ThreadMain(void* worker);
    // Takes the lent device back on the render thread.
    void TakeDeviceBack();

    dynamic_array<uint8_t> m_BlockScratch;
    Semaphore m_PresentDone;
    Semaphore m_FenceDone;
    Semaphore m_CommandDone;
    Semaphore m_DeviceReturned;
    // Render-thread only: the device is lent to the main thread.
    bool m_DeviceLent = false;
    Mutex m_StatsMutex;
    GfxDeviceStats m_StatsSnapshot;
    int32_t m_LastCommand = 0;
    GfxDevice* m_RealDevice = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_MainStream;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    std::atomic<uint32_t> m_PassedFences{0};
    Mutex m_RequestMutex;
    dynamic_array<GfxProgramRequest*> m_ProgramRequests;
};

// The process-wide main-thread wait total in nanoseconds: the time the client waited for room
// in its ring since the last BeginFrameStats.
uint64_t GetGfxMainThreadWaitNanoseconds();
void ResetGfxMainThreadWaitNanoseconds();
// The write-wait callback the client installs on its ring: it publishes the ring named here
// (what the client wrote becomes readable, so the worker can make room) and counts the wait.
void GfxClientWriterWaitNotification(bool waiting);
void SetGfxClientWaitStream(ThreadedStreamBuffer* stream);
