#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/SystemHeap.h"
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
inline size_t RoundUp(size_t value, size_t granule) { return (value + granule - 1) / granule * granule; }

// The 32-bit word before an address that may belong to anyone (0 when unreadable).
__attribute__((no_sanitize_address, no_sanitize_thread)) uint32_t ReadWordBefore(uintptr_t address)
{
    uint32_t word = 0;
    if ((address & 4095) >= sizeof(word))
        word = *reinterpret_cast<const volatile uint32_t*>(address - sizeof(word));
    else if (!ReadMemoryWithoutFault(reinterpret_cast<const void*>(address - sizeof(word)), &word, sizeof(word)))
        word = 0;
    return word;
}
}

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
    , m_PageSize(size_t(getpagesize()))
    , m_Granularity(m_PageSize)
    , m_GuardMode(kGuardInaccessible)
    , m_NextAddress(0)
{
    // Learn where the system places mappings; blocks go upwards from there.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe != MAP_FAILED)
    {
        m_NextAddress.store(uint64_t(uintptr_t(probe)) + m_PageSize);
        munmap(probe, m_PageSize);
    }
}

DebugAllocator::~DebugAllocator() = default;

void* DebugAllocator::Reserve(size_t length)
{
    for (int attempt = 0; attempt < 33; ++attempt)
    {
        // The step grows with each failed attempt to jump over whatever sits at the hint.
        const size_t step = RoundUp(length + m_PageSize * ((size_t(1) << attempt) - 1), m_Granularity);
        const uint64_t hint = m_NextAddress.fetch_add(step);
        void* mapping = mmap(reinterpret_cast<void*>(uintptr_t(hint)), length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            continue;
        if (uint64_t(uintptr_t(mapping)) + m_Granularity >= hint)
        {
            char* guard = static_cast<char*>(mapping) + length - m_PageSize;
            if (m_GuardMode == kGuardReadOnly)
                mprotect(guard, m_PageSize, PROT_READ);
            else if (m_GuardMode != kGuardNone)
            {
                mprotect(guard, m_PageSize, PROT_NONE);
                madvise(guard, m_PageSize, MADV_DONTNEED);
            }
            return mapping;
        }
        munmap(mapping, length);
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    if (size > ~size_t(0) - alignment - 2 * m_PageSize - 15 - m_PageSize)
        return nullptr;
    const size_t length = RoundUp(size + alignment + 2 * m_PageSize + 15, m_PageSize);
    // The header keeps offset and slack in 16 bits each.
    if (length - size > 0xFFFF)
        return nullptr;
    char* mapping = static_cast<char*>(Reserve(length));
    if (mapping == nullptr)
        return nullptr;
    char* user = reinterpret_cast<char*>((uintptr_t(mapping) + length - m_PageSize - size) & ~uintptr_t(alignment - 1));
    Header header;
    header.size = size;
    header.offset = uint16_t(user - mapping);
    header.slack = uint16_t(length - size);
    header.magic = kMagic;
    memcpy(user - sizeof(Header), &header, sizeof(Header));
    {
        MutexLockScope lock(m_Mutex);
        RegisterAllocationSingleWriter(size, length - size, length);
    }
    return user;
}

void DebugAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    Header header;
    memcpy(&header, static_cast<char*>(ptr) - sizeof(Header), sizeof(Header));
    {
        MutexLockScope lock(m_Mutex);
        RegisterDeallocationSingleWriter(header.size, header.slack, header.size + header.slack);
    }
    munmap(static_cast<char*>(ptr) - header.offset, header.size + header.slack);
}

void* DebugAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    return ReallocateByCopy(ptr, GetPtrSize(ptr), size, alignment);
}

bool DebugAllocator::Contains(const void* ptr) const
{
    const uintptr_t address = uintptr_t(ptr);
    if (ptr == nullptr || address % 4 != 0)
        return false;
    return ReadWordBefore(address) == kMagic;
}

size_t DebugAllocator::GetPtrSize(const void* ptr) const
{
    uint64_t size;
    memcpy(&size, static_cast<const char*>(ptr) - sizeof(Header), sizeof(size));
    return size_t(size);
}
