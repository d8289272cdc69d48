#include "Runtime/Jobs/JobQueue.h"
#include <chrono>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/ProcessorPause.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadLocalKey.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/FormatStringTemplate.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/Prefetch.h"
#include "Runtime/Utilities/FormatString.h"

#if defined(KESTU_TSAN)
extern "C" void __tsan_acquire(void* address);
#endif

namespace
{
// Empty passes an idle worker makes (sleeping zero seconds between them) while work is pending
// before it sleeps on the wake-up semaphore.
const BootConfig::Parameter<int32_t> s_MaxIdleLoops("max-num-loops-no-job-before-going-idle", 10);

AtomicStack* s_GroupFreeStack = nullptr;
AtomicStack* s_NodeFreeStack = nullptr;
// Group-queue nodes of queues already shut down: group carriers travel between queues, so a
// worker of another queue may still be reading one; freed with the free lists.
AtomicStack* s_RetiredNodeStack = nullptr;

inline AtomicNode* AsAtomicNode(JobNode* node) { return reinterpret_cast<AtomicNode*>(node); }
inline JobNode* AsJobNode(AtomicNode* node) { return reinterpret_cast<JobNode*>(node); }
// Links are atomic: a stale pop on another thread may read the link of a node being reused.
inline JobNode* NextOf(const JobNode* node) { return __atomic_load_n(&node->next, __ATOMIC_ACQUIRE); }
inline void SetNext(JobNode* node, JobNode* next) { __atomic_store_n(&node->next, next, __ATOMIC_RELAXED); }

template<typename F>
inline void* FunctionAddress(F function) { return reinterpret_cast<void*>(function); }

// How long an idle worker keeps looking for work before it sleeps on the wake-up semaphore, and
// the main thread before it sleeps in a wait. A sleep costs the thread that ends it a system
// call and the woken thread tens of microseconds before it runs, far more than most jobs; the
// look ends soon enough that an idle queue uses next to no processor time.
constexpr std::chrono::microseconds kSpinBeforeSleep(50);
// The clock is read once per so many passes (a pass is one look and one pause), and a spinning
// worker gives its processor away once per so many.
constexpr uint32_t kSpinPassesPerClockRead = 16;
constexpr uint32_t kSpinPassesPerYield = 64;
// Carriers of claimed groups a thread out of idle groups lets go of at most in one go.
constexpr uint32_t kLetGoWhenOutOfGroups = 32;

inline std::chrono::steady_clock::time_point SpinDeadline()
{
    return std::chrono::steady_clock::now() + kSpinBeforeSleep;
}

inline bool SpinTimeIsUp(uint32_t pass, std::chrono::steady_clock::time_point deadline)
{
    return pass % kSpinPassesPerClockRead == 0 && std::chrono::steady_clock::now() >= deadline;
}

// Per-thread magazines in front of the two process-wide free stacks. A thread frees into its own
// magazine and allocates from it first; an empty magazine takes the whole free stack in one
// step, and one holding enough frees (or a worker about to sleep) hands them back in one push.
// The scheduler and the workers then meet on the shared stacks once per batch, not once per
// node.
constexpr uint32_t kJobMagazineCapacity = 256;
// Freed groups go back once a thread holds this many, and a worker that runs out of work hands
// back nodes from this many on; it hands back everything before it sleeps. Handing back each
// group as it is freed (a chain's workers run out of work after almost every link) gives the
// scheduler one or two groups per take, each still in the worker's cache, where a larger batch
// lets it ask for the next lines ahead. Groups go back at this size also from a worker that never
// runs out: the workers that let go of a waiting thread's groups would otherwise hold a full
// magazine each, and the thread, out of idle groups, would take carriers from the group queue
// itself.
constexpr uint32_t kJobMagazineIdleFlush = 32;

// An idle group or node mostly comes from another core, and the next one's address is only known
// once the current one's line is in: walked one by one, every take would wait for a line. So each
// idle carrier (in its payload word 1) and each idle node (in its user data) is given, as it is
// freed, the address of the one freed this many frees before it, which lies that many places
// further on in the chain, and a take asks for that line. A look-ahead word is only a hint: a
// stale one costs a wasted prefetch.
constexpr uint32_t kJobMagazineLookAhead = 4;

inline void*& LookAheadOf(AtomicNode* carrier) { return carrier->data[1]; }
inline void*& LookAheadOf(JobNode* node) { return node->userData; }
inline AtomicNode* NextOf(const AtomicNode* carrier) { return carrier->Next(); }
inline void SetNext(AtomicNode* carrier, AtomicNode* next) { carrier->Link(next); }

// One kind of idle record in a thread's magazine: a chain taken whole from the free stack, and
// what the thread freed since it last handed its frees back (newest first, with its last
// element, so that the hand-back is one push without a walk over the chain). Takes come from the
// thread's own frees first: their lines are still in its cache.
template<typename Node>
struct MagazineList
{
    Node* taken = nullptr;
    Node* freed = nullptr;
    Node* freedLast = nullptr;
    uint32_t freedCount = 0;
    // The latest frees, whose look-ahead words the next frees take.
    Node* behind[kJobMagazineLookAhead] = {};
    uint32_t freeIndex = 0;

    void Free(Node* node)
    {
        Node*& slot = behind[freeIndex++ % kJobMagazineLookAhead];
        LookAheadOf(node) = slot;
        slot = node;
        SetNext(node, freed);
        freed = node;
        if (freedLast == nullptr)
            freedLast = node;
        ++freedCount;
    }

    // A chain first..last of count records whose look-ahead words are clear.
    void FreeChain(Node* first, Node* last, uint32_t count)
    {
        SetNext(last, freed);
        freed = first;
        if (freedLast == nullptr)
            freedLast = last;
        freedCount += count;
    }

    // The next idle record, or null: the caller then refills `taken` from the free stack.
    Node* Take()
    {
        if (Node* node = freed)
        {
            freed = NextOf(node);
            if (freed == nullptr)
                freedLast = nullptr;
            --freedCount;
            // A later free must not name a record that is in use again.
            for (Node*& slot : behind)
                slot = nullptr;
            return node;
        }
        if (Node* node = taken)
        {
            taken = NextOf(node);
            return node;
        }
        return nullptr;
    }

    // The next record Take will hand out.
    Node* Peek() const { return freed != nullptr ? freed : taken; }

    // Hands the frees back to the free stack in one push (or, with `all`, the taken chain too);
    // release(first, last) receives each chain.
    template<typename Release>
    void HandBack(bool all, Release release)
    {
        if (freed != nullptr)
        {
            release(freed, freedLast);
            freed = nullptr;
            freedLast = nullptr;
            freedCount = 0;
            for (Node*& slot : behind)
                slot = nullptr;
        }
        if (all && taken != nullptr)
        {
            Node* last = taken;
            while (Node* next = NextOf(last))
                last = next;
            release(taken, last);
            taken = nullptr;
        }
    }
};

struct JobFreeMagazine
{
    MagazineList<AtomicNode> groups; // group carriers
    MagazineList<JobNode> nodes;
    bool flushAtExit = false;   // the thread's exit flush is registered

