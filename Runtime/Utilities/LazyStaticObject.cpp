#include "Runtime/Utilities/LazyStaticObject.h"
#include <cstring>

void* LazyStaticObject::Create(size_t size, Constructor constructor, size_t minAlignment)
{
    lock.WriteLock();
    void* instance = object.load(std::memory_order_relaxed);
    if (instance == nullptr)
    {
        void* memory = AllocateMemory(size, label, alignment < minAlignment ? minAlignment : alignment, __FILE__, __LINE__);
        instance = constructor(memory, label);
        object.store(instance, std::memory_order_release);
    }
    lock.WriteUnlock();
    return instance;
}

void LazyStaticObject::Destroy(Destructor destructor)
{
    lock.WriteLock();
    void* instance = object.exchange(nullptr, std::memory_order_acq_rel);
    lock.WriteUnlock();
    if (instance == nullptr)
        return;
    destructor(instance);
    FreeMemory(instance, label);
}

namespace
{
void CopyRootName(char (&target)[LazyStaticObject::kMaxRootNameLength + 1], const char* name)
{
    const size_t length = name != nullptr ? strnlen(name, LazyStaticObject::kMaxRootNameLength) : 0;
    if (length != 0)
        memcpy(target, name, length);
    target[length] = '\0';
}
}

void LazyStaticObject::SetRootNames(const char* name, const char* name2)
{
    CopyRootName(rootName, name);
    CopyRootName(rootName2, name2);
}
