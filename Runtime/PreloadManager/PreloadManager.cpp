#include "Runtime/PreloadManager/PreloadManager.h"
#include <algorithm>
#include <climits>
#include <limits.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Profiler/TimeBase.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
const BootConfig::Parameter<uint32_t> s_ThreadStackSize("preload-manager-thread-stack-size", 0);

PreloadManager* s_PreloadManager = nullptr;

float TicksToMilliseconds(uint64_t ticks)
{
    return float(TicksToSeconds(ticks) * 1000.0);
}

// A stack below the system's minimum makes thread creation fail, and loads would never start.
size_t PreloadThreadStackSize()
{
    const size_t requested = s_ThreadStackSize;
    if (requested == 0)
        return 0;
    const long minimum = sysconf(_SC_THREAD_STACK_MIN);
    const size_t floor = minimum > 0 ? size_t(minimum) : size_t(PTHREAD_STACK_MIN);
    return std::max(requested, floor);
}

void DestroyPreloadManagerAtCleanup(void*)
{
    DestroyPreloadManager();
}

InitCleanupCallback s_PreloadManagerCleanup(nullptr, &DestroyPreloadManagerAtCleanup, 0);
}

// --- PreloadManagerOperation ---

PreloadManagerOperation::PreloadManagerOperation(MemLabelId label)
    : AsyncOperation(label)
    , m_State(kQueued)
    , m_StartTicks(0)
    , m_TimeSlicedIntegrationTicks(0)
    , m_PerformTicks(0)
    , m_Priority(0)
    , m_Progress(0.0f)
{
}

void PreloadManagerOperation::ReportCompletion(float, float, float, float)
{
}

// --- PreloadManager ---

PreloadManager::PreloadManager()
    : m_PendingQueue(MemLabelIdentifier::DynamicArray)
    , m_IntegrationQueue(MemLabelIdentifier::DynamicArray)
    , m_ManagedDomain(nullptr)
{
    SetName("KestuPreload");
    SetPriority(kDefaultThreadPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    {
        MutexLockScope lock(m_QueueMutex);
        operation->AddRef();
        m_PendingQueue.push_back(operation);
    }
    m_WakeSemaphore.Signal();
    WaitForLoadingThreadInVirtualTime();
}

bool PreloadManager::HasPendingOperations()
{
    MutexLockScope lock(m_QueueMutex);
    return !m_PendingQueue.empty() || !m_IntegrationQueue.empty();
}

PreloadManagerOperation* PreloadManager::GetFrontIntegrationOperation()
{
    MutexLockScope lock(m_QueueMutex);
    return m_IntegrationQueue.empty() ? nullptr : m_IntegrationQueue.front();
}

void PreloadManager::StartThreadIfNeeded(bool stopping)
{
    if (IsRunning() || stopping)
        return;
    {
        MutexLockScope lock(m_QueueMutex);
        if (m_PendingQueue.empty())
            return;
    }
    // Without a running managed runtime the thread has nothing to attach to.
    m_ManagedDomain = IsManagedRuntimeInitialized() ? ScriptingGetDomain() : nullptr;
    SetTempAllocatorSize(kTempAllocatorSize);
    Run(&PreloadThreadEntry, this, PreloadThreadStackSize());
}

void PreloadManager::WaitForLoadingThreadInVirtualTime()
{
    if (!systeminfo::IsVirtualTime() || !Thread::CurrentThreadIsMainThread())
        return;
    for (;;)
    {
        if (!IsRunning())
            return;
        const int32_t waiting = m_LoadingThreadWait.load(std::memory_order_acquire);
        if (waiting == kWaitingForIntegration)
            return;
        if (waiting == kWaitingForWork)
        {
            MutexLockScope lock(m_QueueMutex);
            if (m_PendingQueue.empty())
                return;
        }
        GetAsyncUploadManager().ExecuteAsyncUploadsForFrame();
        Thread::Sleep(0.0002);
    }
}

void* PreloadManager::PreloadThreadEntry(void* userData)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(userData);
    // Set before the thread started; the main thread forgets it at Stop.
    ScriptingDomainPtr domain = manager.m_ManagedDomain;
    if (domain != nullptr)
    {
        ScriptingThreadScope scope(domain);
        manager.RunThreadLoop();
    }
    else
        manager.RunThreadLoop();
    return nullptr;
}

void PreloadManager::RunThreadLoop()
{
    for (;;)
    {
        m_LoadingThreadWait.store(kWaitingForWork, std::memory_order_release);
        m_WakeSemaphore.WaitForSignal();
        m_LoadingThreadWait.store(kBusy, std::memory_order_release);
        ManagedTempMemScope scope;
        GlobalCallbacks::Get().preloadThreadWakeUp.Invoke();
        if (IsQuitSignaled())
            break;
        PerformNextOperation();
        MemoryManager::FrameMaintenanceTempAllocator();
    }
}

PreloadManagerOperation* PreloadManager::PickHighestPriorityOperation()
{
    MutexLockScope lock(m_QueueMutex);
    if (m_PendingQueue.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < m_PendingQueue.size(); ++i)
        if (m_PendingQueue[i]->GetPriority() > m_PendingQueue[best]->GetPriority())
            best = i;
    PreloadManagerOperation* operation = m_PendingQueue[best];
    m_PendingQueue.erase(m_PendingQueue.begin() + best);
    m_IntegrationQueue.push_back(operation);
    return operation;
}