    void FlushGroups(bool all)
    {
        groups.HandBack(all, [](AtomicNode* first, AtomicNode* last) {
            if (s_GroupFreeStack != nullptr)
            {
                s_GroupFreeStack->PushAll(first, last);
                return;
            }
            // The free lists are gone (a thread ending after the job system): free directly.
            for (AtomicNode* carrier = first; carrier != nullptr;)
            {
                AtomicNode* next = carrier == last ? nullptr : carrier->Next();
                KESTU_DELETE(static_cast<JobGroup*>(carrier->data[0]), MemLabelIdentifier::Thread);
                KESTU_FREE(MemLabelIdentifier::Thread, carrier);
                carrier = next;
            }
        });
    }

    void FlushNodes(bool all)
    {
        nodes.HandBack(all, [](JobNode* first, JobNode* last) {
            if (s_NodeFreeStack != nullptr)
            {
                s_NodeFreeStack->PushAll(AsAtomicNode(first), AsAtomicNode(last));
                return;
            }
            for (JobNode* node = first; node != nullptr;)
            {
                JobNode* next = node == last ? nullptr : NextOf(node);
                KESTU_FREE(MemLabelIdentifier::Thread, node);
                node = next;
            }
        });
    }

    void Flush()
    {
        FlushGroups(true);
        FlushNodes(true);
    }

    void FlushIfHolding(uint32_t atLeast)
    {
        if (groups.freedCount >= atLeast)
            FlushGroups(false);
        if (nodes.freedCount >= atLeast)
            FlushNodes(false);
    }
};

// Trivially destructible and initial-exec: the engine library is linked into its executables,
// never loaded later, so the magazine sits at a fixed offset from the thread pointer. A
// thread-local with a destructor (or the default model of a shared library) asks the loader
// for its address on every access, several times per job; the exit flush is registered once
// per thread instead.
thread_local JobFreeMagazine t_JobMagazine __attribute__((tls_model("initial-exec")));

struct JobMagazineExitFlush
{
    ~JobMagazineExitFlush()
    {
        t_JobMagazine.Flush();
        t_JobMagazine.flushAtExit = false;
    }
};

__attribute__((noinline)) void RegisterJobMagazineExitFlush()
{
    static thread_local JobMagazineExitFlush s_ExitFlush;
    (void)&s_ExitFlush;
    t_JobMagazine.flushAtExit = true;
}

inline JobFreeMagazine& GetJobMagazine()
{
    JobFreeMagazine& magazine = t_JobMagazine;
    if (!magazine.flushAtExit)
        RegisterJobMagazineExitFlush();
    return magazine;
}

// Idle groups and nodes were mostly last written by the worker that ran them, on another
// core: each one a scheduler takes is a cache miss. Asking for the next one (and for the group a
// carrier carries) as soon as its address is known overlaps those misses with the work between.

// A carrier's group is only known once the carrier's line is in. A take asks for the carrier
// the look-ahead names and for the group two places on, whose carrier was asked for earlier.
AtomicNode* PopFreeGroupCarrier()
{
    MagazineList<AtomicNode>& groups = GetJobMagazine().groups;
    if (groups.Peek() == nullptr)
        groups.taken = s_GroupFreeStack->PopAll();
    AtomicNode* carrier = groups.Take();
    if (carrier != nullptr)
    {
        PrefetchForWrite(LookAheadOf(carrier));
        if (AtomicNode* next = groups.Peek())
        {
            AtomicNode* after = next->Next();
            PrefetchForWrite(after);
            if (after != nullptr)
            {
                const char* group = static_cast<const char*>(after->data[0]);
                PrefetchForWrite(group);
                PrefetchForWrite(group + sizeof(JobGroup) - 1);
            }
        }
    }
    return carrier;
}

void PushFreeGroupCarrier(AtomicNode* carrier)
{
    JobFreeMagazine& magazine = GetJobMagazine();
    magazine.groups.Free(carrier);
    if (magazine.groups.freedCount >= kJobMagazineIdleFlush)
        magazine.FlushGroups(false);
}

JobNode* AllocateJobNode()
{
    MagazineList<JobNode>& nodes = GetJobMagazine().nodes;
    if (nodes.Peek() == nullptr)
        nodes.taken = AsJobNode(s_NodeFreeStack->PopAll());
    if (JobNode* node = nodes.Take())
    {
        const char* ahead = static_cast<const char*>(LookAheadOf(node));
        PrefetchForWrite(ahead);
        if (ahead != nullptr)
            PrefetchForWrite(ahead + sizeof(JobNode) - 1);
        PrefetchForWrite(nodes.Peek());
        return node;
    }
    return static_cast<JobNode*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Thread, sizeof(JobNode), alignof(JobNode)));
}

void FreeJobNode(JobNode* node)
{
    JobFreeMagazine& magazine = GetJobMagazine();
    magazine.nodes.Free(node);
    if (magazine.nodes.freedCount >= kJobMagazineCapacity)
        magazine.FlushNodes(false);
}

// A chain of nodes already linked first..last (waiter nodes after their signal).
void FreeJobNodes(JobNode* first, JobNode* last, uint32_t count)
{
    JobFreeMagazine& magazine = GetJobMagazine();
    magazine.nodes.FreeChain(first, last, count);
    if (magazine.nodes.freedCount >= kJobMagazineCapacity)
        magazine.FlushNodes(false);
}

// The completion version ExecuteJob reads itself: the version of the job's claimed group + 1.
// Real completion versions are above 0.
constexpr uint64_t kClaimedGroupVersion = 0;

// Jobs the thread has started and not yet added to their queue's started count. Every job start
// adding to one shared count made that line travel between the threads running jobs; a thread
// adds its starts in batches instead, and always before it looks for work it might sleep
// without, before it sleeps and before a wait returns, so that the count is exact whenever the
// thread is not running jobs. Until then its starts still count as pending: an idle worker may
// look for work a few passes longer.
struct StartedJobsTally
{
    JobQueue* queue;
    uint32_t count;
};
thread_local StartedJobsTally t_StartedJobs __attribute__((tls_model("initial-exec")));
constexpr uint32_t kStartedJobsBatch = 64;

// --- The sleeping waiter's semaphore: one per thread that ever sleeps in a wait (in practice
// only the main thread), found through one thread-local key.

struct WaitSemaphore
{
    WaitSemaphore() { semaphore.Create(); }
    ~WaitSemaphore() { semaphore.Destroy(); }
    PlatformSemaphore semaphore;
};

