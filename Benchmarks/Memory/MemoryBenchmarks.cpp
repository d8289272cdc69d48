// Labelled memory against library anchors:
//   AllocateMemory/FreeMemory (Default), 16-256 B, 1/2/8 threads  vs glibc malloc/free, mimalloc
//     (every thread keeps 64 blocks live: one free and one allocation per iteration)
//   global new/delete (NewDelete)                                  vs glibc malloc/free
//   TempAlloc push/pop                                             vs glibc malloc/free
//   TempJobAlloc, 8 threads                                        vs mimalloc
//   FindAllocatorContaining of a foreign pointer                   vs one glibc malloc/free pair
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Application/RuntimeInitialize.h"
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
BENCHMARK(BM_NewDelete_Kestu);
BENCHMARK(BM_NewDelete_Glibc);
BENCHMARK(BM_TempAlloc_Kestu);
BENCHMARK(BM_TempAlloc_Glibc);
BENCHMARK(BM_TempJobAlloc_Kestu)->Threads(8)->UseRealTime();
BENCHMARK(BM_TempJobAlloc_Mimalloc)->Threads(8)->UseRealTime();
BENCHMARK(BM_FindForeign_Kestu);
BENCHMARK(BM_FindForeign_GlibcMallocFree);

namespace
{
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!LoadMimalloc())
        fprintf(stderr, "mimalloc anchor unavailable: %s\n", dlerror());
    RuntimeInitialize();

    Kestu::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("BM_Alloc_Kestu", "BM_Alloc_Glibc");
    reporter.PrintRatios("BM_Alloc_Kestu", "BM_Alloc_Mimalloc");
    reporter.PrintRatios("BM_NewDelete_Kestu", "BM_NewDelete_Glibc");
    reporter.PrintRatios("BM_TempAlloc_Kestu", "BM_TempAlloc_Glibc");
    reporter.PrintRatios("BM_TempJobAlloc_Kestu", "BM_TempJobAlloc_Mimalloc");
    reporter.PrintRatios("BM_FindForeign_Kestu", "BM_FindForeign_GlibcMallocFree");

    RuntimeCleanup();
    benchmark::Shutdown();
    return 0;
}