void PreloadManager::PerformNextOperation()
{
    PreloadManagerOperation* operation = PickHighestPriorityOperation();
    if (operation == nullptr)
        return;
    operation->m_StartTicks = systeminfo::GetMonotonicTicks();
    operation->Perform();
    operation->m_PerformTicks = systeminfo::GetMonotonicTicks() - operation->m_StartTicks;
    const bool concurrent = operation->AllowsConcurrentIntegration();
    // Publishes everything Perform wrote before the main thread can see the new state; the
    // main thread may integrate and release the operation from here on.
    operation->m_State.store(PreloadManagerOperation::kPerformed, std::memory_order_seq_cst);
    if (!concurrent)
    {
        m_LoadingThreadWait.store(kWaitingForIntegration, std::memory_order_release);
        m_IntegrationDoneSemaphore.WaitForSignal();
        m_LoadingThreadWait.store(kBusy, std::memory_order_release);
    }
}

bool PreloadManager::IntegrateNextOperation(uint32_t flags, int32_t budgetMs)
{
    StartThreadIfNeeded((flags & kStopping) != 0);
    // Uploads queued by the loading thread progress while the main thread waits for them.
    GetAsyncUploadManager().ExecuteAsyncUploadsForFrame();
    if ((flags & kStopping) == 0)
        WaitForLoadingThreadInVirtualTime();

    PreloadManagerOperation* operation = GetFrontIntegrationOperation();
    if (operation == nullptr)
        return false;
    const int32_t state = operation->m_State.load(std::memory_order_acquire);

    const uint64_t sliceStart = systeminfo::GetMonotonicTicks();
    operation->m_CompletingNow = (flags & (kStopping | kCompletingNow)) != 0;
    const bool integrated = operation->IntegrateTimeSliced(budgetMs);
    operation->m_CompletingNow = false;
    operation->m_TimeSlicedIntegrationTicks += systeminfo::GetMonotonicTicks() - sliceStart;
    if (!integrated)
        return false;
    const bool activationAllowed = operation->GetAllowSceneActivation() || (flags & (kStopping | kCompletingNow)) != 0;
    if (state != PreloadManagerOperation::kPerformed || !activationAllowed)
        return false;

    const uint64_t mainThreadStart = systeminfo::GetMonotonicTicks();
    {
        MutexLockScope lock(m_QueueMutex);
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
    }
    operation->IntegrateMainThread();
    if (!operation->AllowsConcurrentIntegration())
    {
        m_IntegrationDoneSemaphore.Signal();
        WaitForLoadingThreadInVirtualTime();
    }

    const uint64_t now = systeminfo::GetMonotonicTicks();
    operation->ReportCompletion(TicksToMilliseconds(operation->m_PerformTicks), TicksToMilliseconds(now - mainThreadStart),
        TicksToMilliseconds(operation->m_TimeSlicedIntegrationTicks), TicksToMilliseconds(now - operation->m_StartTicks));

    operation->m_State.store(PreloadManagerOperation::kDone, std::memory_order_seq_cst);
    operation->InvokeCompletionEvent();
    operation->Release();
    return true;
}

int32_t PreloadManager::GetIntegrationBudgetMs(int32_t threadPriority)
{
    switch (threadPriority)
    {
        case 0: return 2;
        case 2: return 10;
        case 4: return 50;
        default: return 4; // 1 (the default), 3 and anything else
    }
}

void PreloadManager::UpdatePreloading()
{
    bool completeNow = false;
    {
        MutexLockScope lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_PendingQueue)
            completeNow |= operation->RequiresImmediateCompletion();
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            completeNow |= operation->RequiresImmediateCompletion();
    }
    if (completeNow)
    {
        CompleteAllNow();
        return;
    }

    const int32_t budget = GetIntegrationBudgetMs(GetPriority());
    const uint64_t start = systeminfo::GetMonotonicTicks();
    int32_t remaining = budget;
    // One slow operation may overrun the budget; several quick ones may finish in one frame.
    while (IntegrateNextOperation(0, remaining))
    {
        const uint64_t elapsedMs = TicksToNanoseconds(systeminfo::GetMonotonicTicks() - start) / 1000000;
        remaining = elapsedMs >= uint64_t(budget) ? 0 : budget - int32_t(elapsedMs);
        if (remaining <= 0)
            break;
    }
}

void PreloadManager::CompleteAllNow()
{
    const int32_t priority = GetPriority();
    SetPriority(4);
    while (HasPendingOperations())
    {
        IntegrateNextOperation(kCompletingNow, 16);
        SleepPreloadStep();
        Thread::Sleep(0.001);
    }
    SetPriority(priority);
}

void PreloadManager::Stop()
{
    SignalQuit();
    m_WakeSemaphore.Signal();
    while (IsRunning() || GetFrontIntegrationOperation() != nullptr)
    {
        IntegrateNextOperation(kStopping, INT_MAX);
        Thread::Sleep(0.01);
    }
    WaitForExit(false);
    m_WakeSemaphore.Reset();

    dynamic_array<PreloadManagerOperation*> dropped(MemLabelIdentifier::DynamicArray);
    {
        MutexLockScope lock(m_QueueMutex);
        dropped.swap(m_PendingQueue);
        m_ManagedDomain = nullptr;
    }
    // Outside the lock: cleanups and destructors may queue work of their own.
    for (PreloadManagerOperation* operation : dropped)
    {
        operation->ClearCompletionCallback();
        operation->Release();
    }
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = KESTU_NEW(PreloadManager, MemLabelIdentifier::Manager);
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return s_PreloadManager;
}

void DestroyPreloadManager()
{
    if (s_PreloadManager == nullptr)
        return;
    s_PreloadManager->Stop();
    KESTU_DELETE(s_PreloadManager, MemLabelIdentifier::Manager);
    s_PreloadManager = nullptr;
}
