#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/KestuDefaultAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/SystemHeap.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/SystemInfo.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <sched.h>
#include <utility>

namespace
{
// The manager and every allocator it makes for itself live here, never on the heap.
constexpr size_t kStaticRegionSize = 32 * 1024;
alignas(64) unsigned char s_StaticRegion[kStaticRegionSize];
size_t s_StaticRegionUsed = 0;

void* AllocateInStaticRegion(size_t size, size_t alignment)
{
    const size_t start = (s_StaticRegionUsed + alignment - 1) & ~(alignment - 1);
    if (start + size > kStaticRegionSize)
    {
        fputs("The memory manager's static region is too small for its allocators.\n", stderr);
        abort();
    }
    s_StaticRegionUsed = start + size;
    return s_StaticRegion + start;
}

template<class T, class... Args>
T* CreateStatic(Args&&... args)
{
    return new (AllocateInStaticRegion(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
}

std::atomic<MemoryManager*> s_Manager{nullptr};
std::atomic<int> s_ManagerCreation{0};

__attribute__((noinline)) MemoryManager* CreateManager()
{
    int expected = 0;
    if (s_ManagerCreation.compare_exchange_strong(expected, 1))
        s_Manager.store(CreateStatic<MemoryManager>(), std::memory_order_release);
    MemoryManager* manager;
    while ((manager = s_Manager.load(std::memory_order_acquire)) == nullptr)
        sched_yield();
    return manager;
}

inline MemoryManager& Manager()
{
    MemoryManager* manager = s_Manager.load(std::memory_order_acquire);
    return __builtin_expect(manager != nullptr, 1) ? *manager : *CreateManager();
}

constexpr uint32_t kTempAlloc = MemLabelValue(MemLabelIdentifier::TempAlloc);
constexpr uint32_t kTempOverflow = MemLabelValue(MemLabelIdentifier::TempOverflow);
constexpr uint32_t kLastTempLabel = MemLabelValue(MemLabelIdentifier::TempBackgroundJobAlloc);
constexpr uint32_t kLastCustomLabel = kMemLabelBuiltinCount + kMemLabelCustomCount - 1;
constexpr size_t kReportBufferSize = 32768;
constexpr size_t kReportStackBufferSize = 512;
const char kOutOfMemoryText[] = "Could not allocate memory: System out of memory!\n";

inline size_t Smaller(size_t a, size_t b) { return a < b ? a : b; }
}

MemoryManager& GetMemoryManager()
{
    return Manager();
}

MemoryManager::MemoryManager()
    : m_BootstrapAllocator(nullptr)
    , m_Allocators{}
    , m_AllocatorCount(0)
    , m_Labels{}
    , m_CustomFreeHead(0)
    , m_CustomCount(0)
    , m_ThreadTempAllocator(nullptr)
    , m_Initialized(false)
    , m_Active(false)
    , m_DebugMode(false)
    , m_DebugRequested(false)
    , m_DebugGuardMode(DebugAllocator::kGuardInaccessible)
{
    m_BootstrapAllocator = CreateStatic<IphoneNewLabelAllocator>("IOS new_delete");
    for (size_t i = 0; i < kCustomSlots; ++i)
        m_CustomSlots[i] = i + 1;
    BindAllBuiltinLabels(m_BootstrapAllocator);
    s_NewDeleteOnSystemHeap.store(true, std::memory_order_relaxed);
}

size_t MemoryManager::RoundAlignment(size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    const size_t rounded = ((alignment - 1) | 15) + 1;
    if ((rounded & (rounded - 1)) == 0)
        return rounded;
    // Not a power of two: the next one (0 when there is none).
    return rounded > (size_t(1) << 63) ? 0 : size_t(1) << (64 - __builtin_clzll(uint64_t(rounded)));
}

bool MemoryManager::CheckOverflow(size_t size, size_t alignment, uint32_t options) const
{
    if (alignment != 0 && size <= ~size_t(0) - (alignment - 1) - 65537)
        return true;
    const bool mayFail = (options & AllocateOptionMayFail) != 0;
    DebugStringToFile("Overflow in memory allocator.", mayFail ? kLogModeScriptingWarning : kLogModeErrorBreak, __FILE__, __LINE__);
    return false;
}

void MemoryManager::Bind(MemLabelId label, BaseAllocator* allocator, MemLabelId redirect)
{
    LabelBinding& binding = m_Labels[MemLabelValue(label)];
    binding.allocator.store(allocator, std::memory_order_relaxed);
    binding.redirect = MemLabelValue(redirect);
}

void MemoryManager::BindAllBuiltinLabels(BaseAllocator* allocator)
{
    for (uint32_t i = 0; i < kMemLabelBuiltinCount; ++i)
        Bind(MemLabelFromValue(i), allocator);
}

void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    if (m_AllocatorCount == kMaxAllocators)
    {
        fputs("The memory manager cannot register more than 16 allocators.\n", stderr);
        abort();
    }
    m_Allocators[m_AllocatorCount++] = allocator;
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelId label) const
{
    const uint32_t value = MemLabelValue(label);
    if (value < kMemLabelBuiltinCount)
        return m_Labels[value].allocator.load(std::memory_order_relaxed);
    if (value > kLastCustomLabel)
        return nullptr;
    MutexLockScope lock(m_CustomMutex);
    const uintptr_t slot = m_CustomSlots[value - kMemLabelBuiltinCount];
    return slot > kCustomSlots ? reinterpret_cast<BaseAllocator*>(slot) : nullptr;
}

BaseAllocator* MemoryManager::ResolveAllocator(MemLabelId label) const
{
    if (BaseAllocator* allocator = GetAllocator(label))
        return allocator;
    ErrorStringMsg("Memory label %u has no allocator (an unregistered custom label); the default label's allocator is used", MemLabelValue(label));
    return GetAllocator(MemLabelIdentifier::Default);
}

MemLabelId MemoryManager::GetLabelRemap(MemLabelId label) const
{
    const uint32_t value = MemLabelValue(label);
    if (value < kMemLabelBuiltinCount && m_Labels[value].redirect != 0)
        return MemLabelFromValue(m_Labels[value].redirect);
    return label;
}

// The thread scratch stack serves most TempAlloc requests: a 16-byte aligned push or a pop
// of the calling thread's stack allocator, without the full path's tests and calls. Anything
// else (no stack allocator, a full block, a pointer outside the block) takes the full path.
namespace
{
inline StackAllocator* ActiveThreadStack(const MemoryManager& manager)
{
    return manager.IsActive() ? TLSAllocator<StackAllocator>::GetCurrentAllocator() : nullptr;
}

inline void* TryTempPush(const MemoryManager& manager, size_t size, size_t alignment, MemLabelId label)
{
    if (MemLabelValue(label) != kTempAlloc || alignment > 16)
        return nullptr;
    StackAllocator* stack = ActiveThreadStack(manager);
    return stack != nullptr ? stack->TryAllocateInBlock(size != 0 ? size : 1) : nullptr;
}

inline bool TryTempPop(const MemoryManager& manager, void* ptr, MemLabelId label)
{
    if (MemLabelValue(label) != kTempAlloc)
        return false;
    StackAllocator* stack = ActiveThreadStack(manager);
    if (stack == nullptr || !stack->InBlock(ptr))
        return false;
    stack->DeallocateInBlock(ptr);
    return true;
}

// The entry points' paths for the first request, which makes the manager: out of line, so
// that the common paths need no stack frame for it.
__attribute__((noinline)) void* AllocateMemoryFullPath(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return Manager().Allocate(size, alignment, label, AllocateOptionNone, file, line);
}

__attribute__((noinline)) void FreeMemoryFullPath(void* ptr, MemLabelId label)
{
    Manager().Deallocate(ptr, label);
}
}

namespace
{
// Sizes below this cannot overflow the full path's size test.
constexpr size_t kDirectSizeLimit = size_t(1) << 48;

inline bool IsRegularBuiltinLabel(uint32_t value)
{
    return value - (kLastTempLabel + 1) < kMemLabelBuiltinCount - (kLastTempLabel + 1);
}
}

namespace
{
// Per thread, so that counting costs no shared write on the hot path.
thread_local uint64_t t_AllocationRequests = 0;
}

uint64_t MemoryManager::GetThreadAllocationRequestCount()
{
    return t_AllocationRequests;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    ++t_AllocationRequests;
    if (void* ptr = TryTempPush(*this, size, alignment, label))
        return ptr;
    // A regular built-in label always has its allocator bound: it is asked directly, with the
    // alignment the full path would round to, and without the full path's tests and calls.
    const uint32_t value = MemLabelValue(label);
    if (IsRegularBuiltinLabel(value) && alignment <= 16 && size - 1 < kDirectSizeLimit - 1 && IsActive())
    {
        void* ptr = m_Labels[value].allocator.load(std::memory_order_relaxed)->Allocate(size, 16);
        if (__builtin_expect(ptr == nullptr, 0) && (options & AllocateOptionMayFail) == 0)
            ReportOutOfMemory(size, 16, label, line, file);
        return ptr;
    }
    return AllocateFullPath(size, alignment, label, options, file, line);
}

void MemoryManager::Deallocate(void* ptr, MemLabelId label)
{
    if (TryTempPop(*this, ptr, label))
        return;
    const uint32_t value = MemLabelValue(label);
    if (ptr != nullptr && IsRegularBuiltinLabel(value) && IsActive())
    {
        if (!m_Labels[value].allocator.load(std::memory_order_relaxed)->TryDeallocate(ptr))
            DeallocateAnyLabel(ptr);
        return;
    }
    DeallocateFullPath(ptr, label);
}

// Kept out of line so that the inline TempAlloc path stays small.
__attribute__((noinline)) void* MemoryManager::AllocateFullPath(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    if (size == 0)
        size = 1;
    alignment = RoundAlignment(alignment);
    if (!CheckOverflow(size, alignment, options))
        return nullptr;
    if (!IsActive())
        return m_BootstrapAllocator->Allocate(size, alignment);

    if (MemLabelValue(label) == kTempAlloc)
    {
        if (void* ptr = m_ThreadTempAllocator->Allocate(size, alignment))
            return ptr;
        // The thread has no stack allocator (or its overflow gave up).
        return Allocate(size, alignment, MemLabelIdentifier::TempOverflow, options, file, line);
    }
    if (void* ptr = ResolveAllocator(label)->Allocate(size, alignment))
        return ptr;
    if ((options & AllocateOptionMayFail) == 0)
        ReportOutOfMemory(size, alignment, label, line, file);
    return nullptr;
}

__attribute__((noinline)) void MemoryManager::DeallocateFullPath(void* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    if (!IsActive())
    {
        DeallocateAnyLabel(ptr);
        return;
    }
    const uint32_t value = MemLabelValue(label);
    if (value > kLastTempLabel)
    {
        BaseAllocator* allocator = GetAllocator(label);
        if (allocator == nullptr || !allocator->TryDeallocate(ptr))
            DeallocateAnyLabel(ptr);
        return;
    }
    if (value == kTempAlloc)
    {
        if (!m_ThreadTempAllocator->TryDeallocate(ptr))
            Deallocate(ptr, MemLabelIdentifier::TempOverflow);
        return;
    }
    GetAllocator(label)->Deallocate(ptr);
}

void MemoryManager::DeallocateAnyLabel(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (BaseAllocator* owner = FindAllocatorContaining(ptr))
    {
        owner->Deallocate(ptr);
        return;
    }
    // Handing an unknown pointer to the system heap would corrupt it (it may lie inside a
    // block of ours). Before activation unknown pointers are ignored silently.
    if (IsActive())
        ErrorStringMsg("Freeing memory that no allocator owns (%p); it is left alone", ptr);
}

BaseAllocator* MemoryManager::FindAllocatorContaining(const void* ptr) const
{
    if (ptr == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_AllocatorCount; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsAssigned() && allocator->Contains(ptr))
            return allocator;
    }
    if (m_BootstrapAllocator->Contains(ptr))
        return m_BootstrapAllocator;
    if (m_CustomCount.load(std::memory_order_relaxed) == 0)
        return nullptr;
    MutexLockScope lock(m_CustomMutex);
    for (uintptr_t slot : m_CustomSlots)
    {
        BaseAllocator* allocator = reinterpret_cast<BaseAllocator*>(slot);
        if (slot > kCustomSlots && allocator->Contains(ptr))
            return allocator;
    }
    return nullptr;
}

