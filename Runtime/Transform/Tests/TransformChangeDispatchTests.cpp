#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

using namespace TransformTest;

namespace
{
constexpr uint32_t kAll = 0x1FF;

// Every slot watched by the systems, as a storage built by the transforms would be.
void Watch(TransformHierarchy& h, uint64_t systems)
{
    for (uint32_t i = 0; i < h.deepChildCounts[0]; ++i)
        h.systemInterested[i] |= systems;
    h.combinedSystemInterest |= systems;
}

using Entry = std::pair<const TransformHierarchy*, uint32_t>;

// What a gather hands out, in any order.
struct Gathered
{
    std::mutex mutex;
    std::vector<std::tuple<const TransformHierarchy*, uint32_t, uint64_t>> entries;
    std::set<uint32_t> jobIndices;
    int finishedCalls = 0;

    static void Callback(void* self, uint32_t jobIndex, const TransformAccess* transforms, const uint64_t* bits, uint32_t count)
    {
        Gathered& g = *static_cast<Gathered*>(self);
        std::lock_guard<std::mutex> lock(g.mutex);
        EXPECT_LE(count, 32u);
        g.jobIndices.insert(jobIndex);
        for (uint32_t i = 0; i < count; ++i)
            g.entries.emplace_back(transforms[i].hierarchy, transforms[i].index, bits[i]);
    }
    static void Finished(void* self) { ++static_cast<Gathered*>(self)->finishedCalls; }

    std::set<Entry> Transforms() const
    {
        std::set<Entry> result;
        for (const auto& e : entries)
            result.emplace(std::get<0>(e), std::get<1>(e));
        return result;
    }
};

std::set<Entry> AsSet(const dynamic_array<TransformAccess>& transforms)
{
    std::set<Entry> result;
    for (const TransformAccess& access : transforms)
        result.emplace(access.hierarchy, access.index);
    return result;
}

void ExpectQueueConsistent(const TransformChangeDispatch& dispatch)
{
    const dynamic_array<TransformHierarchy*>& queue = dispatch.GetQueuedHierarchies();
    for (size_t i = 0; i < queue.size(); ++i)
        EXPECT_EQ(queue[i]->changeDispatchIndex, static_cast<int32_t>(i));
}
} // namespace

TEST(TransformChangeDispatch, RegistrationIsLimitedTo64AndReusesTheLowestFreeHandle)
{
    TransformChangeDispatch dispatch;
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(dispatch.RegisterSystem(("system" + std::to_string(i)).c_str(), 1u << (i % 9)), i);

    {
        LogCollector log;
        EXPECT_EQ(dispatch.RegisterSystem("one too many", 1), -1);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Only up to 64 systems are supported in TransformChangeDispatch"});
    }

    // Kind n holds the systems i with i % 9 == n.
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(1u << 4), (uint64_t(1) << 4) | (uint64_t(1) << 13) | (uint64_t(1) << 22) | (uint64_t(1) << 31) | (uint64_t(1) << 40) | (uint64_t(1) << 49) | (uint64_t(1) << 58));

    int32_t freed = 40, alsoFreed = 13;
    dispatch.UnregisterSystem(freed);
    dispatch.UnregisterSystem(alsoFreed);
    EXPECT_EQ(freed, -1);
    EXPECT_STREQ(dispatch.GetSystemName(40), "");
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(1u << 4) & ((uint64_t(1) << 40) | (uint64_t(1) << 13)), 0u);
    int32_t none = -1;
    dispatch.UnregisterSystem(none);
    EXPECT_EQ(none, -1);

    EXPECT_EQ(dispatch.RegisterSystem("again", 2), 13);
    EXPECT_EQ(dispatch.RegisterSystem("and again", 2), 40);
    EXPECT_STREQ(dispatch.GetSystemName(40), "and again");
    EXPECT_NE(dispatch.GetSystemsInterestedIn(2) & (uint64_t(1) << 40), 0u);
}

