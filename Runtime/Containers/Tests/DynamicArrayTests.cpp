#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
// Counts live instances so that tests see which elements an array constructs and destroys.
struct Counted
{
    static int s_Live;
    int value;
    Counted() : value(0) { ++s_Live; }
    Counted(int v) : value(v) { ++s_Live; }
    Counted(const Counted& other) : value(other.value) { ++s_Live; }
    ~Counted() { --s_Live; }
};
int Counted::s_Live = 0;
}

TEST(DynamicArray, PushBackGrowsOneThenDoubling)
{
    dynamic_array<int> a;
    EXPECT_EQ(MemLabelIdentifier::DynamicArray, a.get_label());
    EXPECT_EQ(nullptr, a.data());
    const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i)
    {
        a.push_back(i * 10);
        EXPECT_EQ(expected[i], a.capacity()) << "push " << i + 1;
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i * 10, a[i]);
}

TEST(DynamicArray, ResizeAndReserveFollowTheGrowthRule)
{
    struct Case { size_t capacity; size_t n; bool exact; size_t expected; };
    const Case cases[] = {
        {10, 12, false, 20}, {10, 12, true, 12}, {10, 25, false, 25}, {10, 20, false, 20},
        {10, 5, false, 10}, {10, 10, true, 10}, {0, 3, false, 3},
    };
    for (const Case& c : cases)
    {
        for (int op = 0; op < 3; ++op)
        {
            dynamic_array<int> a(MemLabelIdentifier::Default);
            a.reserve_exact(c.capacity);
            a.resize_uninitialized(c.capacity < 4 ? c.capacity : 4);
            const size_t initial = a.size();
            for (size_t i = 0; i < initial; ++i)
                a[i] = static_cast<int>(i + 1);
            if (op == 0)
                a.resize_uninitialized(c.n, c.exact);
            else if (op == 1)
                a.resize_initialized(c.n, 7, c.exact);
            else
                a.reserve(c.n, c.exact);
            EXPECT_EQ(c.expected, a.capacity()) << "capacity " << c.capacity << " n " << c.n << " exact " << c.exact << " op " << op;
            // Growth keeps the elements; resize_initialized fills the new ones.
            for (size_t i = 0; i < initial && i < a.size(); ++i)
                EXPECT_EQ(static_cast<int>(i + 1), a[i]);
            if (op == 1)
            {
                for (size_t i = initial; i < c.n; ++i)
                    EXPECT_EQ(7, a[i]);
            }
        }
    }
}

TEST(DynamicArray, ReserveExactSetsCapacityButNeverDropsElements)
{
    dynamic_array<int> a;
    for (int i = 0; i < 5; ++i)
        a.push_back(i);
    a.reserve_exact(100);
    EXPECT_EQ(100u, a.capacity());
    a.reserve_exact(5);
    EXPECT_EQ(5u, a.capacity());
    a.reserve_exact(2); // below the size: kept at the size
    ASSERT_EQ(5u, a.size());
    EXPECT_EQ(5u, a.capacity());
    EXPECT_EQ(4, a[4]);
}

TEST(DynamicArray, WrappedMemoryIsCopiedOnGrowthAndNeverFreed)
{
    int outside[4] = {1, 2, 3, 4};
    {
        dynamic_array<int> a(MemLabelIdentifier::Default);
        a.assign_external(outside, outside + 4);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(outside, a.data());
        EXPECT_EQ(4u, a.size());
        EXPECT_EQ(4u, a.capacity());

        a.push_back(5);
        EXPECT_TRUE(a.owns_data());
        EXPECT_NE(outside, a.data());
        EXPECT_EQ(8u, a.capacity());
        a[0] = 100;
        const int expected[] = {100, 2, 3, 4, 5};
        EXPECT_EQ(0, memcmp(expected, a.data(), sizeof(expected)));
    }
    const int untouched[] = {1, 2, 3, 4};
    EXPECT_EQ(0, memcmp(untouched, outside, sizeof(outside)));

    {
        // Destroying a wrapping array frees nothing (freeing stack memory would abort).
        dynamic_array<int> wrapping;
        wrapping.assign_external(outside, outside + 4);
    }
    dynamic_array<int> a;
    a.assign_external(outside, outside + 4);
    a.free_storage();
    EXPECT_TRUE(a.owns_data());
    EXPECT_EQ(nullptr, a.data());
    EXPECT_EQ(0u, a.size());
    EXPECT_EQ(0u, a.capacity());
}

