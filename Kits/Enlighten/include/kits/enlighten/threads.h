// How the GI kit spreads a solve over threads. For every parallel phase the kit fills one task
// descriptor per thread of the application's thread group, hands the array to RunOnAllWorkers
// and blocks until every thread has finished. A thread runs its descriptor's work step until it
// reports no work left (or the descriptor's limiter asks it to stop after a step).
//
// The kit calls StartWorkers once when its update thread begins, RunOnAllWorkers from that
// thread only, StopWorkers once when the thread ends, and DestroySelf when its update manager is
// destroyed: the group needs no lock. Without a group (or with a group of no threads) the kit
// runs the same loop inline on its update thread.
#pragma once
#include <cstdint>
#include "kits/enlighten/geo.h"

namespace Enlighten
{
// A budget that ends a run of work steps early.
class Limiter
{
public:
    virtual bool ShouldStop() const = 0;

protected:
    ~Limiter() = default;
};

// The work of one phase, shared by all threads of the dispatch: each step takes a piece no other
// thread takes.
class ITaskWorker
{
public:
    // One piece on the given thread; whether pieces remain.
    virtual bool DoWork(int32_t threadIndex) = 0;

protected:
    ~ITaskWorker() = default;
};

struct TaskProcessor
{
    ITaskWorker* worker;
    const Limiter* limiter; // null: no budget
    int32_t threadIndex;
};

// The per-thread work step: one piece of the worker's phase; whether more work remains.
inline bool ProcessWork(ITaskWorker* worker, int32_t threadIndex)
{
    return worker->DoWork(threadIndex);
}

// Steps until no work remains, or the limiter asks to stop after a step (one step at least).
void RunTaskInline(const TaskProcessor& task);

class IThreadGroup : public Geo::IGeoReleasable
{
public:
    virtual void StartWorkers() = 0;
    virtual void StopWorkers() = 0;
    // The threads a dispatch needs descriptors for (0: the kit works inline).
    virtual int32_t GetNumThreads() const = 0;
    // Descriptor i on thread i for every thread; returns when all are done. The phase names the
    // work for diagnostics.
    virtual void RunOnAllWorkers(TaskProcessor* tasks, const char* phase) = 0;
};
} // namespace Enlighten