TEST(TransformChangeDispatch, HierarchyRegistrationIsLimitedTo31AndReusesFreedEntries)
{
    TransformHierarchyChangeDispatch dispatch;
    for (int32_t i = 0; i < 31; ++i)
        ASSERT_EQ(dispatch.RegisterSystem("system", 4, nullptr), i);
    {
        LogCollector log;
        EXPECT_EQ(dispatch.RegisterSystem("one too many", 4, nullptr), -1);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"TransformHierarchyChangeDispatch only supports up to 31 systems"});
    }
    int32_t freed = 7;
    dispatch.UnregisterSystem(freed);
    EXPECT_EQ(freed, -1);
    EXPECT_EQ(dispatch.GetRegisteredSystems(), 0x7FFFFFFFu & ~(1u << 7));
    EXPECT_EQ(dispatch.RegisterSystem("reused", 8, nullptr), 7);
    EXPECT_STREQ(dispatch.GetSystemName(7), "reused");
}

TEST(TransformChangeDispatch, QueueingKeepsEachStorageOnceAndSkipsHasChangedOnlyMarks)
{
    TransformChangeDispatch dispatch;
    const int32_t hasChanged = dispatch.RegisterSystem("has changed", 7);
    const int32_t system = dispatch.RegisterSystem("system", 1);
    dispatch.SetHasChangedSystem(uint64_t(1) << hasChanged);
    const uint64_t hasChangedBit = uint64_t(1) << hasChanged, systemBit = uint64_t(1) << system;

    StoragePtr a = MakeFlatStorage(3), b = MakeFlatStorage(2), c = MakeFlatStorage(2);
    for (TransformHierarchy* h : {a.get(), b.get(), c.get()})
        Watch(*h, hasChangedBit | systemBit);

    // Nothing marked, then has-changed marks only: not queued.
    dispatch.QueueHierarchyChanges(*a);
    MarkTransformChanged(*a, 1, hasChangedBit);
    dispatch.QueueHierarchyChanges(*a);
    EXPECT_EQ(a->changeDispatchIndex, -1);
    EXPECT_TRUE(dispatch.GetQueuedHierarchies().empty());
    EXPECT_EQ(dispatch.GetChangedSystems(), hasChangedBit);

    for (TransformHierarchy* h : {a.get(), b.get(), c.get()})
    {
        MarkTransformChanged(*h, 1, systemBit);
        dispatch.QueueHierarchyChanges(*h);
        dispatch.QueueHierarchyChanges(*h);
    }
    ASSERT_EQ(dispatch.GetQueuedHierarchies().size(), 3u);
    ExpectQueueConsistent(dispatch);

    // The last storage fills the gap.
    dispatch.DequeueHierarchy(*b);
    dispatch.DequeueHierarchy(*b);
    EXPECT_EQ(b->changeDispatchIndex, -1);
    ASSERT_EQ(dispatch.GetQueuedHierarchies().size(), 2u);
    EXPECT_EQ(dispatch.GetQueuedHierarchies()[1], c.get());
    ExpectQueueConsistent(dispatch);

    // Gathering a system leaves the has-changed marks in place; the storages leave the queue.
    dynamic_array<TransformAccess> out;
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(system, out), 2u);
    EXPECT_EQ(AsSet(out), (std::set<Entry>{ { a.get(), 1 }, { c.get(), 1 } }));
    EXPECT_EQ(a->systemChanged[1], hasChangedBit);
    EXPECT_EQ(b->systemChanged[1], systemBit);
    EXPECT_TRUE(dispatch.GetQueuedHierarchies().empty());
    EXPECT_EQ(a->changeDispatchIndex, -1);
}