TEST(DynamicArray, CopiesKeepTheRightLabelAndSize)
{
    dynamic_array<int> source(MemLabelIdentifier::Physics);
    for (int i = 0; i < 5; ++i)
        source.push_back(i);
    ASSERT_EQ(8u, source.capacity());

    dynamic_array<int> copy(source);
    EXPECT_EQ(MemLabelIdentifier::Physics, copy.get_label());
    EXPECT_EQ(5u, copy.capacity()); // exactly the source's size
    EXPECT_EQ(0, memcmp(source.data(), copy.data(), 5 * sizeof(int)));

    dynamic_array<int> assigned(MemLabelIdentifier::Audio);
    assigned = source;
    EXPECT_EQ(MemLabelIdentifier::Audio, assigned.get_label());
    EXPECT_EQ(5u, assigned.size());
    EXPECT_EQ(5u, assigned.capacity());

    // Moving between labels copies, so storage is always freed under the label it was made with.
    dynamic_array<int> moved(MemLabelIdentifier::Audio);
    moved = static_cast<dynamic_array<int>&&>(copy);
    EXPECT_EQ(MemLabelIdentifier::Audio, moved.get_label());
    EXPECT_EQ(5u, moved.size());
    EXPECT_EQ(4, moved[4]);

    int* before = source.data();
    dynamic_array<int>& self = source;
    source = self;
    EXPECT_EQ(before, source.data());
    EXPECT_EQ(5u, source.size());
    EXPECT_EQ(8u, source.capacity());
    EXPECT_EQ(4, source[4]);
}

TEST(DynamicArray, OwnElementsAsArgumentsSurviveReallocation)
{
    dynamic_array<basic_string> a;
    a.push_back(basic_string("a string long enough for the heap"));
    for (int i = 0; i < 6; ++i)
        a.push_back(a[0]); // full at 1, 2 and 4: the argument moves with the storage
    for (const basic_string& s : a)
        EXPECT_STREQ("a string long enough for the heap", s.c_str());

    dynamic_array<int> ints;
    for (int i = 0; i < 4; ++i)
        ints.push_back(i);
    ints.insert(ints.begin() + 1, ints.begin(), ints.end()); // a range of itself
    const int expected[] = {0, 0, 1, 2, 3, 1, 2, 3};
    ASSERT_EQ(8u, ints.size());
    EXPECT_EQ(0, memcmp(expected, ints.data(), sizeof(expected)));
    ints.assign(ints.begin() + 5, ints.end());
    ASSERT_EQ(3u, ints.size());
    EXPECT_EQ(1, ints[0]);
    EXPECT_EQ(3, ints[2]);
}

TEST(DynamicArray, InsertAndErase)
{
    dynamic_array<int> a;
    const int values[] = {1, 2, 5};
    a.assign(values, values + 3);
    const int middle[] = {3, 4};
    a.insert(a.begin() + 2, middle, middle + 2);
    a.insert(a.end(), 6);
    a.insert(a.begin(), 0);
    const int all[] = {0, 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(7u, a.size());
    EXPECT_EQ(0, memcmp(all, a.data(), sizeof(all)));

    EXPECT_EQ(a.begin() + 1, a.erase(a.begin() + 1, a.begin() + 4));
    a.erase(a.end() - 1);
    a.erase(a.begin(), a.begin()); // nothing
    const int rest[] = {0, 4, 5};
    ASSERT_EQ(3u, a.size());
    EXPECT_EQ(0, memcmp(rest, a.data(), sizeof(rest)));
}

TEST(DynamicArray, OwningElementsAreDestroyedOnlyWhenOwned)
{
    Counted::s_Live = 0;
    {
        dynamic_array<Counted> a;
        for (int i = 0; i < 5; ++i)
            a.push_back(Counted(i));
        EXPECT_EQ(5, Counted::s_Live);
        dynamic_array<Counted> copy(a);
        EXPECT_EQ(10, Counted::s_Live);
        copy.resize_initialized(2);
        EXPECT_EQ(7, Counted::s_Live);
        a.erase(a.begin() + 1);
        a.pop_back();
        EXPECT_EQ(5, Counted::s_Live);
        EXPECT_EQ(2, a[1].value);
        a.clear();
        EXPECT_EQ(2, Counted::s_Live);
    }
    EXPECT_EQ(0, Counted::s_Live);

    {
        Counted outside[3] = {1, 2, 3};
        {
            dynamic_array<Counted> wrapping;
            wrapping.assign_external(outside, outside + 3);
            wrapping.push_back(Counted(4)); // copies the outside elements, leaves them alive
            EXPECT_EQ(3 + 4, Counted::s_Live);
        }
        EXPECT_EQ(3, Counted::s_Live);
        dynamic_array<Counted> wrapping;
        wrapping.assign_external(outside, outside + 3);
        wrapping.clear();
        wrapping.free_storage();
        EXPECT_EQ(3, Counted::s_Live);
    }
    EXPECT_EQ(0, Counted::s_Live);
}

TEST(DynamicArray, SwapExchangesEverythingIncludingTheLabel)
{
    int outside[2] = {7, 8};
    dynamic_array<int> a(MemLabelIdentifier::Audio);
    a.push_back(1);
    dynamic_array<int> b(MemLabelIdentifier::Physics);
    b.assign_external(outside, outside + 2);
    a.swap(b);
    EXPECT_EQ(MemLabelIdentifier::Physics, a.get_label());
    EXPECT_FALSE(a.owns_data());
    EXPECT_EQ(outside, a.data());
    EXPECT_EQ(MemLabelIdentifier::Audio, b.get_label());
    EXPECT_TRUE(b.owns_data());
    ASSERT_EQ(1u, b.size());
    EXPECT_EQ(1, b[0]);
}

TEST(DynamicArray, AlignmentArgumentAlignsStorage)
{
    dynamic_array<float, 64> a;
    for (int i = 0; i < 20; ++i)
    {
        a.push_back(1.0f);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a.data()) % 64);
    }
}
