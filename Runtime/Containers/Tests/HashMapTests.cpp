#include "Runtime/Containers/HashMap.h"
#include "Runtime/Utilities/BasicString.h"
#include <gtest/gtest.h>
#include <xxhash.h>
#include <vector>

namespace
{
// Every key lands on bucket 0, so the probe sequence itself becomes visible.
struct CollidingHash
{
    uint32_t operator()(int32_t) const { return 0; }
};

// Index of the bucket holding key.
template<typename Map, typename Key>
size_t IndexOf(Map& map, const Key& key, const typename Map::Bucket* first)
{
    return static_cast<size_t>(map.Find(key).operator->() - first);
}

template<typename Map>
const typename Map::Bucket* FirstBucket(Map& map)
{
    return map.end().operator->() - map.GetBucketCount();
}
}

TEST(HashMap, EmptyMapSharesOneBucketAndAllocatesNothing)
{
    HashMap<int32_t, int32_t> map;
    EXPECT_EQ(MemLabelIdentifier::HashMap, map.GetLabel());
    EXPECT_EQ(0u, map.GetBucketCount());
    EXPECT_EQ(0u, map.GetFreeCount());
    EXPECT_TRUE(map.Find(5) == map.end());
    EXPECT_FALSE(map.Erase(5));
    EXPECT_TRUE(map.begin() == map.end());

    HashMap<int32_t, int32_t> other(MemLabelIdentifier::Physics);
    other.Insert(1, 1);
    other.Clear();
    EXPECT_EQ(0u, other.GetBucketCount());
    EXPECT_EQ(0u, other.size());
    EXPECT_EQ(MemLabelIdentifier::Physics, other.GetLabel());
    EXPECT_TRUE(other.Find(1) == other.end());
}

TEST(HashMap, GrowsToSixtyFourThenDoublesAtTwoThirds)
{
    HashMap<int32_t, int32_t> map;
    map.Insert(0, 100);
    EXPECT_EQ(64u, map.GetBucketCount());
    EXPECT_EQ(41u, map.GetFreeCount());
    for (int32_t i = 1; i < 42; ++i)
        map.Insert(i, 100 + i);
    EXPECT_EQ(64u, map.GetBucketCount());
    EXPECT_EQ(0u, map.GetFreeCount());
    map.Insert(42, 142);
    EXPECT_EQ(128u, map.GetBucketCount());
    EXPECT_EQ(85u - 43u, map.GetFreeCount());
    for (int32_t i = 0; i < 43; ++i)
    {
        HashMap<int32_t, int32_t>::iterator it = map.Find(i);
        ASSERT_TRUE(it != map.end()) << i;
        EXPECT_EQ(100 + i, it->value);
    }
    EXPECT_TRUE(map.Find(43) == map.end());
}

// A pre-sized map holds two thirds of its buckets before it first grows.
TEST(HashMap, PreSizedMapTakesTwoThirdsWithoutGrowing)
{
    const struct
    {
        uint32_t asked;
        uint32_t buckets;
    } cases[] = {{0, 64}, {64, 64}, {65, 128}, {65536, 65536}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        HashMap<int32_t, int32_t> map(c.asked, MemLabelIdentifier::Physics);
        EXPECT_EQ(MemLabelIdentifier::Physics, map.GetLabel());
        EXPECT_EQ(c.buckets, map.GetBucketCount());
        EXPECT_EQ(2 * c.buckets / 3, map.GetFreeCount());
        for (uint32_t i = 0; i < 2 * c.buckets / 3; ++i)
            map.Insert(int32_t(i), 0);
        EXPECT_EQ(c.buckets, map.GetBucketCount());
        map.Insert(-1, 0);
        EXPECT_EQ(2 * c.buckets, map.GetBucketCount());
    }
}

TEST(HashMap, InsertOfAPresentKeyKeepsItsValue)
{
    HashMap<int32_t, int32_t> map;
    const std::pair<HashMap<int32_t, int32_t>::iterator, bool> first = map.Insert(7, 1);
    EXPECT_TRUE(first.second);
    const std::pair<HashMap<int32_t, int32_t>::iterator, bool> again = map.Insert(7, 2);
    EXPECT_FALSE(again.second);
    EXPECT_TRUE(first.first == again.first);
    EXPECT_EQ(1, again.first->value);
    EXPECT_EQ(1u, map.size());

    // With no free bucket left the check still runs first and grows the table.
    for (int32_t i = 0; map.GetFreeCount() != 0; ++i)
        map.Insert(1000 + i, 0);
    const std::pair<HashMap<int32_t, int32_t>::iterator, bool> grown = map.Insert(7, 3);
    EXPECT_FALSE(grown.second);
    EXPECT_EQ(128u, map.GetBucketCount());
    EXPECT_EQ(1, grown.first->value);
}

