#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/threaded/GfxClientRenderSurface.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientShaders.h"
#include "Runtime/GfxDevice/threaded/GfxExecuteAsyncRecord.h"
#include "Runtime/GfxDevice/threaded/GfxOperationCommands.h"
#include "Runtime/GfxDevice/threaded/GfxResourceCommands.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
// Each total is written by one thread only; the other reads it.
std::atomic<uint64_t> s_MainThreadWaitNanoseconds{0};
std::atomic<uint64_t> s_RenderThreadWaitNanoseconds{0};
// When the current wait started; negative while no wait is in progress.
double s_MainThreadWaitStart = -2.0;
double s_RenderThreadWaitStart = -2.0;
// The client's ring, published before the client sleeps for room.
std::atomic<ThreadedStreamBuffer*> s_GfxClientWaitStream{nullptr};

void AddGfxWaitTime(bool waiting, double& start, std::atomic<uint64_t>& total)
{
    if (waiting)
    {
        start = GetTimeSinceStartup();
        return;
    }
    if (start < 0.0)
        return;
    const double seconds = GetTimeSinceStartup() - start;
    start = -2.0;
    if (seconds > 0.0)
        total.store(total.load(std::memory_order_relaxed) + uint64_t(seconds * 1e9), std::memory_order_relaxed);
}

void RenderThreadReaderWaitNotification(bool waiting)
{
    AddGfxWaitTime(waiting, s_RenderThreadWaitStart, s_RenderThreadWaitNanoseconds);
}

// Before the render thread sleeps for commands, everything it has read becomes writable again:
// otherwise a client waiting for room and a worker waiting for commands would wait for each
// other.
void PublishBeforeReaderWait(ThreadedStreamBuffer* stream)
{
    if (stream->GetConsumedPosition() != stream->GetReadOffset() + stream->GetReadBase())
        PublishGfxStreamReadPosition(*stream);
}

void SetDeviceState(GfxDevice& real, const DeviceBlendState* state, ThreadedStreamBuffer&) { real.SetBlendState(state); }
void SetDeviceState(GfxDevice& real, const DeviceDepthState* state, ThreadedStreamBuffer&) { real.SetDepthState(state); }
void SetDeviceState(GfxDevice& real, const DeviceRasterState* state, ThreadedStreamBuffer&) { real.SetRasterState(state); }
void SetDeviceState(GfxDevice& real, const DeviceStencilState* state, ThreadedStreamBuffer& stream) { real.SetStencilState(state, ReadGfxItem<int32_t>(stream)); }

typedef void (*GfxDefaultHandler)(GfxDevice& device, ThreadedStreamBuffer& stream);

struct GfxDefaultHandlerTable
{
    GfxDefaultHandler handlers[kGfxCommandCount] = {};
    GfxDefaultHandlerTable()
    {
#define GFX_REGISTER_DEFAULT(command, operation) \
    handlers[int32_t(GfxCommand::command) - kGfxCommandFirst] = &RunGfxDefaultCommand<&GfxDevice::operation>;
        GFX_DEFAULT_COMMANDS(GFX_REGISTER_DEFAULT)
        GFX_SHADER_DEFAULT_COMMANDS(GFX_REGISTER_DEFAULT)
#undef GFX_REGISTER_DEFAULT
        handlers[int32_t(GfxCommand::SetBindingIds) - kGfxCommandFirst] = &RunGfxBindingIdsCommand;
    }
};
const GfxDefaultHandlerTable s_DefaultHandlers;
}

uint64_t GetGfxMainThreadWaitNanoseconds()
{
    return s_MainThreadWaitNanoseconds.load(std::memory_order_relaxed);
}

void ResetGfxMainThreadWaitNanoseconds()
{
    s_MainThreadWaitNanoseconds.store(0, std::memory_order_relaxed);
}

void SetGfxClientWaitStream(ThreadedStreamBuffer* stream)
{
    s_GfxClientWaitStream.store(stream);
}

void GfxClientWriterWaitNotification(bool waiting)
{
    // Commands that publish nothing may fill the ring: the worker must see them to make room.
    if (waiting)
        if (ThreadedStreamBuffer* stream = s_GfxClientWaitStream.load())
            PublishGfxStream(*stream);
    AddGfxWaitTime(waiting, s_MainThreadWaitStart, s_MainThreadWaitNanoseconds);
}

