// The texture ID map: the last usable ID and the first refused one, pages made once and kept
// when an entry is cleared, writers on two threads sharing a new page, displaced records freed
// only at the end of the next frame, and a reader never meeting a half-written record.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

namespace
{
std::atomic<int> s_Destroyed{0};

struct CountedRecord : TextureIdRecord
{
    static constexpr uint8_t kKind = 0x7D;
    CountedRecord() { kind = kKind; }
    ~CountedRecord() override { s_Destroyed.fetch_add(1, std::memory_order_relaxed); }
    uint32_t first = 0;
    uint32_t second = 0; // always ~first: a record read half-written would show it
};

TextureIdRecord* NewRecord(uint32_t value)
{
    CountedRecord* record = KESTU_NEW(CountedRecord, MemLabelIdentifier::GfxDevice);
    record->first = value;
    record->second = ~value;
    return record;
}

// Each test starts from the map as a device's destruction leaves it (no page, no record), and
// leaves it so: pages stay until then, and the tests count the pages they make.
class TextureIdMapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(IsGfxDeviceCreated()) << "the map's records would be a live device's";
        TextureIdMap::Clear();
        m_Pages = TextureIdMap::GetPageCount();
    }
    void TearDown() override
    {
        for (uint32_t id : {1048575u, 1048574u, 7000u})
            TextureIdMap::RemoveResource(id);
        for (uint32_t id = 2048; id < 3072; ++id)
            TextureIdMap::RemoveResource(id);
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
        if (!IsGfxDeviceCreated())
            TextureIdMap::Clear();
    }
    uint32_t m_Pages = 0;
};
} // namespace

TEST_F(TextureIdMapTest, TheLastIDIsStoredAndTheNextRefused)
{
    ASSERT_TRUE(TextureIdMap::UpdateResource(1048575, NewRecord(1)));
    EXPECT_EQ(1u, static_cast<CountedRecord*>(TextureIdMap::GetResource(1048575))->first);
    EXPECT_EQ(nullptr, TextureIdMap::GetResource(1048574)) << "a slot never written reads null";
    EXPECT_EQ(m_Pages + 1, TextureIdMap::GetPageCount());
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(TextureIdMap::UpdateResource(1048576, NewRecord(2)));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Resource ID out of range in UpdateResource: 1048576 (max is 1048575)", log.Entries()[0].message);
}

TEST_F(TextureIdMapTest, AnUntouchedPageReadsNullAndAClearedEntryKeepsItsPage)
{
    EXPECT_EQ(nullptr, TextureIdMap::GetResource(7000));
    ASSERT_TRUE(TextureIdMap::UpdateResource(7000, NewRecord(3)));
    const uint32_t pages = TextureIdMap::GetPageCount();
    TextureIdMap::UpdateResource(7000, nullptr);
    EXPECT_EQ(nullptr, TextureIdMap::GetResource(7000));
    EXPECT_EQ(pages, TextureIdMap::GetPageCount());
}

TEST_F(TextureIdMapTest, TwoWritersOnANewPageMakeItOnce)
{
    ASSERT_EQ(nullptr, TextureIdMap::GetResource(2048));
    const uint32_t pages = TextureIdMap::GetPageCount();
    const auto write = [](uint32_t parity) {
        for (uint32_t id = 2048 + parity; id < 3072; id += 2)
            TextureIdMap::UpdateResource(id, NewRecord(id));
    };
    std::thread even(write, 0u), odd(write, 1u);
    even.join();
    odd.join();
    EXPECT_EQ(pages + 1, TextureIdMap::GetPageCount());
    for (uint32_t id = 2048; id < 3072; ++id)
    {
        const CountedRecord* record = GetTextureIdRecordOfKind<CountedRecord>(id);
        ASSERT_NE(nullptr, record) << id;
        EXPECT_EQ(id, record->first);
    }
}