TEST(HashMap, FindOrInsertCreatesDefaultValues)
{
    HashMap<int32_t, int32_t> ints;
    EXPECT_EQ(0, ints[3]);
    ints[3] = 9;
    EXPECT_EQ(9, ints.FindOrInsert(3));
    EXPECT_EQ(1u, ints.size());
    EXPECT_EQ(41u, ints.GetFreeCount());

    HashMap<void*, void*> pointers;
    EXPECT_EQ(nullptr, pointers[&ints]);

    HashMap<int32_t, basic_string> strings;
    EXPECT_TRUE(strings[1].empty());
    strings[1] = "one";
    EXPECT_STREQ("one", strings[1].c_str());
}

TEST(HashMap, MarkersCacheTheKeyHashAndChooseTheHomeBucket)
{
    // The low marker bits never choose the bucket: the mask is scaled by the bucket unit.
    int32_t target = 0;
    HashMap<int32_t, int32_t> ints;         // 12-byte buckets, unit 4
    HashMap<int32_t, void*> intPointers;    // 16-byte buckets, unit 16
    HashMap<void*, void*> pointers;         // 24-byte buckets, unit 8
    ints.Insert(12345, 1);
    intPointers.Insert(12345, nullptr);
    pointers.Insert(&target, nullptr);

    const uint32_t intHash = HashMapIntegerHash(12345);
    EXPECT_EQ(intHash & ~3u, ints.begin()->marker);
    EXPECT_EQ((intHash >> 2) & 63, IndexOf(ints, 12345, FirstBucket(ints)));
    EXPECT_EQ(intHash & ~3u, intPointers.begin()->marker);
    EXPECT_EQ((intHash >> 4) & 63, IndexOf(intPointers, 12345, FirstBucket(intPointers)));

    const uint32_t pointerHash = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&target) * 0x106689d45497fdb5ull);
    EXPECT_EQ(pointerHash & ~3u, pointers.begin()->marker);
    void* key = &target;
    EXPECT_EQ((pointerHash >> 3) & 63, IndexOf(pointers, key, FirstBucket(pointers)));

    HashMap<uint64_t, int32_t, Hash64HighBitsFunctor> hashed;
    hashed.Insert(0xABCD1237FFFFFFFFull, 1);
    EXPECT_EQ(0xABCD1234u, hashed.begin()->marker);

    // Jenkins' published integer hash.
    const uint32_t zero = HashMapIntegerHash(0);
    EXPECT_EQ(0x6B4ED927u, zero);
}

TEST(HashMap, StringKeysHashTheirBytesWithXXH32)
{
    HashMap<basic_string, int32_t> map;
    const char* const texts[] = {"", "a", "exactly15chars!", "a string long enough to live on the heap"};
    for (int32_t i = 0; i < 4; ++i)
        map.Insert(basic_string(texts[i]), i);
    for (HashMap<basic_string, int32_t>::iterator it = map.begin(); it != map.end(); ++it)
        EXPECT_EQ(XXH32(it->key.data(), it->key.size(), 0x8f37154b) & ~3u, it->marker) << it->key.c_str();

    // Equal text finds the entry whatever storage the lookup key uses.
    static const char kBorrowed[] = "a string long enough to live on the heap";
    const basic_string borrowed(core::kBorrowText, kBorrowed, MemLabelIdentifier::Default);
    ASSERT_TRUE(map.Find(borrowed) != map.end());
    EXPECT_EQ(3, map.Find(borrowed)->value);
    EXPECT_EQ(2, map.Find(basic_string("exactly15chars!", MemLabelIdentifier::TempAlloc))->value);
    EXPECT_TRUE(map.Find(basic_string("A")) == map.end());
}

TEST(HashMap, OwningKeysAndValuesSurviveRehashesAndErasure)
{
    HashMap<basic_string, basic_string> map;
    char text[64];
    for (int i = 0; i < 300; ++i)
    {
        snprintf(text, sizeof(text), "key number %d with some padding", i);
        map.Insert(basic_string(text), basic_string(text + 4));
    }
    for (int i = 0; i < 300; i += 2)
    {
        snprintf(text, sizeof(text), "key number %d with some padding", i);
        EXPECT_TRUE(map.Erase(basic_string(text)));
    }
    map.Insert(basic_string("late"), basic_string("entry"));
    for (int i = 0; i < 300; ++i)
    {
        snprintf(text, sizeof(text), "key number %d with some padding", i);
        HashMap<basic_string, basic_string>::iterator it = map.Find(basic_string(text));
        if (i % 2 == 0)
            EXPECT_TRUE(it == map.end()) << text;
        else
        {
            ASSERT_TRUE(it != map.end()) << text;
            EXPECT_STREQ(text + 4, it->value.c_str());
        }
    }
    EXPECT_EQ(151u, map.size());
}

