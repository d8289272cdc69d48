#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "Runtime/Utilities/StringBuilder.h"

namespace
{
std::string StdText(const basic_string& s) { return std::string(s.data(), s.size()); }
}

TEST(StringBuilder, AppendAcrossChunksKeepsChunksAndText)
{
    StringBuilder builder(512, MemLabelIdentifier::TempAlloc);
    std::string expected;
    for (int i = 0; i < 1000; ++i)
        expected.push_back(char('a' + i % 26));
    builder.append(expected.data(), expected.size());

    ASSERT_EQ(2u, builder.GetChunkCount());
    EXPECT_EQ(512u, builder.GetChunkLength(0));
    EXPECT_EQ(488u, builder.GetChunkLength(1));
    const basic_string result = builder.ToString();
    EXPECT_EQ(expected, StdText(result));
    EXPECT_EQ(MemLabelIdentifier::TempAlloc, result.get_memory_label());
}

TEST(StringBuilder, EmptyAppendsAllocateNothing)
{
    StringBuilder builder(512, MemLabelIdentifier::String);
    builder.append("", 0);
    builder.append("");
    EXPECT_EQ(0u, builder.GetChunkCount());
    const basic_string result = builder.ToString();
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(MemLabelIdentifier::String, result.get_memory_label());
}

TEST(StringBuilder, MixedAppendsFillEveryChunkInOrder)
{
    // Small chunks so that both append forms cross chunk ends several times.
    StringBuilder builder(16, MemLabelIdentifier::String);
    std::string expected;
    const char* pieces[] = {"0123456789", "abcdefghijklmnopqrstuvwxyz", "", "!", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"};
    for (size_t i = 0; i < sizeof(pieces) / sizeof(pieces[0]); ++i)
    {
        if (i % 2 == 0)
            builder.append(pieces[i]);
        else
            builder.append(pieces[i], strlen(pieces[i]));
        expected += pieces[i];
    }
    EXPECT_EQ(expected, StdText(builder.ToString()));
    ASSERT_EQ(5u, builder.GetChunkCount()); // 67 characters in chunks of 16
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(16u, builder.GetChunkLength(i));
    EXPECT_EQ(3u, builder.GetChunkLength(4));
}

TEST(StringBuilder, WritableSpanProtocolCommitsTheCursor)
{
    StringBuilder builder(8, MemLabelIdentifier::String);
    char* cursor = nullptr;
    char* write = builder.GetWritableSpan(cursor, true);
    ASSERT_EQ(8, cursor - write);
    memcpy(write, "abc", 3);
    cursor = write + 3;
    char* committedEnd = builder.GetWritableSpan(cursor, false);
    EXPECT_EQ(write + 3, committedEnd);
    EXPECT_EQ(write + 8, cursor);

    // Asking for more while the chunk has room continues in place.
    cursor = committedEnd;
    char* more = builder.GetWritableSpan(cursor, true);
    EXPECT_EQ(write + 3, more);
    EXPECT_EQ(1u, builder.GetChunkCount());
    EXPECT_EQ("abc", StdText(builder.ToString()));
}

TEST(StringBuilder, ZeroChunkSizeStillMakesRoom)
{
    StringBuilder builder(0, MemLabelIdentifier::String);
    EXPECT_EQ(512u, builder.GetChunkSize());
    builder.append("some text");
    EXPECT_EQ("some text", StdText(builder.ToString()));
}

TEST(StringBuilder, AppendIntegers)
{
    StringBuilder builder;
    AppendInt(builder, INT_MIN);
    builder.append(" ");
    AppendInt(builder, 42);
    builder.append(" ");
    AppendUnsignedInt(builder, UINT_MAX);
    EXPECT_EQ("-2147483648 42 4294967295", StdText(builder.ToString()));
}
