// The thread group the GI kit spreads its solves over: N engine threads named "EnlightenWorker",
// each parked on its own wake semaphore between dispatches.
//
// Threads. The GI runtime manager constructs the group with N and hands it to the kit in the
// update manager's properties; from then on the kit owns it. StartWorkers, RunOnAllWorkers and
// StopWorkers are called only from the kit's update thread and never overlap, so the group has no
// lock: each worker touches only its own record, and the semaphores order the task hand-off.
#pragma once
#include <cstdint>
#include <kits/enlighten/threads.h>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Semaphore.h"

class Thread;

// One worker: its thread, the task of the current dispatch, and the two semaphores of the
// hand-off (label GI).
struct HLRTWorker
{
    Thread* m_Thread = nullptr;
    Enlighten::TaskProcessor* m_Task = nullptr;
    PlatformSemaphore m_WakeSemaphore;
    PlatformSemaphore m_DoneSemaphore;
};

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    // N = max(1, trunc(P x clamp(U / 100, 0, 1))) for P processors and U, the tier's GI CPU usage.
    static int32_t ComputeThreadCount(int32_t processorCount, int32_t cpuUsage);

    // No thread exists until StartWorkers.
    explicit HLRTThreadGroup(int32_t threadCount);
    ~HLRTThreadGroup() override;

    // Runs the destructor and frees the group (label GI).
    void DestroySelf() override;
    // Joins any earlier set, then starts N threads. A thread that cannot be started is reported
    // and ends the set: only the threads that run take descriptors.
    void StartWorkers() override;
    // Quit flag, wake, join, one worker after the other; the arrays keep their length.
    void StopWorkers() override;
    // N, or after a start that could not start them all, the threads that run.
    int32_t GetNumThreads() const override { return m_RunningCount; }
    // Descriptor i on worker i; returns once every worker has signalled. The phase is ignored.
    void RunOnAllWorkers(Enlighten::TaskProcessor* tasks, const char* phase) override;

private:
    static void* WorkerLoop(void* userData);

    int32_t m_ThreadCount;
    int32_t m_RunningCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<HLRTWorker*> m_Workers;
};
