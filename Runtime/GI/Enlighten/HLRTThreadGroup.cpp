#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kWorkerPriority = 1;
}

int32_t HLRTThreadGroup::ComputeThreadCount(int32_t processorCount, int32_t cpuUsage)
{
    const float share = std::clamp(static_cast<float>(cpuUsage) / 100.0f, 0.0f, 1.0f);
    const int32_t count = static_cast<int32_t>(static_cast<float>(processorCount) * share);
    return std::max<int32_t>(1, count);
}

HLRTThreadGroup::HLRTThreadGroup(int32_t threadCount)
    : m_ThreadCount(threadCount)
    , m_RunningCount(threadCount)
    , m_Threads(MemLabelIdentifier::DynamicArray)
    , m_Workers(MemLabelIdentifier::DynamicArray)
{
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    StopWorkers();
}

void HLRTThreadGroup::DestroySelf()
{
    KESTU_DELETE(this, MemLabelIdentifier::GI);
}

void HLRTThreadGroup::StartWorkers()
{
    StopWorkers();
    const size_t count = m_ThreadCount > 0 ? static_cast<size_t>(m_ThreadCount) : 0;
    m_Threads.resize_initialized(count, nullptr);
    m_Workers.resize_initialized(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        m_Threads[i] = KESTU_NEW(Thread, MemLabelIdentifier::GI);
        HLRTWorker* worker = KESTU_NEW(HLRTWorker, MemLabelIdentifier::GI);
        worker->m_WakeSemaphore.Create();
        worker->m_DoneSemaphore.Create();
        m_Workers[i] = worker;
    }

    PrintConsole("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);

    m_RunningCount = static_cast<int32_t>(count);
    for (size_t i = 0; i < count; ++i)
    {
        HLRTWorker* worker = m_Workers[i];
        worker->m_Task = nullptr;
        worker->m_Thread = m_Threads[i];
        worker->m_WakeSemaphore.Reset();
        m_Threads[i]->SetName("EnlightenWorker");
        m_Threads[i]->Run(&WorkerLoop, worker, 0, ~0u);
        if (m_Threads[i]->GetThreadId() == 0)
        {
            // A dispatch would wait on this worker's done semaphore for ever: the threads that
            // run take the work.
            ErrorStringMsg("Enlighten worker thread %d could not be started; running on %d threads.", static_cast<int>(i), static_cast<int>(i));
            m_RunningCount = static_cast<int32_t>(i);
            break;
        }
    }
}

void HLRTThreadGroup::StopWorkers()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] == nullptr)
            continue;
        m_Threads[i]->SignalQuit();
        if (m_Workers[i] != nullptr)
            m_Workers[i]->m_WakeSemaphore.Signal();
        m_Threads[i]->WaitForExit();
    }
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        KESTU_DELETE(m_Threads[i], MemLabelIdentifier::GI);
        m_Threads[i] = nullptr;
    }
    for (size_t i = 0; i < m_Workers.size(); ++i)
    {
        if (m_Workers[i] == nullptr)
            continue;
        m_Workers[i]->m_WakeSemaphore.Destroy();
        m_Workers[i]->m_DoneSemaphore.Destroy();
        KESTU_DELETE(m_Workers[i], MemLabelIdentifier::GI);
        m_Workers[i] = nullptr;
    }
}

void HLRTThreadGroup::RunOnAllWorkers(Enlighten::TaskProcessor* tasks, const char*)
{
    const size_t count = std::min(static_cast<size_t>(m_RunningCount > 0 ? m_RunningCount : 0), m_Workers.size());
    for (size_t i = 0; i < count; ++i)
    {
        HLRTWorker* worker = m_Workers[i];
        AssertMsg(worker != nullptr, "Enlighten workers dispatched to while stopped");
        if (worker == nullptr)
            return;
        worker->m_Task = &tasks[i];
        worker->m_DoneSemaphore.Reset();
        worker->m_WakeSemaphore.Signal();
    }
    for (size_t i = 0; i < count; ++i)
        m_Workers[i]->m_DoneSemaphore.WaitForSignal();
}

void* HLRTThreadGroup::WorkerLoop(void* userData)
{
    HLRTWorker* worker = static_cast<HLRTWorker*>(userData);
    Thread* thread = worker->m_Thread;
    thread->SetPriority(kWorkerPriority);
    PrintConsole("  Thread -> id: %llx -> priority: %d \n", static_cast<unsigned long long>(Thread::GetCurrentThreadID()), thread->GetPriority());
    while (!thread->IsQuitSignaled())
    {
        worker->m_WakeSemaphore.WaitForSignal();
        if (thread->IsQuitSignaled())
            break;
        if (worker->m_Task != nullptr)
            Enlighten::RunTaskInline(*worker->m_Task);
        worker->m_Task = nullptr;
        worker->m_WakeSemaphore.Reset();
        worker->m_DoneSemaphore.Signal();
    }
    return nullptr;
}