uint64_t GfxDeviceWorker::GetRenderThreadWaitNanoseconds()
{
    return s_RenderThreadWaitNanoseconds.load(std::memory_order_relaxed);
}

GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* mainStream)
    : m_BlockScratch(MemLabelIdentifier::TempAlloc)
    , m_MainStream(mainStream)
    , m_ProgramRequests(MemLabelIdentifier::Thread)
{
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    StopThread();
    if (m_RealDevice != nullptr && IsRealGfxDeviceCreated() && GetRealGfxDevice() == m_RealDevice)
        DestroyRealGfxDevice();
    m_RealDevice = nullptr;
}

void GfxDeviceWorker::StartThread()
{
    if (m_Thread != nullptr || m_MainStream == nullptr || m_RealDevice == nullptr)
        return;
    m_Thread = KESTU_NEW(Thread, MemLabelIdentifier::GfxThread);
    m_Thread->SetName("KestuGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(kThreadTempAllocatorSize);
    // Installed before the thread exists: the writer's side reads the stream's settings too.
    m_MainStream->SetReaderWaitNotification(&RenderThreadReaderWaitNotification);
    m_MainStream->SetReaderHook(&PublishBeforeReaderWait);
    m_RealDevice->ReleaseThreadOwnership();
    m_Thread->SetPriority(GetThreadPriority());
    m_Thread->Run(&GfxDeviceWorker::ThreadMain, this, 0, uint32_t(GetThreadAffinity()));
}

void GfxDeviceWorker::StopThread()
{
    if (m_Thread == nullptr)
        return;
    m_Thread->WaitForExit(true);
    KESTU_DELETE(m_Thread, MemLabelIdentifier::GfxThread);
    m_Thread = nullptr;
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
}

void* GfxDeviceWorker::ThreadMain(void* user)
{
    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(user);
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    worker.m_RealDevice->AcquireThreadOwnership();
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(worker.m_RealDevice))
        threadable->ThreadedCreationHook(1);
    worker.RunCommandLoop(*worker.m_MainStream);
    return nullptr;
}

void GfxDeviceWorker::RunCommandLoop(ThreadedStreamBuffer& stream)
{
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &stream;
    uint32_t count = 0;
    // On Metal the objects a command autoreleases go with the command.
    const bool autoreleasePools = m_RealDevice != nullptr && m_RealDevice->GetRenderer() == kGfxRendererMetal;
    for (;;)
    {
        const bool done = autoreleasePools ? CallInAutoreleasePool(this, &GfxDeviceWorker::RunCommand, stream) : RunCommand(stream);
        if (++count == kPublishInterval)
        {
            count = 0;
            PublishGfxStreamReadPosition(stream);
        }
        if (done)
            break;
    }
    m_CurrentStream = previous;
}

void GfxDeviceWorker::CommandNotHandled(int32_t command, ThreadedStreamBuffer&)
{
#if KESTU_ASSERTS_ENABLED
    // The stream carries no lengths: whatever follows an unknown id is read as commands, so
    // builds with assertions stop here rather than hand garbage to the device.
    DebugStringToFileFormat(kLogModeFatalError, __FILE__, __LINE__, 0, "Gfx command not handled: %d (Last command: %d)", command, m_LastCommand);
    RequestProcessExit(1);
#else
    ErrorStringMsg("Gfx command not handled: %d (Last command: %d)", command, m_LastCommand);
#endif
}