// Replaced and removed records alike: readable through the end of the frame they were displaced
// in, freed at the end of the next one.
TEST_F(TextureIdMapTest, ADisplacedRecordIsFreedAtTheEndOfTheNextFrame)
{
    struct Case
    {
        const char* name;
        void (*displace)(uint32_t id);
        bool replaced;
    };
    const Case kCases[] = {
        {"replaced", [](uint32_t id) { TextureIdMap::UpdateResource(id, NewRecord(8)); }, true},
        {"removed", [](uint32_t id) { TextureIdMap::RemoveResource(id); }, false},
        {"cleared with null", [](uint32_t id) { TextureIdMap::UpdateResource(id, nullptr); }, false},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(TextureIdMap::UpdateResource(7000, NewRecord(7)));
        const CountedRecord* held = GetTextureIdRecordOfKind<CountedRecord>(7000);
        ASSERT_NE(nullptr, held);
        const int destroyed = s_Destroyed.load();

        test.displace(7000);
        const CountedRecord* now = GetTextureIdRecordOfKind<CountedRecord>(7000);
        EXPECT_EQ(test.replaced ? 8u : 0u, now != nullptr ? now->first : 0u);
        EXPECT_EQ(destroyed, s_Destroyed.load());
        EXPECT_EQ(7u, held->first);

        RunEndOfFrameCallbacks(); // the end of the frame it was displaced in
        EXPECT_EQ(destroyed, s_Destroyed.load());
        EXPECT_EQ(7u, held->first);
        EXPECT_EQ(~7u, held->second);

        RunEndOfFrameCallbacks(); // the end of the next frame
        EXPECT_EQ(destroyed + 1, s_Destroyed.load());
        TextureIdMap::RemoveResource(7000);
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
    }
}

// Shutdown frees what is still waiting; without the end-of-frame lists a displaced record goes at
// once and nothing complains.
TEST_F(TextureIdMapTest, ShutdownFreesEveryDisplacedRecord)
{
    const int destroyed = s_Destroyed.load();
    ASSERT_TRUE(TextureIdMap::UpdateResource(7000, NewRecord(1)));
    TextureIdMap::UpdateResource(7000, NewRecord(2));
    RunEndOfFrameCallbacks();
    TextureIdMap::RemoveResource(7000);
    EXPECT_EQ(destroyed, s_Destroyed.load());

    DestroyEndOfFrameCallbacks();
    EXPECT_EQ(destroyed + 2, s_Destroyed.load());
    {
        LogCollector log(LogCollector::kQuietConsole);
        ASSERT_TRUE(TextureIdMap::UpdateResource(7000, NewRecord(3)));
        TextureIdMap::RemoveResource(7000);
        EXPECT_EQ(destroyed + 3, s_Destroyed.load());
        EXPECT_TRUE(log.Entries().empty());
    }
    CreateEndOfFrameCallbacks();
}

TEST_F(TextureIdMapTest, AReaderPollingWhileAWriterReplacesNeverSeesAHalfWrittenRecord)
{
    constexpr uint32_t kIDs[] = {2048, 2049, 3071};
    constexpr uint32_t kWrites = 20000;
    const int destroyed = s_Destroyed.load();
    std::atomic<bool> done{false}, started{false};
    std::atomic<uint32_t> torn{0}, seen{0};
    std::thread reader([&] {
        started.store(true, std::memory_order_release);
        while (!done.load(std::memory_order_acquire))
            for (uint32_t id : kIDs)
                if (const CountedRecord* record = GetTextureIdRecordOfKind<CountedRecord>(id))
                {
                    seen.fetch_add(1, std::memory_order_relaxed);
                    if (record->second != ~record->first || (record->first - id) % 3 != 0)
                        torn.fetch_add(1, std::memory_order_relaxed);
                }
    });
    // The writes overlap the reader's polling: they start once it runs and go on until it has
    // seen records (bounded, so a reader that never sees one fails rather than hangs).
    while (!started.load(std::memory_order_acquire))
        std::this_thread::yield();
    uint32_t writes = 0;
    for (; writes < kWrites || (seen.load(std::memory_order_relaxed) == 0 && writes < 100 * kWrites); ++writes)
        TextureIdMap::UpdateResource(kIDs[writes % 3], NewRecord(kIDs[writes % 3] + 3 * writes));
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(0u, torn.load());
    EXPECT_LT(0u, seen.load());

    // Every replaced record waits for the frame ends; the three last ones are still held.
    EXPECT_EQ(destroyed, s_Destroyed.load());
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
    EXPECT_EQ(destroyed + int(writes) - 3, s_Destroyed.load());
}
