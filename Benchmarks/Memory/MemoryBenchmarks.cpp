// Labelled memory against library anchors:
//   AllocateMemory/FreeMemory (Default), 16-256 B, 1/2/8 threads  vs glibc malloc/free, mimalloc
//     (every thread keeps 64 blocks live: one free and one allocation per iteration)
//   ReallocateMemory (Default), a live set cycling through sizes   vs glibc realloc
//   mixed sizes, 4096 blocks live, freed by any thread, 1/2/8 thr. vs glibc malloc/free, mimalloc
//   global new/delete (NewDelete)                                  vs glibc malloc/free
//   TempAlloc push/pop                                             vs glibc malloc/free
//   TempJobAlloc, 1/2/8 threads and inside a job                   vs mimalloc
//   FindAllocatorContaining of a foreign pointer                   vs one glibc malloc/free pair
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower), the
// median of the repetitions on each side; the targets are printed last. Anchors call the
// libraries directly, never the engine's allocator.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <dlfcn.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"

namespace
{
void* (*s_MiMalloc)(size_t) = nullptr;
void (*s_MiFree)(void*) = nullptr;

bool LoadMimalloc()
{
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    s_MiMalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
    s_MiFree = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    return s_MiMalloc != nullptr && s_MiFree != nullptr;
}

bool SkipWithoutMimalloc(benchmark::State& state)
{
    if (s_MiMalloc != nullptr)
        return false;
    state.SkipWithError("libmimalloc.so.2 not found");
    return true;
}

// --- Default heap: each thread keeps 64 blocks live and replaces the oldest per iteration ---

constexpr size_t kLiveBlocks = 64;

template<class Allocate, class Free>
void ReplaceOldest(benchmark::State& state, Allocate allocate, Free release)
{
    const size_t size = size_t(state.range(0));
    void* live[kLiveBlocks];
    for (void*& block : live)
        block = allocate(size);
    size_t next = 0;
    for (auto _ : state)
    {
        release(live[next]);
        live[next] = allocate(size);
        benchmark::DoNotOptimize(live[next]);
        next = (next + 1) % kLiveBlocks;
    }
    for (void* block : live)
        release(block);
}

void BM_Alloc_Kestu(benchmark::State& state)
{
    ReplaceOldest(state, [](size_t size) { return KESTU_MALLOC(MemLabelIdentifier::Default, size); },
                  [](void* block) { KESTU_FREE(MemLabelIdentifier::Default, block); });
}

void BM_Alloc_Glibc(benchmark::State& state)
{
    ReplaceOldest(state, [](size_t size) { return malloc(size); }, [](void* block) { free(block); });
}

void BM_Alloc_Mimalloc(benchmark::State& state)
{
    if (SkipWithoutMimalloc(state))
        return;
    ReplaceOldest(state, [](size_t size) { return s_MiMalloc(size); }, [](void* block) { s_MiFree(block); });
}

// --- Default heap Reallocate: each thread's live blocks cycle through growing sizes ---

constexpr size_t kReallocSizes[] = {24, 64, 200, 520, 96, 1500, 40, 320};

template<class Reallocate, class Free>
void ReallocateLive(benchmark::State& state, Reallocate reallocate, Free release)
{
    void* live[kLiveBlocks] = {};
    for (void*& block : live)
        block = reallocate(nullptr, kReallocSizes[0]);
    size_t next = 0, step = 0;
    for (auto _ : state)
    {
        live[next] = reallocate(live[next], kReallocSizes[step]);
        benchmark::DoNotOptimize(live[next]);
        next = (next + 1) % kLiveBlocks;
        step = (step + 1) % (sizeof(kReallocSizes) / sizeof(kReallocSizes[0]));
    }
    for (void* block : live)
        release(block);
}

void BM_Realloc_Kestu(benchmark::State& state)
{
    ReallocateLive(state, [](void* block, size_t size) { return KESTU_REALLOC(MemLabelIdentifier::Default, block, size); },
                   [](void* block) { KESTU_FREE(MemLabelIdentifier::Default, block); });
}

void BM_Realloc_Glibc(benchmark::State& state)
{
    ReallocateLive(state, [](void* block, size_t size) { return realloc(block, size); }, [](void* block) { free(block); });
}

// --- Mixed sizes, a shared live set: every iteration puts a fresh block into a random slot of
// one pool and frees the block it replaces, which another thread may have made ---

constexpr size_t kPoolSlots = 4096;

// Mostly small blocks with a tail of larger ones, as engine containers and strings make them.
size_t MixedSize(uint32_t random)
{
    static const size_t kSizes[16] = {16, 16, 24, 32, 32, 48, 64, 64, 80, 96, 128, 192, 256, 512, 1024, 4096};
    return kSizes[random & 15] + ((random >> 4) & 15);
}

struct SharedPool
{
    std::atomic<void*> slots[kPoolSlots];
};

template<class Allocate, class Free>
void ChurnSharedPool(benchmark::State& state, SharedPool& pool, Allocate allocate, Free release)
{
    // The first thread fills the pool before the threads start together, and empties it after
    // they have all stopped.
    if (state.thread_index() == 0)
    {
        for (size_t i = 0; i < kPoolSlots; ++i)
            pool.slots[i].store(allocate(MixedSize(uint32_t(i * 2654435761u))), std::memory_order_relaxed);
    }
    uint32_t random = 0x9E3779B9u * uint32_t(state.thread_index() + 1);
    for (auto _ : state)
    {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        void* fresh = allocate(MixedSize(random));
        void* old = pool.slots[(random >> 8) % kPoolSlots].exchange(fresh, std::memory_order_acq_rel);
        release(old);
    }
    if (state.thread_index() == 0)
    {
        for (std::atomic<void*>& slot : pool.slots)
            release(slot.exchange(nullptr, std::memory_order_relaxed));
    }
}

SharedPool s_KestuPool, s_GlibcPool, s_MimallocPool;

void BM_MixedShared_Kestu(benchmark::State& state)
{
    ChurnSharedPool(state, s_KestuPool, [](size_t size) { return KESTU_MALLOC(MemLabelIdentifier::Default, size); },
                    [](void* block) { KESTU_FREE(MemLabelIdentifier::Default, block); });
}

void BM_MixedShared_Glibc(benchmark::State& state)
{
    ChurnSharedPool(state, s_GlibcPool, [](size_t size) { return malloc(size); }, [](void* block) { free(block); });
}

void BM_MixedShared_Mimalloc(benchmark::State& state)
{
    if (SkipWithoutMimalloc(state))
        return;
    ChurnSharedPool(state, s_MimallocPool, [](size_t size) { return s_MiMalloc(size); }, [](void* block) { s_MiFree(block); });
}

// --- Global new/delete ---

void BM_NewDelete_Kestu(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = operator new(64);
        benchmark::DoNotOptimize(block);
        operator delete(block);
    }
}

