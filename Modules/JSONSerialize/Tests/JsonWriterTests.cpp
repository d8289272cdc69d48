#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Runtime/Containers/DynamicArray.h"

using namespace jsontest;

namespace
{
struct EmptyObject
{
    template<class TransferFunction>
    void Transfer(TransferFunction&) {}
};

// Root {"a":[1,2],"c":{}}.
void WriteSample(JsonTransferWriter& writer)
{
    dynamic_array<int32_t> a(MemLabelIdentifier::TempAlloc);
    a.push_back(1);
    a.push_back(2);
    writer.Transfer(a, "a");
    writer.Transfer(EmptyObject(), "c");
}

template<class T>
std::function<void(JsonTransferWriter&)> Field(T value, uint32_t metaFlags = kNoTransferMetaFlags)
{
    return [value, metaFlags](JsonTransferWriter& writer) { writer.Transfer(value, "v", metaFlags); };
}
} // namespace

TEST(JsonWriter, Print)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        std::function<void(JsonTransferWriter&)> write;
        uint32_t transferFlags;
        uint32_t outputFlags;
        const char* text;
    } cases[] = {
        {WriteSample, 0, kJsonOutputCompact, "{\"a\":[1,2],\"c\":{}}"},
        {WriteSample, 0, kJsonOutputIndented, "{\n    \"a\": [\n        1,\n        2\n    ],\n    \"c\": {}\n}"},
        {[](JsonTransferWriter&) {}, 0, kJsonOutputCompact, "{}"},
        {[](JsonTransferWriter&) {}, 0, kJsonOutputIndented, "{}"},
        {Field(dynamic_array<float>(MemLabelIdentifier::TempAlloc)), 0, kJsonOutputIndented, "{\n    \"v\": []\n}"},
        {Field(EmptyObject()), 0, kJsonOutputIndented, "{\n    \"v\": {}\n}"},
        // Numbers.
        {Field(-0.0), 0, kJsonOutputCompact, "{\"v\":0.0}"},
        {Field(-0.0f), 0, kJsonOutputIndented, "{\n    \"v\": 0.0\n}"},
        {Field(1.0), 0, kJsonOutputCompact, "{\"v\":1.0}"},
        {Field(1e21), 0, kJsonOutputCompact, "{\"v\":1e21}"},
        {Field(1e20), 0, kJsonOutputCompact, "{\"v\":100000000000000000000.0}"},
        {Field(1e-7), 0, kJsonOutputCompact, "{\"v\":1e-7}"},
        {Field(1e-6), 0, kJsonOutputCompact, "{\"v\":0.000001}"},
        {Field(123456.0), 0, kJsonOutputCompact, "{\"v\":123456.0}"},
        {Field(0.5), 0, kJsonOutputCompact, "{\"v\":0.5}"},
        {Field(12.34), 0, kJsonOutputCompact, "{\"v\":12.34}"},
        {Field(-1.5e-7), 0, kJsonOutputCompact, "{\"v\":-1.5e-7}"},
        {Field(1.234e33), 0, kJsonOutputCompact, "{\"v\":1.234e33}"},
        {Field(0.1f), 0, kJsonOutputCompact, "{\"v\":0.10000000149011612}"},
        {Field(nan), 0, kJsonOutputCompact, "{\"v\":NaN}"},
        {Field(infinity), 0, kJsonOutputIndented, "{\n    \"v\": Infinity\n}"},
        {Field(-infinity), 0, kJsonOutputCompact, "{\"v\":-Infinity}"},
        {Field(int32_t(INT32_MIN)), 0, kJsonOutputCompact, "{\"v\":-2147483648}"},
        {Field(uint32_t(UINT32_MAX)), 0, kJsonOutputCompact, "{\"v\":4294967295}"},
        {Field(int64_t(INT64_MIN)), 0, kJsonOutputCompact, "{\"v\":-9223372036854775808}"},
        {Field(uint64_t(UINT64_MAX)), 0, kJsonOutputCompact, "{\"v\":18446744073709551615}"},
        {Field(int8_t(-5)), 0, kJsonOutputCompact, "{\"v\":-5}"},
        {Field(true), 0, kJsonOutputCompact, "{\"v\":true}"},
        // Escapes: quotation mark, backslash, tab, 0x01, solidus; then the other control bytes
        // with letters, 0x7F and UTF-8 as they are.
        {Field(basic_string("\"\\\t\x01/")), 0, kJsonOutputCompact, "{\"v\":\"\\\"\\\\\\t\\u0001/\"}"},
        {Field(basic_string("\b\n\f\r\x1f\x7f\xc3\xa9")), 0, kJsonOutputCompact, "{\"v\":\"\\b\\n\\f\\r\\u001F\x7f\xc3\xa9\"}"},
        {Field(basic_string("\x1f\"")), 0, kJsonOutputIndented, "{\n    \"v\": \"\\u001F\\\"\"\n}"},
        {Field(uint64_t(UINT64_MAX)), 0, kJsonOutputIndented, "{\n    \"v\": 18446744073709551615\n}"},
        // Meta flags: hex text of 8-byte values (least significant byte first, also for the
        // elements of a flagged array), booleans, omittable fields.
        {Field(int64_t(1), MetaHexText64), 0, kJsonOutputCompact, "{\"v\":\"0100000000000000\"}"},
        {Field(uint64_t(0x0102030405060708ull), MetaHexText64), 0, kJsonOutputCompact, "{\"v\":\"0807060504030201\"}"},
        {Field(uint8_t(7), MetaBooleanByte), 0, kJsonOutputCompact, "{\"v\":true}"},
        {Field(uint8_t(0), MetaBooleanByte), 0, kJsonOutputCompact, "{\"v\":false}"},
        {Field(uint8_t(7)), 0, kJsonOutputCompact, "{\"v\":7}"},
        {Field(int32_t(2), MetaOmittable), 0, kJsonOutputCompact, "{\"v\":2}"},
        {Field(int32_t(2), MetaOmittable), kTransferOmitOptionalFields, kJsonOutputCompact, "{}"},
        {Field(int32_t(2)), kTransferOmitOptionalFields, kJsonOutputCompact, "{\"v\":2}"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const auto& c = cases[i];
        JsonTransferWriter writer(c.transferFlags, c.outputFlags);
        c.write(writer);
        basic_string text(MemLabelIdentifier::TempAlloc);
        writer.OutputToString(text);
        EXPECT_EQ(c.text, Text(text)) << "case " << i;
        EXPECT_EQ(MemLabelIdentifier::TempAlloc, text.get_memory_label()) << "the out string keeps its label";
    }

    dynamic_array<int64_t> values(MemLabelIdentifier::TempAlloc);
    values.push_back(1);
    EXPECT_EQ("{\"v\":[\"0100000000000000\"]}", WriteField(values, MetaHexText64));
    EXPECT_EQ("{\"v\":[1]}", WriteField(values));
}

