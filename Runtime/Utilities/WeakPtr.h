// Weak references: the target owns a shared record that points back at it, and every weak
// holder keeps a counted reference to the record. The target clears the pointer when it goes
// away, so holders then read null; the last reference frees the record. The count changes
// atomically: records may be taken or dropped on loading threads.
#pragma once
#include "Runtime/Utilities/SharedObject.h"

template<class T>
class WeakPtr
{
public:
    class SharedData : public SharedObject<SharedData, true>
    {
    public:
        // Starts with the one reference of its owner.
        SharedData(T* target, MemLabelId label) : SharedObject<SharedData, true>(label), m_Target(target) {}
        virtual ~SharedData() {}
        virtual T* GetTarget() const { return m_Target; }
        // The owner is going away: holders read null from now on.
        void ClearTarget() { m_Target = nullptr; }

    private:
        T* m_Target;
    };

    WeakPtr() : m_Data(nullptr) {}
    // Takes a reference to the record (none for null).
    explicit WeakPtr(SharedData* data) : m_Data(data)
    {
        if (m_Data != nullptr)
            m_Data->AddRef();
    }
    WeakPtr(const WeakPtr& other) : WeakPtr(other.m_Data) {}
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (other.m_Data != nullptr)
            other.m_Data->AddRef();
        SharedData* old = m_Data;
        m_Data = other.m_Data;
        if (old != nullptr)
            old->Release();
        return *this;
    }
    ~WeakPtr()
    {
        if (m_Data != nullptr)
            m_Data->Release();
    }

    T* Get() const { return m_Data != nullptr ? m_Data->GetTarget() : nullptr; }
    SharedData* GetSharedData() const { return m_Data; }

private:
    SharedData* m_Data;
};
