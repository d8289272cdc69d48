#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/Word.h"

TEST(ConvertUTF16ToUTF8, EncodesEachLengthAndKeepsUnpairedSurrogates)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> units;
        std::string expected;
    } cases[] = {
        {"empty", {}, ""},
        {"ascii", {'A', 'b'}, "Ab"},
        {"two bytes", {0x00E9}, "\xC3\xA9"},
        {"three bytes", {0x20AC}, "\xE2\x82\xAC"},
        {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        // Lenient: unpaired halves are encoded as three bytes each.
        {"high then other unit", {0xD83D, 'a'}, "\xED\xA0\xBD" "a"},
        {"high surrogate last", {'a', 0xD83D}, "a\xED\xA0\xBD"},
        {"lone low surrogate", {0xDE00}, "\xED\xB8\x80"},
        {"embedded nul", {'a', 0, 'b'}, std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<char> output(4 * c.units.size() + 1);
        size_t count = 99;
        ASSERT_TRUE(ConvertUTF16ToUTF8(c.units.data(), c.units.size(), output.data(), count));
        EXPECT_EQ(c.expected, std::string(output.data(), count));
    }
}

TEST(ConvertUTF16ToUTF8, RoundTripsWithTheUTF8Converter)
{
    const char text[] = "K\xC3\xA9ll \xE2\x82\xAC \xF0\x9F\x98\x80!";
    std::vector<uint16_t> units(sizeof(text));
    units.resize(ConvertUTF8toUTF16(text, sizeof(text) - 1, units.data()));
    std::vector<char> output(4 * units.size());
    size_t count = 0;
    ASSERT_TRUE(ConvertUTF16ToUTF8(units.data(), units.size(), output.data(), count));
    EXPECT_EQ(std::string(text), std::string(output.data(), count));
}