TEST(JsonWriter, Strings)
{
    // Only the text before a NUL is written.
    EXPECT_EQ("{\"v\":\"ab\"}", WriteField(basic_string("ab\0cd", 5)));
    // Borrowed text without a terminator is read within its size.
    const char unterminated[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ("{\"v\":\"wx\"}", WriteField(basic_string(core::kBorrowText, unterminated, 2, MemLabelIdentifier::String)));
    // Member names are escaped as well, and stored in full beyond the inline size.
    JsonTransferWriter writer;
    writer.Transfer(int32_t(1), "a name \"quoted\" and longer than fifteen");
    basic_string text;
    writer.OutputToString(text);
    EXPECT_EQ("{\"a name \\\"quoted\\\" and longer than fifteen\":1}", Text(text));
}

TEST(JsonWriter, AppendsEveryField)
{
    JsonTransferWriter writer;
    writer.Transfer(int32_t(1), "same");
    writer.Transfer(int32_t(2), "same");
    basic_string text;
    writer.OutputToString(text);
    EXPECT_EQ("{\"same\":1,\"same\":2}", Text(text));
}

namespace
{
// A form that turns its node into a string and then adds a field to it.
struct StringWithField
{
    void Transfer(JsonTransferWriter& writer)
    {
        writer.SetStringValue("text");
        int32_t extra = 5;
        writer.Transfer(extra, "extra");
    }
};
} // namespace

TEST(JsonWriter, FieldOfALeafIsDropped)
{
    LogCollector log;
    JsonTransferWriter writer;
    writer.Transfer(StringWithField(), "s");
    writer.Transfer(int32_t(3), "after");
    basic_string text;
    writer.OutputToString(text);
    EXPECT_EQ("{\"s\":\"text\",\"after\":3}", Text(text));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unexpected node type.", log.Entries()[0].message);
    EXPECT_EQ("", log.Entries()[0].file);
    EXPECT_EQ(36, log.Entries()[0].line);
    EXPECT_EQ(LogTypeError, LogTypeFromMode(log.Entries()[0].mode));
}

namespace
{
// Forms that change their node's form after writing into it: the last form wins, as it did when
// the text was printed from a document.
struct MembersThenArray
{
    void Transfer(JsonTransferWriter& writer)
    {
        writer.Transfer(int32_t(1), "a");
        dynamic_array<int32_t> two(MemLabelIdentifier::TempAlloc);
        two.push_back(2);
        writer.TransferBody(two);
    }
};

struct LeafThenLeaf
{
    void Transfer(JsonTransferWriter& writer)
    {
        writer.TransferBody(int32_t(1));
        writer.TransferBody(basic_string("x"));
    }
};

struct MembersThenLeaf
{
    void Transfer(JsonTransferWriter& writer)
    {
        writer.Transfer(int32_t(1), "a");
        writer.SetStringValue("s");
    }
};

struct Pair
{
    void Transfer(JsonTransferWriter& writer)
    {
        writer.Transfer(int32_t(1), "a");
        writer.Transfer(int32_t(2), "b");
    }
};

// A leaf, then a nested field: the field and everything in it are left out.
struct LeafThenNested
{
    void Transfer(JsonTransferWriter& writer)
    {
        writer.SetStringValue("t");
        writer.Transfer(Pair(), "x");
    }
};

// The text as it stands in the middle of a field.
struct Snapshot
{
    std::string* text;
    void Transfer(JsonTransferWriter& writer)
    {
        writer.Transfer(int32_t(1), "a");
        basic_string now;
        writer.OutputToString(now);
        *text = Text(now);
    }
};

struct VersionedArray
{
    void Transfer(JsonTransferWriter& writer)
    {
        dynamic_array<int32_t> one(MemLabelIdentifier::TempAlloc);
        one.push_back(1);
        writer.TransferBody(one);
        writer.SetVersion(3);
    }
};

struct Deep
{
    int levels;
    void Transfer(JsonTransferWriter& writer)
    {
        if (levels == 0)
            writer.TransferBody(int32_t(1));
        else
            writer.Transfer(Deep{levels - 1}, "d");
    }
};
} // namespace

TEST(JsonWriter, ChangedFormsNestingAndLongText)
{
    LogCollector log;
    EXPECT_EQ("{\"v\":[2]}", WriteField(MembersThenArray()));
    EXPECT_EQ("{\n    \"v\": [\n        2\n    ]\n}", WriteField(MembersThenArray(), kNoTransferMetaFlags, kJsonOutputIndented));
    EXPECT_EQ("{\"v\":\"x\"}", WriteField(LeafThenLeaf()));
    EXPECT_EQ("{\"v\":\"s\"}", WriteField(MembersThenLeaf()));
    EXPECT_EQ("{\n    \"v\": \"s\"\n}", WriteField(MembersThenLeaf(), kNoTransferMetaFlags, kJsonOutputIndented));
    EXPECT_EQ("{\"v\":[1,\"3\"]}", WriteField(VersionedArray()));
    EXPECT_TRUE(log.Entries().empty());

    // Only the left-out field itself logs, once.
    EXPECT_EQ("{\"v\":\"t\"}", WriteField(LeafThenNested()));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unexpected node type.", log.Entries()[0].message);
    log.Clear();

    // Fields still open are closed in the text taken meanwhile.
    std::string middle;
    EXPECT_EQ("{\"v\":{\"a\":1}}", WriteField(Snapshot{&middle}));
    EXPECT_EQ("{\"v\":{\"a\":1}}", middle);
    WriteField(Snapshot{&middle}, kNoTransferMetaFlags, kJsonOutputIndented);
    EXPECT_EQ("{\n    \"v\": {\n        \"a\": 1\n    }\n}", middle);

    // Deeper than the writer's own room for open fields, and longer than its first buffer.
    const int levels = 40;
    std::string compact = "{\"v\":";
    std::string indented = "{\n    \"v\": ";
    for (int i = 0; i < levels; ++i)
    {
        compact += "{\"d\":";
        indented += "{\n" + std::string(size_t(i + 2) * 4, ' ') + "\"d\": ";
    }
    compact += "1" + std::string(size_t(levels), '}') + "}";
    indented += "1";
    for (int i = levels; i >= 0; --i)
        indented += "\n" + std::string(size_t(i) * 4, ' ') + "}";
    EXPECT_EQ(compact, WriteField(Deep{levels}));
    EXPECT_EQ(indented, WriteField(Deep{levels}, kNoTransferMetaFlags, kJsonOutputIndented));
    const std::string longText(5000, 'q');
    EXPECT_EQ("{\"v\":\"" + longText + "\",\"w\":\"\\n" + longText + "\"}", [&] {
        JsonTransferWriter writer;
        writer.Transfer(basic_string(longText.c_str()), "v");
        writer.Transfer(basic_string(("\n" + longText).c_str()), "w");
        basic_string text;
        writer.OutputToString(text);
        return Text(text);
    }());
    EXPECT_TRUE(log.Entries().empty());
}
