// A standard-library allocator over the engine's allocation entry points, for the node-based
// containers (maps, sets) that engine code keeps: every node is allocated and freed under Label,
// aligned to at least 16 bytes.
#pragma once
#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"

template<class T, MemLabelId Label>
struct StlLabelAllocator
{
    typedef T value_type;
    template<class U>
    struct rebind
    {
        typedef StlLabelAllocator<U, Label> other;
    };

    StlLabelAllocator() = default;
    template<class U>
    StlLabelAllocator(const StlLabelAllocator<U, Label>&) {}

    T* allocate(size_t count)
    {
        return static_cast<T*>(KESTU_MALLOC_ALIGNED(Label, count * sizeof(T), alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment));
    }
    void deallocate(T* pointer, size_t) { KESTU_FREE(Label, pointer); }

    template<class U>
    bool operator==(const StlLabelAllocator<U, Label>&) const { return true; }
    template<class U>
    bool operator!=(const StlLabelAllocator<U, Label>&) const { return false; }
};
