// The allocator interface of the animation runtime's records. Every constant, memory, workspace
// and pose is created and destroyed through one, so the same code builds a record on the heap,
// inside a block sized beforehand, or in chains of large blocks released at once (the
// implementations live with the animation runtime, Runtime/Animation/Sorvel/Memory.h). It sits
// this low because the transfer kinds carry one: readers create the records they read from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include "Runtime/Logging/LogAssert.h"

class RuntimeBaseAllocator
{
public:
    // At least size bytes at a multiple of alignment (a power of two), or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

protected:
    // Allocators are plain values inside their owners; nothing deletes one through this type.
    ~RuntimeBaseAllocator() = default;
};

// One record at its own alignment, zero-filled and then given its defaults; null (after a logged
// error when there is no allocator) when nothing could be allocated.
template<class T>
T* NewRuntimeRecord(RuntimeBaseAllocator* allocator)
{
    if (allocator == nullptr)
    {
        ErrorString("An animation record was needed but no animation allocator was given");
        return nullptr;
    }
    void* memory = allocator->Allocate(sizeof(T), alignof(T));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    return new (memory) T();
}

// count records in one block at the element's alignment, zero-filled and given their defaults;
// null for a count of 0, a size that does not fit in memory, or a failed allocation.
template<class T>
T* NewRuntimeRecordArray(RuntimeBaseAllocator* allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    if (allocator == nullptr)
    {
        ErrorString("An animation array was needed but no animation allocator was given");
        return nullptr;
    }
    if (count > SIZE_MAX / sizeof(T))
    {
        ErrorString("An animation array is too large for the address space");
        return nullptr;
    }
    void* memory = allocator->Allocate(count * sizeof(T), alignof(T));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, count * sizeof(T));
    T* elements = static_cast<T*>(memory);
    for (size_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

// Releases what NewRuntimeRecord or NewRuntimeRecordArray made through the same allocator; null
// is ignored. Records hold no resources, so nothing runs per element.
template<class T>
void DeleteRuntimeRecord(T* record, RuntimeBaseAllocator& allocator)
{
    static_assert(std::is_trivially_destructible_v<T>, "animation records are released without destruction");
    if (record != nullptr)
        allocator.Deallocate(const_cast<void*>(static_cast<const void*>(record)));
}
