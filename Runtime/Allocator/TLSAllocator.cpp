#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/InitCleanup.h"
#include <new>
#include <pthread.h>

__thread TLSAllocatorKey::ThreadBinding TLSAllocatorKey::t_Binding = {nullptr, 0};
std::atomic<uint32_t> TLSAllocatorKey::s_Generation{1};

namespace
{
// Process-wide state lives in static storage that is never destroyed: threads may still
// come and go while static destructors run.
alignas(Mutex) unsigned char s_TableMutexStorage[sizeof(Mutex)];
pthread_once_t s_TableMutexOnce = PTHREAD_ONCE_INIT;
void CreateTableMutex() { new (s_TableMutexStorage) Mutex(); }
Mutex& TableMutex()
{
    pthread_once(&s_TableMutexOnce, CreateTableMutex);
    return *reinterpret_cast<Mutex*>(s_TableMutexStorage);
}

std::atomic<int> s_InstanceCount{0};

inline void SetThreadValue(void* allocator)
{
    TLSAllocatorKey::t_Binding = {allocator, TLSAllocatorKey::s_Generation.load(std::memory_order_relaxed)};
}

// The runtime's last clean-up step re-creates the key: every thread's binding is dropped.
void RecreateThreadKeyAtCleanup(void*) { TLSAllocator<StackAllocator>::RecreateThreadKey(); }
InitCleanupCallback s_ThreadKeyCleanup(nullptr, &RecreateThreadKeyAtCleanup, -1000000);

template<class T>
void DestroyAllocator(T* allocator)
{
    allocator->~T();
    FreeMemory(allocator, MemLabelIdentifier::Manager);
}
}

template<class T>
TLSAllocator<T>::TLSAllocator(const char* name) : BaseAllocator(name), m_Allocators{}
{
    if (s_InstanceCount.fetch_add(1) != 0)
        ErrorString("Only one instance of the TLS allocator is allowed because of TLS implementation");
}

template<class T>
TLSAllocator<T>::~TLSAllocator()
{
    MutexLockScope lock(TableMutex());
    for (T*& allocator : m_Allocators)
    {
        if (allocator == nullptr)
            continue;
        if (allocator == GetCurrentAllocator())
            SetThreadValue(nullptr);
        DestroyAllocator(allocator);
        allocator = nullptr;
    }
    s_InstanceCount.fetch_sub(1);
}

template<class T>
void TLSAllocator<T>::RecreateThreadKey()
{
    TLSAllocatorKey::s_Generation.fetch_add(1);
}

template<class T>
void* TLSAllocator<T>::Allocate(size_t size, size_t alignment)
{
    T* allocator = GetCurrentAllocator();
    return allocator ? allocator->T::Allocate(size, alignment) : nullptr;
}

template<class T>
void* TLSAllocator<T>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    T* allocator = GetCurrentAllocator();
    return allocator ? allocator->T::Reallocate(ptr, size, alignment) : nullptr;
}

template<class T>
void TLSAllocator<T>::Deallocate(void* ptr)
{
    T* allocator = GetCurrentAllocator();
    Assert(allocator != nullptr);
    if (allocator != nullptr)
        allocator->T::Deallocate(ptr);
}

template<class T>
bool TLSAllocator<T>::TryDeallocate(void* ptr)
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr && allocator->T::TryDeallocate(ptr);
}

template<class T>
bool TLSAllocator<T>::Contains(const void* ptr) const
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr && allocator->T::Contains(ptr);
}

template<class T>
size_t TLSAllocator<T>::GetPtrSize(const void* ptr) const
{
    T* allocator = GetCurrentAllocator();
    return allocator ? allocator->T::GetPtrSize(ptr) : 0;
}

template<class T>
bool TLSAllocator<T>::CheckIntegrity()
{
    T* allocator = GetCurrentAllocator();
    return allocator == nullptr || allocator->CheckIntegrity();
}

template<class T>
size_t TLSAllocator<T>::GetAllocatedMemorySize() const
{
    MutexLockScope lock(TableMutex());
    size_t total = 0;
    for (T* allocator : m_Allocators)
        total += allocator ? allocator->GetAllocatedMemorySize() : 0;
    return total;
}

template<class T>
size_t TLSAllocator<T>::GetReservedMemorySize() const
{
    MutexLockScope lock(TableMutex());
    size_t total = 0;
    for (T* allocator : m_Allocators)
        total += allocator ? allocator->GetReservedMemorySize() : 0;
    return total;
}

template<class T>
size_t TLSAllocator<T>::GetBookkeepingMemorySize() const
{
    MutexLockScope lock(TableMutex());
    size_t total = 0;
    for (T* allocator : m_Allocators)
        total += allocator ? allocator->GetBookkeepingMemorySize() : 0;
    return total;
}

template<class T>
void TLSAllocator<T>::ThreadInitialize(BaseAllocator* allocator)
{
    SetThreadValue(allocator);
    MutexLockScope lock(TableMutex());
    for (T*& slot : m_Allocators)
    {
        if (slot == nullptr)
        {
            slot = static_cast<T*>(allocator);
            return;
        }
    }
    // All slots taken: the allocator still serves its thread but is left out of the sums.
}

template<class T>
void TLSAllocator<T>::ThreadCleanup()
{
    T* allocator = GetCurrentAllocator();
    if (allocator == nullptr)
        return;
    SetThreadValue(nullptr);
    {
        MutexLockScope lock(TableMutex());
        for (T*& slot : m_Allocators)
        {
            if (slot == allocator)
                slot = nullptr;
        }
    }
    DestroyAllocator(allocator);
}

template<class T>
void TLSAllocator<T>::FrameMaintenance(bool cleanup)
{
    if (T* allocator = GetCurrentAllocator())
        allocator->FrameMaintenance(cleanup);
}

template<class T>
void TLSAllocator<T>::PerThreadMaintenance()
{
    if (T* allocator = GetCurrentAllocator())
        allocator->PerThreadMaintenance();
}

template class TLSAllocator<StackAllocator>;
