#include "Runtime/Containers/DynamicBitset.h"
#include "Runtime/Utilities/BitUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include <cstring>

dynamic_bitset::dynamic_bitset(MemLabelId label)
    : m_Label(label), m_Words(nullptr), m_BitCount(0), m_WordCount(0)
{
}

dynamic_bitset::dynamic_bitset(size_t count, MemLabelId label)
    : m_Label(label), m_Words(nullptr), m_BitCount(0), m_WordCount(0)
{
    resize(count, false);
}

dynamic_bitset::~dynamic_bitset()
{
    if (m_Words != nullptr)
        KESTU_FREE(m_Label, m_Words);
}

void dynamic_bitset::resize(size_t bitCount, bool value)
{
    if (bitCount == m_BitCount)
        return;
    if (bitCount == 0)
    {
        KESTU_FREE(m_Label, m_Words);
        m_Words = nullptr;
        m_BitCount = 0;
        m_WordCount = 0;
        return;
    }

    const size_t wordCount = BitsToWords(bitCount);
    uint32_t* words = static_cast<uint32_t*>(KESTU_MALLOC_ALIGNED(m_Label, wordCount * sizeof(uint32_t), 4));
    if (bitCount < m_BitCount)
    {
        memcpy(words, m_Words, wordCount * sizeof(uint32_t));
    }
    else
    {
        if (m_WordCount != 0)
            memcpy(words, m_Words, m_WordCount * sizeof(uint32_t));
        memset(words + m_WordCount, value ? 0xFF : 0x00, (wordCount - m_WordCount) * sizeof(uint32_t));
        // The unused tail of the old last word is 0; give it the new value.
        const size_t oldTailEnd = m_WordCount * 32;
        for (size_t bit = m_BitCount; bit < oldTailEnd; ++bit)
        {
            const uint32_t mask = 1u << (bit & 31);
            words[bit >> 5] = value ? (words[bit >> 5] | mask) : (words[bit >> 5] & ~mask);
        }
    }
    if (m_Words != nullptr)
        KESTU_FREE(m_Label, m_Words);

    m_Words = words;
    m_BitCount = bitCount;
    m_WordCount = wordCount;
    if ((bitCount & 31) != 0)
        m_Words[wordCount - 1] &= (1u << (bitCount & 31)) - 1u;
}
