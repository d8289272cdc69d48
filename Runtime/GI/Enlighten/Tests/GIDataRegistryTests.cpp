// The GI data registry: pending records by request, the commit into the live tables, removals
// against wanted sets and the kit's contents, a loading thread beside the main thread; and the
// sorted GUID sets it compares with.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <random>
#include <set>
#include <thread>
#include <vector>
#include "Runtime/GI/Enlighten/GIDataRegistry.h"
#include "Runtime/GI/Enlighten/SortedGuidSet.h"
#include "Runtime/GI/Enlighten/Tests/GIDataTestSupport.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Runtime/Utilities/Tests/HashVectors.h"

using gitest::Guid;

namespace
{
// A record that holds one kit block, so its destruction shows in the kit's counts.
RadiosityData System(const Hash128& guid, int32_t width = 1)
{
    RadiosityData data;
    data.systemGuid = guid;
    data.systemCore = Enlighten::CreateRecord<Enlighten::RadSystemCore>();
    data.systemCore->header.outputWidth = width;
    return data;
}

ProbeSetData ProbeSet(const Hash128& guid)
{
    ProbeSetData data;
    data.probeSetGuid = guid;
    data.probeSet = Enlighten::CreateRecord<Enlighten::RadProbeSetCore>();
    return data;
}

int64_t LiveCores()
{
    return Geo::GetLiveAllocationCount("RadSystemCore");
}

class KitHolding : public IGIKitContents
{
public:
    bool IsSystemInKit(const Hash128& hash) const override { return std::find(systems.begin(), systems.end(), hash) != systems.end(); }
    bool IsProbeSetInKit(const Hash128& hash) const override { return std::find(probeSets.begin(), probeSets.end(), hash) != probeSets.end(); }
    std::vector<Hash128> systems, probeSets;
};

std::vector<Hash128> Keys(SortedGuidSet& set)
{
    const dynamic_array<Hash128>& keys = set.GetSortedKeys();
    return std::vector<Hash128>(keys.begin(), keys.end());
}

Hash128 RandomGuid(std::mt19937_64& random)
{
    // Few distinct values, so the sets overlap.
    return Hash128(random() % 7, random() % 5);
}
} // namespace

TEST(GIDataRegistry, TheFirstRecordOfAGuidStaysLiveAndTheSecondIsDestroyed)
{
    gitest::KitAllocationsReturn returned;
    GIDataRegistry registry;
    const Hash128 a = Guid(1, 0x10), b = Guid(2, 0x20);
    registry.AddPendingSystem(7, System(a, 11));
    registry.AddPendingSystem(7, System(a, 22));
    registry.AddPendingSystem(7, System(b));
    registry.AddPendingProbeSet(7, ProbeSet(a));
    registry.AddPendingSystem(8, System(Guid(3, 0x30)));
    EXPECT_EQ(nullptr, registry.FindSystem(a)) << "pending is not live";
    EXPECT_EQ(4, LiveCores());

    registry.CommitPending(7);
    EXPECT_EQ(3, LiveCores()) << "the second record of a is gone";
    ASSERT_NE(nullptr, registry.FindSystem(a));
    EXPECT_EQ(11, registry.FindSystem(a)->systemCore->header.outputWidth);
    ASSERT_NE(nullptr, registry.FindSystemInputWorkspace(b));
    EXPECT_EQ(&registry.FindSystem(b)->inputWorkspace, registry.FindSystemInputWorkspace(b));
    EXPECT_EQ(nullptr, registry.FindSystemInputWorkspace(Guid(3, 0x30)));
    EXPECT_NE(nullptr, registry.FindProbeSet(a));
    EXPECT_EQ(nullptr, registry.FindProbeSet(b));
    EXPECT_EQ((std::vector<Hash128>{a, b}), Keys(registry.GetLiveSystems()));

    // Committing again, or a request with nothing pending, changes nothing; so does removing a GUID
    // that is not live.
    const Hash128 before = registry.GetLiveSystems().GetCombinedHash();
    registry.CommitPending(7);
    registry.CommitPending(99);
    registry.RemoveSystem(Guid(9, 0x90));
    registry.RemoveProbeSet(b);
    EXPECT_EQ(before, registry.GetLiveSystems().GetCombinedHash());
    EXPECT_EQ(3, LiveCores());
    EXPECT_NE(nullptr, registry.FindProbeSet(a));

    registry.RemoveSystem(a);
    EXPECT_EQ(nullptr, registry.FindSystem(a));
    EXPECT_EQ((std::vector<Hash128>{b}), Keys(registry.GetLiveSystems()));
    registry.Clear();
    EXPECT_EQ(0, LiveCores()) << "live and pending records";
    EXPECT_EQ(Hash128(), registry.GetLiveSystems().GetCombinedHash());
}

