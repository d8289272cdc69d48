// A process-wide object that must come from the memory manager, which is not ready while static
// constructors run. The record is static; an initialise function of the unit's InitCleanupCallback
// creates the object and the matching clean-up destroys it.
#pragma once
#include <atomic>
#include <cstddef>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/InitCleanup.h"

struct LazyStaticObject
{
    typedef void* (*Constructor)(void* memory, MemLabelId label);
    typedef void (*Destructor)(void* object);
    static constexpr size_t kMaxRootNameLength = 31;

    explicit LazyStaticObject(MemLabelId label_, size_t alignment_ = kDefaultMemoryAlignment)
        : object(nullptr), label(label_), alignment(alignment_), rootName(), rootName2()
    {
    }

    // Allocates size bytes with the record's label and alignment (at least minAlignment) and
    // constructs the object, unless it exists. Returns the object.
    void* Create(size_t size, Constructor constructor, size_t minAlignment = 0);
    // Runs the destructor, frees the memory with the record's label and forgets the object.
    void Destroy(Destructor destructor);
    // Names for memory reports; null counts as empty, each cut to 31 characters.
    void SetRootNames(const char* name, const char* name2);
    void* Get() const { return object.load(std::memory_order_acquire); }

    template<typename T> T* Create()
    {
        return static_cast<T*>(Create(sizeof(T), [](void* memory, MemLabelId) -> void* { return new (memory) T(); }, alignof(T)));
    }
    template<typename T> void Destroy()
    {
        Destroy([](void* instance) { static_cast<T*>(instance)->~T(); });
    }
    template<typename T> T* Get() const { return static_cast<T*>(Get()); }

    std::atomic<void*> object;
    MemLabelId label;
    size_t alignment;
    char rootName[kMaxRootNameLength + 1];
    char rootName2[kMaxRootNameLength + 1];
    ReadWriteSpinLock lock;
};

// The usual pairing: a T in a LazyStaticObject, created by the engine's start-up in the given
// order of its InitCleanupCallback and destroyed by the matching clean-up; null outside.
template<typename T>
class LazyStaticInstance
{
public:
    LazyStaticInstance(MemLabelId label, int32_t order)
        : m_Object(label), m_Node(&LazyStaticInstance::Create, &LazyStaticInstance::Destroy, order, this)
    {
    }
    LazyStaticInstance(const LazyStaticInstance&) = delete;
    LazyStaticInstance& operator=(const LazyStaticInstance&) = delete;

    T* Get() const { return m_Object.Get<T>(); }

private:
    static void Create(void* self) { static_cast<LazyStaticInstance*>(self)->m_Object.template Create<T>(); }
    static void Destroy(void* self) { static_cast<LazyStaticInstance*>(self)->m_Object.template Destroy<T>(); }

    LazyStaticObject m_Object;
    InitCleanupCallback m_Node;
};
