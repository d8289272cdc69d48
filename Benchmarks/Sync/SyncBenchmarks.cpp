// Locks and lock-free lists against library anchors:
//   Mutex                          vs std::recursive_mutex
//   ReadWriteLock, 95 % reads      vs std::shared_mutex
//   AtomicQueue, MPMC              vs moodycamel::ConcurrentQueue and boost::lockfree::queue
//   AtomicStack                    vs boost::lockfree::stack
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower), the
// median of the repetitions on each side; the targets are printed last. The Boost anchors take
// their nodes from glibc malloc, never from the engine's global new.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <boost/lockfree/queue.hpp>
#include <boost/lockfree/stack.hpp>
#include <concurrentqueue/concurrentqueue.h>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
// --- Mutex: lock, touch shared data, unlock ---

Mutex s_Mutex;
std::recursive_mutex s_RecursiveMutex;
uint64_t s_MutexCounter = 0;

void BM_Mutex_Kestu(benchmark::State& state)
{
    for (auto _ : state)
    {
        MutexLockScope scope(s_Mutex);
        benchmark::DoNotOptimize(++s_MutexCounter);
    }
}

void BM_Mutex_StdRecursiveMutex(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::lock_guard<std::recursive_mutex> scope(s_RecursiveMutex);
        benchmark::DoNotOptimize(++s_MutexCounter);
    }
}

// --- Reader-writer lock: every twentieth access writes ---

ReadWriteLock s_ReadWriteLock;
std::shared_mutex s_SharedMutex;
uint64_t s_SharedValue = 0;

void BM_ReadWriteLock_Kestu(benchmark::State& state)
{
    uint64_t i = 0;
    for (auto _ : state)
    {
        if (++i % 20 == 0)
        {
            ReadWriteLock::AutoWriteLock scope(s_ReadWriteLock);
            ++s_SharedValue;
        }
        else
        {
            s_ReadWriteLock.ReadLock();
            benchmark::DoNotOptimize(s_SharedValue);
            s_ReadWriteLock.ReadUnlock();
        }
    }
}

void BM_ReadWriteLock_StdSharedMutex(benchmark::State& state)
{
    uint64_t i = 0;
    for (auto _ : state)
    {
        if (++i % 20 == 0)
        {
            std::unique_lock<std::shared_mutex> scope(s_SharedMutex);
            ++s_SharedValue;
        }
        else
        {
            std::shared_lock<std::shared_mutex> scope(s_SharedMutex);
            benchmark::DoNotOptimize(s_SharedValue);
        }
    }
}

// --- MPMC queue: every thread enqueues one entry and dequeues one per iteration ---

AtomicQueue* s_AtomicQueue = nullptr;
moodycamel::ConcurrentQueue<uint64_t> s_MoodycamelQueue;
// std::allocator over plain malloc: the anchors' nodes do not come from the engine's new.
template<class T>
struct MallocAllocator
{
    using value_type = T;
    MallocAllocator() = default;
    template<class U>
    MallocAllocator(const MallocAllocator<U>&) {}
    T* allocate(size_t count)
    {
        void* block = malloc(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { free(block); }
    template<class U>
    bool operator==(const MallocAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const MallocAllocator<U>&) const { return false; }
};

boost::lockfree::queue<uint64_t, boost::lockfree::allocator<MallocAllocator<void>>> s_BoostQueue(1024);

void BM_Queue_KestuAtomicQueue(benchmark::State& state)
{
    AtomicNode* node = static_cast<AtomicNode*>(KESTU_MALLOC(MemLabelIdentifier::Thread, sizeof(AtomicNode)));
    uint64_t i = 0;
    for (auto _ : state)
    {
        node->data[0] = reinterpret_cast<void*>(++i);
        s_AtomicQueue->Enqueue(node);
        while ((node = s_AtomicQueue->Dequeue()) == nullptr)
        {
        }
        benchmark::DoNotOptimize(node->data[0]);
    }
    KESTU_FREE(MemLabelIdentifier::Thread, node);
    state.SetItemsProcessed(state.iterations());
}

void BM_Queue_MoodycamelConcurrentQueue(benchmark::State& state)
{
    uint64_t i = 0, value = 0;
    for (auto _ : state)
    {
        s_MoodycamelQueue.enqueue(++i);
        while (!s_MoodycamelQueue.try_dequeue(value))
        {
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Queue_BoostLockfreeQueue(benchmark::State& state)
{
    uint64_t i = 0, value = 0;
    for (auto _ : state)
    {
        s_BoostQueue.push(++i);
        while (!s_BoostQueue.pop(value))
        {
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

// --- Stack: every thread pushes one and pops one per iteration ---

AtomicStack* s_AtomicStack = nullptr;
boost::lockfree::stack<uint64_t, boost::lockfree::allocator<MallocAllocator<void>>> s_BoostStack(1024);

void BM_Stack_KestuAtomicStack(benchmark::State& state)
{
    AtomicNode* node = static_cast<AtomicNode*>(KESTU_MALLOC(MemLabelIdentifier::Thread, sizeof(AtomicNode)));
    for (auto _ : state)
    {
        s_AtomicStack->Push(node);
        node = s_AtomicStack->Pop(); // never null: this thread's push is still counted
        benchmark::DoNotOptimize(node);
    }
    KESTU_FREE(MemLabelIdentifier::Thread, node);
    state.SetItemsProcessed(state.iterations());
}

void BM_Stack_BoostLockfreeStack(benchmark::State& state)
{
    uint64_t i = 0, value = 0;
    for (auto _ : state)
    {
        s_BoostStack.push(++i);
        s_BoostStack.pop(value);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
}

BENCHMARK(BM_Mutex_Kestu)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Mutex_StdRecursiveMutex)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_ReadWriteLock_Kestu)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_ReadWriteLock_StdSharedMutex)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Queue_KestuAtomicQueue)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_Queue_MoodycamelConcurrentQueue)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_Queue_BoostLockfreeQueue)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_Stack_KestuAtomicStack)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Stack_BoostLockfreeStack)->Threads(1)->Threads(8)->UseRealTime();

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    s_AtomicQueue = CreateAtomicQueue(MemLabelIdentifier::Thread);
    s_AtomicStack = CreateAtomicStack();

    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatios("BM_Mutex_Kestu", "BM_Mutex_StdRecursiveMutex");
        reporter.PrintRatios("BM_ReadWriteLock_Kestu", "BM_ReadWriteLock_StdSharedMutex");
        reporter.PrintRatios("BM_Queue_KestuAtomicQueue", "BM_Queue_MoodycamelConcurrentQueue");
        reporter.PrintRatios("BM_Queue_KestuAtomicQueue", "BM_Queue_BoostLockfreeQueue");
        reporter.PrintRatios("BM_Stack_KestuAtomicStack", "BM_Stack_BoostLockfreeStack");
        printf("targets (engine / anchor, medians):\n");
        reporter.PrintLabelledRatio("target ReadWriteLock 4 threads <= 3 x std::shared_mutex", "BM_ReadWriteLock_Kestu/real_time/threads:4",
            "BM_ReadWriteLock_StdSharedMutex/real_time/threads:4");
    });

    DestroyAtomicStack(s_AtomicStack);
    DestroyAtomicQueue(s_AtomicQueue, MemLabelIdentifier::Thread);
    return Kestu::Bench::FinishBenchmarks();
}