TEST(GIDataRegistry, RemovalsFollowTheWantedSetAndWhatTheKitHolds)
{
    gitest::KitAllocationsReturn returned;
    GIDataRegistry registry;
    const Hash128 guids[4] = {Guid(4, 0), Guid(1, 0), Guid(3, 0), Guid(2, 0)};
    for (const Hash128& guid : guids)
    {
        registry.AddPendingSystem(1, System(guid));
        registry.AddPendingProbeSet(1, ProbeSet(guid));
    }
    registry.CommitPending(1);

    // The live set itself as the wanted set: equal hashes, nothing removed.
    SortedGuidSet wanted;
    for (const Hash128& guid : guids)
        wanted.Add(guid);
    EXPECT_EQ(0, registry.RemoveSystemsNotIn(wanted));
    EXPECT_EQ(4, LiveCores());

    wanted.Remove(guids[1]);
    wanted.Remove(guids[0]);
    wanted.Add(Guid(9, 9)); // wanted, not loaded: nothing to remove for it
    EXPECT_EQ(2, registry.RemoveSystemsNotIn(wanted));
    EXPECT_EQ((std::vector<Hash128>{guids[3], guids[2]}), Keys(registry.GetLiveSystems()));
    EXPECT_EQ(2, LiveCores());

    KitHolding kit;
    kit.systems = {guids[2]};
    kit.probeSets = {guids[0], guids[1]};
    EXPECT_EQ(1, registry.RemoveUnusedSystems(kit));
    EXPECT_EQ((std::vector<Hash128>{guids[2]}), Keys(registry.GetLiveSystems()));
    EXPECT_EQ(2, registry.RemoveUnusedProbeSets(kit));
    EXPECT_EQ((std::vector<Hash128>{guids[1], guids[0]}), Keys(registry.GetLiveProbeSets()));
    SortedGuidSet none;
    EXPECT_EQ(2, registry.RemoveProbeSetsNotIn(none));
    EXPECT_EQ(Hash128(), registry.GetLiveProbeSets().GetCombinedHash());
    registry.RemoveSystem(guids[2]);
    EXPECT_TRUE(registry.GetLiveSystems().empty());
    EXPECT_EQ(Hash128(), registry.GetLiveSystems().GetCombinedHash()) << "the only live system removed";
}

TEST(GIDataRegistry, ALoadingThreadAddsWhileTheMainThreadCommitsAndLooksUp)
{
    gitest::KitAllocationsReturn returned;
    GIDataRegistry registry;
    constexpr int kRecords = 1000;
    std::atomic<int> added{0};
    std::thread loader([&] {
        for (int i = 0; i < kRecords; ++i)
        {
            registry.AddPendingSystem(uint32_t(i % 8), System(Hash128(uint64_t(i), 1)));
            added.store(i + 1, std::memory_order_release);
        }
    });
    int found = 0;
    while (added.load(std::memory_order_acquire) < kRecords)
    {
        for (uint32_t request = 0; request < 8; ++request)
            registry.CommitPending(request);
        found += registry.FindSystem(Hash128(0, 1)) != nullptr ? 1 : 0;
    }
    loader.join();
    registry.WaitForAccess();
    for (uint32_t request = 0; request < 8; ++request)
        registry.CommitPending(request);
    EXPECT_EQ(size_t(kRecords), registry.GetLiveSystems().size());
    EXPECT_NE(nullptr, registry.FindSystem(Hash128(kRecords - 1, 1)));
    registry.Clear();
    (void)found;
}

