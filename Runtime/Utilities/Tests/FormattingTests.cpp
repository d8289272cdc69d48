#include <gtest/gtest.h>
#include <climits>
#include <cstdint>
#include <string>
#include "Runtime/Utilities/FormatString.h"

namespace
{
std::string Text(const basic_string& s) { return std::string(s.data(), s.size()); }
}

TEST(Formatting, FormatStringCutsAtItsBuffer)
{
    const std::string big(20000, 'x');
    const basic_string plain = FormatString("%s", big.c_str());
    EXPECT_EQ(10239u, plain.size());
    EXPECT_EQ(MemLabelIdentifier::String, plain.get_memory_label());

    const basic_string sized = FormatStringSized("%s", big.c_str());
    EXPECT_EQ(10240u, sized.size());
    EXPECT_EQ(std::string(10240, 'x'), Text(sized));
    EXPECT_EQ(MemLabelIdentifier::TempAlloc, sized.get_memory_label());

    EXPECT_EQ("7 of 9", Text(FormatString("%d of %s", 7, "9")));
}

TEST(Formatting, FormatStringSizedLabelsByLength)
{
    const basic_string empty = FormatStringSized("%s", "");
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(MemLabelIdentifier::String, empty.get_memory_label());
    const basic_string one = FormatStringSized("%c", 'z');
    EXPECT_EQ("z", Text(one));
    EXPECT_EQ(MemLabelIdentifier::TempAlloc, one.get_memory_label());
}

TEST(Formatting, FormatToBufferTerminatesAndReportsCuts)
{
    char buffer[8];
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(8, FormatToBuffer(buffer, sizeof(buffer), "%s", "0123456789"));
    EXPECT_STREQ("0123456", buffer);

    EXPECT_EQ(3, FormatToBuffer(buffer, sizeof(buffer), "%d", 123));
    EXPECT_STREQ("123", buffer);
    EXPECT_EQ(1, FormatToBuffer(buffer, sizeof(buffer), "%d", 0)); // 0 is a number, not an argument list
    EXPECT_STREQ("0", buffer);

    // Exactly filling the buffer but for the terminator is not a cut.
    EXPECT_EQ(7, FormatToBuffer(buffer, sizeof(buffer), "%s", "abcdefg"));
    EXPECT_STREQ("abcdefg", buffer);

    char untouched = '#';
    EXPECT_EQ(0, FormatToBuffer(&untouched, 0, "%s", "abc"));
    EXPECT_EQ('#', untouched);
}

TEST(Formatting, FormatPositionalPlaceholders)
{
    struct Case
    {
        const char* format;
        const char* a;
        const char* b;
        const char* expected;
    };
    const Case cases[] = {
        {"a{0}b{1}c", "x", "y", "axbyc"},
        {"a{0}b{1}c", "x", nullptr, "axb{1}c"},
        {"{{0}}", "x", nullptr, "{0}"},
        {"a{x}b", "x", nullptr, "ab"},          // a non-digit group disappears
        {"{12}", "x", "y", "y"},                // only the first digit is the index
        {"{1}{0}{1}", "x", "y", "yxy"},
        {"a}b", "x", nullptr, "a}b"},           // a lone closing brace stays
        {"a{0", "x", nullptr, "ax"},            // unclosed digit placeholder still gives its argument
        {"a{5", "x", nullptr, "a{5}"},          // ... or its copy with a closing brace
        {"a{b", "x", nullptr, "a"},             // nothing after an unclosed brace
        {"{0}", "", nullptr, ""},
    };
    for (const Case& c : cases)
    {
        const basic_string result = c.b ? FormatPositional(c.format, c.a, c.b) : FormatPositional(c.format, c.a);
        EXPECT_EQ(c.expected, Text(result)) << c.format;
        EXPECT_EQ(MemLabelIdentifier::String, result.get_memory_label());
    }
}

TEST(Formatting, FormatPositionalArgumentListEnds)
{
    // With no arguments the template is returned as it stands, doubled braces included.
    EXPECT_EQ("{{0}} {0}", Text(FormatPositional("{{0}} {0}")));
    EXPECT_EQ("{{0}}", Text(FormatPositional("{{0}}", static_cast<const char*>(nullptr))));
    // The list ends at the first null.
    EXPECT_EQ("x{1}", Text(FormatPositional("{0}{1}", "x", static_cast<const char*>(nullptr), "y")));
    // At most ten arguments are used.
    EXPECT_EQ("09{0}", Text(FormatPositional("{0}{9}{a}{{0}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10")));
}