TEST(TransformChangeDispatch, GatherCompactsTheQueueOfKeptStorages)
{
    EnsureJobSystem();
    struct Case
    {
        const char* name;
        bool (*keeps)(int i);
    };
    const Case cases[] = {
        { "every second kept", [](int i) { return i % 2 == 1; } },
        { "first half kept", [](int i) { return i < 20; } },
        { "last half kept", [](int i) { return i >= 20; } },
        { "only the last kept", [](int i) { return i == 39; } },
        { "none kept", [](int) { return false; } },
        { "all kept", [](int) { return true; } },
    };
    for (const Case& c : cases)
    {
        std::vector<StoragePtr> storages;
        TransformChangeDispatch dispatch;
        const int32_t a = dispatch.RegisterSystem("A", kAll), b = dispatch.RegisterSystem("B", kAll);
        const uint64_t aBit = uint64_t(1) << a, bBit = uint64_t(1) << b;
        std::set<const TransformHierarchy*> kept;
        for (int i = 0; i < 40; ++i)
        {
            storages.push_back(MakeFlatStorage(1 + i % 3));
            TransformHierarchy& h = *storages.back();
            Watch(h, aBit | bBit);
            MarkTransformChanged(h, 0, aBit);
            if (c.keeps(i))
            {
                MarkTransformChanged(h, h.deepChildCounts[0] - 1, bBit);
                kept.insert(&h);
            }
            dispatch.QueueHierarchyChanges(h);
        }
        ASSERT_EQ(dispatch.GetQueuedHierarchies().size(), 40u);

        dynamic_array<TransformAccess> out;
        EXPECT_EQ(dispatch.GetAndClearChangedTransforms(a, out), 40u) << c.name;

        const dynamic_array<TransformHierarchy*>& queue = dispatch.GetQueuedHierarchies();
        EXPECT_EQ(std::set<const TransformHierarchy*>(queue.begin(), queue.end()), kept) << c.name;
        EXPECT_EQ(queue.size(), kept.size()) << c.name;
        ExpectQueueConsistent(dispatch);
        for (const StoragePtr& h : storages)
        {
            if (kept.count(h.get()) == 0)
            {
                EXPECT_EQ(h->changeDispatchIndex, -1) << c.name;
            }
        }
        EXPECT_EQ(dispatch.GetChangedSystems(), kept.empty() ? 0u : bBit) << c.name;
    }
}