// At the re-creation after every other clean-up: the clean-up thread's semaphore goes back to
// the allocator that is about to be destroyed.
void ReleaseWaitSemaphore(void* semaphore)
{
    KESTU_DELETE(static_cast<WaitSemaphore*>(semaphore), MemLabelIdentifier::Thread);
}

ThreadLocalKey s_WaitSemaphoreKey(&ReleaseWaitSemaphore);

PlatformSemaphore* GetWaitSemaphore()
{
    WaitSemaphore* semaphore = static_cast<WaitSemaphore*>(s_WaitSemaphoreKey.GetValue());
    if (semaphore == nullptr)
    {
        semaphore = KESTU_NEW(WaitSemaphore, MemLabelIdentifier::Thread);
        s_WaitSemaphoreKey.SetValue(semaphore);
    }
    return &semaphore->semaphore;
}

// The group's version. A version that says "complete" also makes the completing thread's work
// visible: the 8-byte read of the version half is ordered after the 16-byte exchange that
// completed the group. The thread sanitizer keys synchronisation by address and cannot see
// that, so it is told.
inline uint64_t LoadVersion(const JobGroup* group)
{
    const uint64_t version = group->state.LoadTag();
#if defined(KESTU_TSAN)
    __tsan_acquire(const_cast<TaggedPointer*>(&group->state));
#endif
    return version;
}

// The state word read in two halves, the version first: a 16-byte load is a locked exchange,
// which takes the line from every thread reading it. Versions only grow and an unclaimed group's
// list does not change, so halves read apart show a group unclaimed only when it still was at
// the later read; any other mix shows a state the group has already left, and the
// compare-exchange that acts on it fails.
inline TaggedPointer::Value LoadStateHalves(const JobGroup* group)
{
    const uint64_t tag = LoadVersion(group);
    return TaggedPointer::Value{group->state.LoadPointer(), tag};
}

// A queued group still to be started: its own jobs listed under an even version. Read with
// LoadStateHalves, a group it denies can never be started again.
inline bool IsUnclaimed(const TaggedPointer::Value& state)
{
    return state.pointer != nullptr && (state.tag & 1) == 0;
}

// Tagged push onto a claimed group's continuation list: fails once the group's version is no
// longer `expected` (the group completed meanwhile). Versions only grow, so a version read
// apart from its pointer is never taken for a later state.
bool PushContinuation(JobGroup* group, JobNode* first, JobNode* last, uint64_t expected)
{
    TaggedPointer::Value observed = {group->state.LoadPointer(), group->state.LoadTag()};
    for (;;)
    {
        if (observed.tag != expected)
            return false;
        SetNext(last, static_cast<JobNode*>(observed.pointer));
        if (group->state.CompareExchange(observed, TaggedPointer::Value{first, expected}))
            return true;
    }
}

// Sets the queued bit of a group no other thread holds yet (a stale handle reads only the state
// word): a plain store, where a locked one would wait for every store before it.
inline void MarkQueued(JobGroup* group)
{
    group->remaining.store(group->remaining.load(std::memory_order_relaxed) | JobGroup::kQueuedBit, std::memory_order_relaxed);
}

// The completing thread exchanges the state word before it lets go of the group; the queue
// path frees the group only after that.
void WaitUntilVersionIsEven(const JobGroup* group)
{
    while ((LoadVersion(group) & 1) != 0)
        ProcessorPause();
}
}

// --- Free lists ---

void CreateJobQueueFreeLists()
{
    if (s_GroupFreeStack == nullptr)
        s_GroupFreeStack = CreateAtomicStack();
    if (s_NodeFreeStack == nullptr)
        s_NodeFreeStack = CreateAtomicStack();
    if (s_RetiredNodeStack == nullptr)
        s_RetiredNodeStack = CreateAtomicStack();
}

void FlushJobQueueFreeMagazine()
{
    t_JobMagazine.Flush();
}

void FreeJobQueueFreeLists()
{
    FlushJobQueueFreeMagazine();
    if (s_GroupFreeStack != nullptr)
    {
        while (AtomicNode* carrier = s_GroupFreeStack->Pop())
        {
            KESTU_DELETE(static_cast<JobGroup*>(carrier->data[0]), MemLabelIdentifier::Thread);
            KESTU_FREE(MemLabelIdentifier::Thread, carrier);
        }
        DestroyAtomicStack(s_GroupFreeStack);
        s_GroupFreeStack = nullptr;
    }
    if (s_NodeFreeStack != nullptr)
    {
        while (AtomicNode* node = s_NodeFreeStack->Pop())
            KESTU_FREE(MemLabelIdentifier::Thread, node);
        DestroyAtomicStack(s_NodeFreeStack);
        s_NodeFreeStack = nullptr;
    }
    if (s_RetiredNodeStack != nullptr)
    {
        while (AtomicNode* node = s_RetiredNodeStack->Pop())
            KESTU_FREE(MemLabelIdentifier::Thread, node);
        DestroyAtomicStack(s_RetiredNodeStack);
        s_RetiredNodeStack = nullptr;
    }
}

// --- Construction and shutdown ---

JobQueue::JobQueue(uint32_t workerCount, size_t tempAllocatorSize, int32_t firstProcessor, uint32_t flags, const char* groupName, const char* threadName)
    : m_ReadyStack(CreateAtomicStack())
    , m_GroupQueue(CreateAtomicQueue(MemLabelIdentifier::Thread))
    , m_RootGroup(nullptr)
    , m_WorkerCount(workerCount)
    , m_Threads(nullptr)
    , m_QuitMode(kShutdownRunning)
    , m_ShutdownStarted(false)
    // Read here rather than by each worker as it starts: the boot configuration is read on
    // the thread that builds the queue, never concurrently with a later change.
    , m_MaxIdleLoops(s_MaxIdleLoops.Get() > 0 ? s_MaxIdleLoops.Get() : 0)
    , m_GroupName(groupName)
    , m_ThreadName(threadName)
    // Just below the wrap, so that every queue crosses it within its first jobs.
    , m_ScheduledJobs(~0u - 7u)
    , m_StartedJobs(~0u - 7u)
    , m_ActiveWorkers(0)
    , m_SpinningWorkers(0)
    , m_Semaphore(workerCount)
{
    Assert(s_GroupFreeStack != nullptr && s_NodeFreeStack != nullptr);
    m_RootGroup = CreateGroup(0, JobGroupHandle());
    m_DefaultDependency = MakeHandle(m_RootGroup);

    if (workerCount == 0)
        return;
    m_Threads = static_cast<Thread*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Thread, sizeof(Thread) * workerCount, alignof(Thread)));
    for (uint32_t i = 0; i < workerCount; ++i)
    {
        Thread* thread = new (&m_Threads[i]) Thread();
        const basic_string name = FormatStringTemplate("{0}.{1} {2}", groupName, threadName, int32_t(i));
        thread->SetName(name.c_str());
        thread->SetTempAllocatorSize(tempAllocatorSize);
        const uint32_t processorMask = firstProcessor < 0 ? ~0u : 1u << ((i + uint32_t(firstProcessor)) % 32);
        thread->Run(&JobQueue::WorkerEntry, this, 0, processorMask);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kShutdownImmediate);
}