TEST(Formatting, DecimalConversions)
{
    EXPECT_EQ("-2147483648", Text(IntToString(INT32_MIN)));
    EXPECT_EQ("4294967295", Text(UnsignedIntToString(UINT32_MAX)));
    EXPECT_EQ("-9223372036854775808", Text(Int64ToString(INT64_MIN)));
    EXPECT_EQ("18446744073709551615", Text(UInt64ToString(UINT64_MAX)));
    EXPECT_EQ("1.500000", Text(DoubleToString(1.5)));
    EXPECT_EQ(MemLabelIdentifier::String, IntToString(1).get_memory_label());
}

TEST(Formatting, StringToIntegers)
{
    struct Case
    {
        const char* text;
        int32_t asInt;
        int64_t asInt64;
        uint64_t asUInt64;
    };
    const Case cases[] = {
        {"  -42abc", -42, -42, 0},
        {"+", 0, 0, 0},
        {"-", 0, 0, 0},
        {"", 0, 0, 0},
        {" \t\n\v\f\r", 0, 0, 0},
        {"+17", 17, 17, 17},
        {"-5", -5, -5, 0},
        {"2147483647", INT32_MAX, 2147483647, 2147483647u},
        {"-2147483648", INT32_MIN, -2147483648ll, 0},
        // Out of range: saturated, never wrapped into another value.
        {"2147483648", INT32_MAX, 2147483648ll, 2147483648u},
        {"-2147483649", INT32_MIN, -2147483649ll, 0},
        {"4294967296", INT32_MAX, 4294967296ll, 4294967296u},
        {"9223372036854775807", INT32_MAX, INT64_MAX, 9223372036854775807ull},
        {"9223372036854775808", INT32_MAX, INT64_MAX, 9223372036854775808ull},
        {"-9223372036854775808", INT32_MIN, INT64_MIN, 0},
        {"-9223372036854775809", INT32_MIN, INT64_MIN, 0},
        {"18446744073709551615", INT32_MAX, INT64_MAX, UINT64_MAX},
        {"18446744073709551616", INT32_MAX, INT64_MAX, UINT64_MAX},
        {"99999999999999999999999999", INT32_MAX, INT64_MAX, UINT64_MAX},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.asInt, StringToInt(c.text)) << '"' << c.text << '"';
        EXPECT_EQ(c.asInt64, StringToInt64(c.text)) << '"' << c.text << '"';
        EXPECT_EQ(c.asUInt64, StringToUInt64(c.text)) << '"' << c.text << '"';
    }
    // A view ends where its length says, not at a terminator.
    EXPECT_EQ(123, StringToInt(basic_string_ref("123456", 3)));
}

TEST(Formatting, SimpleStringToFloat)
{
    struct Case
    {
        const char* text;
        float value;
        int consumed;
    };
    const Case cases[] = {
        {"-1.25x", -1.25f, 5},
        {"7.", 7.0f, 2},
        {"1e5", 1.0f, 1},
        {"+3", 3.0f, 2},
        {"0.5", 0.5f, 3},
        {"abc", 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        int consumed = -1;
        EXPECT_FLOAT_EQ(c.value, SimpleStringToFloat(c.text, &consumed)) << c.text;
        EXPECT_EQ(c.consumed, consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(2.5f, SimpleStringToFloat("2.5"));
}

TEST(Formatting, FormatBytes)
{
    struct Case
    {
        int64_t bytes;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0 B"},
        {511, "511 B"},
        {512, "0.5 KB"},
        {524287, "512.0 KB"},
        {524288, "0.5 MB"},
        {1572864, "1.5 MB"},
        {536870911, "512.0 MB"},
        {536870912, "0.50 GB"},
        {3221225472ll, "3.00 GB"},
        {-1, "Unknown"},
        {INT64_MIN, "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Text(FormatBytes(c.bytes))) << c.bytes;
}

TEST(Formatting, HexConversions)
{
    const uint8_t bytes[] = {0x0A, 0xFF, 0x00, 0x9C};
    char hex[9] = {};
    memset(hex, '#', 8);
    BytesToHexString(bytes, 2, hex);
    EXPECT_STREQ("0aff####", hex); // four characters, no terminator
    BytesToHexString(bytes, 4, hex);
    EXPECT_STREQ("0aff009c", hex);

    uint8_t decoded[4] = {};
    HexStringToBytes("0aff009c", 4, decoded);
    EXPECT_EQ(0, memcmp(bytes, decoded, 4));
    HexStringToBytes("0AFF009C", 4, decoded);
    EXPECT_EQ(0, memcmp(bytes, decoded, 4));
}