void BM_NewDelete_Glibc(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = malloc(64);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}

// --- Thread scratch stack: push and pop ---

void BM_TempAlloc_Kestu(benchmark::State& state)
{
    // A benchmark thread other than the main one needs its own stack allocator.
    const bool ownStack = !Thread::CurrentThreadIsMainThread();
    if (ownStack)
        MemoryManager::ThreadInitialize(64 * 1024);
    for (auto _ : state)
    {
        void* block = KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 256);
        benchmark::DoNotOptimize(block);
        KESTU_FREE(MemLabelIdentifier::TempAlloc, block);
    }
    if (ownStack)
        MemoryManager::ThreadCleanup();
}

void BM_TempAlloc_Glibc(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = malloc(256);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}

// --- Job scratch memory shared by all threads ---

void BM_TempJobAlloc_Kestu(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, 64);
        benchmark::DoNotOptimize(block);
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, block);
    }
}

void BM_TempJobAlloc_Mimalloc(benchmark::State& state)
{
    if (SkipWithoutMimalloc(state))
        return;
    for (auto _ : state)
    {
        void* block = s_MiMalloc(64);
        benchmark::DoNotOptimize(block);
        s_MiFree(block);
    }
}

// --- Job scratch memory inside a job: one job on a worker makes and frees 1000 blocks ---

constexpr int kJobAllocations = 1000;

template<void* (*Allocate)(size_t), void (*Release)(void*)>
void AllocateInJob(void*)
{
    for (int i = 0; i < kJobAllocations; ++i)
    {
        void* block = Allocate(64);
        benchmark::DoNotOptimize(block);
        Release(block);
    }
}

void* TempJobAllocate(size_t size) { return KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, size); }
void TempJobFree(void* block) { KESTU_FREE(MemLabelIdentifier::TempJobAlloc, block); }
void* MimallocAllocate(size_t size) { return s_MiMalloc(size); }
void MimallocFree(void* block) { s_MiFree(block); }

