#include <gtest/gtest.h>
#include <initializer_list>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

namespace
{
// Distinct valid keys: channel 0 at stream n % 4 with offset and format from n.
VertexChannelsInfo Key(uint32_t n)
{
    VertexChannelsInfo key{};
    key.channels[0] = VertexChannelInfo{uint8_t(n % 4), uint8_t(n % 200), uint8_t(1 + n / 200 % 200), 3};
    key.channels[5] = VertexChannelInfo{0, 12, uint8_t(n / 40000 % 200), 2};
    return key;
}

// Distinct valid keys made almost only of the reserved bytes: every byte 0xFF except channel 0,
// which holds n and two bytes 0xFE.
VertexChannelsInfo NearReservedKey(uint32_t n)
{
    VertexChannelsInfo key;
    std::memset(&key, 0xFF, sizeof(key));
    key.channels[0] = VertexChannelInfo{uint8_t(n), uint8_t(n >> 8), 0xFE, 0xFE};
    return key;
}

// Counts what it creates and destroys.
class CountingCache : public VertexDeclarationCache
{
public:
    explicit CountingCache(bool threaded) : VertexDeclarationCache(threaded) {}
    ~CountingCache() override { Clear(); }
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& key) override
    {
        created.fetch_add(1);
        return KESTU_NEW(VertexDeclarationGLES, MemLabelIdentifier::GfxDevice, key);
    }
    void DestroyVertexDecl(VertexDeclaration* declaration) override
    {
        destroyed.fetch_add(1);
        KESTU_DELETE(declaration, MemLabelIdentifier::GfxDevice);
    }
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
};

// Answers each layout with a fresh stand-in declaration and counts the questions.
class LayoutDevice : public GfxDeviceRecorder
{
public:
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo* channels) override
    {
        ++calls;
        declarations.push_back(std::make_unique<VertexDeclaration>(*channels));
        return declarations.back().get();
    }
    int calls = 0;
    std::vector<std::unique_ptr<VertexDeclaration>> declarations;
};
}

TEST(GfxDoubleCache, SeventeenthKeyReplacesTheTableWhichLivesUntilTheNextFrameEnds)
{
    CountingCache cache(true);
    std::vector<VertexDeclaration*> first;
    for (uint32_t n = 0; n < 16; ++n)
        first.push_back(cache.GetVertexDecl(Key(n)));
    EXPECT_EQ(32u, cache.GetDoubleCache().GetBucketCount());
    const auto* oldTable = cache.GetDoubleCache().GetCurrentTable();

    cache.GetVertexDecl(Key(16));
    EXPECT_EQ(64u, cache.GetDoubleCache().GetBucketCount());
    EXPECT_NE(oldTable, cache.GetDoubleCache().GetCurrentTable());
    RunEndOfFrameCallbacks(); // the end of this frame: the old table is still readable
    EXPECT_EQ(16u, oldTable->size());
    EXPECT_NE(oldTable->end(), oldTable->find(Key(3)));
    RunEndOfFrameCallbacks(); // the end of the next frame frees it
    for (uint32_t n = 0; n < 16; ++n)
        EXPECT_EQ(first[n], cache.GetVertexDecl(Key(n))) << n;
    EXPECT_EQ(17, cache.created.load());
}

TEST(GfxDoubleCache, HashIsXXH32OfTheKeyBytes)
{
    const VertexChannelsInfo key = Key(7);
    EXPECT_EQ(size_t(XXH32(&key, 56, 0x8f37154b)), GfxGenericHash<VertexChannelsInfo>()(key));
}

TEST(GfxDoubleCache, ClearDestroysEveryDeclarationOnce)
{
    CountingCache cache(true);
    for (uint32_t n = 0; n < 40; ++n)
        cache.GetVertexDecl(Key(n));
    cache.Clear();
    EXPECT_EQ(40, cache.destroyed.load());
    EXPECT_EQ(0u, cache.GetDoubleCache().GetEntryCount());
    EXPECT_EQ(32u, cache.GetDoubleCache().GetBucketCount());
    cache.GetVertexDecl(Key(1));
    cache.Clear();
    EXPECT_EQ(41, cache.destroyed.load());
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
}

TEST(GfxDoubleCache, ReaderFindsKeysWhileOneWriterInserts)
{
    for (VertexChannelsInfo (*Key)(uint32_t) : {&::Key, &NearReservedKey})
    {
        constexpr uint32_t kKeys = 1000;
        CountingCache cache(true);
        std::vector<std::atomic<VertexDeclaration*>> published(kKeys);
        std::atomic<uint32_t> inserted{0};
        std::thread reader([&] {
            uint32_t mismatches = 0;
            while (inserted.load(std::memory_order_acquire) < kKeys)
            {
                const uint32_t known = inserted.load(std::memory_order_acquire);
                for (uint32_t n = known > 8 ? known - 8 : 0; n < known; ++n)
                    mismatches += cache.GetVertexDecl(Key(n)) != published[n].load(std::memory_order_acquire) ? 1 : 0;
            }
            EXPECT_EQ(0u, mismatches);
        });
        for (uint32_t n = 0; n < kKeys; ++n)
        {
            published[n].store(cache.GetVertexDecl(Key(n)), std::memory_order_release);
            inserted.store(n + 1, std::memory_order_release);
        }
        reader.join();
        EXPECT_EQ(int(kKeys), cache.created.load());
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
    }
}

