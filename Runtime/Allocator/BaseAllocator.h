// The interface shared by every allocator the memory manager binds to labels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <atomic>

// The overrides every allocator declares in its class: allocating, reallocating and freeing, the
// ownership test, and the size the caller asked for.
#define KESTU_ALLOCATOR_OVERRIDES                                        \
    void* Allocate(size_t size, size_t alignment) override;              \
    void* Reallocate(void* ptr, size_t size, size_t alignment) override; \
    void Deallocate(void* ptr) override;                                 \
    bool Contains(const void* ptr) const override;                       \
    size_t GetPtrSize(const void* ptr) const override;

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* ptr, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* ptr) = 0;
    // Deallocate when this allocator owns ptr; false (nothing done) otherwise.
    virtual bool TryDeallocate(void* ptr);
    virtual bool Contains(const void* ptr) const = 0;
    // The size the caller asked for.
    virtual size_t GetPtrSize(const void* ptr) const = 0;
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }
    virtual size_t GetAllocatedMemorySize() const;
    virtual size_t GetReservedMemorySize() const;
    virtual size_t GetPeakAllocatedMemorySize() const;
    virtual size_t GetBookkeepingMemorySize() const;
    virtual uint32_t GetNumberOfAllocations() const;
    // Reserved slots (these two and the two queries below): no caller gives them a meaning;
    // they hold their place in the interface, and their defaults are their whole behaviour.
    virtual void ReservedNotification1() {}
    virtual void ReservedNotification2() {}
    virtual void ThreadInitialize(BaseAllocator* allocator) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool cleanup) {}
    virtual void PerThreadMaintenance() {}
    virtual bool ReservedQueryAnsweringFalse() const { return false; }
    virtual bool ReservedQueryAnsweringTrue() const { return true; }

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

protected:
    // A reallocation that moves: a new allocation of size bytes receives the first
    // min(oldSize, size) bytes of ptr, which is then freed. Null (ptr kept) when no memory is left.
    void* ReallocateByCopy(void* ptr, size_t oldSize, size_t size, size_t alignment);
    // Statistics, updated under the spin lock. overhead goes to bookkeeping; reserved grows by reservedDelta.
    void RegisterAllocation(size_t size, size_t overhead, size_t reservedDelta);
    void RegisterDeallocation(size_t size, size_t overhead, size_t reservedDelta);
    void AdjustReserved(int64_t delta);
    void AdjustBookkeeping(int64_t delta);
    // The same updates where writers are already serialised (an allocator used by one thread
    // only, or one that holds its own lock): no spin lock, plain stores that other threads may
    // read at any time.
    // Inline: the thread scratch stack runs these on every push and pop.
    void RegisterAllocationSingleWriter(size_t size, size_t overhead, size_t reservedDelta = 0)
    {
        const uint64_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed) + size;
        m_AllocatedBytes.store(allocated, std::memory_order_relaxed);
        if (allocated > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
            m_PeakAllocatedBytes.store(allocated, std::memory_order_relaxed);
        m_NumAllocations.store(m_NumAllocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        AddSingleWriter(m_BookkeepingBytes, int64_t(overhead));
        if (reservedDelta != 0)
            AddSingleWriter(m_ReservedBytes, int64_t(reservedDelta));
    }
    void RegisterDeallocationSingleWriter(size_t size, size_t overhead, size_t reservedDelta = 0)
    {
        AddSingleWriter(m_AllocatedBytes, -int64_t(size));
        m_NumAllocations.store(m_NumAllocations.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        AddSingleWriter(m_BookkeepingBytes, -int64_t(overhead));
        if (reservedDelta != 0)
            AddSingleWriter(m_ReservedBytes, -int64_t(reservedDelta));
    }
    void AdjustBookkeepingSingleWriter(int64_t delta) { AddSingleWriter(m_BookkeepingBytes, delta); }
    static void AddSingleWriter(std::atomic<uint64_t>& field, int64_t delta)
    {
        field.store(field.load(std::memory_order_relaxed) + uint64_t(delta), std::memory_order_relaxed);
    }

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;

    alignas(64) mutable std::atomic<uint64_t> m_StatsLock;
    std::atomic<uint32_t> m_NumAllocations;
    std::atomic<uint64_t> m_AllocatedBytes;
    std::atomic<uint64_t> m_ReservedBytes;
    std::atomic<uint64_t> m_PeakAllocatedBytes;
    std::atomic<uint64_t> m_BookkeepingBytes;
};