void JobQueue::Shutdown(ShutdownMode mode)
{
    if (m_ShutdownStarted.exchange(true))
        return;
    m_QuitMode.store(mode);
    if (m_WorkerCount != 0)
        m_Semaphore.Signal(int32_t(m_WorkerCount));
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].WaitForExit(true);
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].~Thread();
    KESTU_FREE(MemLabelIdentifier::Thread, m_Threads);
    m_Threads = nullptr;

    // What the workers left in the group queue is let go of here, as they would have: a group
    // claimed where it stood (a waited one) is freed once complete, an unclaimed one stays for
    // a later wait and is freed when that wait completes it.
    while (AtomicNode* carrier = m_GroupQueue->Dequeue())
        LetGoOfQueuedGroup(carrier);
    FreeGroup(m_RootGroup);
    m_RootGroup = nullptr;
    AtomicNode* lastNode = DestroyAtomicQueueKeepingNode(m_GroupQueue, MemLabelIdentifier::Thread);
    if (s_RetiredNodeStack != nullptr)
        s_RetiredNodeStack->Push(lastNode);
    else
        KESTU_FREE(MemLabelIdentifier::Thread, lastNode);
    m_GroupQueue = nullptr;
    DestroyAtomicStack(m_ReadyStack);
    m_ReadyStack = nullptr;
}

const char* JobQueue::GetWorkerName(uint32_t index) const
{
    return m_Threads != nullptr && index < m_WorkerCount ? m_Threads[index].GetName() : "";
}

void JobQueue::SetWorkerPriority(int priority)
{
    for (uint32_t i = 0; m_Threads != nullptr && i < m_WorkerCount; ++i)
        m_Threads[i].SetPriority(priority);
}

// --- Groups ---

JobGroup* JobQueue::CreateGroup(uint32_t jobCount, const JobGroupHandle& dependency)
{
    AtomicNode* carrier = PopFreeGroupCarrier();
    // A waiter claims a queued group where it stands (and the groups it depends on along with
    // it) and leaves the carriers for the workers to let go of. A thread that schedules and
    // waits in a tight loop outpaces them, and every carrier left holds its group: before a new
    // group is made, those at the head of the queue are let go of here.
    if (carrier == nullptr && m_GroupQueue != nullptr && LetGoOfClaimedQueuedGroups(kLetGoWhenOutOfGroups) != 0)
        carrier = PopFreeGroupCarrier();
    JobGroup* group;
    if (carrier == nullptr)
    {
        carrier = static_cast<AtomicNode*>(KESTU_MALLOC(MemLabelIdentifier::Thread, sizeof(AtomicNode)));
        // Value-initialised: state (empty, 0), no jobs, nothing attached.
        group = KESTU_NEW(JobGroup, MemLabelIdentifier::Thread);
        carrier->data[0] = group;
        carrier->data[1] = nullptr;
        carrier->data[2] = nullptr;
    }
    else
    {
        // A recycled group keeps its version.
        group = static_cast<JobGroup*>(carrier->data[0]);
    }
    group->carrier = carrier;
    carrier->Link(nullptr);

    if (jobCount > 0)
    {
        JobNode* first = nullptr;
        JobNode* previous = nullptr;
        for (uint32_t i = 0; i < jobCount; ++i)
        {
            JobNode* node = AllocateJobNode();
            node->group = group;
            if (previous != nullptr)
                SetNext(previous, node);
            else
                first = node;
            previous = node;
        }
        SetNext(previous, nullptr);
        group->lastJob = previous;
        group->remaining.store(jobCount, std::memory_order_relaxed);
        // No other thread writes an idle group's state, and a stale handle reads only its
        // version, which stays: a plain store, where a locked one would wait for the line.
        group->state.StorePointer(first);
    }
    else
    {
        group->lastJob = nullptr;
        group->remaining.store(0, std::memory_order_relaxed);
    }

    group->combineFunction = nullptr;
    group->combineData = nullptr;
    group->dependency = dependency;
    group->priority = 0;
    if (group->dependencies != nullptr)
    {
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, group->dependencies);
        group->dependencies = nullptr;
    }
    group->dependencyCount = 0;
    return group;
}

void JobQueue::FreeGroup(JobGroup* group)
{
    FreeGroupWithCarrier(group, group->carrier);
}

void JobQueue::FreeGroupWithCarrier(JobGroup* group, AtomicNode* carrier)
{
    if (group->dependencies != nullptr)
    {
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, group->dependencies);
        group->dependencies = nullptr;
    }
    PushFreeGroupCarrier(carrier);
}

uint32_t JobQueue::PendingJobs() const
{
    // Started first: a job is counted as scheduled before it can start, so the difference is
    // never below the number pending when the first count was read.
    const uint32_t started = m_StartedJobs.load();
    return m_ScheduledJobs.load() - started;
}

JobGroupHandle JobQueue::MakeHandle(JobGroup* group)
{
    JobGroupHandle handle;
    handle.group = group;
    handle.version = group->state.LoadTag() + 2;
    return handle;
}

bool JobQueue::IsGroupDone(JobGroup* group, uint64_t version)
{
    if (group == nullptr)
        return true;
    const uint64_t current = LoadVersion(group);
    return current != version - 2 && current != version - 1;
}

void JobQueue::PushReady(JobNode* first, JobNode* last)
{
    m_ReadyStack->PushAll(AsAtomicNode(first), AsAtomicNode(last));
}

void JobQueue::WakeWorkers(uint32_t jobs)
{
    int32_t count = int32_t(jobs < m_WorkerCount ? jobs : m_WorkerCount);
    if (count == 0)
        return;
    // A spinning worker looks at the queues again before it sleeps: taking its place in the
    // spinning count stands for a wake-up and spares the system call that wakes a sleeper.
    int32_t spinning = m_SpinningWorkers.load();
    while (spinning > 0)
    {
        const int32_t taken = spinning < count ? spinning : count;
        if (m_SpinningWorkers.compare_exchange_weak(spinning, spinning - taken))
        {
            count -= taken;
            break;
        }
    }
    if (count != 0)
        m_Semaphore.Signal(count);
}

