// The one allocator bound to TempAlloc: forwards every call to the calling thread's own
// allocator, found through one process-wide thread-local key.
#pragma once
#include "Runtime/Allocator/BaseAllocator.h"

// The process-wide thread-local key. A thread's binding is valid only for the key generation
// it was made under, so re-creating the key drops every thread's binding at once. Visible
// here so that the TempAlloc path reads it inline.
namespace TLSAllocatorKey
{
struct ThreadBinding
{
    void* allocator;
    uint32_t generation;
};
// __thread: constant-initialised, so every access is a direct thread-pointer load.
extern __thread ThreadBinding t_Binding;
extern std::atomic<uint32_t> s_Generation;

inline void* Get()
{
    const ThreadBinding binding = t_Binding;
    return binding.generation == s_Generation.load(std::memory_order_relaxed) ? binding.allocator : nullptr;
}
}

template<class T>
class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    KESTU_ALLOCATOR_OVERRIDES
    bool TryDeallocate(void* ptr) override;
    bool IsAssigned() const override { return GetCurrentAllocator() != nullptr; }
    bool CheckIntegrity() override;
    // Sums over the registered per-thread allocators.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override;
    // Makes allocator (a T) the calling thread's own and registers it.
    void ThreadInitialize(BaseAllocator* allocator) override;
    // Retires the calling thread's allocator: destroyed and freed with label Manager.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;
    void PerThreadMaintenance() override;

    // The calling thread's own allocator (null when it has none).
    static T* GetCurrentAllocator() { return static_cast<T*>(TLSAllocatorKey::Get()); }
    // Drops every thread's binding at once (the runtime clean-up step).
    static void RecreateThreadKey();

private:
    T* m_Allocators[kMaxThreads];
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
