// Asynchronous loading in two halves: the heavy half of every operation runs on one background
// thread, "KestuPreload"; the half that touches engine state runs on the main thread, spread
// over frames within a per-frame budget, in the order the loading thread took the operations.
// An operation is visible as done only after its main-thread half. A synchronous load
// completes the whole queue at once.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"

class PreloadManager;

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State : int32_t
    {
        kQueued = 0,
        kPerformed = 1, // the loading thread finished Perform
        kDone = 2,      // integrated, completion raised
    };

    explicit PreloadManagerOperation(MemLabelId label);

    bool IsDone() const override { return GetState() == kDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    int32_t GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // The four durations in milliseconds, once integrated.
    virtual void ReportCompletion(float performMs, float mainThreadIntegrationMs, float timeSlicedIntegrationMs, float totalMs);
    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, once per frame until it answers true (then the main-thread step may run);
    // must stop within the budget.
    virtual bool IntegrateTimeSliced(int32_t budgetMs) = 0;
    // Main thread, once.
    virtual void IntegrateMainThread() = 0;
    virtual bool RequiresImmediateCompletion() { return false; }
    // False: the loading thread performs nothing else until this one was integrated.
    virtual bool AllowsConcurrentIntegration() { return true; }
    virtual basic_string GetDebugName() { return basic_string(); }

    State GetState() const { return State(m_State.load(std::memory_order_acquire)); }

protected:
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }
    // During IntegrateTimeSliced: a synchronous completion or the shutdown integrates it, so a
    // wait that later frames would resolve has to be resolved now.
    bool IsCompletingNow() const { return m_CompletingNow; }

private:
    friend class PreloadManager;

    std::atomic<int32_t> m_State;
    bool m_CompletingNow = false;
    uint64_t m_StartTicks;
    uint64_t m_TimeSlicedIntegrationTicks;
    uint64_t m_PerformTicks;
    std::atomic<int32_t> m_Priority;
    std::atomic<float> m_Progress;
};

class PreloadManager : public Thread
{
public:
    enum IntegrateFlags : uint32_t
    {
        kStopping = 1 << 0,       // also forbids starting the thread
        kCompletingNow = 1 << 1,
    };
    static constexpr size_t kTempAllocatorSize = 256 * 1024;
    static constexpr int32_t kDefaultThreadPriority = 1;

    PreloadManager();
    ~PreloadManager();

    // Any thread: the queue takes a reference. The thread starts at the next integration step.
    void AddToQueue(PreloadManagerOperation* operation);
    // Main thread, once per frame: integrates within the budget of the loading thread's
    // priority, or completes everything at once when an operation requires it.
    void UpdatePreloading();
    // Main thread: returns when both queues are empty.
    void CompleteAllNow();
    // Main thread: one integration step of the front operation; true when it finished one.
    bool IntegrateNextOperation(uint32_t flags, int32_t budgetMs);
    bool HasPendingOperations();
    PreloadManagerOperation* GetFrontIntegrationOperation();
    void StartThreadIfNeeded(bool stopping);
    // Loading thread.
    void PerformNextOperation();
    PreloadManagerOperation* PickHighestPriorityOperation();
    // Main thread, at shutdown: finishes what the loading thread took (activation forced),
    // joins the thread, and drops what is still pending: cleanups run, completions never.
    void Stop();

    // The integration budget of a loading-thread priority: 2, 4, 10, 4, 50 ms for 0 to 4,
    // 4 ms otherwise.
    static int32_t GetIntegrationBudgetMs(int32_t threadPriority);

private:
    // In virtual time the loading thread's work takes no time: wherever the main thread gives
    // it work (queuing, integrating, the integration step) it waits until the thread can do no
    // more, so that loads complete, and the thread prints, at the same point of every run.
    void WaitForLoadingThreadInVirtualTime();
    enum LoadingThreadWait : int32_t
    {
        kBusy,
        kWaitingForWork,
        kWaitingForIntegration,
    };
    static void* PreloadThreadEntry(void* userData);
    void RunThreadLoop();

    Semaphore m_WakeSemaphore;
    Semaphore m_IntegrationDoneSemaphore;
    Mutex m_QueueMutex; // guards both queues
    dynamic_array<PreloadManagerOperation*> m_PendingQueue;
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue;
    ScriptingDomainPtr m_ManagedDomain;
    std::atomic<int32_t> m_LoadingThreadWait{kBusy};
};

// The process-wide manager, created on first use (main thread).
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
// Engine clean-up: stops the manager and frees it.
void DestroyPreloadManager();