JobGroupHandle JobQueue::ScheduleGroup(JobGroup* group, uint8_t priority)
{
    JobNode* first = static_cast<JobNode*>(group->state.LoadPointer());
    if (first == nullptr)
    {
        // Nothing to run: the group goes straight back to the free stack.
        FreeGroup(group);
        return JobGroupHandle();
    }
    const uint64_t version = group->state.LoadTag();
    const uint32_t jobs = (group->remaining.load(std::memory_order_relaxed) & JobGroup::kCountMask) - (group->combineFunction != nullptr ? 1 : 0);
    m_ScheduledJobs.fetch_add(jobs);
    group->priority = priority;

    if (priority == kHighPriority)
    {
        JobNode* last = group->lastJob;
        const JobGroupHandle dependency = group->dependency;
        group->state.Store(nullptr, version + 1);
        if (!IsNoDependency(dependency.group))
            AttachToDependency(dependency, first, last);
        else
            PushReady(first, last);
    }
    else
    {
        MarkQueued(group);
        m_GroupQueue->Enqueue(group->carrier);
    }
    WakeWorkers(jobs);

    JobGroupHandle handle;
    handle.group = group;
    handle.version = version + 2;
    return handle;
}

JobGroupHandle JobQueue::ScheduleJob(JobFunc function, void* userData, const JobGroupHandle& dependency, uint8_t priority)
{
    JobGroup* group = CreateGroup(1, dependency);
    JobNode* node = static_cast<JobNode*>(group->state.LoadPointer());
    node->function = FunctionAddress(function);
    node->userData = userData;
    node->flags = 0;
    return ScheduleGroup(group, priority);
}

void JobQueue::FillForEachGroup(JobGroup* group, JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction)
{
    JobNode* node = static_cast<JobNode*>(group->state.LoadPointer());
    for (uint32_t i = 0; i < count; ++i, node = NextOf(node))
    {
        node->function = FunctionAddress(function);
        node->userData = userData;
        node->flags = (i & JobNode::kIndexMask) | JobNode::kCallWithIndex | JobNode::kNoEffect;
    }
    group->combineFunction = combineFunction;
    group->combineData = userData;
    if (combineFunction != nullptr && count != 0)
        group->remaining.fetch_add(1, std::memory_order_relaxed);
}

JobGroupHandle JobQueue::ScheduleJobForEach(JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction, const JobGroupHandle& dependency, uint8_t priority)
{
    Assert(count <= JobNode::kIndexMask);
    JobGroup* group = CreateGroup(count, dependency);
    FillForEachGroup(group, function, userData, count, combineFunction);
    return ScheduleGroup(group, priority);
}

JobGroupHandle JobQueue::ScheduleDependencies(const JobGroupHandle* handles, uint32_t count)
{
    // A group of no jobs would never complete.
    if (count == 0)
        return JobGroupHandle();
    Assert(count <= JobNode::kIndexMask);

    JobGroup* group = CreateGroup(count, JobGroupHandle());
    group->dependencyCount = count;
    group->dependencies = static_cast<JobGroupHandle*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, sizeof(JobGroupHandle) * count));
    memcpy(static_cast<void*>(group->dependencies), handles, sizeof(JobGroupHandle) * count);

    JobNode* first = static_cast<JobNode*>(group->state.LoadPointer());
    uint32_t i = 0;
    for (JobNode* node = first; node != nullptr; node = NextOf(node), ++i)
    {
        node->function = FunctionAddress(&JobQueue::DependencyWaitJob);
        node->userData = group;
        node->flags = i | JobNode::kCallWithIndex | JobNode::kNoEffect | JobNode::kOwnDependency;
    }

    const uint64_t version = group->state.LoadTag();
    m_ScheduledJobs.fetch_add(count);
    group->state.Store(nullptr, version + 1);

    JobNode* node = first;
    for (i = 0; i < count; ++i)
    {
        // The node's link is reused by the push below.
        JobNode* next = NextOf(node);
        if (!IsNoDependency(handles[i].group))
            AttachToDependency(handles[i], node, node);
        else
            PushReady(node, node);
        node = next;
    }
    WakeWorkers(count);

    JobGroupHandle handle;
    handle.group = group;
    handle.version = version + 2;
    return handle;
}

void JobQueue::LinkAfter(JobGroup* group, JobGroup* previousGroup)
{
    // Counted as pending when built, not when the chain is handed over: a thread that waits for
    // the group before the hand-over runs it itself, and counting it then would leave a job
    // pending for ever (idle workers would keep spinning for it).
    const uint32_t jobs = (group->remaining.load(std::memory_order_relaxed) & JobGroup::kCountMask) - (group->combineFunction != nullptr ? 1 : 0);
    m_ScheduledJobs.fetch_add(jobs);
    MarkQueued(group);
    if (previousGroup != nullptr)
        previousGroup->carrier->Link(group->carrier);
}

JobGroup* JobQueue::CreateGroupForBatch(JobFunc function, void* userData, const JobGroupHandle& dependency, JobGroup* previousGroup)
{
    JobGroup* group = CreateGroup(1, dependency);
    JobNode* node = static_cast<JobNode*>(group->state.LoadPointer());
    node->function = FunctionAddress(function);
    node->userData = userData;
    node->flags = 0;
    LinkAfter(group, previousGroup);
    return group;
}

JobGroup* JobQueue::CreateForEachGroupForBatch(JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction, const JobGroupHandle& dependency, JobGroup* previousGroup)
{
    // A queued group without jobs would never complete; the batch scheduler never asks for one.
    Assert(count != 0 && count <= JobNode::kIndexMask);
    JobGroup* group = CreateGroup(count, dependency);
    FillForEachGroup(group, function, userData, count, combineFunction);
    LinkAfter(group, previousGroup);
    return group;
}

void JobQueue::ScheduleGroups(JobGroup* first, JobGroup* last)
{
    uint32_t jobs = 0;
    for (AtomicNode* carrier = first->carrier;; carrier = carrier->Next())
    {
        const JobGroup* group = static_cast<const JobGroup*>(carrier->data[0]);
        jobs += (group->remaining.load(std::memory_order_relaxed) & JobGroup::kCountMask) - (group->combineFunction != nullptr ? 1 : 0);
        if (carrier == last->carrier)
            break;
    }
    m_GroupQueue->EnqueueAll(first->carrier, last->carrier);
    WakeWorkers(jobs);
}

// --- Dependencies ---

void JobQueue::AttachToDependency(JobGroupHandle dependency, JobNode* first, JobNode* last)
{
    for (;;)
    {
        JobGroup* group = dependency.group;
        if (IsNoDependency(group))
        {
            PushReady(first, last);
            return;
        }
        const uint64_t handleVersion = dependency.version;
        const TaggedPointer::Value state = LoadStateHalves(group);
        if (state.tag == handleVersion - 2)
        {
            TaggedPointer::Value expected = state;
            if (state.pointer != nullptr && group->state.CompareExchange(expected, TaggedPointer::Value{nullptr, handleVersion - 1}))
            {
                // Claimed: the chain waits on this group, whose own jobs now have to be placed
                // behind its dependency in turn. It cannot complete meanwhile: its jobs are ours.
                PushContinuation(group, first, last, handleVersion - 1);
                first = static_cast<JobNode*>(state.pointer);
                last = group->lastJob;
                dependency = group->dependency;
                continue;
            }
            if (!PushContinuation(group, first, last, handleVersion - 1))
                PushReady(first, last);
            return;
        }
        if (state.tag == handleVersion - 1)
        {
            if (!PushContinuation(group, first, last, handleVersion - 1))
                PushReady(first, last);
            return;
        }
        PushReady(first, last);
        return;
    }
}

