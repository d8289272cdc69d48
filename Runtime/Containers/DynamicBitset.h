// dynamic_bitset: a labelled bit set of run-time length in 32-bit words. Bits beyond the bit
// count in the last word are always 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Logging/LogAssert.h"

class dynamic_bitset
{
public:
    explicit dynamic_bitset(MemLabelId label = MemLabelIdentifier::DynamicArray);
    // count bits, all 0.
    dynamic_bitset(size_t count, MemLabelId label);
    ~dynamic_bitset();

    dynamic_bitset(const dynamic_bitset&) = delete;
    dynamic_bitset& operator=(const dynamic_bitset&) = delete;

    // New bits take value; bits dropped by shrinking are gone.
    void resize(size_t bitCount, bool value = false);

    bool test(size_t index) const
    {
        Assert(index < m_BitCount);
        return (m_Words[index >> 5] >> (index & 31)) & 1u;
    }
    void set(size_t index, bool value = true)
    {
        Assert(index < m_BitCount);
        const uint32_t bit = 1u << (index & 31);
        m_Words[index >> 5] = value ? (m_Words[index >> 5] | bit) : (m_Words[index >> 5] & ~bit);
    }
    void reset(size_t index) { set(index, false); }

    size_t size() const { return m_BitCount; }
    size_t word_count() const { return m_WordCount; }
    const uint32_t* words() const { return m_Words; }
    MemLabelId get_label() const { return m_Label; }

private:
    MemLabelId m_Label;
    uint32_t* m_Words;
    size_t m_BitCount;
    size_t m_WordCount; // (m_BitCount + 31) / 32
};
