// The lock-free job queue: job groups, dependencies between them and a pool of worker threads.
//
// Work is scheduled as a group of jobs; the rest of the engine knows a scheduled group only by
// its JobGroupHandle. A group's state is one tagged pointer pair: its job list (while
// unclaimed) or its continuation list (once claimed), and its version. Relative to a handle
// version H the group is unclaimed at H - 2, claimed at H - 1 and complete at any other
// version, so a handle of a recycled group reads as complete. Versions only grow; they are even
// while a group is set up or complete and odd while it is claimed.
//
// Groups and job nodes are recycled through two process-wide free stacks (shared by every
// queue), so that scheduling allocates nothing once the stacks hold enough. No lock is taken.
// Threads that wait help to run ready work; only the main thread sleeps while it waits.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Threads/TaggedPointer.h"

class AtomicQueue;
class AtomicStack;
struct AtomicNode;
class Thread;

// One job or a waiter. Starts with its next pointer, so it travels through AtomicStack.
struct alignas(16) JobNode
{
    // Flag bits: 0-28 index; 29 call with the index; 31 the index selects this job's entry in
    // the group's dependency array; 30 has no effect.
    static constexpr uint32_t kIndexMask = (1u << 29) - 1;
    static constexpr uint32_t kCallWithIndex = 1u << 29;
    static constexpr uint32_t kNoEffect = 1u << 30;
    static constexpr uint32_t kOwnDependency = 1u << 31;

    JobNode* next;
    void* function;     // JobFunc, or JobForEachFunc when kCallWithIndex is set
    void* userData;
    uint32_t flags;
    JobGroup* group;    // null for a waiter
};

// On lines of its own: groups sharing a line made the thread finishing one and the thread setting
// up the next take that line from each other.
struct alignas(64) JobGroup
{
    // Bit 31 of the remaining count: the group sits in (or passed through) the group queue and
    // the queue path has not let go of it yet.
    static constexpr uint32_t kQueuedBit = 1u << 31;
    static constexpr uint32_t kCountMask = kQueuedBit - 1;

    TaggedPointer state;                  // (JobNode list, version)
    std::atomic<uint32_t> remaining;      // jobs not finished (the combine job included) | queued
    JobNode* lastJob;
    JobFunc combineFunction;
    void* combineData;
    AtomicNode* carrier;                  // the free-list / queue node carrying this group
    JobGroupHandle* dependencies;         // label TempJobAlloc; dependency groups only
    JobGroupHandle dependency;
    uint32_t dependencyCount;
    uint8_t priority;
};

class JobQueue
{
public:
    // Priority 1 puts the jobs straight on the ready stack; anything else goes through the
    // first-in first-out group queue.
    static constexpr uint8_t kHighPriority = 1;
    // Shutdown modes: stop after the current job, or when no work is left.
    enum ShutdownMode : int32_t
    {
        kShutdownRunning = 0,
        kShutdownImmediate = 1,
        kShutdownWhenIdle = 2,
    };