void JobQueue::ReleaseContinuations(JobNode* list, bool runsReadyNext, JobNode** runNext)
{
    JobNode* runFirst = nullptr;
    JobNode* runLast = nullptr;
    uint32_t runCount = 0;
    JobNode* waitersFirst = nullptr;
    JobNode* waitersLast = nullptr;
    uint32_t waiterCount = 0;
    while (list != nullptr)
    {
        JobNode* next = NextOf(list);
        if (list->function == FunctionAddress(&JobQueue::SignalWaiter))
        {
            SignalWaiter(list->userData);
            LookAheadOf(list) = nullptr;
            SetNext(list, waitersFirst);
            waitersFirst = list;
            if (waitersLast == nullptr)
                waitersLast = list;
            ++waiterCount;
        }
        else
        {
            if (runLast != nullptr)
                SetNext(runLast, list);
            else
                runFirst = list;
            runLast = list;
            ++runCount;
        }
        list = next;
    }
    if (runFirst != nullptr)
    {
        SetNext(runLast, nullptr);
        if (runCount == 1 && runNext != nullptr)
        {
            // A lone continuation would be the top of the ready stack: the releasing thread runs
            // it next itself, without the trip through the stack and a wake-up.
            *runNext = runFirst;
        }
        else
        {
            PushReady(runFirst, runLast);
            // A worker that goes on to pop the ready stack takes one of them itself: waking a
            // sleeper for it would put a wake-up on the path of every chain of dependent jobs.
            WakeWorkers(runsReadyNext ? runCount - 1 : runCount);
        }
    }
    if (waitersFirst != nullptr)
        FreeJobNodes(waitersFirst, waitersLast, waiterCount);
}

void JobQueue::SignalWaiter(void* semaphore)
{
    static_cast<PlatformSemaphore*>(semaphore)->Signal();
}

void JobQueue::DependencyWaitJob(void*, uint32_t)
{
}

// --- Running ---

int JobQueue::ClaimAndRunGroup(JobGroup* group, JobNode* list, uint64_t version, uint32_t decrement, bool runsReadyNext, JobNode** runNext)
{
    TaggedPointer::Value expected = {list, version};
    if (group->state.CompareExchange(expected, TaggedPointer::Value{nullptr, version + 1}))
    {
        JobNode* last = group->lastJob;
        // A dependency already complete holds nothing back: the first job runs here rather than
        // going through the ready stack to whichever thread pops it first (usually this one).
        const JobGroupHandle& dependency = group->dependency;
        if (IsNoDependency(dependency.group) || IsGroupDone(dependency.group, dependency.version))
        {
            int result = 1;
            if (list != last)
            {
                PushReady(NextOf(list), last);
                result = -1;
            }
            ExecuteJob(list, version + 2, decrement, runsReadyNext, runNext);
            return result;
        }
        AttachToDependency(dependency, list, last);
    }
    if (decrement != 1)
    {
        // The queue path lets go of the group.
        const uint32_t count = group->remaining.fetch_add(JobGroup::kQueuedBit) + JobGroup::kQueuedBit;
        if (count == 0)
        {
            WaitUntilVersionIsEven(group);
            FreeGroup(group);
        }
    }
    return 0;
}

void JobQueue::PublishStartedJobs()
{
    StartedJobsTally& tally = t_StartedJobs;
    if (tally.count != 0)
    {
        tally.queue->m_StartedJobs.fetch_add(tally.count);
        tally.count = 0;
    }
}

inline void JobQueue::CountStartedJob()
{
    StartedJobsTally& tally = t_StartedJobs;
    if (tally.queue != this)
    {
        PublishStartedJobs();
        tally.queue = this;
    }
    if (++tally.count >= kStartedJobsBatch)
        PublishStartedJobs();
}

int JobQueue::ExecuteJob(JobNode* node, uint64_t completionVersion, uint32_t decrement, bool runsReadyNext, JobNode** runNext)
{
    CountStartedJob();
    JobGroup* group = node->group;

    const JobGroupHandle& dependency = (node->flags & JobNode::kOwnDependency) != 0
        ? group->dependencies[node->flags & JobNode::kIndexMask]
        : group->dependency;
    if (!IsNoDependency(dependency.group))
        ResolveDependency(dependency.group, dependency.version);

    // The job's end writes the group's count, mostly just after other threads' jobs of the
    // group wrote it: asked for now, the line travels while the job runs.
    PrefetchForWrite(group);

    if ((node->flags & JobNode::kCallWithIndex) != 0)
        reinterpret_cast<JobForEachFunc>(node->function)(node->userData, node->flags & JobNode::kIndexMask);
    else
        reinterpret_cast<JobFunc>(node->function)(node->userData);

    // Read while this job still counts: once the count drops, another thread may complete the
    // group and recycle it. The version of a claimed group stands still until its last job.
    if (completionVersion == kClaimedGroupVersion)
        completionVersion = group->state.LoadTag() + 1;
    const JobFunc combineFunction = group->combineFunction;
    void* const combineData = group->combineData;
    uint32_t count = group->remaining.fetch_sub(decrement) - decrement;
    if (combineFunction != nullptr && (count & JobGroup::kCountMask) == 1)
    {
        combineFunction(combineData);
        count = group->remaining.fetch_sub(1) - 1;
    }
    else if ((count & JobGroup::kCountMask) != 0)
    {
        FreeJobNode(node);
        return 0;
    }

    const TaggedPointer::Value previous = group->state.ExchangeWithNull(completionVersion);
    ReleaseContinuations(static_cast<JobNode*>(previous.pointer), runsReadyNext, runNext);
    if (count == 0)
        FreeGroup(group);
    FreeJobNode(node);
    return 1;
}

void JobQueue::ResolveDependency(JobGroup* group, uint64_t version)
{
    if (LoadVersion(group) == version - 2)
    {
        ErrorString("JobQueue::ResolveDependency should no longer be used. (-2)");
        const TaggedPointer::Value state = group->state.Load();
        if (state.tag == version - 2 && state.pointer != nullptr && ClaimAndRunGroup(group, static_cast<JobNode*>(state.pointer), state.tag, 1, false, nullptr) > 0)
            return;
    }
    while (LoadVersion(group) == version - 1)
    {
        ErrorString("JobQueue::ResolveDependency should no longer be used. (-1)");
        if (AtomicNode* ready = m_ReadyStack->Pop())
        {
            JobNode* node = AsJobNode(ready);
            JobGroup* owner = node->group;
            if (ExecuteJob(node, kClaimedGroupVersion, 1, false, nullptr) > 0 && owner == group)
                return;
        }
        else
        {
            ProcessorPause();
        }
    }
}

