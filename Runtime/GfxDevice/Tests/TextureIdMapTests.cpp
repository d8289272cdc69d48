// The texture ID map: the last usable ID and the first refused one, pages made once and kept
// when an entry is cleared, and writers on two threads sharing a new page.
#include <gtest/gtest.h>
#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
struct CountedRecord : TextureIdRecord
{
    static constexpr uint8_t kKind = 0x7D;
    CountedRecord() { kind = kKind; }
    uint32_t first = 0;
};

TextureIdRecord* NewRecord(uint32_t value)
{
    CountedRecord* record = KESTU_NEW(CountedRecord, MemLabelIdentifier::GfxDevice);
    record->first = value;
    return record;
}

class TextureIdMapTest : public testing::Test
{
protected:
    void SetUp() override { m_Pages = TextureIdMap::GetPageCount(); }
    void TearDown() override
    {
        for (uint32_t id : {1048575u, 1048574u, 7000u})
            TextureIdMap::RemoveResource(id);
        for (uint32_t id = 2048; id < 3072; ++id)
            TextureIdMap::RemoveResource(id);
    }
    uint32_t m_Pages = 0;
};
} // namespace

TEST_F(TextureIdMapTest, TheLastIDIsStoredAndTheNextRefused)
{
    const bool lastPageExisted = TextureIdMap::GetResource(1048575) != nullptr || TextureIdMap::GetPageCount() > m_Pages;
    ASSERT_TRUE(TextureIdMap::UpdateResource(1048575, NewRecord(1)));
    EXPECT_EQ(1u, static_cast<CountedRecord*>(TextureIdMap::GetResource(1048575))->first);
    EXPECT_EQ(nullptr, TextureIdMap::GetResource(1048574)) << "a slot never written reads null";
    if (!lastPageExisted)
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