TEST(TransformChangeDispatch, GatherOfOneSystemLeavesTheOthersMarks)
{
    TransformChangeDispatch dispatch;
    const int32_t a = dispatch.RegisterSystem("A", kAll), b = dispatch.RegisterSystem("B", kAll);
    const uint64_t aBit = uint64_t(1) << a, bBit = uint64_t(1) << b;
    StoragePtr h = MakeStorage({ -1, 0, 1, 0 });
    Watch(*h, aBit | bBit);
    MarkTransformChanged(*h, 1, aBit | bBit);
    MarkDescendantsChanged(*h, 1, aBit);
    MarkTransformChanged(*h, 3, bBit);
    dispatch.QueueHierarchyChanges(*h);

    dynamic_array<TransformAccess> out;
    dynamic_array<uint64_t> bits;
    EXPECT_EQ(dispatch.GetAndClearChangedTransformsWithMasks(aBit, out, bits), 2u);
    EXPECT_EQ(AsSet(out), (std::set<Entry>{ { h.get(), 1 }, { h.get(), 2 } }));
    EXPECT_EQ(bits[0], aBit);
    EXPECT_EQ(h->systemChanged[1], bBit);
    EXPECT_EQ(h->systemChanged[3], bBit);
    EXPECT_EQ(h->combinedSystemChanged, bBit);
    EXPECT_EQ(h->changeDispatchIndex, 0);

    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(a, out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(dispatch.HasChanges(bBit));
    EXPECT_FALSE(dispatch.HasChanges(bBit));
    EXPECT_EQ(h->changeDispatchIndex, -1);
}

TEST(TransformChangeDispatch, GatherOfSystemsWithoutChangesCallsOnlyFinished)
{
    TransformChangeDispatch dispatch;
    const int32_t a = dispatch.RegisterSystem("A", kAll), b = dispatch.RegisterSystem("B", kAll);
    StoragePtr h = MakeFlatStorage(2);
    Watch(*h, (uint64_t(1) << a) | (uint64_t(1) << b));

    Gathered emptyQueue;
    dispatch.ForEachChangedTransform(uint64_t(1) << b, &Gathered::Callback, &emptyQueue, &Gathered::Finished);
    EXPECT_EQ(emptyQueue.finishedCalls, 1);

    MarkTransformChanged(*h, 1, uint64_t(1) << a);
    dispatch.QueueHierarchyChanges(*h);
    Gathered other;
    dispatch.ForEachChangedTransform(uint64_t(1) << b, &Gathered::Callback, &other, &Gathered::Finished);
    EXPECT_EQ(other.finishedCalls, 1);
    EXPECT_TRUE(other.entries.empty());
    EXPECT_EQ(h->systemChanged[1], uint64_t(1) << a);
    EXPECT_EQ(h->changeDispatchIndex, 0);
}

TEST(TransformChangeDispatch, GatherUnderManyThreadsHandsOutEveryChangedTransformOnce)
{
    EnsureJobSystem();
    TransformChangeDispatch dispatch;
    const int32_t a = dispatch.RegisterSystem("A", kAll), b = dispatch.RegisterSystem("B", kAll), c = dispatch.RegisterSystem("C", kAll);
    const uint64_t aBit = uint64_t(1) << a, bBit = uint64_t(1) << b, cBit = uint64_t(1) << c;

    std::mt19937 rng(1602);
    std::uniform_int_distribution<int> size(1, 100), mark(0, 7);
    std::vector<StoragePtr> storages;
    std::set<std::tuple<const TransformHierarchy*, uint32_t, uint64_t>> expectedAB;
    std::set<Entry> expectedC;
    for (int i = 0; i < 400; ++i)
    {
        storages.push_back(MakeFlatStorage(static_cast<uint32_t>(size(rng))));
        TransformHierarchy& h = *storages.back();
        // B is not interested in the even storages: marks for it are dropped there.
        Watch(h, aBit | cBit | (i % 2 ? bBit : 0));
        for (uint32_t slot = 0; slot < h.deepChildCounts[0]; ++slot)
        {
            const uint64_t bits = static_cast<uint64_t>(mark(rng));
            MarkTransformChanged(h, slot, (bits & 1 ? aBit : 0) | (bits & 2 ? bBit : 0) | (bits & 4 ? cBit : 0));
            const uint64_t marked = h.systemChanged[slot];
            if (marked & (aBit | bBit))
                expectedAB.emplace(&h, slot, marked & (aBit | bBit));
            if (marked & cBit)
                expectedC.emplace(&h, slot);
        }
        dispatch.QueueHierarchyChanges(h);
    }

    dynamic_array<TransformAccess> out;
    dynamic_array<uint64_t> bits;
    const uint32_t count = dispatch.GetAndClearChangedTransformsWithMasks(aBit | bBit, out, bits);
    ASSERT_EQ(count, expectedAB.size());
    std::set<std::tuple<const TransformHierarchy*, uint32_t, uint64_t>> gathered;
    for (uint32_t i = 0; i < count; ++i)
        gathered.emplace(out[i].hierarchy, out[i].index, bits[i]);
    EXPECT_EQ(gathered, expectedAB);
    ExpectQueueConsistent(dispatch);

    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(c, out), expectedC.size());
    EXPECT_EQ(AsSet(out), expectedC);
    EXPECT_TRUE(dispatch.GetQueuedHierarchies().empty());
    EXPECT_FALSE(dispatch.HasChanges(aBit | bBit | cBit));
}

namespace
{
struct FenceWork
{
    TransformHierarchy* h;
    uint64_t bit;
};

// Job code writing marks into a storage, as animation does.
void MarkEverySlotLater(void* userData)
{
    FenceWork& work = *static_cast<FenceWork*>(userData);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (uint32_t slot = 0; slot < work.h->deepChildCounts[0]; ++slot)
        MarkTransformChanged(*work.h, slot, work.bit);
}
}

TEST(TransformChangeDispatch, GatherWaitsForTheStorageFence)
{
    EnsureJobSystem();
    TransformChangeDispatch dispatch;
    const uint64_t aBit = uint64_t(1) << dispatch.RegisterSystem("A", kAll);
    std::vector<StoragePtr> storages;
    std::vector<FenceWork> work(8);
    for (int i = 0; i < 8; ++i)
    {
        storages.push_back(MakeFlatStorage(40));
        TransformHierarchy& h = *storages.back();
        Watch(h, aBit);
        MarkTransformChanged(h, 0, aBit);
        dispatch.QueueHierarchyChanges(h);
        work[i] = FenceWork{ &h, aBit };
        ScheduleJob(h.fence, &MarkEverySlotLater, &work[i]);
    }

    Gathered gathered;
    dispatch.ForEachChangedTransform(aBit, &Gathered::Callback, &gathered, nullptr);
    EXPECT_EQ(gathered.entries.size(), 8u * 40u);
    for (const StoragePtr& h : storages)
        EXPECT_FALSE(h->fence.IsValid());
}