    // Starts workerCount threads named "<groupName>.<threadName> <i>". A negative firstProcessor
    // gives no affinity; flags have no effect. The free stacks must exist (CreateJobQueueFreeLists).
    JobQueue(uint32_t workerCount, size_t tempAllocatorSize, int32_t firstProcessor, uint32_t flags, const char* groupName, const char* threadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // The two steps of every scheduler: a group with jobCount unfilled nodes (the caller fills
    // them), then its scheduling. A group without jobs gives an empty handle.
    JobGroup* CreateGroup(uint32_t jobCount, const JobGroupHandle& dependency);
    JobGroupHandle ScheduleGroup(JobGroup* group, uint8_t priority);

    JobGroupHandle ScheduleJob(JobFunc function, void* userData, const JobGroupHandle& dependency, uint8_t priority);
    // count jobs function(userData, i), then combineFunction(userData) when given; its handle
    // completes after the combine function.
    JobGroupHandle ScheduleJobForEach(JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction, const JobGroupHandle& dependency, uint8_t priority);
    // A group that completes when all handles have completed; empty handles count as complete.
    JobGroupHandle ScheduleDependencies(const JobGroupHandle* handles, uint32_t count);

    // Build groups as the two schedulers above without scheduling them: the group is marked
    // queued and its carrier linked after previousGroup's, so consecutive calls build a chain
    // that ScheduleGroups hands over in one step.
    JobGroup* CreateGroupForBatch(JobFunc function, void* userData, const JobGroupHandle& dependency, JobGroup* previousGroup);
    JobGroup* CreateForEachGroupForBatch(JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction, const JobGroupHandle& dependency, JobGroup* previousGroup);
    void ScheduleGroups(JobGroup* first, JobGroup* last);
    static JobGroupHandle MakeHandle(JobGroup* group);

    // Returns when the work is complete, running ready jobs meanwhile.
    void WaitForJobGroup(JobGroup* group, uint64_t version);
    static bool IsGroupDone(JobGroup* group, uint64_t version);

    void SetWorkerPriority(int priority);
    // Acts once; later calls return at once. Scheduling afterwards is not supported.
    void Shutdown(ShutdownMode mode);

    uint32_t GetWorkerCount() const { return m_WorkerCount; }
    const JobGroupHandle& GetDefaultDependency() const { return m_DefaultDependency; }
    // Engine name of worker i ("Job.Worker 0").
    const char* GetWorkerName(uint32_t index) const;
    // Jobs scheduled so far (wrapping); tests compare two readings.
    uint32_t GetScheduledJobCount() const { return m_ScheduledJobs.load(std::memory_order_relaxed); }
    // Workers not sleeping on the wake-up semaphore.
    int32_t GetActiveWorkerCount() const { return m_ActiveWorkers.load(std::memory_order_relaxed); }

    // The waiter node's function: signals the waiting thread's semaphore (the user data).
    static void SignalWaiter(void* semaphore);
    // The job of dependency groups: does nothing.
    static void DependencyWaitJob(void* group, uint32_t index);

private:
    static void* WorkerEntry(void* queue);
    void WorkerLoop();
    bool RunReadyJob();
    bool RunQueuedGroup();
    // Lets go of a dequeued group (0), or claims it and runs its first job when it has no
    // dependency (the result of ClaimAndRunGroup, -2 for its 0). A spinning worker stops
    // spinning before it claims.
    int TakeQueuedGroup(AtomicNode* carrier, bool spinning, bool runsReadyNext, JobNode** runNext);
    // The queue path's last step for a dequeued group it does not claim: clears the queued bit
    // and frees the group when nothing else holds it.
    void LetGoOfQueuedGroup(AtomicNode* carrier);
    // A worker runs the lone continuations its jobs release, one after another.
    void RunContinuations(JobNode* node);
    // A waiting thread runs node (may be null) and the lone continuations after it; true once
    // the awaited group is complete.
    bool RunForWaiter(JobNode* node, const JobGroup* awaited);
    // A waiting thread takes a group it dequeued as a worker would, then runs the lone
    // continuations released on the way; true once the awaited group is complete.
    bool RunQueuedGroupForWaiter(AtomicNode* carrier, const JobGroup* awaited);
    // Dequeues and lets go of at most `most` carriers at the head of the group queue whose
    // groups were claimed where they stood, stopping at the first group still to be started.
    uint32_t LetGoOfClaimedQueuedGroups(uint32_t most);
    // The oldest queued carrier (null when none), after letting go of those behind it that
    // need nothing more.
    AtomicNode* DequeueCarrier();
    // A continuation the calling thread does not run goes to the ready stack with a wake-up.
    void HandOverContinuation(JobNode* node);
    // An idle worker's short spin before it sleeps, running work that shows up meanwhile. True
    // when the worker is to look at the queues again rather than sleep.
    bool SpinForWork();
    // Leave the spinning count; true when a scheduler took this worker's place in it (a wake-up
    // this worker owes). Before running a job, such a wake-up is passed to the semaphore.
    bool StopSpinning();
    void StopSpinningToRun();

    bool IsNoDependency(const JobGroup* group) const { return group == nullptr || group == m_RootGroup; }
    // runsReadyNext: the calling thread goes on to take ready jobs itself (a worker's loop), so
    // releasing continuations wakes one worker fewer. runNext (may be null): where a single
    // released continuation is handed back for the calling thread to run next, instead of
    // going to the ready stack.
    int ClaimAndRunGroup(JobGroup* group, JobNode* list, uint64_t version, uint32_t decrement, bool runsReadyNext, JobNode** runNext);
    // The body of WaitForJobGroup.
    void HelpUntilComplete(JobGroup* group, uint64_t version);
    // Job starts are counted per thread and added to the queue's count in batches.
    void CountStartedJob();
    static void PublishStartedJobs();
    int ExecuteJob(JobNode* node, uint64_t completionVersion, uint32_t decrement, bool runsReadyNext, JobNode** runNext);
    void AttachToDependency(JobGroupHandle dependency, JobNode* first, JobNode* last);
    void ReleaseContinuations(JobNode* list, bool runsReadyNext, JobNode** runNext);
    void ResolveDependency(JobGroup* group, uint64_t version);
    bool AddWaiter(JobGroup* group, uint64_t version, void* semaphore);
    void PushReady(JobNode* first, JobNode* last);
    void WakeWorkers(uint32_t jobs);
    void FreeGroup(JobGroup* group);
    // carrier: the node that carries the group now (the group's own field may name an older one).
    void FreeGroupWithCarrier(JobGroup* group, AtomicNode* carrier);
    void FillForEachGroup(JobGroup* group, JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction);
    void LinkAfter(JobGroup* group, JobGroup* previousGroup);

    // Grouped by who writes them, one cache line per group: a spinning worker reads the first
    // line on every pass, and a write to a line it reads costs the writer a transfer.
    // Read-mostly: written at construction and shutdown only.
    AtomicStack* m_ReadyStack;
    AtomicQueue* m_GroupQueue;
    JobGroupHandle m_DefaultDependency;
    JobGroup* m_RootGroup;
    uint32_t m_WorkerCount;
    Thread* m_Threads;
    std::atomic<int32_t> m_QuitMode;
    std::atomic<bool> m_ShutdownStarted;
    // "max-num-loops-no-job-before-going-idle"; a negative value counts as 0 (sleep as soon as
    // no work is found).
    int32_t m_MaxIdleLoops;
    const char* m_GroupName;
    const char* m_ThreadName;
    // The jobs pending are those scheduled less those started, counted apart (modulo 2^32) so
    // that a thread that only schedules and one that only runs jobs each keep their own line:
    // one shared count cost a transfer each way for every job.
    uint32_t PendingJobs() const;
    // Written by every schedule.
    alignas(64) std::atomic<uint32_t> m_ScheduledJobs;
    // Written by every job as it starts.
    alignas(64) std::atomic<uint32_t> m_StartedJobs;
    // Written by workers as they spin and sleep, read by schedulers.
    alignas(64) std::atomic<int32_t> m_ActiveWorkers;
    // Workers spinning before they sleep, less the places schedulers took from them in place of
    // a wake-up (each such place sends one spinning worker back to the queues).
    std::atomic<int32_t> m_SpinningWorkers;
    alignas(64) CappedSemaphore m_Semaphore;
};

// The process-wide free stacks of idle groups (with their carrier nodes) and idle job nodes,
// shared by every queue. Created before the first queue, freed after the last one.
void CreateJobQueueFreeLists();
void FreeJobQueueFreeLists();
// Hands the calling thread's cached idle groups and nodes back to the free stacks (a worker does
// so before it sleeps, and every thread when it ends).
void FlushJobQueueFreeMagazine();
