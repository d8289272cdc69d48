#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Runtime/Utilities/Tests/HashVectors.h"

namespace
{
// The pattern at offsets 0 and 1 of a buffer, so unaligned input is covered too.
std::vector<uint8_t> PatternAt(size_t offset, size_t length)
{
    std::vector<uint8_t> buffer(offset + length + 1, 0xEE);
    for (size_t i = 0; i < length; ++i)
        buffer[offset + i] = HashVectorPatternByte(i);
    return buffer;
}
}

TEST(SpookyHash, MatchesReferenceVectorsAtEveryLength)
{
    for (size_t offset : {0, 1})
    {
        for (const HashVector& v : kHashVectors)
        {
            const std::vector<uint8_t> buffer = PatternAt(offset, v.length);
            uint64_t first = 0;
            uint64_t second = 0;
            SpookyHash128(buffer.data() + offset, v.length, &first, &second);
            EXPECT_EQ(v.spookyFirst, first) << "length " << v.length << " offset " << offset;
            EXPECT_EQ(v.spookySecond, second) << "length " << v.length << " offset " << offset;
        }
    }
}

TEST(SpookyHash, ChainedSeedsFeedTheNextCall)
{
    // Short and long path inputs: the seeds must enter both.
    for (size_t length : {size_t(5), size_t(40), size_t(250)})
    {
        const std::vector<uint8_t> buffer = PatternAt(0, 2 * length);
        const uint8_t* a = buffer.data();
        const uint8_t* b = buffer.data() + length;

        uint64_t chained1 = 0, chained2 = 0;
        SpookyHash128(a, length, &chained1, &chained2);
        SpookyHash128(b, length, &chained1, &chained2);

        uint64_t whole1 = 0, whole2 = 0;
        SpookyHash128(a, 2 * length, &whole1, &whole2);
        uint64_t alone1 = 0, alone2 = 0;
        SpookyHash128(b, length, &alone1, &alone2);

        EXPECT_FALSE(chained1 == whole1 && chained2 == whole2) << length;
        EXPECT_FALSE(chained1 == alone1 && chained2 == alone2) << length;
    }
}

TEST(CityHash, MatchesReferenceVectorsAtEveryLength)
{
    for (size_t offset : {0, 1})
    {
        for (const HashVector& v : kHashVectors)
        {
            const std::vector<uint8_t> buffer = PatternAt(offset, v.length);
            EXPECT_EQ(v.city64, CityHash64(buffer.data() + offset, v.length)) << "length " << v.length << " offset " << offset;
        }
    }
}

TEST(CityHash, ReadsOnlyTheGivenBytes)
{
    // The bytes after the key must not change the hash (short keys read overlapping words).
    for (size_t length : {size_t(3), size_t(12), size_t(20), size_t(50), size_t(100)})
    {
        std::vector<uint8_t> buffer = PatternAt(0, length);
        const uint64_t before = CityHash64(buffer.data(), length);
        buffer[length] ^= 0xFF;
        EXPECT_EQ(before, CityHash64(buffer.data(), length)) << length;
    }
}