void* MemoryManager::MoveToOverflow(void* ptr, size_t size, size_t alignment, BaseAllocator* owner, uint32_t options, const char* file, int line)
{
    BaseAllocator* overflow = GetAllocator(MemLabelIdentifier::TempOverflow);
    if (overflow->Contains(ptr))
    {
        void* moved = overflow->Reallocate(ptr, size, alignment);
        if (moved == nullptr && (options & AllocateOptionMayFail) == 0)
            ReportOutOfMemory(size, alignment, MemLabelIdentifier::TempOverflow, line, file);
        return moved;
    }
    // The block still belongs to the temporary allocator: a TempOverflow allocator must
    // never be handed a pointer it does not own.
    void* moved = Allocate(size, alignment, MemLabelIdentifier::TempOverflow, options, file, line);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, ptr, Smaller(owner->GetPtrSize(ptr), size));
    owner->Deallocate(ptr);
    return moved;
}

void* MemoryManager::Reallocate(void* ptr, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    if (ptr == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    ++t_AllocationRequests;
    alignment = RoundAlignment(alignment);
    if (!CheckOverflow(size, alignment, options))
        return nullptr;
    if (!IsActive())
        return m_BootstrapAllocator->Reallocate(ptr, size, alignment);

    const uint32_t value = MemLabelValue(label);
    const bool mayFail = (options & AllocateOptionMayFail) != 0;
    if (value > kLastTempLabel)
    {
        BaseAllocator* allocator = ResolveAllocator(label);
        if (allocator->Contains(ptr))
        {
            void* moved = allocator->Reallocate(ptr, size, alignment);
            if (moved == nullptr && !mayFail)
                ReportOutOfMemory(size, alignment, label, line, file);
            return moved;
        }
        BaseAllocator* owner = FindAllocatorContaining(ptr);
        if (owner == nullptr)
        {
            ErrorStringMsg("Reallocating memory that no allocator owns (%p)", ptr);
            return nullptr;
        }
        void* moved = Allocate(size, alignment, label, options, file, line);
        if (moved == nullptr)
            return nullptr;
        memcpy(moved, ptr, Smaller(owner->GetPtrSize(ptr), size));
        owner->Deallocate(ptr);
        return moved;
    }
    if (value == kTempOverflow)
    {
        void* moved = GetAllocator(label)->Reallocate(ptr, size, alignment);
        if (moved == nullptr && !mayFail)
            ReportOutOfMemory(size, alignment, label, line, file);
        return moved;
    }
    BaseAllocator* allocator = value == kTempAlloc ? m_ThreadTempAllocator : GetAllocator(label);
    if (void* moved = allocator->Reallocate(ptr, size, alignment))
        return moved;
    return MoveToOverflow(ptr, size, alignment, allocator, options, file, line);
}

BaseAllocator* MemoryManager::GetAllocatorAtIndex(size_t index) const
{
    if (index < m_AllocatorCount)
        return m_Allocators[index];
    index -= m_AllocatorCount;
    if (index >= kCustomSlots)
        return nullptr;
    MutexLockScope lock(m_CustomMutex);
    const uintptr_t slot = m_CustomSlots[index];
    return slot > kCustomSlots ? reinterpret_cast<BaseAllocator*>(slot) : nullptr;
}

bool MemoryManager::RegisterCustomLabel(BaseAllocator* allocator, MemLabelId& label)
{
    MutexLockScope lock(m_CustomMutex);
    if (allocator == nullptr || m_CustomFreeHead >= kCustomSlots)
        return false;
    const size_t slot = m_CustomFreeHead;
    m_CustomFreeHead = m_CustomSlots[slot];
    m_CustomSlots[slot] = reinterpret_cast<uintptr_t>(allocator);
    m_CustomCount.fetch_add(1, std::memory_order_relaxed);
    label = MemLabelFromValue(uint32_t(kMemLabelBuiltinCount + slot));
    return true;
}

void MemoryManager::UnregisterCustomLabel(MemLabelId label)
{
    const uint32_t value = MemLabelValue(label);
    if (value < kMemLabelBuiltinCount || value > kLastCustomLabel)
        return;
    MutexLockScope lock(m_CustomMutex);
    const size_t slot = value - kMemLabelBuiltinCount;
    if (m_CustomSlots[slot] <= kCustomSlots)
        return;
    m_CustomSlots[slot] = m_CustomFreeHead;
    m_CustomFreeHead = slot;
    m_CustomCount.fetch_sub(1, std::memory_order_relaxed);
}

size_t MemoryManager::GetCustomLabelCount() const
{
    return m_CustomCount.load(std::memory_order_relaxed);
}

size_t MemoryManager::GetTotalAllocatedMemory() const
{
    size_t total = m_BootstrapAllocator->GetAllocatedMemorySize();
    for (size_t i = 0; i < m_AllocatorCount; ++i)
        total += m_Allocators[i]->GetAllocatedMemorySize();
    MutexLockScope lock(m_CustomMutex);
    for (uintptr_t slot : m_CustomSlots)
        total += slot > kCustomSlots ? reinterpret_cast<BaseAllocator*>(slot)->GetAllocatedMemorySize() : 0;
    return total;
}

size_t MemoryManager::GetTotalReservedMemory() const
{
    size_t total = m_BootstrapAllocator->GetReservedMemorySize();
    for (size_t i = 0; i < m_AllocatorCount; ++i)
        total += m_Allocators[i]->GetReservedMemorySize();
    MutexLockScope lock(m_CustomMutex);
    for (uintptr_t slot : m_CustomSlots)
        total += slot > kCustomSlots ? reinterpret_cast<BaseAllocator*>(slot)->GetReservedMemorySize() : 0;
    return total;
}

namespace
{
// The default heaps take large blocks (the object registry's tables reach several MB) from the
// C library: it keeps blocks up to 32 MB in its own pages and up to 64 MB of freed pages before
// giving them back, so tables that grow and shrink reuse pages instead of faulting in fresh ones.
void KeepSystemHeapPages()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}
}

