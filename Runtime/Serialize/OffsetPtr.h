// A pointer stored as the signed distance in bytes from its own slot to its target (0 for null),
// so a structure made of them can be copied, loaded or moved as plain bytes together with its
// targets. Copying or moving one alone would aim it elsewhere, so neither compiles: a record tree
// is copied only as a whole (a relocatable blob) or relinked field by field.
#pragma once
#include <cstddef>
#include <cstdint>

template<typename T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    void Set(T* target) { m_Offset = target != nullptr ? reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this) : 0; }
    T* Get() const { return m_Offset != 0 ? reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset) : nullptr; }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }
    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset = 0;
};