template<void* (*Allocate)(size_t), void (*Release)(void*)>
void RunAllocatingJob(benchmark::State& state)
{
    for (auto _ : state)
    {
        JobGroupHandle handle;
        ScheduleJob(handle, &AllocateInJob<Allocate, Release>, nullptr);
        SyncJobGroupHandle(handle);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobAllocations);
}

void BM_TempJobAllocInJob_Kestu(benchmark::State& state)
{
    RunAllocatingJob<&TempJobAllocate, &TempJobFree>(state);
}

void BM_TempJobAllocInJob_Mimalloc(benchmark::State& state)
{
    if (SkipWithoutMimalloc(state))
        return;
    RunAllocatingJob<&MimallocAllocate, &MimallocFree>(state);
}

// --- Ownership query for a pointer no allocator knows: every allocator is asked ---

void BM_FindForeign_Kestu(benchmark::State& state)
{
    void* foreign = malloc(64);
    MemoryManager& manager = GetMemoryManager();
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.FindAllocatorContaining(foreign));
    free(foreign);
}

void BM_FindForeign_GlibcMallocFree(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = malloc(64);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}
}

BENCHMARK(BM_Alloc_Kestu)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_Alloc_Glibc)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_Alloc_Mimalloc)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_Realloc_Kestu)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_Realloc_Glibc)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_MixedShared_Kestu)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_MixedShared_Glibc)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_MixedShared_Mimalloc)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_NewDelete_Kestu);
BENCHMARK(BM_NewDelete_Glibc);
BENCHMARK(BM_TempAlloc_Kestu);
BENCHMARK(BM_TempAlloc_Glibc);
BENCHMARK(BM_TempJobAlloc_Kestu)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_TempJobAlloc_Mimalloc)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(BM_TempJobAllocInJob_Kestu)->UseRealTime();
BENCHMARK(BM_TempJobAllocInJob_Mimalloc)->UseRealTime();
BENCHMARK(BM_FindForeign_Kestu);
BENCHMARK(BM_FindForeign_GlibcMallocFree);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    if (!LoadMimalloc())
        fprintf(stderr, "mimalloc anchor unavailable: %s\n", dlerror());
    RuntimeInitialize();
    InitializeJobSystem();

    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatios("BM_Alloc_Kestu", "BM_Alloc_Glibc");
        reporter.PrintRatios("BM_Alloc_Kestu", "BM_Alloc_Mimalloc");
        reporter.PrintRatios("BM_Realloc_Kestu", "BM_Realloc_Glibc");
        reporter.PrintRatios("BM_MixedShared_Kestu", "BM_MixedShared_Glibc");
        reporter.PrintRatios("BM_MixedShared_Kestu", "BM_MixedShared_Mimalloc");
        reporter.PrintRatios("BM_NewDelete_Kestu", "BM_NewDelete_Glibc");
        reporter.PrintRatios("BM_TempAlloc_Kestu", "BM_TempAlloc_Glibc");
        reporter.PrintRatios("BM_TempJobAlloc_Kestu", "BM_TempJobAlloc_Mimalloc");
        reporter.PrintRatios("BM_TempJobAllocInJob_Kestu", "BM_TempJobAllocInJob_Mimalloc");
        reporter.PrintRatios("BM_FindForeign_Kestu", "BM_FindForeign_GlibcMallocFree");

        printf("targets (engine / anchor, medians):\n");
        reporter.PrintLabelledRatio("target default heap 1 thread <= 3 x glibc", "BM_Alloc_Kestu/64/real_time/threads:1", "BM_Alloc_Glibc/64/real_time/threads:1");
        reporter.PrintLabelledRatio("target default heap 2 threads <= 8 x glibc", "BM_Alloc_Kestu/64/real_time/threads:2", "BM_Alloc_Glibc/64/real_time/threads:2");
        reporter.PrintLabelledRatio("target default heap 8 threads <= 8 x glibc", "BM_Alloc_Kestu/64/real_time/threads:8", "BM_Alloc_Glibc/64/real_time/threads:8");
        reporter.PrintLabelledRatio("target global new/delete <= 2 x glibc", "BM_NewDelete_Kestu", "BM_NewDelete_Glibc");
    });

    StopJobSystemWorkers();
    ShutdownJobSystem();
    return Kestu::Bench::FinishBenchmarks();
}
