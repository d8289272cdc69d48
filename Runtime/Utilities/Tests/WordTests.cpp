#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/Tests/StringTestPrinters.h"

namespace
{
int Sign(int value)
{
    return (value > 0) - (value < 0);
}
} // namespace

TEST(TextUtilities, PrefixAndSuffixTests)
{
    struct Case
    {
        const char* text;
        const char* affix;
        bool begins;
        bool beginsFolded;
        bool ends;
        bool endsFolded;
    } cases[] = {
        {"Assets/File.TXT", "", true, true, true, true},
        {"Assets/File.TXT", "Assets", true, true, false, false},
        {"Assets/File.TXT", "assets", false, true, false, false},
        {"Assets/File.TXT", ".TXT", false, false, true, true},
        {"Assets/File.TXT", ".txt", false, false, false, true},
        {"ab", "abc", false, false, false, false}, // text shorter than the affix
        {"", "a", false, false, false, false},
        {"\xC3\xA9", "\xC3\x89", false, false, false, false}, // only ASCII letters fold
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.affix);
        const size_t textLength = strlen(c.text);
        const size_t affixLength = strlen(c.affix);
        EXPECT_EQ(c.begins, BeginsWith(c.text, c.affix));
        EXPECT_EQ(c.beginsFolded, BeginsWithCaseInsensitive(c.text, c.affix));
        EXPECT_EQ(c.ends, EndsWith(c.text, textLength, c.affix, affixLength));
        EXPECT_EQ(c.endsFolded, EndsWithCaseInsensitive(c.text, textLength, c.affix, affixLength));
    }
}

TEST(TextUtilities, ComparisonsTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        size_t count;
        int cmp;   // StrCmp
        int icmp;  // StrICmp
        int ncmp;  // StrNCmp over count
        int nicmp; // StrNICmp over count
    } cases[] = {
        {"abc", "abc", 3, 0, 0, 0, 0},
        {"abc", "abd", 2, -1, -1, 0, 0},
        {"abc", "ABC", 3, 1, 0, 1, 0},
        {"ab", "abc", 5, -1, -1, -1, -1},
        {"abc", "ab", 5, 1, 1, 1, 1},
        {"[", "a", 1, -1, -1, -1, -1}, // '[' sits between the cases: 'A' folds to 'a' only
        {"\xE9", "a", 1, 1, 1, 1, 1},   // unsigned bytes
        {"", "", 4, 0, 0, 0, 0},
        {"a", "b", 0, -1, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " (" << c.count << ")");
        EXPECT_EQ(c.cmp, Sign(StrCmp(c.a, c.b)));
        EXPECT_EQ(c.icmp, Sign(StrICmp(c.a, c.b)));
        EXPECT_EQ(c.ncmp, Sign(StrNCmp(c.a, c.b, c.count)));
        EXPECT_EQ(c.nicmp, Sign(StrNICmp(c.a, c.b, c.count)));
    }
    EXPECT_EQ('c' - 'd', StrCmp("abc", "abd")) << "the difference of the bytes";
    EXPECT_EQ(0xE9 - 'a', StrICmp("\xE9", "A"));
}

TEST(TextUtilities, FindSubstringBounded)
{
    const char* text = "hello world";
    struct Case
    {
        const char* pattern;
        size_t bound;
        int offset; // -1: null
    } cases[] = {
        {"world", 11, 6},
        {"world", 10, -1}, // would end past the bound
        {"o", 5, 4},
        {"o", 4, -1},
        {"", 0, 0},
        {"hello world!", 100, -1}, // the search stops at the terminator
        {"hello", 3, -1},          // longer than the bound
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pattern << " within " << c.bound);
        const char* hit = FindSubstringBounded(text, c.pattern, c.bound);
        EXPECT_EQ(c.offset < 0 ? nullptr : text + c.offset, hit);
    }
}

