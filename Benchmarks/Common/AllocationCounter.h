#pragma once
// Heap allocations counted while g_CountAllocations is set, by replacing the process's malloc
// family (sanitizer builds keep their own allocator and count nothing). It defines those
// functions: include it in one source file of a benchmark executable only.
#include <atomic>
#include <cstddef>
#include <cstdint>
// The system's own declarations come first, so the definitions below match them.
#include <cstdlib>
#include <malloc.h>
#include <mm_malloc.h>

namespace Kestu::Bench
{
inline std::atomic<bool> g_CountAllocations(false);
inline std::atomic<uint64_t> g_Allocations(0);
// Set when the counting functions are in place.
inline bool g_AllocationsCounted = false;
} // namespace Kestu::Bench

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C"
{
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

static inline void CountAllocation()
{
    if (Kestu::Bench::g_CountAllocations.load(std::memory_order_relaxed))
        Kestu::Bench::g_Allocations.fetch_add(1, std::memory_order_relaxed);
}

void* malloc(size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* ptr, size_t size)
{
    CountAllocation();
    return __libc_realloc(ptr, size);
}

void* memalign(size_t alignment, size_t size)
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    CountAllocation();
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return 12; // ENOMEM
    *out = block;
    return 0;
}
}
namespace
{
struct AllocationCountingEnabled
{
    AllocationCountingEnabled() { Kestu::Bench::g_AllocationsCounted = true; }
} s_AllocationCountingEnabled;
}
#endif
