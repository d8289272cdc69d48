#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"

namespace
{
constexpr size_t kBackgroundWorkerTempAllocatorSize = 0x8000;
constexpr int kLowestThreadPriority = 0;

// A queued callback lives in the queue node's payload words: the callback in the first, its
// data in the second. The queue moves payloads between nodes, so any node serves any callback.
enum MainThreadJobWord
{
    kCallbackWord = 0,
    kUserDataWord = 1,
};
}

BackgroundJobQueue::BackgroundJobQueue()
    : m_Queue(KESTU_NEW(JobQueue, MemLabelIdentifier::JobScheduler, kWorkerCount, kBackgroundWorkerTempAllocatorSize, -1, 0u, "Background Job", "Worker"))
    , m_MainThreadJobs(nullptr)
    , m_FreeNodes(nullptr)
{
    m_Queue->SetWorkerPriority(kLowestThreadPriority);
    m_MainThreadJobs = CreateAtomicQueue(MemLabelIdentifier::Thread);
    m_FreeNodes = CreateAtomicStack();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    Destroy();
}

JobGroupHandle BackgroundJobQueue::ScheduleJob(JobFunc function, void* userData, const JobGroupHandle& dependency, uint8_t priority)
{
    return m_Queue->ScheduleJob(function, userData, dependency, priority);
}

void BackgroundJobQueue::ScheduleMainThreadJob(MainThreadCallback callback, void* userData)
{
    AtomicNode* node = m_FreeNodes->Pop();
    if (node == nullptr)
        node = static_cast<AtomicNode*>(KESTU_MALLOC(MemLabelIdentifier::Thread, sizeof(AtomicNode)));
    node->data[kCallbackWord] = reinterpret_cast<void*>(callback);
    node->data[kUserDataWord] = userData;
    m_MainThreadJobs->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
    {
        reinterpret_cast<MainThreadCallback>(node->data[kCallbackWord])(node->data[kUserDataWord]);
        m_FreeNodes->Push(node);
    }
}

uint32_t BackgroundJobQueue::GetWorkerCount() const
{
    return m_Queue != nullptr ? m_Queue->GetWorkerCount() : 0;
}

void BackgroundJobQueue::Destroy()
{
    if (m_Queue == nullptr)
        return;
    m_Queue->Shutdown(JobQueue::kShutdownWhenIdle);
    KESTU_DELETE(m_Queue, MemLabelIdentifier::JobScheduler);
    m_Queue = nullptr;

    // Dropped, not run.
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
        m_FreeNodes->Push(node);
    while (AtomicNode* node = m_FreeNodes->Pop())
        KESTU_FREE(MemLabelIdentifier::Thread, node);
    DestroyAtomicQueue(m_MainThreadJobs, MemLabelIdentifier::Thread);
    m_MainThreadJobs = nullptr;
    DestroyAtomicStack(m_FreeNodes);
    m_FreeNodes = nullptr;
}

void DestroyBackgroundJobQueue(BackgroundJobQueue* queue)
{
    if (queue == nullptr)
        return;
    queue->Destroy();
    KESTU_DELETE(queue, MemLabelIdentifier::Thread);
}