TEST(SortedGuidSet, TheCombinedHashChainsTheSortedKeysFromZero)
{
    SortedGuidSet set;
    EXPECT_EQ(Hash128(), set.GetCombinedHash());
    Hash128 key;
    for (size_t i = 0; i < 16; ++i)
        key.hashData.u8[i] = HashVectorPatternByte(i);
    set.Add(key);
    const HashVector& sixteen = kHashVectors[16];
    ASSERT_EQ(16u, sixteen.length);
    EXPECT_EQ(Hash128(sixteen.spookyFirst, sixteen.spookySecond), set.GetCombinedHash());

    // Insertion order and repeats do not matter; the chain runs in ascending order.
    const Hash128 a(1, 9), b(2, 0), c(2, 1);
    SortedGuidSet forward, backward;
    for (const Hash128& k : {a, b, c})
        forward.Add(k);
    for (const Hash128& k : {c, b, b, a})
        backward.Add(k);
    EXPECT_EQ(forward.GetCombinedHash(), backward.GetCombinedHash());
    EXPECT_EQ(3u, backward.GetSortedKeys().size());
    Hash128 chained;
    for (const Hash128& k : {a, b, c})
        SpookyHash128(&k, 16, &chained.hashData.u64[0], &chained.hashData.u64[1]);
    EXPECT_EQ(chained, forward.GetCombinedHash());
    backward.Remove(b);
    EXPECT_NE(forward.GetCombinedHash(), backward.GetCombinedHash());
    EXPECT_FALSE(backward.Contains(b));
    EXPECT_TRUE(backward.Contains(c));

    // A map hashes its keys only.
    SortedGuidMap map;
    map.Add(c, Hash128(5, 5));
    map.Add(a, Hash128(6, 6));
    map.Add(b, Hash128(7, 7));
    EXPECT_EQ(forward.GetCombinedHash(), map.GetCombinedHash());
    ASSERT_NE(nullptr, map.Find(a));
    EXPECT_EQ(Hash128(6, 6), *map.Find(a));
    map.Remove(a);
    EXPECT_EQ(nullptr, map.Find(a));
}

TEST(SortedGuidSet, DiffSetsEqualsSetDifferenceBothWays)
{
    std::mt19937_64 random(5);
    for (int round = 0; round < 200; ++round)
    {
        SortedGuidSet current, wanted;
        SortedGuidMap currentMap;
        std::set<Hash128, Hash128KeyLess> currentKeys, wantedKeys;
        for (int i = int(random() % 12); i > 0; --i)
        {
            const Hash128 key = RandomGuid(random);
            current.Add(key);
            currentMap.Add(key, Hash128(key.hashData.u64[1], key.hashData.u64[0]));
            currentKeys.insert(key);
        }
        for (int i = int(random() % 12); i > 0; --i)
        {
            const Hash128 key = RandomGuid(random);
            wanted.Add(key);
            wantedKeys.insert(key);
        }
        std::vector<Hash128> removedExpected, addedExpected;
        std::set_difference(currentKeys.begin(), currentKeys.end(), wantedKeys.begin(), wantedKeys.end(), std::back_inserter(removedExpected), Hash128KeyLess());
        std::set_difference(wantedKeys.begin(), wantedKeys.end(), currentKeys.begin(), currentKeys.end(), std::back_inserter(addedExpected), Hash128KeyLess());

        dynamic_array<Hash128> removed, added;
        const int32_t count = DiffSets(current, wanted, removed, added);
        EXPECT_EQ(int32_t(removedExpected.size() + addedExpected.size()), count);
        EXPECT_EQ(removedExpected, std::vector<Hash128>(removed.begin(), removed.end()));
        EXPECT_EQ(addedExpected, std::vector<Hash128>(added.begin(), added.end()));

        dynamic_array<SortedGuidMap::Entry> removedEntries;
        EXPECT_EQ(count, DiffSets(currentMap, wanted, removedEntries, added));
        ASSERT_EQ(removedExpected.size(), removedEntries.size());
        for (size_t i = 0; i < removedEntries.size(); ++i)
        {
            EXPECT_EQ(removedExpected[i], removedEntries[i].key);
            EXPECT_EQ(Hash128(removedExpected[i].hashData.u64[1], removedExpected[i].hashData.u64[0]), removedEntries[i].value) << "whole entries";
        }
    }
}
