#include <cstdint>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

using namespace serializetest;

namespace
{
typedef std::pair<int32_t, int64_t> Key;

SerializedObjectIdentifier Identifier(const Key& key)
{
    return SerializedObjectIdentifier{key.first, key.second};
}

// What the remapper must answer, kept in ordered maps.
struct RemapperModel
{
    std::map<Key, int32_t> ids;
    std::map<int32_t, Key> keys;
    int32_t highest = 0;

    int32_t GetOrCreate(const Key& key)
    {
        if (key.first == -1)
            return 0;
        auto found = ids.find(key);
        if (found != ids.end())
            return found->second;
        highest += 2;
        ids[key] = highest;
        keys[highest] = key;
        return highest;
    }

    void Remove(int32_t id)
    {
        auto found = keys.find(id);
        if (found == keys.end())
            return;
        ids.erase(found->second);
        keys.erase(found);
    }
};

void ExpectLookup(const Remapper& remapper, const RemapperModel& model, int32_t id)
{
    SerializedObjectIdentifier identifier;
    const bool found = remapper.InstanceIDToSerializedObjectIdentifier(id, identifier);
    auto expected = model.keys.find(id);
    if (expected == model.keys.end())
    {
        EXPECT_FALSE(found) << id;
        EXPECT_EQ(-1, identifier.serializedFileIndex) << id;
        EXPECT_EQ(0, identifier.localIdentifierInFile) << id;
        return;
    }
    EXPECT_TRUE(found) << id;
    EXPECT_EQ(expected->second.first, identifier.serializedFileIndex) << id;
    EXPECT_EQ(expected->second.second, identifier.localIdentifierInFile) << id;
}
}

// Namings, removals, renamings and lookups of absent IDs, mixed, while the maps grow from empty
// past several thousand entries and are rehashed with many removed entries in them.
TEST(Remapper, AnswersAsOrderedMapsThroughGrowthAndRemoval)
{
    ErrorCapture errors;
    Remapper remapper;
    RemapperModel model;
    uint32_t random = 12345;
    auto next = [&random](uint32_t range) {
        random = random * 1664525u + 1013904223u;
        return (random >> 8) % range;
    };
    // Local IDs spread far apart, and a file index of -1 now and then.
    auto pick = [&next]() {
        const int32_t file = int32_t(next(6)) - 1;
        const int64_t local = int64_t(next(4000)) * 7919 - 3 * 7919;
        return Key(file, local);
    };
    for (int step = 0; step < 40000; ++step)
    {
        const uint32_t what = next(100);
        if (what < 55)
        {
            const Key key = pick();
            ASSERT_EQ(model.GetOrCreate(key), remapper.GetOrCreateInstanceID(Identifier(key))) << step;
        }
        else if (what < 80 && !model.keys.empty())
        {
            // Mostly an ID that is mapped, sometimes one that never was or no longer is.
            int32_t id = int32_t(next(uint32_t(model.highest) + 8)) - 4;
            if (next(4) != 0)
            {
                auto mapped = model.keys.lower_bound(id);
                id = mapped != model.keys.end() ? mapped->first : model.keys.begin()->first;
            }
            remapper.Remove(id);
            model.Remove(id);
        }
        else
            ExpectLookup(remapper, model, int32_t(next(uint32_t(model.highest) + 8)) - 4);
        if (step == 20000)
        {
            // Empty the maps, then start filling them again with fresh IDs.
            while (!model.keys.empty())
            {
                const int32_t id = model.keys.begin()->first;
                remapper.Remove(id);
                model.Remove(id);
            }
        }
    }
    for (const auto& entry : model.ids)
        EXPECT_EQ(entry.second, remapper.GetOrCreateInstanceID(Identifier(entry.first)));
    for (int32_t id = -2; id <= model.highest + 2; ++id)
        ExpectLookup(remapper, model, id);
    EXPECT_EQ(model.highest, remapper.GetHighestInstanceID());
    EXPECT_TRUE(errors.Errors().empty());
}

// Identifiers of equal hash are different objects: the lookup passes over a bucket of the same
// hash and another identifier. The file index enters the hash shifted 40 bits up, so its bits
// from 24 up drop out, and its low bits meet the local ID's high bits.
TEST(Remapper, IdentifiersWithEqualHashesStayApart)
{
    Remapper remapper;
    const std::vector<Key> keys = {{0, 5}, {1 << 24, 5}, {2 << 24, 5}, {0, int64_t(1) << 40}, {1, 0}, {1 << 24 | 1, 0}};
    for (const Key& key : {keys[1], keys[2]})
        ASSERT_EQ(SerializedObjectIdentifierHash()(Identifier(keys[0])), SerializedObjectIdentifierHash()(Identifier(key)));
    for (const Key& key : {keys[4], keys[5]})
        ASSERT_EQ(SerializedObjectIdentifierHash()(Identifier(keys[3])), SerializedObjectIdentifierHash()(Identifier(key)));
    std::vector<int32_t> ids;
    for (const Key& key : keys)
        ids.push_back(remapper.GetOrCreateInstanceID(Identifier(key)));
    EXPECT_EQ((std::vector<int32_t>{2, 4, 6, 8, 10, 12}), ids);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ(ids[i], remapper.GetOrCreateInstanceID(Identifier(keys[i]))) << i;
        SerializedObjectIdentifier back;
        ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(ids[i], back)) << i;
        EXPECT_EQ(keys[i].first, back.serializedFileIndex) << i;
        EXPECT_EQ(keys[i].second, back.localIdentifierInFile) << i;
    }
    // Forgetting the first of a chain leaves the ones behind it; named again, it takes a new ID.
    remapper.Remove(ids[0]);
    EXPECT_EQ(ids[1], remapper.GetOrCreateInstanceID(Identifier(keys[1])));
    EXPECT_EQ(ids[2], remapper.GetOrCreateInstanceID(Identifier(keys[2])));
    EXPECT_EQ(14, remapper.GetOrCreateInstanceID(Identifier(keys[0])));
    EXPECT_EQ(14, remapper.GetOrCreateInstanceID(Identifier(keys[0])));
}

// The edges of a preallocated range: only local IDs 0 to the largest of the range's own file
// take the range's IDs; everything else is named as usual, above the range.
TEST(Remapper, PreallocatedRangeEdges)
{
    Remapper remapper;
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{5, 3}));
    ASSERT_TRUE(remapper.PreallocateIDs(5, 100));
    const int32_t lowest = 4;
    const int32_t highest = lowest + 200;
    struct Case
    {
        Key key;
        int32_t id;
    };
    const Case cases[] = {
        {{5, 0}, lowest},
        {{5, 1}, lowest + 2},
        {{5, 100}, highest},
        {{5, 3}, lowest + 6}, // named before the range: the range wins while it lasts
        {{5, 101}, highest + 2},
        {{5, -1}, highest + 4},
        {{4, 7}, highest + 6},
        {{-1, 7}, 0},
        {{5, 101}, highest + 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, remapper.GetOrCreateInstanceID(Identifier(c.key))) << c.key.first << " " << c.key.second;
    remapper.ClearPreallocatedIDs();
    // The range's IDs are gone; what was named outside it, and before it, stays.
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{5, 3}));
    EXPECT_EQ(highest + 4, remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{5, -1}));
    EXPECT_EQ(highest + 8, remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{5, 0}));
    SerializedObjectIdentifier back;
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(lowest + 2, back));
}