bool JobQueue::AddWaiter(JobGroup* group, uint64_t version, void* semaphore)
{
    if (group->state.LoadTag() != version - 1)
        return false;
    JobNode* node = AllocateJobNode();
    node->function = FunctionAddress(&JobQueue::SignalWaiter);
    node->userData = semaphore;
    node->flags = 0;
    node->group = nullptr;
    if (PushContinuation(group, node, node, version - 1))
        return true;
    FreeJobNode(node);
    return false;
}

bool JobQueue::RunForWaiter(JobNode* node, const JobGroup* awaited)
{
    // Lone continuations released on the way run here in turn, until the awaited group is
    // complete; one left over then goes to the ready stack for the workers.
    while (node != nullptr)
    {
        JobGroup* owner = node->group;
        JobNode* next = nullptr;
        if (ExecuteJob(node, kClaimedGroupVersion, 1, false, &next) > 0 && owner == awaited)
        {
            HandOverContinuation(next);
            return true;
        }
        node = next;
    }
    return false;
}

bool JobQueue::RunQueuedGroupForWaiter(AtomicNode* carrier, const JobGroup* awaited)
{
    JobNode* next = nullptr;
    const JobGroup* taken = static_cast<const JobGroup*>(carrier->data[0]);
    const int result = TakeQueuedGroup(carrier, false, false, &next);
    if (result > 0 && taken == awaited)
    {
        HandOverContinuation(next);
        return true;
    }
    return RunForWaiter(next, awaited);
}

void JobQueue::HandOverContinuation(JobNode* node)
{
    if (node == nullptr)
        return;
    PushReady(node, node);
    WakeWorkers(1);
}

namespace
{
// Groups are pooled, never freed while a queue lives: a stale payload still names one.
inline bool NeedsOnlyLettingGo(void* const* payload)
{
    const JobGroup* queued = static_cast<const JobGroup*>(payload[0]);
    return queued != nullptr && !IsUnclaimed(LoadStateHalves(queued));
}
}

uint32_t JobQueue::LetGoOfClaimedQueuedGroups(uint32_t most)
{
    // Only groups nobody can start any more are taken: which thread starts a queued group stays
    // as it was.
    uint32_t taken = 0;
    while (taken < most)
    {
        AtomicNode* carriers[AtomicQueue::kMaxRun];
        const uint32_t n = m_GroupQueue->DequeueRun(carriers, most - taken, [](uint32_t, void* const* payload) { return NeedsOnlyLettingGo(payload); });
        if (n == 0)
            break;
        for (uint32_t i = 0; i < n; ++i)
            LetGoOfQueuedGroup(carriers[i]);
        taken += n;
    }
    return taken;
}

AtomicNode* JobQueue::DequeueCarrier()
{
    // The carriers behind the oldest whose groups were claimed where they stood come along in the
    // same step: each dequeue takes the queue's head line from the other threads that look at it.
    AtomicNode* carriers[AtomicQueue::kMaxRun];
    const uint32_t n = m_GroupQueue->DequeueRun(carriers, AtomicQueue::kMaxRun, [](uint32_t position, void* const* payload) {
        return position == 0 || NeedsOnlyLettingGo(payload);
    });
    if (n == 0)
        return nullptr;
    for (uint32_t i = 1; i < n; ++i)
        LetGoOfQueuedGroup(carriers[i]);
    return carriers[0];
}

void JobQueue::WaitForJobGroup(JobGroup* group, uint64_t version)
{
    if (group == nullptr)
        return;
    HelpUntilComplete(group, version);
    PublishStartedJobs();
}

void JobQueue::HelpUntilComplete(JobGroup* group, uint64_t version)
{
    // An unclaimed group is claimed where it stands, also when it waits alone in the group
    // queue: taking it out would write the queue's head, which every spinning worker reads,
    // and race them for it (the loser waits for the winner). Its carrier stays queued; the
    // worker that dequeues it lets go of the group.
    const TaggedPointer::Value state = LoadStateHalves(group);
    if (state.tag == version - 2 && state.pointer != nullptr)
    {
        JobNode* next = nullptr;
        const int result = ClaimAndRunGroup(group, static_cast<JobNode*>(state.pointer), state.tag, 1, false, &next);
        if (result > 0)
        {
            HandOverContinuation(next);
            return;
        }
        if (RunForWaiter(next, group))
            return;
    }

    uint32_t idlePasses = 0;
    std::chrono::steady_clock::time_point spinDeadline;
    while (LoadVersion(group) == version - 1)
    {
        if (AtomicNode* ready = m_ReadyStack->Pop())
        {
            if (RunForWaiter(AsJobNode(ready), group))
                return;
            idlePasses = 0;
            continue;
        }
        // Nothing ready: help with the oldest queued group (the start order stays that of the
        // queue).
        if (!m_GroupQueue->IsEmpty())
        {
            if (AtomicNode* carrier = DequeueCarrier())
            {
                if (RunQueuedGroupForWaiter(carrier, group))
                    return;
                idlePasses = 0;
                continue;
            }
        }
        if (Thread::CurrentThreadIsMainThread())
        {
            // Look again for a short while before going to sleep.
            if (idlePasses++ == 0)
                spinDeadline = SpinDeadline();
            if (!SpinTimeIsUp(idlePasses, spinDeadline))
            {
                ProcessorPause();
                continue;
            }
            idlePasses = 0;
            PlatformSemaphore* semaphore = GetWaitSemaphore();
            PublishStartedJobs();
            if (AddWaiter(group, version, semaphore))
                semaphore->WaitForSignal();
        }
        else
        {
            // Spin for work: the awaited jobs run elsewhere. Every so often give the processor
            // away, so that on a machine with few cores the thread running them gets it.
            ProcessorPause();
            if ((++idlePasses & 63) == 0)
                Thread::YieldProcessor();
        }
    }
}

// --- Workers ---

void* JobQueue::WorkerEntry(void* queue)
{
    static_cast<JobQueue*>(queue)->WorkerLoop();
    return nullptr;
}

void JobQueue::RunContinuations(JobNode* node)
{
    while (node != nullptr)
    {
        if (m_QuitMode.load(std::memory_order_relaxed) == kShutdownImmediate)
        {
            // Stopping after the current job: the rest stays queued.
            PushReady(node, node);
            return;
        }
        JobNode* next = nullptr;
        ExecuteJob(node, kClaimedGroupVersion, 1, true, &next);
        node = next;
    }
}