TEST(TextUtilities, StrNCpySafeCopiesABoundedPrefix)
{
    struct Case
    {
        size_t count;
        const char* expected;
    } cases[] = {{2, "ab"}, {3, "abc"}, {10, "abc"}, {0, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        char buffer[6] = {'#', '#', '#', '#', '#', '#'};
        StrNCpySafe(buffer, "abcdefghij", 4, c.count);
        EXPECT_STREQ(c.expected, buffer);
        EXPECT_EQ('#', buffer[4]) << "nothing written past the destination size";
    }
    char untouched = '#';
    StrNCpySafe(&untouched, "abc", 0, 3);
    EXPECT_EQ('#', untouched);
}

TEST(TextUtilities, Utf16AsciiCheckAndConversion)
{
    const uint16_t ascii[] = {'a', 0, 127};
    const uint16_t wide[] = {'a', 128};
    EXPECT_TRUE(IsAsciiUTF16(ascii, 3));
    EXPECT_FALSE(IsAsciiUTF16(wide, 2));
    EXPECT_TRUE(IsAsciiUTF16(wide, 1));

    struct Case
    {
        const char* name;
        const char* utf8;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"ascii", "Ab", {'A', 'b'}},
        {"two bytes", "\xC3\xA9", {0x00E9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"stray continuation", "\x80" "a", {0xFFFD, 'a'}},
        {"truncated", "a\xE2\x82", {'a', 0xFFFD, 0xFFFD}},
        {"overlong", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t length = strlen(c.utf8);
        std::vector<uint16_t> output(length);
        output.resize(ConvertUTF8toUTF16(c.utf8, length, output.data()));
        EXPECT_EQ(c.expected, output);
    }
}

TEST(TextUtilities, Trim)
{
    struct Case
    {
        const char* text;
        const char* set;
        const char* expected;
    } cases[] = {
        {"xxaxx", "x", "a"}, {"xxx", "x", ""}, {"", "x", ""}, {" \ta b\t ", " \t", "a b"},
        {"abc", "", "abc"}, {"abc", "x", "abc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const basic_string trimmed = Trim(basic_string(c.text, MemLabelIdentifier::Test), basic_string(c.set));
        EXPECT_EQ(c.expected, trimmed);
        EXPECT_EQ(MemLabelIdentifier::String, trimmed.get_memory_label());
    }
}

TEST(TextUtilities, SplitSkipsEmptyPartsAndHonoursTheMaximum)
{
    struct Case
    {
        const char* text;
        int maximum;
        std::vector<const char*> parts;
    } cases[] = {
        {",a,,b,", 0, {"a", "b"}},
        {",a,,b,", -1, {"a", "b"}},
        {",a,,b,", 2, {"a", ",b,"}},
        {",a,,b,", 1, {",a,,b,"}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {"a,b", 5, {"a", "b"}},
        {"a,", 2, {"a"}},
        {"abc", 0, {"abc"}},
        {",,,", 0, {}},
        {"", 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" maximum " << c.maximum);
        dynamic_array<basic_string> strings;
        dynamic_array<basic_string_ref> views;
        Split(c.text, ',', strings, c.maximum);
        Split(c.text, ',', views, c.maximum);
        ASSERT_EQ(c.parts.size(), strings.size());
        ASSERT_EQ(c.parts.size(), views.size());
        for (size_t i = 0; i < c.parts.size(); ++i)
        {
            EXPECT_EQ(c.parts[i], strings[i]);
            EXPECT_EQ(MemLabelIdentifier::String, strings[i].get_memory_label());
            EXPECT_EQ(basic_string_ref(c.parts[i]), views[i]);
            EXPECT_TRUE(views[i].data() >= c.text && views[i].data() < c.text + strlen(c.text)) << "views point into the input";
        }
    }
    // Entries already in the array stay; new ones are appended.
    dynamic_array<basic_string> existing;
    existing.push_back(basic_string("first"));
    Split("x y", ' ', existing);
    ASSERT_EQ(3u, existing.size());
    EXPECT_EQ("first", existing[0]);
    EXPECT_EQ("y", existing[2]);
}

TEST(TextUtilities, ReplaceString)
{
    struct Case
    {
        const char* text;
        const char* search;
        const char* replacement;
        size_t start;
        const char* expected;
    } cases[] = {
        {"aXbXc", "X", "YY", 0, "aYYbYYc"},
        {"aXbXc", "X", "Z", 2, "aXbZc"},
        {"aXbXc", "X", "Z", 0, "aZbZc"},
        {"abab", "ab", "cd", 0, "cdcd"},
        {"aaaa", "aa", "ba", 0, "baba"}, // the next search starts behind the overwritten text
        {"aXXbXX", "XX", "", 0, "ab"},
        {"aXbXc", "X", "YY", 2, "aXbYYc"},
        {"aXbXc", "", "Y", 0, "aXbXc"},
        {"aXbXc", "X", "YY", 9, "aXbXc"},
        {"aXbXc", "X", "Z", 9, "aXbXc"},
        {"aXb", "Q", "YY", 0, "aXb"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << ": " << c.search << " -> " << c.replacement << " from " << c.start);
        basic_string s(c.text, MemLabelIdentifier::Test);
        ReplaceString(s, c.search, c.replacement, c.start);
        EXPECT_EQ(c.expected, s);
        EXPECT_EQ(MemLabelIdentifier::Test, s.get_memory_label());
    }

    // Borrowed text is copied before it is overwritten.
    static const char kStatic[] = "a-b-c";
    basic_string borrowed(core::kBorrowText, kStatic, MemLabelIdentifier::Test);
    ReplaceString(borrowed, "-", "+");
    EXPECT_EQ("a+b+c", borrowed);
    EXPECT_STREQ("a-b-c", kStatic);
}

TEST(TextUtilities, HasURLScheme)
{
    struct Case
    {
        const char* text;
        bool expected;
    } cases[] = {
        {"abc://x", true}, {"a://x", true}, {"HTTPS://host", true}, {"file://", true},
        {"://x", false}, {"1a://x", false}, {"abc:/x", false}, {"abc:", false}, {"a1://x", false}, {"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, HasURLScheme(c.text));
    }
}
