// Reference-counted objects that free themselves: a memory label and a reference count that
// starts at 1; the release of the last reference hands the object to its release operation,
// which by default runs its (virtual) destructor and frees it with its label.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"

template<class T>
struct SharedObjectDeleteReleaseOp
{
    static void Release(T* object, MemLabelId label) { KESTU_DELETE(object, label); }
};

template<class T, bool ThreadSafe, class ReleaseOp = SharedObjectDeleteReleaseOp<T> >
class SharedObject
{
public:
    explicit SharedObject(MemLabelId label)
        : m_Label(label)
        , m_RefCount(1)
    {
    }
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    void AddRef() const
    {
        if constexpr (ThreadSafe)
            m_RefCount.fetch_add(1, std::memory_order_relaxed);
        else
            m_RefCount.store(m_RefCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // Adds count references at once (a holder taking them for several users).
    void AddRefs(int32_t count) const
    {
        if constexpr (ThreadSafe)
            m_RefCount.fetch_add(count, std::memory_order_relaxed);
        else
            m_RefCount.store(m_RefCount.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    }

    void Release() const
    {
        int32_t remaining;
        if constexpr (ThreadSafe)
            remaining = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        else
        {
            remaining = m_RefCount.load(std::memory_order_relaxed) - 1;
            m_RefCount.store(remaining, std::memory_order_relaxed);
        }
        if (remaining == 0)
            ReleaseOp::Release(static_cast<T*>(const_cast<SharedObject*>(this)), m_Label);
    }

    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

protected:
    ~SharedObject() {}

private:
    MemLabelId m_Label;
    mutable std::atomic<int32_t> m_RefCount;
};

// The form shared between threads: the count changes atomically.
template<class T, class ReleaseOp = SharedObjectDeleteReleaseOp<T> >
class ThreadSharedObject : public SharedObject<T, true, ReleaseOp>
{
public:
    explicit ThreadSharedObject(MemLabelId label)
        : SharedObject<T, true, ReleaseOp>(label)
    {
    }
};
