// Scratch buffers for the length of a scope: below 2000 bytes on the stack (16-aligned),
// otherwise from TempAlloc, freed by the scope with the label it was taken with.
#pragma once
#include <alloca.h>
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"

class TempAllocScope
{
public:
    static constexpr size_t kStackLimit = 2000;

    TempAllocScope() : m_Ptr(nullptr), m_Label(MemLabelIdentifier::TempAlloc) {}
    ~TempAllocScope() { FreeMemory(m_Ptr, m_Label); }
    TempAllocScope(const TempAllocScope&) = delete;
    TempAllocScope& operator=(const TempAllocScope&) = delete;

    // Takes size bytes from TempAlloc (not may-fail); one block per scope.
    void* Allocate(size_t size, const char* file, int line)
    {
        FreeMemory(m_Ptr, m_Label);
        m_Ptr = AllocateMemory(size, m_Label, kDefaultMemoryAlignment, file, line);
        return m_Ptr;
    }
    void* Get() const { return m_Ptr; }

private:
    void* m_Ptr;
    MemLabelId m_Label;
};

inline void* AlignScratchPointer(void* ptr)
{
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(ptr) + 15) & ~uintptr_t(15));
}

// Declares `type* name` pointing at count elements of scratch memory that lives until the end
// of the enclosing scope.
#define KESTU_ALLOC_TEMP(name, type, count)                                                               \
    TempAllocScope name##TempScope;                                                                        \
    type* name = static_cast<type*>(sizeof(type) * (count) < TempAllocScope::kStackLimit                   \
        ? AlignScratchPointer(alloca(sizeof(type) * (count) + 15))                                         \
        : name##TempScope.Allocate(sizeof(type) * (count), __FILE__, __LINE__))