void MemoryManager::InitializeDefaultAllocators()
{
    KeepSystemHeapPages();
    const uint32_t blockSize = systeminfo::GetPhysicalMemoryMB() < 2048 ? 256 * 1024 : 1024 * 1024;
    BaseAllocator* main = CreateStatic<KestuDefaultAllocator<LowLevelAllocator>>("ALLOC_DEFAULT");
    BaseAllocator* job = CreateStatic<ThreadsafeLinearAllocator>(blockSize, 64u, true, "ALLOC_TEMP_JOB");
    BaseAllocator* background = CreateStatic<ThreadsafeLinearAllocator>(blockSize, 64u, false, "ALLOC_TEMP_BACKGROUND_JOB");
    BaseAllocator* newDelete = CreateStatic<IphoneNewLabelAllocator>("IOS new_delete");
    BaseAllocator* gameObject = CreateStatic<KestuDefaultAllocator<LowLevelAllocator>>("ALLOC_GAMEOBJECT");
    BaseAllocator* gfx = CreateStatic<KestuDefaultAllocator<LowLevelAllocator>>("ALLOC_GFX");
    for (BaseAllocator* allocator : {main, job, background, newDelete, gameObject, gfx})
        RegisterAllocator(allocator);

    BindAllBuiltinLabels(main);
    Bind(MemLabelIdentifier::TempJobAlloc, job);
    Bind(MemLabelIdentifier::TempBackgroundJobAlloc, background);
    Bind(MemLabelIdentifier::NewDelete, newDelete);
    Bind(MemLabelIdentifier::BaseObject, gameObject);
    for (MemLabelId label : {MemLabelIdentifier::DynamicGeometry, MemLabelIdentifier::VertexData, MemLabelIdentifier::ImmediateGeometry,
                             MemLabelIdentifier::Geometry, MemLabelIdentifier::BatchedGeometry, MemLabelIdentifier::Texture})
        Bind(label, gfx);
    Bind(MemLabelIdentifier::Bootstrap, m_BootstrapAllocator);
}

