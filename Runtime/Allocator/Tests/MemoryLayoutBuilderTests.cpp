#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/MemoryLayoutBuilder.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include <cstdint>
#include <cstring>

namespace
{
int CountLogs(const std::function<void()>& callback)
{
    struct Counter
    {
        int count = 0;
        static void Collect(void* self, const LogEntry&, LogType, bool) { ++static_cast<Counter*>(self)->count; }
    } counter;
    GlobalCallbacks::Get().logMessage.Register(nullptr, &Counter::Collect, &counter);
    callback();
    GlobalCallbacks::Get().logMessage.Unregister(&Counter::Collect, &counter);
    return counter.count;
}
}

TEST(MemoryLayoutBuilder, MembersArePackedAlignedAndAssigned)
{
    InitializeMemoryManagerForTests();
    MemoryLayoutBuilder builder;
    EXPECT_EQ(0u, builder.GetTotalSize());
    EXPECT_EQ(4u, builder.GetAlignment());

    uint8_t* bytes = nullptr;
    double* doubles = nullptr;
    uint16_t* shorts = nullptr;
    float* wide = nullptr;
    EXPECT_EQ(0, builder.AddMember(&bytes, 3, 1));
    EXPECT_EQ(1, builder.AddMember(&doubles, 2));
    EXPECT_EQ(2, builder.AddMember(&shorts, 5));
    EXPECT_EQ(3, builder.AddMember(&wide, 4, 64));
    EXPECT_EQ(0u, builder.GetMemberOffset(0));
    EXPECT_EQ(8u, builder.GetMemberOffset(1));
    EXPECT_EQ(24u, builder.GetMemberOffset(2));
    EXPECT_EQ(64u, builder.GetMemberOffset(3));
    EXPECT_EQ(80u, builder.GetTotalSize());
    EXPECT_EQ(64u, builder.GetAlignment());
    EXPECT_EQ(4u, builder.GetMemberCount());

    uint8_t* block = static_cast<uint8_t*>(builder.AllocateAndAssign(MemLabelIdentifier::Video));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
    EXPECT_EQ(block, bytes);
    EXPECT_EQ(block + 8, reinterpret_cast<uint8_t*>(doubles));
    EXPECT_EQ(block + 24, reinterpret_cast<uint8_t*>(shorts));
    EXPECT_EQ(block + 64, reinterpret_cast<uint8_t*>(wide));
    memset(block, 0, 80);
    FreeMemory(block, MemLabelIdentifier::Video);
}

TEST(MemoryLayoutBuilder, MemberInsideAnotherMemberAndCopiedContents)
{
    InitializeMemoryManagerForTests();
    struct Header
    {
        uint32_t count;
        int32_t* values;
    };
    Header* header = nullptr;
    const int32_t oldValues[3] = { 7, 8, 9 };
    const int32_t* oldPointer = oldValues;

    MemoryLayoutBuilder builder;
    const int64_t headerMember = builder.AddMember(&header, 1, 8);
    const int64_t valuesMember = builder.AddMember(offsetof(Header, values), headerMember, sizeof(int32_t), 3, 4);
    // A member taken over from an old place: its pointer location holds the old address.
    int32_t* moved = const_cast<int32_t*>(oldPointer);
    const int64_t movedMember = builder.AddMember(&moved, 3);
    builder.SetBytesToCopy(movedMember, sizeof(oldValues));
    ASSERT_EQ(1, valuesMember);

    uint8_t* block = static_cast<uint8_t*>(builder.AllocateAndAssign(MemLabelIdentifier::Default));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(reinterpret_cast<Header*>(block), header);
    EXPECT_EQ(reinterpret_cast<int32_t*>(block + 16), header->values);
    EXPECT_EQ(reinterpret_cast<int32_t*>(block + 28), moved);
    EXPECT_EQ(7, moved[0]);
    EXPECT_EQ(9, moved[2]);
    FreeMemory(block, MemLabelIdentifier::Default);
}

TEST(MemoryLayoutBuilder, MalformedMembersAreRefused)
{
    InitializeMemoryManagerForTests();
    struct Case { const char* what; uintptr_t location; int64_t owner; size_t elementSize, count, alignment; };
    static void* slot;
    const Case cases[] = {
        { "alignment not a power of two", reinterpret_cast<uintptr_t>(&slot), -1, 4, 1, 12 },
        { "owner not added yet", 0, 1, 4, 1, 4 },
        { "pointer beyond its owner", 8, 0, 4, 1, 4 },
        { "size overflows", reinterpret_cast<uintptr_t>(&slot), -1, SIZE_MAX / 2, 3, 4 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MemoryLayoutBuilder builder;
        ASSERT_EQ(0, builder.AddMember(reinterpret_cast<uintptr_t>(&slot), -1, 12, 1, 4));
        int64_t result = 0;
        EXPECT_EQ(1, CountLogs([&] { result = builder.AddMember(c.location, c.owner, c.elementSize, c.count, c.alignment); }));
        EXPECT_EQ(-1, result);
        EXPECT_EQ(nullptr, builder.AllocateAndAssign(MemLabelIdentifier::Default));
    }
}
