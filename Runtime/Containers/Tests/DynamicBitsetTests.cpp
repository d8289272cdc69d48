#include "Runtime/Containers/DynamicBitset.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
std::vector<uint32_t> Words(const dynamic_bitset& bits)
{
    return std::vector<uint32_t>(bits.words(), bits.words() + bits.word_count());
}
}

TEST(DynamicBitset, ConstructsWithAllBitsClear)
{
    dynamic_bitset bits(70, MemLabelIdentifier::Input);
    EXPECT_EQ(MemLabelIdentifier::Input, bits.get_label());
    EXPECT_EQ(70u, bits.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), Words(bits));
}

TEST(DynamicBitset, ResizeFillsNewBitsAndClearsTheTail)
{
    struct Case
    {
        size_t from;
        std::vector<size_t> setBefore;
        size_t to;
        bool value;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {0, {}, 33, true, {0xFFFFFFFFu, 0x00000001u}},
        {40, {0, 19, 20, 31, 39}, 20, true, {0x00080001u}},          // bits 20..31 dropped
        {5, {1, 3}, 40, true, {0xFFFFFFEAu, 0x000000FFu}},           // the old word's tail takes the value
        {5, {1, 3}, 40, false, {0x0000000Au, 0x00000000u}},
        {32, {31}, 64, true, {0x80000000u, 0xFFFFFFFFu}},
        {10, {0}, 10, true, {0x00000001u}},                          // same size: nothing changes
        {64, {63}, 0, true, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_bitset bits(c.from, MemLabelIdentifier::Default);
        for (size_t bit : c.setBefore)
            bits.set(bit);
        bits.resize(c.to, c.value);
        EXPECT_EQ(c.to, bits.size()) << c.from << " -> " << c.to;
        EXPECT_EQ(c.words, Words(bits)) << c.from << " -> " << c.to;
        if (c.to == 0)
        {
            EXPECT_EQ(nullptr, bits.words());
        }
    }
}

TEST(DynamicBitset, SetTestAndReset)
{
    dynamic_bitset bits(670, MemLabelIdentifier::Input);
    bits.set(0);
    bits.set(669);
    bits.set(300);
    bits.reset(300);
    EXPECT_TRUE(bits.test(0));
    EXPECT_TRUE(bits.test(669));
    EXPECT_FALSE(bits.test(300));
    EXPECT_FALSE(bits.test(1));
    EXPECT_EQ(1u << (669 % 32), bits.words()[669 / 32]);
}
