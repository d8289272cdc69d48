// Global new and delete go through the memory manager under the label NewDelete.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include <cstdlib>
#include <new>

namespace
{
// new must not return null: the out-of-memory report has already run when it would.
inline void* Checked(void* ptr)
{
    if (ptr == nullptr)
        abort();
    return ptr;
}

inline void* New(size_t size, size_t alignment, const char* file)
{
    return Checked(AllocateNewDeleteMemory(size == 0 ? 4 : size, alignment, AllocateOptionNone, file));
}

inline void* NewNoThrow(size_t size, size_t alignment, const char* file)
{
    return AllocateNewDeleteMemory(size, alignment, AllocateOptionNone, file);
}

inline void Delete(void* ptr) noexcept
{
    FreeNewDeleteMemory(ptr);
}
}

void* operator new(size_t size) { return New(size, 16, "Overloaded New"); }
void* operator new[](size_t size) { return New(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewNoThrow(size, 16, "Overloaded New"); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewNoThrow(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t alignment) { return New(size, size_t(alignment), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment) { return New(size, size_t(alignment), "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewNoThrow(size, size_t(alignment), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewNoThrow(size, size_t(alignment), "Overloaded New[]"); }

void operator delete(void* ptr) noexcept { Delete(ptr); }
void operator delete[](void* ptr) noexcept { Delete(ptr); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { Delete(ptr); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { Delete(ptr); }
void operator delete(void* ptr, size_t) noexcept { Delete(ptr); }
void operator delete[](void* ptr, size_t) noexcept { Delete(ptr); }
void operator delete(void* ptr, std::align_val_t) noexcept { Delete(ptr); }
void operator delete[](void* ptr, std::align_val_t) noexcept { Delete(ptr); }
void operator delete(void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { Delete(ptr); }
void operator delete[](void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { Delete(ptr); }
void operator delete(void* ptr, size_t, std::align_val_t) noexcept { Delete(ptr); }
void operator delete[](void* ptr, size_t, std::align_val_t) noexcept { Delete(ptr); }