TEST(TransformChangeDispatch, GatherNeverWritesPastTheUpperBound)
{
    // A storage whose combined interest misses the bits of its marked slots (as slots copied
    // without their interest would) is not counted by the bound.
    TransformChangeDispatch dispatch;
    const int32_t a = dispatch.RegisterSystem("A", kAll);
    const uint64_t aBit = uint64_t(1) << a;
    StoragePtr counted = MakeFlatStorage(4), missed = MakeFlatStorage(6);
    Watch(*counted, aBit);
    for (TransformHierarchy* h : {counted.get(), missed.get()})
    {
        for (uint32_t slot = 0; slot < h->deepChildCounts[0]; ++slot)
            h->systemChanged[slot] = aBit;
        h->combinedSystemChanged = aBit;
        dispatch.QueueHierarchyChanges(*h);
    }
    EXPECT_EQ(dispatch.CountChangedTransformsUpperBound(aBit), 4u);

    LogCollector log;
    dynamic_array<TransformAccess> out;
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(a, out), 4u);
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(log.Count("Changed transforms exceed the upper bound of the gather") > 0, KESTU_ASSERTS_ENABLED != 0);
}

namespace
{
std::vector<std::pair<int, std::vector<uint32_t>>>* s_HierarchyCalls = nullptr;

template<int System>
void RecordHierarchyCall(const TransformAccess* transforms, uint32_t count)
{
    std::vector<uint32_t> slots;
    for (uint32_t i = 0; i < count; ++i)
        slots.push_back(transforms[i].index);
    s_HierarchyCalls->emplace_back(System, slots);
}
}

TEST(TransformChangeDispatch, HierarchyEventsReachTheWatchingSystemsOfTheirKinds)
{
    std::vector<std::pair<int, std::vector<uint32_t>>> calls;
    s_HierarchyCalls = &calls;

    TransformHierarchyChangeDispatch dispatch;
    const int32_t parentSystem = dispatch.RegisterSystem("parent", TransformHierarchyChangeDispatch::kInterestedInParent, &RecordHierarchyCall<0>);
    const int32_t childSystem = dispatch.RegisterSystem("child", TransformHierarchyChangeDispatch::kInterestedInChildHierarchy | TransformHierarchyChangeDispatch::kInterestedInParent, &RecordHierarchyCall<1>);

    // 0 ( 1 ( 2 ( 3 ) ) 4 ): the parent system watches 1, 3 and 4, the child system 0 and 2.
    StoragePtr h = MakeStorage({ -1, 0, 1, 2, 0 });
    for (uint32_t slot : {1u, 3u, 4u})
        dispatch.SetSystemInterested(*h, slot, parentSystem, true);
    for (uint32_t slot : {0u, 2u})
        dispatch.SetSystemInterested(*h, slot, childSystem, true);
    EXPECT_TRUE(dispatch.GetSystemInterested(*h, 3, parentSystem));
    EXPECT_FALSE(dispatch.GetSystemInterested(*h, 3, childSystem));

    struct Case
    {
        const char* name;
        void (*dispatchEvent)(const TransformHierarchyChangeDispatch&, TransformHierarchy&);
        std::vector<std::pair<int, std::vector<uint32_t>>> expected;
    };
    const Case cases[] = {
        { "subtree of 1, kind 4", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchSubtree(s, 1, 4); },
          { { 0, { 1, 3 } }, { 1, { 2 } } } },
        { "whole storage, kind 2", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchSubtree(s, 0, 2); },
          { { 1, { 0, 2 } } } },
        { "parent chain of 3, kind 2", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchParentChain(s, 3, 2); },
          { { 1, { 2, 0 } } } },
        { "parent chain of 3, kind 4", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchParentChain(s, 3, 4); },
          { { 0, { 3, 1 } }, { 1, { 2, 0 } } } },
        { "parent chain of none", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchParentChain(s, -1, 6); }, {} },
        { "transform 4, kind 4", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchTransform(s, 4, 4); },
          { { 0, { 4 } } } },
        { "transform 4, kind 8", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchTransform(s, 4, 8); }, {} },
    };
    for (const Case& c : cases)
    {
        calls.clear();
        c.dispatchEvent(dispatch, *h);
        EXPECT_EQ(calls, c.expected) << c.name;
    }

    // Beyond the stack entries: the whole of a 300-transform storage in one call.
    StoragePtr big = MakeFlatStorage(300);
    for (uint32_t slot = 0; slot < 300; ++slot)
        dispatch.SetSystemInterested(*big, slot, parentSystem, true);
    calls.clear();
    dispatch.DispatchSubtree(*big, 0, 4);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second.size(), 300u);
    EXPECT_EQ(calls[0].second.back(), 299u);
    s_HierarchyCalls = nullptr;
}

