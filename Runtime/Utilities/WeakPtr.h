// The record a target shares with its weak pointers. The target clears its pointer when it
// goes away; the last reference deletes the record.
#pragma once
#include <cstdint>

class WeakPtrSharedData
{
public:
    explicit WeakPtrSharedData(void* target) : m_Target(target), m_RefCount(1) {}
    virtual ~WeakPtrSharedData() {}

    void* m_Target;
    int32_t m_RefCount;
};
