#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/LayoutTransferDoubles.h"

namespace
{
// Allocations live in every allocator of the memory manager.
uint64_t LiveAllocations()
{
    MemoryManager& manager = GetMemoryManager();
    uint64_t count = 0;
    for (size_t i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetAllocatorAtIndex(i))
            count += allocator->GetNumberOfAllocations();
    return count;
}

// The label stored in a heap text's header: the characters follow the count and the label.
uint32_t StoredLabel(const char* heapText)
{
    uint32_t label;
    std::memcpy(&label, heapText - 4, sizeof(label));
    return label;
}

}

namespace constantstring_test
{
// A concrete named class, used as a plain object.
class TestAsset : public NamedObject
{
    REGISTER_CLASS(TestAsset, NamedObject);

public:
    TestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};
IMPLEMENT_REGISTER_CLASS(TestAsset, 990221)
}
using constantstring_test::TestAsset;

// The block's strings sit at the offsets that serialized type trees store.
TEST(ConstantString, CommonBlockLayout)
{
    struct Entry
    {
        const char* name;
        int32_t offset;
    };
    const Entry entries[] = {
        {"AABB", 0}, {"AnimationClip", 5}, {"AnimationCurve", 19}, {"Base", 55}, {"int", 222}, {"m_Name", 427},
        {"PPtr<Component>", 548}, {"Transform", 884}, {"vector", 981}, {"m_PrefabAsset", 1138},
    };
    const char* block = CommonString::GetBuffer();
    EXPECT_EQ(1153u, CommonString::kBufferSize);
    EXPECT_EQ('\0', block[1151]);
    EXPECT_EQ('\0', block[1152]);
    for (const Entry& entry : entries)
    {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.offset, CommonString::GetOffset(entry.name));
        EXPECT_STREQ(entry.name, CommonString::GetString(static_cast<uint32_t>(entry.offset)));
        EXPECT_EQ(block + entry.offset, LookupCommonString(entry.name));
        EXPECT_EQ(block + entry.offset, LookupCommonString(block + entry.offset));
    }
    int count = 0;
    for (const char* p = block; p < block + CommonString::kBufferSize - 1; p += std::strlen(p) + 1)
        ++count;
    EXPECT_EQ(CommonString::kStringCount, count);

    // Offsets from files: only the start of an entry names a string.
    for (uint32_t bad : {1u, 4u, 1152u, 1153u, 0x7FFFFFFFu})
        EXPECT_EQ(nullptr, CommonString::GetString(bad)) << bad;
    EXPECT_EQ(nullptr, LookupCommonString(nullptr));
    EXPECT_EQ(nullptr, LookupCommonString("transform"));
    EXPECT_EQ(-1, CommonString::GetOffset("Hero"));
}

TEST(ConstantString, CommonNamesAllocateNothing)
{
    ConstantString name;
    EXPECT_STREQ("", name.c_str());
    const uint64_t before = LiveAllocations();
    name.assign("Transform", MemLabelIdentifier::String);
    ConstantString copy(name);
    EXPECT_EQ(before, LiveAllocations());
    EXPECT_EQ(CommonString::GetBuffer() + 884, name.c_str());
    EXPECT_TRUE(copy.IsCommonString());
    EXPECT_EQ(0, copy.GetReferenceCount());
}

TEST(ConstantString, HeapNamesAreSharedAndCounted)
{
    const uint64_t before = LiveAllocations();
    {
        ConstantString source("Hero of the hour", MemLabelIdentifier::Test);
        EXPECT_TRUE(source.IsHeapString());
        EXPECT_EQ(before + 1, LiveAllocations());
        EXPECT_EQ(static_cast<uint32_t>(MemLabelIdentifier::Test), StoredLabel(source.c_str()));
        ConstantString a(source);
        ConstantString b;
        ConstantString c;
        b = source;
        c = b;
        EXPECT_EQ(4, source.GetReferenceCount());
        EXPECT_EQ(source.c_str(), c.c_str());
        EXPECT_EQ(before + 1, LiveAllocations());
        a.cleanup();
        b.reset();
        EXPECT_EQ(2, source.GetReferenceCount());
        EXPECT_STREQ("", a.c_str());
    }
    EXPECT_EQ(before, LiveAllocations());
}

// Assigning a string its own text (or itself) keeps the text alive.
TEST(ConstantString, AssigningItsOwnTextIsSafe)
{
    ConstantString name("Hero of the hour", MemLabelIdentifier::String);
    name.assign(name.c_str(), MemLabelIdentifier::String);
    EXPECT_STREQ("Hero of the hour", name.c_str());
    ConstantString& alias = name;
    name = alias;
    EXPECT_STREQ("Hero of the hour", name.c_str());
    EXPECT_EQ(1, name.GetReferenceCount());
}

TEST(NamedObject, SetName)
{
    TestAsset asset(MemLabelIdentifier::Test, ObjectCreationMode::Main);
    EXPECT_STREQ("", asset.GetName());
    asset.SetName("Hero of the hour");
    const char* first = asset.GetName();
    EXPECT_EQ(static_cast<uint32_t>(MemLabelIdentifier::Test), StoredLabel(first)) << "the object's own label";
    // The same text changes nothing.
    const uint64_t before = LiveAllocations();
    asset.SetName("Hero of the hour");
    EXPECT_EQ(first, asset.GetName());
    EXPECT_EQ(before, LiveAllocations());
    asset.SetName(nullptr);
    EXPECT_STREQ("", asset.GetName());
}

// A name read from a file is stored with the label String, not the object's.
TEST(NamedObject, Serialization)
{
    TestAsset source(MemLabelIdentifier::Test, ObjectCreationMode::Main);
    source.SetName("Hero of the hour");
    TransferTest::LayoutWriter writer;
    source.Transfer(writer);
    ASSERT_EQ(1u, writer.fields.size());
    EXPECT_EQ("m_Name", writer.fields[0].name);
    EXPECT_EQ(0x80001u, writer.fields[0].metaFlags);
    EXPECT_EQ(20u, writer.bytes.size()) << "length, 16 characters, no padding needed";

    TestAsset copy(MemLabelIdentifier::Test, ObjectCreationMode::Main);
    TransferTest::LayoutReader reader(writer.bytes);
    copy.Transfer(reader);
    EXPECT_STREQ("Hero of the hour", copy.GetName());
    EXPECT_EQ(static_cast<uint32_t>(MemLabelIdentifier::String), StoredLabel(copy.GetName()));
}