// A subtree or chain none of whose transforms a system of the kind watches calls nobody; one
// watcher anywhere in it (the last slot of the subtree, the root of the chain) is reached, also
// after its entry was freed and taken by a system of other kinds.
TEST(TransformChangeDispatch, HierarchyEventsFindTheOnlyWatcherAndFollowReregistration)
{
    std::vector<std::pair<int, std::vector<uint32_t>>> calls;
    s_HierarchyCalls = &calls;
    constexpr uint32_t kDestroy = TransformHierarchyChangeDispatch::kInterestedInDestroy;
    constexpr uint32_t kChild = TransformHierarchyChangeDispatch::kInterestedInChildHierarchy;
    constexpr uint32_t kParent = TransformHierarchyChangeDispatch::kInterestedInParent;

    TransformHierarchyChangeDispatch dispatch;
    dispatch.RegisterSystem("no callback", kDestroy | kChild, nullptr);
    int32_t first = dispatch.RegisterSystem("first", kDestroy | kChild, &RecordHierarchyCall<0>);
    // 0 ( 1 ( 2 ( 3 ) ) 4 ): the system watches only slot 3 (the last of 1's subtree).
    StoragePtr h = MakeStorage({-1, 0, 1, 2, 0});
    dispatch.SetSystemInterested(*h, 3, first, true);
    dispatch.SetSystemInterested(*h, 3, 0, true);

    struct Step
    {
        const char* name;
        void (*dispatchEvent)(const TransformHierarchyChangeDispatch&, TransformHierarchy&);
        std::vector<std::pair<int, std::vector<uint32_t>>> expected;
    };
    auto run = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps)
        {
            calls.clear();
            step.dispatchEvent(dispatch, *h);
            EXPECT_EQ(calls, step.expected) << step.name;
        }
    };
    run({
        {"subtree of 1, destroy", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchSubtree(s, 1, kDestroy); }, {{0, {3}}}},
        {"subtree of 4, destroy", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchSubtree(s, 4, kDestroy); }, {}},
        {"subtree of 1, parent", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchSubtree(s, 1, kParent); }, {}},
        {"chain of 3, child", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchParentChain(s, 3, kChild); }, {{0, {3}}}},
        {"chain of 4, child", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchParentChain(s, 4, kChild); }, {}},
    });

    // The entry is freed and taken again, for the parent kind only; the root now watches.
    dispatch.UnregisterSystem(first);
    dispatch.SetSystemInterested(*h, 3, 1, false);
    ASSERT_EQ(dispatch.RegisterSystem("second", kParent, &RecordHierarchyCall<1>), 1);
    dispatch.SetSystemInterested(*h, 0, 1, true);
    run({
        {"whole storage, destroy", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchSubtree(s, 0, kDestroy); }, {}},
        {"whole storage, parent", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchSubtree(s, 0, kParent); }, {{1, {0}}}},
        {"chain of 3, parent", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchParentChain(s, 3, kParent); }, {{1, {0}}}},
        {"chain of 3, child", [](const TransformHierarchyChangeDispatch& d, TransformHierarchy& s) { d.DispatchParentChain(s, 3, kChild); }, {}},
    });
    s_HierarchyCalls = nullptr;
}