void MemoryManager::InitializeDebugAllocator(int guardMode)
{
    DebugAllocator* debug = CreateStatic<DebugAllocator>("ALLOC_DEBUG");
    debug->SetGuardMode(guardMode == 0 ? DebugAllocator::kGuardNone
                        : guardMode == 1 ? DebugAllocator::kGuardReadOnly
                                         : DebugAllocator::kGuardInaccessible);
    RegisterAllocator(debug);
    BindAllBuiltinLabels(debug);
    m_DebugMode = true;
    s_NewDeleteOnSystemHeap.store(false, std::memory_order_relaxed);
}

void MemoryManager::InitializeMainThreadAllocators()
{
    if (m_DebugRequested)
        InitializeDebugAllocator(m_DebugGuardMode);
    else
        InitializeDefaultAllocators();
    m_ThreadTempAllocator = CreateStatic<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    Bind(MemLabelIdentifier::TempAlloc, m_ThreadTempAllocator, MemLabelIdentifier::TempJobAlloc);
    RegisterAllocator(m_ThreadTempAllocator);
    m_Initialized = true;
    m_Active.store(true, std::memory_order_release);
}

void MemoryManager::DoThreadInitialize(size_t tempSize)
{
    const bool mainThread = Thread::CurrentThreadIsMainThread();
    if (mainThread && !m_Initialized)
        InitializeMainThreadAllocators();
    // Debug mode gives threads no stack allocators: TempAlloc falls through to the debug heap.
    // After the main thread's clean-up there is no thread allocator any more.
    if (m_DebugMode || m_ThreadTempAllocator == nullptr || m_ThreadTempAllocator->GetCurrentAllocator() != nullptr)
        return;
    void* memory = Allocate(sizeof(StackAllocator), 64, MemLabelIdentifier::Manager, AllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    const MemLabelId overflow = mainThread ? MemLabelIdentifier::TempJobAlloc : MemLabelIdentifier::TempOverflow;
    m_ThreadTempAllocator->ThreadInitialize(new (memory) StackAllocator(tempSize, overflow, "ALLOC_TEMP_THREAD"));
}

void MemoryManager::DoThreadCleanup()
{
    for (size_t i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!Thread::CurrentThreadIsMainThread() || m_AllocatorCount == 0)
        return;
    m_ThreadTempAllocator = nullptr;
    m_Active.store(false, std::memory_order_release);
    // Last registered first; an allocator being destroyed may still free through the ones
    // registered before it, so the count shrinks as we go.
    while (m_AllocatorCount > 0)
    {
        BaseAllocator* allocator = m_Allocators[--m_AllocatorCount];
        m_Allocators[m_AllocatorCount] = nullptr;
        allocator->~BaseAllocator();
    }
    BindAllBuiltinLabels(m_BootstrapAllocator);
    s_NewDeleteOnSystemHeap.store(true, std::memory_order_relaxed);
}

void MemoryManager::ThreadInitialize(size_t tempSize) { Manager().DoThreadInitialize(tempSize); }
void MemoryManager::ThreadCleanup() { Manager().DoThreadCleanup(); }

void MemoryManager::InitializeMainThreadTempAllocator()
{
    if (!Manager().m_Initialized)
        ThreadInitialize(kMainThreadTempAllocatorSize);
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    MemoryManager& manager = Manager();
    for (size_t i = 0; i < manager.m_AllocatorCount; ++i)
        manager.m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::FrameMaintenanceTempAllocator()
{
    if (TLSAllocator<StackAllocator>* temp = Manager().m_ThreadTempAllocator)
        temp->FrameMaintenance(false);
}

bool MemoryManager::RequestDebugAllocator(int guardMode)
{
    MemoryManager& manager = Manager();
    if (manager.m_Initialized)
        return false;
    manager.m_DebugRequested = true;
    manager.m_DebugGuardMode = guardMode;
    return true;
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabelId label, int line, const char* file)
{
    char stackBuffer[kReportStackBufferSize];
    char* heapBuffer = static_cast<char*>(Allocate(kReportBufferSize, 16, MemLabelIdentifier::TempAlloc, AllocateOptionMayFail, __FILE__, __LINE__));
    char* buffer = heapBuffer ? heapBuffer : stackBuffer;
    const size_t capacity = heapBuffer ? kReportBufferSize : kReportStackBufferSize;

    const int header = snprintf(buffer, capacity,
        "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happened at: Line:%d in %s\n",
        size, alignment, GetMemLabelName(label), line, file ? file : "");
    if (header < 0 || size_t(header) >= capacity)
    {
        printf("%s", kOutOfMemoryText);
        fflush(stdout);
        DebugStringToFile(kOutOfMemoryText, kLogModeFatalError, file, line);
        FreeMemory(heapBuffer, MemLabelIdentifier::TempAlloc);
        return;
    }

    size_t used = size_t(header);
    static const char kOverview[] = "Memory overview\n\n";
    if (heapBuffer != nullptr && capacity - used >= sizeof(kOverview))
    {
        memcpy(buffer + used, kOverview, sizeof(kOverview));
        used += sizeof(kOverview) - 1;
        // Every custom slot is visited, so a custom allocator is listed whatever its slot.
        const size_t count = m_AllocatorCount + kCustomSlots;
        for (size_t i = 0; i < count; ++i)
        {
            BaseAllocator* allocator = GetAllocatorAtIndex(i);
            if (allocator == nullptr)
                continue;
            char text[256];
            const int length = snprintf(text, sizeof(text), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
            if (length < 0 || size_t(length) >= sizeof(text))
                continue;
            if (used + size_t(length) >= capacity)
                break;
            memcpy(buffer + used, text, size_t(length) + 1);
            used += size_t(length);
        }
    }

    printf("%s", buffer);
    fflush(stdout);
    DebugStringToFile(buffer, kLogModeFatalError, file, line);
    FreeMemory(heapBuffer, MemLabelIdentifier::TempAlloc);
}

void* AllocateMemory(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    // Before the first request there is no manager yet.
    if (MemoryManager* manager = s_Manager.load(std::memory_order_acquire))
        return manager->Allocate(size, alignment, label, AllocateOptionNone, file, line);
    return AllocateMemoryFullPath(size, label, alignment, file, line);
}

void* AllocateNewDeleteMemoryThroughManager(size_t size, size_t alignment, uint32_t options, const char* file)
{
    return Manager().Allocate(size, alignment, MemLabelIdentifier::NewDelete, options, file, 0);
}

void FreeNewDeleteMemoryThroughManager(void* ptr)
{
    Manager().Deallocate(ptr, MemLabelIdentifier::NewDelete);
}

void* AllocateMemoryWithOptions(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    return Manager().Allocate(size, alignment, label, options, file, line);
}

void* ReallocateMemory(void* ptr, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    return Manager().Reallocate(ptr, size, alignment, label, options, file, line);
}

void FreeMemory(void* ptr, MemLabelId label)
{
    if (MemoryManager* manager = s_Manager.load(std::memory_order_acquire))
        manager->Deallocate(ptr, label);
    else
        FreeMemoryFullPath(ptr, label);
}

void FreeMemoryNoThrow(void* ptr, MemLabelId label) noexcept
{
    FreeMemory(ptr, label);
}

void* CallocChecked(size_t count, size_t size)
{
    if (count != 0 && size > ~size_t(0) / count)
    {
        DebugStringToFile("Overflow in memory allocator.", kLogModeErrorBreak, __FILE__, __LINE__);
        return nullptr;
    }
    return calloc(count, size);
}
