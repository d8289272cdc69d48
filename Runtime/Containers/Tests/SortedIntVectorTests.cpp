#include "Runtime/Containers/SortedIntVector.h"
#include <gtest/gtest.h>

TEST(SortedIntVector, InsertKeepsOrderWithoutDuplicates)
{
    struct Case { std::vector<int32_t> before; int32_t value; size_t position; bool inserted; std::vector<int32_t> after; };
    const Case cases[] = {
        {{}, 4, 0, true, {4}},
        {{1, 3, 5}, 0, 0, true, {0, 1, 3, 5}},
        {{1, 3, 5}, 4, 2, true, {1, 3, 4, 5}},
        {{1, 3, 5}, 6, 3, true, {1, 3, 5, 6}},
        {{1, 3, 5}, 3, 1, false, {1, 3, 5}},
        {{-7, -2, 9}, -2, 1, false, {-7, -2, 9}},
        {{-7, -2, 9}, -8, 0, true, {-8, -7, -2, 9}},
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> set = c.before;
        const std::pair<size_t, bool> result = SortedIntVectorInsert(set, c.value);
        EXPECT_EQ(c.position, result.first) << "value " << c.value;
        EXPECT_EQ(c.inserted, result.second) << "value " << c.value;
        EXPECT_EQ(c.after, set) << "value " << c.value;
    }
}
