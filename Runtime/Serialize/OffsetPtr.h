// A pointer stored as the distance in bytes from its own slot to its target (0 for null), so a
// structure made of them can be copied, loaded or moved as plain bytes.
#pragma once
#include <cstdint>

template<typename T>
class OffsetPtr
{
public:
    OffsetPtr() : m_Offset(0) {}
    // A copy points at the same target from its own slot.
    OffsetPtr(const OffsetPtr& other) { Set(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Set(other.Get());
        return *this;
    }

    void Set(T* target) { m_Offset = target != nullptr ? reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this) : 0; }
    T* Get() const { return m_Offset != 0 ? reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset) : nullptr; }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }
    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset;
};