bool GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    // A recorded or nested stream that holds nothing more ends like its end command.
    const void* word = stream.GetReadPointer(sizeof(int32_t), 4);
    if (word == nullptr)
        return true;
    int32_t id;
    std::memcpy(&id, word, sizeof(id));
    GfxDevice& real = *m_RealDevice;
    bool endsLoop = false;
    switch (GfxCommand(id))
    {
        case GfxCommand::Quit:
            SignalCommandDone();
            endsLoop = true;
            break;
        case GfxCommand::WorkerReleaseDevice:
            real.ReleaseThreadOwnership();
            m_DeviceLent = true;
            SignalCommandDone();
            break;
        case GfxCommand::WorkerAcquireDevice:
            // Taken back already when a streamed command needed it.
            if (m_DeviceLent)
                TakeDeviceBack();
            SignalCommandDone();
            break;
        case GfxCommand::Flush:
            real.Flush();
            PublishGfxStreamReadPosition(stream);
            break;
        case GfxCommand::Finish:
            real.Finish();
            PublishGfxStreamReadPosition(stream);
            SignalCommandDone();
            break;
        case GfxCommand::InsertCPUFence:
        {
            m_PassedFences.store(NextGfxCPUFence(m_PassedFences.load(std::memory_order_relaxed)), std::memory_order_release);
            m_FenceDone.Signal();
            break;
        }
        case GfxCommand::BeginFrameStats:
        {
            GfxDeviceStats& stats = real.GetFrameStats();
            stats.gathering = 1;
            stats.timerStart = GetTimeSinceStartup();
            s_RenderThreadWaitNanoseconds.store(0, std::memory_order_relaxed);
            break;
        }
        case GfxCommand::EndFrameStats:
        {
            GfxDeviceStats& stats = real.GetFrameStats();
            stats.gathering = 0;
            stats.renderThreadTime += float(GetTimeSinceStartup() - stats.timerStart);
            stats.renderThreadTime -= float(double(s_RenderThreadWaitNanoseconds.load(std::memory_order_relaxed)) * 1e-9);
            break;
        }
        case GfxCommand::SyncFrameStats:
        {
            MutexLockScope lock(m_StatsMutex);
            m_StatsSnapshot = real.GetFrameStats();
            break;
        }
        case GfxCommand::CreateGpuProgram:
            ProcessProgramRequests();
            break;
        case GfxCommand::SyncAsyncJobs:
            real.SyncAsyncJobs();
            break;
        case GfxCommand::HandleInvalidState:
        {
            bool* result = ReadGfxItem<bool*>(stream);
            const bool handled = real.HandleInvalidState();
            if (result != nullptr)
                *result = handled;
            SignalCommandDone();
            break;
        }
        case GfxCommand::ExecuteCommandStream:
        {
            ThreadedStreamBuffer* nested = ReadGfxItem<ThreadedStreamBuffer*>(stream);
            if (nested == nullptr)
                break;
            ThreadedStreamBuffer* previous = m_CurrentStream;
            m_CurrentStream = nested;
            while (!RunCommand(*nested))
            {
            }
            m_CurrentStream = previous;
            break;
        }
        case GfxCommand::CommandStreamEnd:
            endsLoop = true;
            break;
        case GfxCommand::ExecuteAsync:
            RunGfxExecuteAsyncCommand(real, stream);
            break;
        case GfxCommand::PresentFrame:
        {
            const GfxPresentPayload payload = ReadGfxItem<GfxPresentPayload>(stream);
            if (payload.argument == -1)
                real.PresentFrame();
            else
                real.PresentFrameForwarded(payload.argument);
            if (payload.signal != 0)
                m_PresentDone.Signal();
            PublishGfxStreamReadPosition(stream);
            break;
        }
        case GfxCommand::InvokeOnMainAndRenderThread:
        {
            const GfxDeviceThreadFunction function = ReadGfxItem<GfxDeviceThreadFunction>(stream);
            if (function != nullptr)
                function(real, 1);
            break;
        }
        case GfxCommand::InvokeDeviceEventCallbacks:
        {
            const uint64_t count = ReadGfxItem<uint64_t>(stream);
            for (uint64_t i = 0; i < count; ++i)
                if (GfxDeviceEventCallback callback = ReadGfxItem<GfxDeviceEventCallback>(stream))
                    callback(real, 1);
            break;
        }
        case GfxCommand::Clear:
        {
            const GfxClearPayload payload = ReadGfxItem<GfxClearPayload>(stream);
            real.Clear(payload.flags, payload.color, payload.depth, payload.stencil);
            break;
        }
#define GFX_WORKER_STATE(kind)                                                                           \
        case GfxCommand::Create##kind##State:                                                            \
        {                                                                                                \
            GfxClientStateRecord<Device##kind##State>* record = ReadGfxItem<GfxClientStateRecord<Device##kind##State>*>(stream); \
            record->real.store(real.Create##kind##State(record->sourceState), std::memory_order_release); \
            break;                                                                                       \
        }                                                                                                \
        case GfxCommand::Set##kind##State:                                                               \
        {                                                                                                \
            SetDeviceState(real, GfxRealStateOf(ReadGfxItem<const Device##kind##State*>(stream)), stream); \
            break;                                                                                       \
        }
        GFX_WORKER_STATE(Blend)
        GFX_WORKER_STATE(Depth)
        GFX_WORKER_STATE(Stencil)
        GFX_WORKER_STATE(Raster)
#undef GFX_WORKER_STATE
        case GfxCommand::SetBackBufferForDisplay:
        {
            const int32_t displayIndex = ReadGfxItem<int32_t>(stream);
            // The client's two back-buffer surfaces follow; the real device keeps its own.
            ReadGfxItem<RenderSurfaceBase*>(stream);
            ReadGfxItem<RenderSurfaceBase*>(stream);
            real.SetBackBufferForDisplay(displayIndex);
            break;
        }
        default:
        {
            const GfxDefaultHandler handler = id >= kGfxCommandFirst && id <= kGfxCommandLast ? s_DefaultHandlers.handlers[id - kGfxCommandFirst] : nullptr;
            if (handler != nullptr)
                handler(real, stream);
            else if (!RunGfxShaderCommand(*this, real, GfxCommand(id), stream, endsLoop) && !RunGfxResourceCommand(*this, real, id, stream) &&
                     !RunGfxOperationCommand(*this, real, id, stream) &&
                     !RunGfxSurfaceCommand(*this, real, id, stream))
                CommandNotHandled(id, stream);
            break;
        }
    }
    m_LastCommand = id;
    return endsLoop;
}

const void* GfxDeviceWorker::ReadBufferData(ThreadedStreamBuffer& stream, uint32_t size, bool pointerOnly)
{
    if (pointerOnly)
    {
        const void* pointer = ReadGfxItem<const void*>(stream);
        PublishGfxStreamReadPosition(stream);
        return pointer;
    }
    if (size > stream.GetMaxChunkSize())
    {
        m_BlockScratch.resize_uninitialized(size);
        stream.ReadStreamingData(m_BlockScratch.data(), size, true, 4, 4096);
        return m_BlockScratch.data();
    }
    PublishGfxStreamReadPosition(stream);
    return stream.GetReadPointer((size + 3u) & ~3u, 4);
}

void GfxDeviceWorker::ReleaseBufferData(ThreadedStreamBuffer& stream)
{
    PublishGfxStreamReadPosition(stream);
    m_BlockScratch.free_storage();
}

void GfxDeviceWorker::TakeDeviceBack()
{
    m_DeviceReturned.WaitForSignal();
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    m_RealDevice->AcquireThreadOwnership();
    m_DeviceLent = false;
}

void GfxDeviceWorker::WaitForDeviceIfLent()
{
    if (m_DeviceLent)
        TakeDeviceBack();
}

bool GfxDeviceWorker::HasCPUFencePassed(uint32_t fence) const
{
    return !IsGfxCPUFenceAhead(fence, m_PassedFences.load(std::memory_order_acquire));
}

void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    while (!HasCPUFencePassed(fence))
        m_FenceDone.WaitForSignal();
}

void GfxDeviceWorker::CopyFrameStats(GfxDeviceStats& out)
{
    MutexLockScope lock(m_StatsMutex);
    out = m_StatsSnapshot;
}

void GfxDeviceWorker::QueueProgramRequest(GfxProgramRequest* request)
{
    MutexLockScope lock(m_RequestMutex);
    m_ProgramRequests.push_back(request);
}

void GfxDeviceWorker::ProcessProgramRequests()
{
    // One request per command, the oldest: every requester queues before it writes its command.
    // Draining the queue here would also make a program that the main thread asked for after
    // this command, ahead of the commands it wrote in between.
    GfxProgramRequest* request = nullptr;
    {
        MutexLockScope lock(m_RequestMutex);
        if (m_ProgramRequests.empty())
            return;
        request = m_ProgramRequests[0];
        m_ProgramRequests.erase(m_ProgramRequests.begin());
    }
    request->result = m_RealDevice->CreateGpuProgram(request->programType, request->blob, request->blobSize, request->output);
    request->done.Signal();
}
