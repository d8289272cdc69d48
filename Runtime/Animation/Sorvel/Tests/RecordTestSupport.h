// Test doubles of the record checks: an allocator that remembers what it handed out (so a free of
// anything else, or a leak, fails the test), and a memory label bound to an allocator that
// records the engine allocations made under it.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Sorvel/Memory.h"

namespace recordtest
{
// Engine allocations under the "Animation" label, each one remembered until it is freed.
class CheckedAllocator : public RuntimeBaseAllocator
{
public:
    CheckedAllocator() : m_Heap(MemLabelIdentifier::Animation) {}
    ~CheckedAllocator() { EXPECT_TRUE(m_Live.empty()) << m_Live.size() << " blocks were not freed"; }

    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = m_Heap.Allocate(size, alignment);
        m_Live.insert(block);
        ++m_Allocations;
        return block;
    }
    void Deallocate(void* pointer) override
    {
        if (m_Live.erase(pointer) == 0)
        {
            ADD_FAILURE() << "a block this allocator did not hand out was freed through it";
            return;
        }
        m_Heap.Deallocate(pointer);
    }

    size_t Live() const { return m_Live.size(); }
    size_t Allocations() const { return m_Allocations; }

private:
    sorvel::memory::HeapAllocator m_Heap;
    std::set<void*> m_Live;
    size_t m_Allocations = 0;
};

// A custom label for its lifetime, whose allocator records every request's size.
class RecordingLabel : public BaseAllocator
{
public:
    RecordingLabel() : BaseAllocator("AnimationRecordTest")
    {
        EXPECT_TRUE(GetMemoryManager().RegisterCustomLabel(this, m_Label));
    }
    ~RecordingLabel() override { GetMemoryManager().UnregisterCustomLabel(m_Label); }

    MemLabelId Label() const { return m_Label; }
    const std::vector<size_t>& Sizes() const { return m_Sizes; }
    size_t LiveBlocks() const { return m_Blocks.size(); }

    void* Allocate(size_t size, size_t alignment) override
    {
        m_Sizes.push_back(size);
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_Blocks[block] = size;
        return block;
    }
    void* Reallocate(void*, size_t, size_t) override
    {
        ADD_FAILURE() << "the animation allocators never reallocate";
        return nullptr;
    }
    void Deallocate(void* ptr) override
    {
        m_Blocks.erase(ptr);
        std::free(ptr);
    }
    bool Contains(const void* ptr) const override { return m_Blocks.count(const_cast<void*>(ptr)) != 0; }
    size_t GetPtrSize(const void* ptr) const override
    {
        const auto found = m_Blocks.find(const_cast<void*>(ptr));
        return found != m_Blocks.end() ? found->second : 0;
    }

private:
    MemLabelId m_Label;
    std::vector<size_t> m_Sizes;
    std::map<void*, size_t> m_Blocks;
};
} // namespace recordtest