bool JobQueue::RunReadyJob()
{
    AtomicNode* ready = m_ReadyStack->Pop();
    if (ready == nullptr)
        return false;
    JobNode* node = AsJobNode(ready);
    JobNode* next = nullptr;
    ExecuteJob(node, kClaimedGroupVersion, 1, true, &next);
    RunContinuations(next);
    return true;
}

bool JobQueue::RunQueuedGroup()
{
    AtomicNode* carrier = DequeueCarrier();
    if (carrier == nullptr)
        return false;
    JobNode* next = nullptr;
    TakeQueuedGroup(carrier, false, true, &next);
    RunContinuations(next);
    return true;
}

int JobQueue::TakeQueuedGroup(AtomicNode* carrier, bool spinning, bool runsReadyNext, JobNode** runNext)
{
    JobGroup* group = static_cast<JobGroup*>(carrier->data[0]);
    // While the group is queued its state only moves from unclaimed to claimed to complete: a
    // claim that fails means it was claimed meanwhile.
    const TaggedPointer::Value state = LoadStateHalves(group);
    if (IsUnclaimed(state))
    {
        // The queue hands back another node with the same payload: it carries the group from
        // now on.
        group->carrier = carrier;
        if (spinning)
            StopSpinningToRun();
        const int result = ClaimAndRunGroup(group, static_cast<JobNode*>(state.pointer), state.tag, JobGroup::kQueuedBit + 1, runsReadyNext, runNext);
        return result != 0 ? result : -2;
    }
    LetGoOfQueuedGroup(carrier);
    return 0;
}

void JobQueue::LetGoOfQueuedGroup(AtomicNode* carrier)
{
    JobGroup* group = static_cast<JobGroup*>(carrier->data[0]);
    // A group whose jobs are all done is held by nothing but the queue path, and no other thread
    // changes its count any more: it is freed without a write to its line, which the thread that
    // completed it (often the next to create a group) would otherwise have to take back.
    if (group->remaining.load(std::memory_order_acquire) == JobGroup::kQueuedBit)
    {
        WaitUntilVersionIsEven(group);
        FreeGroupWithCarrier(group, carrier);
        return;
    }
    // The queue hands back another node with the same payload: it carries the group from now on.
    group->carrier = carrier;
    const uint32_t count = group->remaining.fetch_add(JobGroup::kQueuedBit) + JobGroup::kQueuedBit;
    if (count == 0)
    {
        WaitUntilVersionIsEven(group);
        FreeGroup(group);
    }
}

void JobQueue::WorkerLoop()
{
    m_ActiveWorkers.fetch_add(1);
    int32_t idle = 0;
    // Whether this worker has spun since it last found work.
    bool spun = false;
    while (m_QuitMode.load() != kShutdownImmediate)
    {
        if (RunReadyJob() || RunQueuedGroup())
        {
            idle = 0;
            spun = false;
            continue;
        }
        // Out of work: what this worker freed goes back where schedulers find it, in batches.
        t_JobMagazine.FlushIfHolding(kJobMagazineIdleFlush);
        PublishStartedJobs();
        if (m_QuitMode.load() == kShutdownWhenIdle)
        {
            // The queues were looked at before the mode was: work scheduled just before the
            // shutdown may have come in between. Empty after it, they hold nothing more.
            if (RunReadyJob() || RunQueuedGroup())
                continue;
            break;
        }
        // The short spin comes before the zero-second sleeps: a zero-second sleep still goes
        // through the kernel's timers, which on some systems keeps the worker away for tens of
        // microseconds, while the work that made it idle (the next link of a chain, the next
        // group behind a dependency) mostly shows up within a few. A worker told to go idle at
        // once ("max-num-loops-no-job-before-going-idle" 0) does not spin either.
        if (!spun && m_MaxIdleLoops != 0)
        {
            spun = true;
            if (SpinForWork())
            {
                idle = 0;
                spun = false;
                continue;
            }
        }
        if (idle < m_MaxIdleLoops && int32_t(PendingJobs()) >= m_ActiveWorkers.load())
        {
            Thread::Sleep(0.0);
            ++idle;
            continue;
        }
        FlushJobQueueFreeMagazine();
        m_ActiveWorkers.fetch_sub(1);
        m_Semaphore.Wait();
        m_ActiveWorkers.fetch_add(1);
        idle = 0;
        spun = false;
    }
    FlushJobQueueFreeMagazine();
    PublishStartedJobs();
    m_ActiveWorkers.fetch_sub(1);
}

bool JobQueue::SpinForWork()
{
    m_SpinningWorkers.fetch_add(1);
    const std::chrono::steady_clock::time_point deadline = SpinDeadline();
    for (uint32_t pass = 1; m_QuitMode.load(std::memory_order_relaxed) == kShutdownRunning; ++pass)
    {
        // Looked at before taking: a look is a read, a take writes the shared line.
        if (!m_ReadyStack->IsEmpty())
        {
            if (AtomicNode* ready = m_ReadyStack->Pop())
            {
                StopSpinningToRun();
                JobNode* node = AsJobNode(ready);
                JobNode* next = nullptr;
                ExecuteJob(node, kClaimedGroupVersion, 1, true, &next);
                RunContinuations(next);
                return true;
            }
        }
        else if (!m_GroupQueue->IsEmpty())
        {
            // A group already claimed elsewhere only needs letting go of: keep spinning.
            if (AtomicNode* carrier = DequeueCarrier())
            {
                JobNode* next = nullptr;
                const int taken = TakeQueuedGroup(carrier, true, true, &next);
                RunContinuations(next);
                if (taken != 0)
                    return true;
            }
        }
        // With nothing scheduled that has not started (no group behind a dependency, no link
        // of a chain to come), no work can show up but a new schedule, which wakes sleepers as
        // well: the spin ends, so that a burst of small jobs does not keep every worker woken
        // for it spinning its whole time.
        if (pass % kSpinPassesPerClockRead == 0 && (PendingJobs() == 0 || SpinTimeIsUp(pass, deadline)))
            return StopSpinning();
        ProcessorPause();
        // Where workers outnumber free processors, let the thread with the work have this one.
        if (pass % kSpinPassesPerYield == 0)
            Thread::YieldProcessor();
    }
    StopSpinning();
    return true;
}

bool JobQueue::StopSpinning()
{
    // When the count is 0, schedulers have taken every remaining place in it, this worker's
    // among them. Reading that 0 orders what follows after the work they published.
    int32_t spinning = m_SpinningWorkers.load();
    while (spinning > 0 && !m_SpinningWorkers.compare_exchange_weak(spinning, spinning - 1))
    {
    }
    return spinning == 0;
}

void JobQueue::StopSpinningToRun()
{
    // The place a scheduler took may stand for other work than the job about to run, which may
    // take long: hand its wake-up on to the semaphore.
    if (StopSpinning())
        m_Semaphore.Signal(1);
}
