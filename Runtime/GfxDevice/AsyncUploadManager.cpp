#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/RingBufferAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr int kPoolPrefill = 32;
// Every ring block carries a header; a ring made for one command leaves room for it.
constexpr uint32_t kRingBlockOverhead = 8;
constexpr double kWaitSliceMs = 2.0;
constexpr double kLongWaitSeconds = 10.0;

AsyncUploadSettingsSource s_SettingsSource = nullptr;
std::atomic<AsyncUploadPendingSource> s_PendingSource{nullptr};

AtomicNode* AsNode(AsyncUploadCommand* command)
{
    return reinterpret_cast<AtomicNode*>(command);
}

AsyncUploadCallbackArgs ArgsOf(const AsyncUploadCommand& command)
{
    return AsyncUploadCallbackArgs{command.userData, command.staging, command.bytesToRead, command.extra, command.extraBytes};
}
} // namespace

static_assert(offsetof(AsyncUploadCommand, poolLink) == 0, "commands travel through a lock-free stack by their first word");

AsyncUploadManager::AsyncUploadManager()
    : m_Incoming(CreateAtomicQueue(MemLabelIdentifier::GfxDevice))
    , m_Ready(CreateAtomicQueue(MemLabelIdentifier::GfxDevice))
    , m_Deferred(CreateAtomicQueue(MemLabelIdentifier::GfxDevice))
    , m_CommandPool(CreateAtomicStack())
    , m_NodePool(CreateAtomicStack())
{
    for (ReadSlot& slot : m_Slots)
    {
        slot.read.status.store(kSlotFree);
        slot.manager = this;
        slot.read.userData = &slot;
    }
    for (int i = 0; i < kPoolPrefill; ++i)
    {
        m_CommandPool->Push(AsNode(KESTU_NEW(AsyncUploadCommand, MemLabelIdentifier::GfxDevice)));
        m_NodePool->Push(static_cast<AtomicNode*>(KESTU_MALLOC(MemLabelIdentifier::GfxDevice, sizeof(AtomicNode))));
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Nodes still queued go with their queues' nodes; commands still queued belong to nobody now.
    for (AtomicQueue* queue : {m_Incoming, m_Ready, m_Deferred})
    {
        while (AtomicNode* node = queue->Dequeue())
            KESTU_FREE(MemLabelIdentifier::GfxDevice, node);
        DestroyAtomicQueue(queue, MemLabelIdentifier::GfxDevice);
    }
    while (AtomicNode* node = m_CommandPool->Pop())
        KESTU_DELETE(reinterpret_cast<AsyncUploadCommand*>(node), MemLabelIdentifier::GfxDevice);
    while (AtomicNode* node = m_NodePool->Pop())
        KESTU_FREE(MemLabelIdentifier::GfxDevice, node);
    DestroyAtomicStack(m_CommandPool);
    DestroyAtomicStack(m_NodePool);
    if (m_Staging != nullptr)
        KESTU_DELETE(m_Staging, MemLabelIdentifier::GfxDevice);
}

AsyncUploadCommand* AsyncUploadManager::TakeCommand()
{
    if (AtomicNode* node = m_CommandPool->Pop())
        return reinterpret_cast<AsyncUploadCommand*>(node);
    return KESTU_NEW(AsyncUploadCommand, MemLabelIdentifier::GfxDevice);
}

void AsyncUploadManager::ReturnCommand(AsyncUploadCommand* command)
{
    m_CommandPool->Push(AsNode(command));
}

AtomicNode* AsyncUploadManager::TakeNode(AsyncUploadCommand* command)
{
    AtomicNode* node = m_NodePool->Pop();
    if (node == nullptr)
        node = static_cast<AtomicNode*>(KESTU_MALLOC(MemLabelIdentifier::GfxDevice, sizeof(AtomicNode)));
    node->data[0] = command;
    node->data[1] = nullptr;
    node->data[2] = nullptr;
    return node;
}

void AsyncUploadManager::ReturnNode(AtomicNode* node)
{
    m_NodePool->Push(node);
}

AsyncUploadFence AsyncUploadManager::QueueUpload(const char* path, uint32_t fileOffset, uint32_t bytesToRead, uint32_t extraBytes, AsyncUploadReadCallback readCallback, AsyncUploadUploadCallback uploadCallback, void* userData)
{
    if (uint64_t(bytesToRead) + extraBytes + kRingBlockOverhead > UINT32_MAX)
    {
        ErrorString("Asynchronous upload refused: its staging size does not fit in 32 bits");
        return AsyncUploadFence{};
    }
    AsyncUploadCommand* command = TakeCommand();
    command->path = path;
    command->fileOffset = fileOffset;
    command->bytesToRead = path != nullptr ? bytesToRead : 0;
    command->extraBytes = extraBytes;
    command->totalBytes = command->bytesToRead + extraBytes;
    command->staging = nullptr;
    command->extra = nullptr;
    command->readCallback = readCallback;
    command->uploadCallback = uploadCallback;
    command->userData = userData;
    uint32_t version = command->version.load();
    if (version == 0)
    {
        version = 1;
        command->version.store(1);
    }
    AtomicNode* node = TakeNode(command);
    m_PendingReadCount.fetch_add(1);
    m_Incoming->Enqueue(node);
    StartReads();
    return AsyncUploadFence{command, version};
}

bool AsyncUploadManager::IsFinished(const AsyncUploadFence& fence) const
{
    return fence.command == nullptr || fence.command->version.load(std::memory_order_acquire) != fence.version;
}

void AsyncUploadManager::StartReads()
{
    // The first caller runs the routine, again as long as others asked meanwhile.
    if (m_StartReadsCounter.fetch_add(1) != 0)
        return;
    int32_t seen = 1;
    for (;;)
    {
        StartReadsBody();
        if (m_StartReadsCounter.compare_exchange_strong(seen, 0))
            return;
        seen = m_StartReadsCounter.load();
    }
}

void AsyncUploadManager::StartReadsBody()
{
    const int32_t bufferSizeMB = m_BufferSizeMB.load();
    if (bufferSizeMB < 0)
        return;
    for (;;)
    {
        AsyncUploadCommand* command = m_Starting;
        m_Starting = nullptr;
        if (command == nullptr)
        {
            AtomicNode* node = m_Incoming->Dequeue();
            if (node == nullptr)
                break;
            command = static_cast<AsyncUploadCommand*>(node->data[0]);
            ReturnNode(node);
        }
        if (command->totalBytes == 0)
        {
            m_PendingReadCount.fetch_sub(1);
            Prepare(command);
            continue;
        }
        ReadSlot* slot = nullptr;
        if (command->bytesToRead != 0)
        {
            MutexLockScope lock(m_SlotMutex);
            for (ReadSlot& candidate : m_Slots)
                if (candidate.read.status.load() == kSlotFree)
                {
                    slot = &candidate;
                    break;
                }
            if (slot == nullptr)
            {
                m_Starting = command;
                break;
            }
        }
        uint8_t* staging = nullptr;
        {
            MutexLockScope lock(m_StagingMutex);
            const uint32_t needed = command->totalBytes + kRingBlockOverhead;
            if (m_Staging != nullptr && m_Staging->IsEmpty() && m_Staging->GetCapacity() < needed)
            {
                KESTU_DELETE(m_Staging, MemLabelIdentifier::GfxDevice);
                m_Staging = nullptr;
            }
            if (m_Staging == nullptr)
            {
                const uint64_t configured = uint64_t(bufferSizeMB) << 20;
                const uint64_t size = std::min<uint64_t>(std::max<uint64_t>(configured, needed), UINT32_MAX & ~3u);
                m_Staging = KESTU_NEW(RingBufferAllocator, MemLabelIdentifier::GfxDevice, size_t(size), MemLabelIdentifier::GfxDevice);
            }
            staging = static_cast<uint8_t*>(m_Staging->Allocate(command->totalBytes));
        }
        if (staging == nullptr)
        {
            m_Starting = command;
            break;
        }
        command->staging = staging;
        command->extra = command->extraBytes != 0 ? staging + command->bytesToRead : nullptr;
        if (command->bytesToRead == 0)
        {
            m_PendingReadCount.fetch_sub(1);
            Prepare(command);
            continue;
        }
        {
            MutexLockScope lock(m_SlotMutex);
            slot->command = command;
            slot->read.fileName = command->path;
            slot->read.buffer = staging;
            slot->read.offset = command->fileOffset;
            slot->read.size = command->bytesToRead;
            slot->read.subReads = nullptr;
            slot->read.subReadCount = 0;
            slot->read.cancel.store(0);
            slot->read.callback = &AsyncUploadManager::OnReadDone;
            slot->read.status.store(kAsyncReadInProgress);
        }
        m_ReadFunction(&slot->read);
    }
    MutexLockScope lock(m_StagingMutex);
    if (m_Staging != nullptr && m_Staging->IsEmpty())
    {
        const bool keep = m_PersistentBuffer.load() != 0 && m_Staging->GetCapacity() == (uint64_t(bufferSizeMB) << 20);
        if (!keep)
        {
            KESTU_DELETE(m_Staging, MemLabelIdentifier::GfxDevice);
            m_Staging = nullptr;
        }
    }
}

void AsyncUploadManager::OnReadDone(AsyncReadCommand* read, int32_t status)
{
    ReadSlot& slot = *static_cast<ReadSlot*>(read->userData);
    AsyncUploadManager& manager = *slot.manager;
    AsyncUploadCommand* command = nullptr;
    {
        MutexLockScope lock(manager.m_SlotMutex);
        command = slot.command;
        slot.command = nullptr;
        slot.read.fileName.resize(0);
        slot.read.buffer = nullptr;
        slot.read.status.store(kSlotFree);
    }
    manager.m_PendingReadCount.fetch_sub(1);
    if (status != kAsyncReadDone)
    {
        if (command->readCallback != nullptr)
            command->readCallback(false, ArgsOf(*command));
        manager.FinishCommand(command);
        manager.Signal();
    }
    else
        manager.Prepare(command);
    // A freed slot may let a held command start.
    manager.StartReads();
}

void AsyncUploadManager::Prepare(AsyncUploadCommand* command)
{
    JobGroupHandle job;
    if (command->readCallback != nullptr)
        job = command->readCallback(true, ArgsOf(*command));
    AtomicNode* node = TakeNode(command);
    if (IsJobGroupHandleDone(job))
    {
        MakeReady(node);
        return;
    }
    node->data[1] = this;
    JobGroupHandle after;
    ScheduleJobDepends(after, &AsyncUploadManager::OnPrepareJobDone, node, job);
}

void AsyncUploadManager::OnPrepareJobDone(void* userData)
{
    AtomicNode* node = static_cast<AtomicNode*>(userData);
    static_cast<AsyncUploadManager*>(node->data[1])->MakeReady(node);
}

void AsyncUploadManager::MakeReady(AtomicNode* node)
{
    node->data[1] = nullptr;
    m_Ready->Enqueue(node);
    Signal();
}

void AsyncUploadManager::FreeStaging(AsyncUploadCommand* command)
{
    if (command->staging == nullptr)
        return;
    MutexLockScope lock(m_StagingMutex);
    m_Staging->Free(command->staging);
    command->staging = nullptr;
    command->extra = nullptr;
}

void AsyncUploadManager::FinishCommand(AsyncUploadCommand* command)
{
    FreeStaging(command);
    command->version.fetch_add(1, std::memory_order_acq_rel);
    ReturnCommand(command);
}

void AsyncUploadManager::ProcessUploads(GfxDevice& device, int32_t timeSliceMs, const AsyncUploadBufferSettings& settings)
{
    m_BufferSizeMB.store(std::max(settings.bufferSizeMB, 0));
    m_PersistentBuffer.store(settings.persistentBuffer);
    const double start = GetTimeSinceStartup();
    while ((GetTimeSinceStartup() - start) * 1000.0 < double(timeSliceMs))
    {
        AtomicNode* node = m_Ready->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadCommand* command = static_cast<AsyncUploadCommand*>(node->data[0]);
        const int32_t result = command->uploadCallback != nullptr ? command->uploadCallback(device, ArgsOf(*command)) : kAsyncUploadFinished;
        if (result == kAsyncUploadRetryInSlice)
        {
            m_Ready->Enqueue(node);
            Signal();
        }
        else if (result == kAsyncUploadRetryNextSlice)
        {
            m_Deferred->Enqueue(node);
            Signal();
        }
        else
        {
            ReturnNode(node);
            FinishCommand(command);
        }
    }
    while (AtomicNode* node = m_Deferred->Dequeue())
        m_Ready->Enqueue(node);
    StartReads();
}

void AsyncUploadManager::WaitForUploads(GfxDevice& device, const AsyncUploadFence& fence, const AsyncUploadBufferSettings& settings)
{
    const double start = GetTimeSinceStartup();
    bool warned = false;
    while (!IsFinished(fence))
    {
        ProcessUploads(device, int32_t(kWaitSliceMs), settings);
        if (IsFinished(fence))
            break;
        if (m_Ready->IsEmpty())
        {
            m_WaitCallbacks.Invoke();
            m_Semaphore.Wait();
        }
        if (!warned && GetTimeSinceStartup() - start > kLongWaitSeconds)
        {
            warned = true;
            WarningString("Waiting for an asynchronous upload has taken more than 10 seconds");
        }
    }
}

uint32_t AsyncUploadManager::GetStagingCapacity()
{
    MutexLockScope lock(m_StagingMutex);
    return m_Staging != nullptr ? m_Staging->GetCapacity() : 0;
}

void AsyncUploadManager::ExecuteAsyncUploadsForFrame()
{
    int32_t timeSliceMs = 0;
    AsyncUploadBufferSettings settings;
    if (!GetAsyncUploadSettings(timeSliceMs, settings))
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->ExecuteAsyncUploads(timeSliceMs, settings);
}

AsyncUploadManager& GetAsyncUploadManager()
{
    static AsyncUploadManager s_Manager;
    return s_Manager;
}

AsyncUploadSettingsSource SetAsyncUploadSettingsSource(AsyncUploadSettingsSource source)
{
    const AsyncUploadSettingsSource previous = s_SettingsSource;
    s_SettingsSource = source;
    return previous;
}

bool GetAsyncUploadSettings(int32_t& timeSliceMs, AsyncUploadBufferSettings& settings)
{
    return s_SettingsSource != nullptr && s_SettingsSource(timeSliceMs, settings);
}

AsyncUploadPendingSource SetAsyncUploadPendingSource(AsyncUploadPendingSource source)
{
    return s_PendingSource.exchange(source);
}

AsyncUploadFence QueryPendingAsyncUpload(const Object* object)
{
    const AsyncUploadPendingSource source = s_PendingSource.load();
    return source != nullptr ? source(object) : AsyncUploadFence();
}