TEST(HashMap, ProbesTriangularlyAndPassesDeletedBuckets)
{
    HashMap<int32_t, int32_t, CollidingHash> map;
    for (int32_t k = 0; k < 11; ++k)
        map.Insert(k, k);
    const HashMap<int32_t, int32_t, CollidingHash>::Bucket* first = FirstBucket(map);
    for (int32_t k = 0; k < 11; ++k)
        EXPECT_EQ(static_cast<size_t>(k * (k + 1) / 2) % 64, IndexOf(map, k, first)) << k;

    // Lookups pass over a deleted bucket; the next insertion takes the first one it passed.
    const uint32_t freeBefore = map.GetFreeCount();
    EXPECT_TRUE(map.Erase(1));
    EXPECT_TRUE(map.Erase(3));
    EXPECT_EQ(9, map.Find(9)->value);
    EXPECT_TRUE(map.Find(1) == map.end());
    map.Insert(100, 100);
    EXPECT_EQ(1u, IndexOf(map, 100, first));
    EXPECT_EQ(freeBefore, map.GetFreeCount());
    map[101] = 101;
    EXPECT_EQ(6u, IndexOf(map, 101, first)); // bucket of key 3
    EXPECT_EQ(freeBefore, map.GetFreeCount());
    EXPECT_EQ(11u, map.size());

    // An erased key comes back into its own bucket.
    HashMap<int32_t, int32_t> plain;
    plain.Insert(5, 5);
    const size_t index = IndexOf(plain, 5, FirstBucket(plain));
    plain.Erase(5);
    plain.Insert(5, 6);
    EXPECT_EQ(index, IndexOf(plain, 5, FirstBucket(plain)));
    EXPECT_EQ(41u, plain.GetFreeCount());
}

TEST(HashMap, MassErasureRehashesToTheSameOrHalfSize)
{
    struct Case { int32_t filled; int32_t kept; uint32_t bucketsBefore; uint32_t bucketsAfter; };
    const Case cases[] = {
        {42, 2, 64, 64},        // half would be 32: never below 64
        {682, 100, 1024, 512},  // n / 3 >= 2s: half
        {682, 200, 1024, 1024}, // 2s below two thirds: same size
        {682, 341, 1024, 2048}, // 2s at two thirds: grows
    };
    for (const Case& c : cases)
    {
        HashMap<int32_t, int32_t> map;
        for (int32_t i = 0; i < c.filled; ++i)
            map.Insert(i, i);
        ASSERT_EQ(c.bucketsBefore, map.GetBucketCount());
        ASSERT_EQ(0u, map.GetFreeCount());
        for (int32_t i = c.kept; i < c.filled; ++i)
            ASSERT_TRUE(map.Erase(i));
        EXPECT_EQ(c.bucketsBefore, map.GetBucketCount()) << "erasure never shrinks";

        map.Insert(-1, -1);
        EXPECT_EQ(c.bucketsAfter, map.GetBucketCount()) << "kept " << c.kept;
        EXPECT_EQ(2 * c.bucketsAfter / 3 - static_cast<uint32_t>(c.kept + 1), map.GetFreeCount());
        for (int32_t i = -1; i < c.filled; ++i)
            EXPECT_EQ(i < c.kept, map.Find(i) != map.end()) << i;
    }
}

TEST(HashMap, ArgumentsFromTheTableSurviveTheResize)
{
    HashMap<int32_t, basic_string> map;
    for (int32_t i = 0; i < 42; ++i)
        map.Insert(i, basic_string("a value long enough for a heap block"));
    ASSERT_EQ(0u, map.GetFreeCount());
    const basic_string& inside = map.Find(3)->value;
    map.Insert(1000, inside);
    EXPECT_STREQ("a value long enough for a heap block", map.Find(1000)->value.c_str());

    // A value of the table used as a new key while the table must grow.
    HashMap<basic_string, basic_string> byName;
    char text[32];
    for (int32_t i = 0; i < 42; ++i)
    {
        snprintf(text, sizeof(text), "name %d", i);
        byName.Insert(basic_string(text), basic_string("a value long enough for a heap block"));
    }
    ASSERT_EQ(0u, byName.GetFreeCount());
    byName[byName.Find(basic_string("name 3"))->value] = basic_string("new");
    EXPECT_EQ(128u, byName.GetBucketCount());
    EXPECT_STREQ("new", byName.Find(basic_string("a value long enough for a heap block"))->value.c_str());
}

TEST(HashMap, MoveLeavesTheSourceEmpty)
{
    HashMap<int32_t, int32_t> a(MemLabelIdentifier::Physics);
    a.Insert(1, 2);
    HashMap<int32_t, int32_t> b(static_cast<HashMap<int32_t, int32_t>&&>(a));
    EXPECT_EQ(2, b.Find(1)->value);
    EXPECT_EQ(MemLabelIdentifier::Physics, b.GetLabel());
    EXPECT_EQ(0u, a.GetBucketCount());
    EXPECT_TRUE(a.Find(1) == a.end());
    a.Insert(3, 4);
    EXPECT_EQ(4, a.Find(3)->value);

    HashMap<int32_t, int32_t> c;
    c = static_cast<HashMap<int32_t, int32_t>&&>(b);
    EXPECT_EQ(2, c.Find(1)->value);
    EXPECT_EQ(0u, b.size());
}
