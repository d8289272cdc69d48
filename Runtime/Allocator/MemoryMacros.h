// The engine's allocation entry points. Every request names a label; every free names it again.
// Kept light: included nearly everywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Allocator/MemoryLabels.h"

// Option bits of an allocation request.
enum AllocateOptions : uint32_t
{
    AllocateOptionNone = 0,
    AllocateOptionMayFail = 1 << 0, // the caller copes with a null result
};

constexpr size_t kDefaultMemoryAlignment = 16;

void* AllocateMemory(size_t size, MemLabelId label, size_t alignment, const char* file, int line);
void* AllocateMemoryWithOptions(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
void* ReallocateMemory(void* ptr, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
void FreeMemory(void* ptr, MemLabelId label);
void FreeMemoryNoThrow(void* ptr, MemLabelId label) noexcept;

// Zero-filled system-heap block; null when count * size overflows.
void* CallocChecked(size_t count, size_t size);

#define KESTU_MALLOC(label, size) AllocateMemory((size), (label), kDefaultMemoryAlignment, __FILE__, __LINE__)
#define KESTU_MALLOC_ALIGNED(label, size, align) AllocateMemory((size), (label), (align), __FILE__, __LINE__)
#define KESTU_MALLOC_NULL(label, size) AllocateMemoryWithOptions((size), kDefaultMemoryAlignment, (label), AllocateOptionMayFail, __FILE__, __LINE__)
#define KESTU_REALLOC(label, ptr, size) ReallocateMemory((ptr), (size), kDefaultMemoryAlignment, (label), AllocateOptionNone, __FILE__, __LINE__)
#define KESTU_REALLOC_ALIGNED(label, ptr, size, align) ReallocateMemory((ptr), (size), (align), (label), AllocateOptionNone, __FILE__, __LINE__)
#define KESTU_FREE(label, ptr) FreeMemory((ptr), (label))

// Typed helpers: construct and destroy objects in labelled memory.
template<typename T, typename... Args>
T* KestuNew(MemLabelId label, const char* file, int line, Args&&... args)
{
    void* mem = AllocateMemory(sizeof(T), label, alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment, file, line);
    return mem ? new (mem) T(static_cast<Args&&>(args)...) : nullptr;
}

template<typename T>
void KestuDelete(T* object, MemLabelId label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(const_cast<void*>(static_cast<const void*>(object)), label);
}

#define KESTU_NEW(T, label, ...) KestuNew<T>((label), __FILE__, __LINE__, ##__VA_ARGS__)
#define KESTU_DELETE(ptr, label) KestuDelete((ptr), (label))
