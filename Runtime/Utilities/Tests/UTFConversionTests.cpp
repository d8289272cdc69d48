#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/Word.h"

namespace
{
// glibc's converter as the second implementation: UTF-8 to UTF-16LE (or back), whole input.
bool Iconv(const char* to, const char* from, const std::string& input, std::string& output)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    output.assign(input.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    output.resize(output.size() - outLeft);
    return result != size_t(-1) && inLeft == 0;
}

std::vector<uint16_t> UnitsOfUTF16LE(const std::string& bytes)
{
    std::vector<uint16_t> units(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = uint16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return units;
}

std::vector<uint16_t> Decode(const std::string& text, bool& ok)
{
    std::vector<uint16_t> units(text.size());
    size_t count = 99;
    ok = ConvertUTF8ToUTF16(text.data(), text.size(), units.data(), units.size(), count);
    units.resize(count);
    return units;
}
} // namespace

TEST(UTFConversion, UTF8ToUnitsFollowsTheLegalityRules)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
        std::vector<uint16_t> units;
        bool basicPlane; // valid and inside the basic plane: glibc must agree
    } cases[] = {
        {"empty", "", true, {}, true},
        {"ascii", "Ab", true, {'A', 'b'}, true},
        {"two bytes", "\xC3\xA9", true, {0x00E9}, true},
        {"three bytes", "\xE2\x82\xAC", true, {0x20AC}, true},
        {"highest basic unit", "\xEF\xBF\xBF", true, {0xFFFF}, true},
        {"outside the basic plane", "\xF0\x9F\x98\x80", true, {0xFFFD}, false},
        {"highest character", "\xF4\x8F\xBF\xBF", true, {0xFFFD}, false},
        {"encoded surrogate (lenient)", "\xED\xA0\x80", true, {0xFFFD}, false},
        {"lone lead at the end", "a\xC3", true, {'a'}, false},
        {"three-byte form cut off", "x\xE2\x82", true, {'x'}, false},
        {"six-byte lead cut off", "x\xFC\x80", true, {'x'}, false},
        {"overlong nul", "\xC0\x80", false, {}, false},
        {"overlong three bytes", "\xE0\x80\x80", false, {}, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, {}, false},
        {"lead above F4", "\xF5\x80\x80\x80", false, {}, false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false, {}, false},
        {"lone trailing byte", "a\x80" "b", false, {}, false},
        {"bad trailing byte", "\xC3\x41", false, {}, false},
        {"illegal after good text", "ok\xC0\x80", false, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const std::vector<uint16_t> units = Decode(c.text, ok);
        EXPECT_EQ(c.ok, ok);
        EXPECT_EQ(c.units, units);
        if (c.basicPlane)
        {
            std::string utf16;
            ASSERT_TRUE(Iconv("UTF-16LE", "UTF-8", c.text, utf16));
            EXPECT_EQ(UnitsOfUTF16LE(utf16), units);
        }
    }
}

TEST(UTFConversion, StepReportsWhereItStopped)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool strict;
        size_t capacity;
        UTFConversionResult result;
        size_t consumed;
        std::vector<uint16_t> units;
    } cases[] = {
        {"complete", "a\xC3\xA9", false, 8, kUTFConversionOK, 3, {'a', 0xE9}},
        {"cut off: cursor at the lead", "a\xE2\x82", false, 8, kUTFSourceExhausted, 1, {'a'}},
        {"output full before a character", "ab\xC3\xA9", false, 2, kUTFTargetExhausted, 2, {'a', 'b'}},
        {"illegal: cursor at the sequence", "a\xC0\x80", false, 8, kUTFSourceIllegal, 1, {'a'}},
        {"strict refuses a surrogate", "a\xED\xA0\x80", true, 8, kUTFSourceIllegal, 1, {'a'}},
        {"strict replaces the other planes", "\xF0\x9F\x98\x80", true, 8, kUTFConversionOK, 4, {0xFFFD}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> output(c.capacity);
        const uint8_t* source = reinterpret_cast<const uint8_t*>(c.text.data());
        uint16_t* target = output.data();
        EXPECT_EQ(c.result, ConvertUTF8ToUTF16Step(source, source + c.text.size(), target, output.data() + output.size(), c.strict));
        EXPECT_EQ(c.consumed, size_t(source - reinterpret_cast<const uint8_t*>(c.text.data())));
        output.resize(size_t(target - output.data()));
        EXPECT_EQ(c.units, output);
    }
    // The wrapper with a short output keeps what fitted and succeeds.
    uint16_t two[2];
    size_t count = 0;
    EXPECT_TRUE(ConvertUTF8ToUTF16("abc", 3, two, 2, count));
    EXPECT_EQ(2u, count);
}

TEST(UTFConversion, UnitsToUTF8StopsBeforeACharacterThatDoesNotFit)
{
    const uint16_t units[] = {'a', 0xD83D, 0xDE00, 0x00E9};
    struct Case
    {
        size_t capacity;
        UTFConversionResult result;
        std::string bytes;
        size_t consumed;
    } cases[] = {
        {16, kUTFConversionOK, "a\xF0\x9F\x98\x80\xC3\xA9", 4},
        {4, kUTFTargetExhausted, "a", 1},      // the pair needs four bytes
        {6, kUTFTargetExhausted, "a\xF0\x9F\x98\x80", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        std::vector<uint8_t> output(c.capacity);
        const uint16_t* source = units;
        uint8_t* target = output.data();
        EXPECT_EQ(c.result, ConvertUTF16ToUTF8Step(source, units + 4, target, output.data() + output.size(), false));
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<const char*>(output.data()), size_t(target - output.data())));
        EXPECT_EQ(c.consumed, size_t(source - units));
    }
    // Strict mode refuses what lenient mode encodes as it is.
    const uint16_t lone[] = {'x', 0xDE00};
    const uint16_t* source = lone;
    uint8_t bytes[8];
    uint8_t* target = bytes;
    EXPECT_EQ(kUTFSourceIllegal, ConvertUTF16ToUTF8Step(source, lone + 2, target, bytes + 8, true));
    EXPECT_EQ(lone + 1, source);
}

TEST(UTFConversion, EveryBasicPlaneCharacterMatchesGlibcBothWays)
{
    std::vector<uint16_t> units;
    for (uint32_t c = 1; c <= 0xFFFF; ++c)
    {
        if (c < 0xD800 || c > 0xDFFF)
            units.push_back(uint16_t(c));
    }
    std::string utf16le(units.size() * 2, '\0');
    for (size_t i = 0; i < units.size(); ++i)
    {
        utf16le[2 * i] = char(units[i] & 0xFF);
        utf16le[2 * i + 1] = char(units[i] >> 8);
    }
    std::string expected;
    ASSERT_TRUE(Iconv("UTF-8", "UTF-16LE", utf16le, expected));

    std::vector<char> encoded(4 * units.size());
    size_t count = 0;
    ASSERT_TRUE(ConvertUTF16ToUTF8(units.data(), units.size(), encoded.data(), count));
    ASSERT_EQ(expected, std::string(encoded.data(), count));

    bool ok = false;
    EXPECT_EQ(units, Decode(expected, ok));
    EXPECT_TRUE(ok);
}