// Only the all-0xFE and all-0xFF keys are reserved: keys holding those bytes elsewhere are cached
// like any other, the reserved two are refused.
TEST(GfxDoubleCache, KeysHoldingReservedBytesAreCachedAndOnlyTheReservedKeysRefused)
{
    CountingCache cache(true);
    LogCollector log(LogCollector::kQuietConsole);
    VertexChannelsInfo oneByte{};
    oneByte.channels[3] = VertexChannelInfo{0, 0xFF, 0xFE, 4};
    const VertexChannelsInfo keys[] = {oneByte, NearReservedKey(0), NearReservedKey(0xFEFE), NearReservedKey(0xFFFF)};
    VertexDeclaration* declarations[4] = {};
    for (size_t i = 0; i < 4; ++i)
    {
        declarations[i] = cache.GetVertexDecl(keys[i]);
        ASSERT_NE(nullptr, declarations[i]) << i;
    }
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(declarations[i], cache.GetVertexDecl(keys[i])) << i;
    EXPECT_EQ(4, cache.created.load());
    EXPECT_EQ(0u, log.MessagesOf({LogTypeError, LogTypeAssert}).size());

    for (uint8_t byte : {uint8_t(0xFE), uint8_t(0xFF)})
    {
        VertexChannelsInfo reserved;
        std::memset(&reserved, byte, sizeof(reserved));
        EXPECT_EQ(nullptr, cache.GetVertexDecl(reserved)) << int(byte);
    }
    EXPECT_EQ(2, log.Count("GfxDoubleCache: a key equal to the table's empty or deleted key cannot be cached"));
    EXPECT_EQ(4, cache.created.load());
    EXPECT_EQ(4u, cache.GetDoubleCache().GetEntryCount());
}

TEST(VertexDeclarationCache, SameKeyGivesTheSameDeclarationInBothModes)
{
    for (bool threaded : {false, true})
    {
        CountingCache cache(threaded);
        VertexDeclaration* first = cache.GetVertexDecl(Key(9));
        cache.GetVertexDecl(Key(10));
        EXPECT_EQ(first, cache.GetVertexDecl(Key(9))) << threaded;
        EXPECT_EQ(2, cache.created.load()) << threaded;
        cache.Clear();
        EXPECT_EQ(2, cache.destroyed.load()) << threaded;
    }
}

TEST(VertexDeclarationCache, AllZeroKeyIsValidAndUsesNoStream)
{
    const VertexChannelsInfo zero{};
    for (bool threaded : {false, true})
    {
        CountingCache cache(threaded);
        VertexDeclaration* declaration = cache.GetVertexDecl(zero);
        ASSERT_NE(nullptr, declaration);
        for (uint8_t used : declaration->streamUsed)
            EXPECT_EQ(0, used);
        EXPECT_EQ(declaration, cache.GetVertexDecl(zero));
    }
    VertexChannelsInfo key{};
    key.channels[2] = VertexChannelInfo{3, 0, 0, 0};
    key.channels[7] = VertexChannelInfo{1, 4, 0, 2};
    const VertexDeclaration declaration(key);
    EXPECT_EQ(0, declaration.streamUsed[0]);
    EXPECT_EQ(1, declaration.streamUsed[1]);
    EXPECT_EQ(0, declaration.streamUsed[2]);
    EXPECT_EQ(1, declaration.streamUsed[3]);
}

TEST(VertexDeclarationCache, OrderComparesTheLastWordFirst)
{
    VertexChannelsInfo low{};
    VertexChannelsInfo high{};
    low.channels[0].format = 9;   // word 0 larger
    high.channels[13].format = 1; // word 6 larger
    EXPECT_TRUE(VertexChannelsInfoLess()(low, high));
    EXPECT_FALSE(VertexChannelsInfoLess()(high, low));
    EXPECT_FALSE(VertexChannelsInfoLess()(low, low));
}

TEST(VertexDeclarationMRU, RecentLayoutsAnswerWithoutTheDevice)
{
    LayoutDevice device;
    VertexDeclarationMRU& mru = device.GetVertexDeclarationMRU(1);
    VertexDeclaration* declarations[5];
    for (uint32_t n = 0; n < 5; ++n)
        declarations[n] = GetVertexDeclarationCached(device, Key(n), 1);
    EXPECT_EQ(5, device.calls);
    EXPECT_EQ(declarations[1], mru.Get(device, Key(1))); // B moves to the front
    EXPECT_EQ(declarations[4], mru.Get(device, Key(4)));
    EXPECT_EQ(5, device.calls);
    mru.Get(device, Key(0)); // A was dropped for E
    EXPECT_EQ(6, device.calls);
    mru.Get(device, Key(2)); // C was the least recently used: dropped for A
    EXPECT_EQ(7, device.calls);
    EXPECT_EQ(declarations[1], mru.Get(device, Key(1)));
    EXPECT_EQ(7, device.calls);
}
