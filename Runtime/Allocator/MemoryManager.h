// The process-wide memory manager: binds every label to an allocator, routes allocation,
// reallocation and free, sets up and tears down per-thread scratch memory, and reports
// running out of memory. Lives in static storage for the whole run.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/SystemHeap.h"
#include "Runtime/Threads/Mutex.h"

class BaseAllocator;
class StackAllocator;
template<class T> class TLSAllocator;

class MemoryManager
{
public:
    static constexpr size_t kMaxAllocators = 16;
    static constexpr size_t kMainThreadTempAllocatorSize = 1024 * 1024;

    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
    void* Reallocate(void* ptr, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
    // label must be the one the block was allocated with; under a regular label a block
    // owned by another allocator is still released by its owner.
    void Deallocate(void* ptr, MemLabelId label);
    // Releases ptr through whichever allocator owns it; a pointer nobody owns is logged and
    // leaked (never handed to the system heap).
    void DeallocateAnyLabel(void* ptr);

    BaseAllocator* GetAllocator(MemLabelId label) const;
    MemLabelId GetLabelRemap(MemLabelId label) const;
    BaseAllocator* FindAllocatorContaining(const void* ptr) const;
    // Registered allocators first, then the custom label table by slot (null when empty).
    BaseAllocator* GetAllocatorAtIndex(size_t index) const;
    size_t GetRegisteredAllocatorCount() const { return m_AllocatorCount; }
    size_t GetTotalAllocatedMemory() const;
    // Allocations and growing reallocations this thread has asked the manager for so far; code
    // that must not allocate is checked against it.
    static uint64_t GetThreadAllocationRequestCount();
    size_t GetTotalReservedMemory() const;
    BaseAllocator* GetBootstrapAllocator() const { return m_BootstrapAllocator; }

    // Custom labels (values from 151): the allocator is the caller's and must outlive the label.
    // False when all 512 custom labels are taken.
    bool RegisterCustomLabel(BaseAllocator* allocator, MemLabelId& label);
    void UnregisterCustomLabel(MemLabelId label);
    size_t GetCustomLabelCount() const;

    // Per-thread set-up: the main thread's first call creates every allocator; each engine
    // thread gets a stack allocator of tempSize bytes for TempAlloc.
    static void ThreadInitialize(size_t tempSize);
    // Per-thread tear-down; on the main thread also destroys the allocators, after which the
    // bootstrap allocator serves every request. Must be the main thread's last call.
    static void ThreadCleanup();
    // Creates all allocators (once) and the main thread's 1 MB stack allocator.
    static void InitializeMainThreadTempAllocator();
    static void FrameMaintenance(bool cleanup);
    static void FrameMaintenanceTempAllocator();
    // Serve every label from one "ALLOC_DEBUG" allocator with the given guard mode (0 none,
    // 1 read-only guard pages, anything else inaccessible guard pages). Takes effect only when
    // asked before the allocators are created; false otherwise.
    static bool RequestDebugAllocator(int guardMode);

    bool IsInitialized() const { return m_Initialized; }
    // Whether the manager exists and its NewDelete label is served by the plain system heap
    // (the bootstrap or the new/delete allocator; not in debug mode).
    static bool IsNewDeleteOnSystemHeap() { return s_NewDeleteOnSystemHeap.load(std::memory_order_relaxed); }
    bool IsActive() const { return m_Active.load(std::memory_order_acquire); }
    bool IsDebugMode() const { return m_DebugMode; }

    // Prints and dispatches the out-of-memory report (fatal unless a debugger or a test hook
    // catches the break).
    void ReportOutOfMemory(size_t size, size_t alignment, MemLabelId label, int line, const char* file);

    // The alignment every request is served with: a power of two, at least 16.
    static size_t RoundAlignment(size_t alignment);

private:
    struct LabelBinding
    {
        std::atomic<BaseAllocator*> allocator;
        uint32_t redirect;
    };
    static constexpr size_t kCustomSlots = kMemLabelCustomCount;

    // Allocate and Deallocate after their inline TempAlloc push and pop.
    void* AllocateFullPath(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
    void DeallocateFullPath(void* ptr, MemLabelId label);
    void DoThreadInitialize(size_t tempSize);
    void DoThreadCleanup();
    void InitializeMainThreadAllocators();
    void InitializeDefaultAllocators();
    void InitializeDebugAllocator(int guardMode);
    void RegisterAllocator(BaseAllocator* allocator);
    void BindAllBuiltinLabels(BaseAllocator* allocator);
    void Bind(MemLabelId label, BaseAllocator* allocator, MemLabelId redirect = MemLabelIdentifier::TempLabels);
    // The bound allocator, or (after logging) the default one for unknown custom labels.
    BaseAllocator* ResolveAllocator(MemLabelId label) const;
    bool CheckOverflow(size_t size, size_t alignment, uint32_t options) const;
    // Reallocates a block that its label's allocator gave up on by moving it to TempOverflow.
    void* MoveToOverflow(void* ptr, size_t size, size_t alignment, BaseAllocator* owner, uint32_t options, const char* file, int line);

    BaseAllocator* m_BootstrapAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    size_t m_AllocatorCount;
    LabelBinding m_Labels[kMemLabelBuiltinCount];
    // Free slots hold the index of the next free slot (kCustomSlots ends the list).
    uintptr_t m_CustomSlots[kCustomSlots];
    size_t m_CustomFreeHead;
    std::atomic<size_t> m_CustomCount; // changed under the mutex; read without it to skip an empty table
    mutable Mutex m_CustomMutex;
    TLSAllocator<StackAllocator>* m_ThreadTempAllocator;
    bool m_Initialized;
    std::atomic<bool> m_Active;
    // Static, so that global new and delete test it inline without finding the manager.
    static inline std::atomic<bool> s_NewDeleteOnSystemHeap{false};
    bool m_DebugMode;
    bool m_DebugRequested;
    int m_DebugGuardMode;
};

// The manager; made on the first call (which may come from a static initialiser).
MemoryManager& GetMemoryManager();

// Global new and delete (label NewDelete). While the label is served by the system heap they
// take its blocks directly, with the same results as the manager's path, which they fall back
// to for everything else (other alignments, debug mode, out of memory, foreign pointers).
// Inline: every global new and delete runs them.
void* AllocateNewDeleteMemoryThroughManager(size_t size, size_t alignment, uint32_t options, const char* file);
void FreeNewDeleteMemoryThroughManager(void* ptr);

inline void* AllocateNewDeleteMemory(size_t size, size_t alignment, uint32_t options, const char* file)
{
    // The system heap's blocks are 16-byte aligned; it keeps no statistics, so taking its
    // block here is what the manager's path would do.
    if (__builtin_expect(alignment <= 16 && MemoryManager::IsNewDeleteOnSystemHeap(), 1))
    {
        if (void* ptr = systemheap::Malloc(size != 0 ? size : 1))
            return ptr;
    }
    return AllocateNewDeleteMemoryThroughManager(size, alignment, options, file);
}

inline void FreeNewDeleteMemory(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (__builtin_expect(MemoryManager::IsNewDeleteOnSystemHeap(), 1) && systemheap::FreeIfLive(ptr))
        return;
    FreeNewDeleteMemoryThroughManager(ptr);
}
