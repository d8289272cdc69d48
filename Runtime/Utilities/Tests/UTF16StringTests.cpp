#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Utilities/UTF16String.h"

namespace
{
std::u16string Units(const UTF16String& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.GetText()), size_t(s.GetLength()));
}
}

TEST(UTF16String, ConvertsUTF8)
{
    struct Case
    {
        const char* utf8;
        std::u16string units;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"h\xC3\xA9llo \xE2\x82\xAC", u"h\u00E9llo \u20AC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"}, // a surrogate pair from four bytes
    };
    for (const Case& c : cases)
    {
        const UTF16String s(c.utf8);
        EXPECT_EQ(c.units, Units(s)) << c.utf8;
        EXPECT_TRUE(s.OwnsText());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s.GetText()) % 16);
        EXPECT_EQ(MemLabelIdentifier::UTF16String, s.GetLabel());
    }
}

TEST(UTF16String, EmptyTextOwnsNothing)
{
    const UTF16String empty("");
    EXPECT_EQ(nullptr, empty.GetText());
    EXPECT_EQ(0, empty.GetLength());
    EXPECT_FALSE(empty.OwnsText());

    const UTF16String copy(empty, MemLabelIdentifier::Default);
    EXPECT_EQ(nullptr, copy.GetText());
    EXPECT_FALSE(copy.OwnsText());
}

TEST(UTF16String, CopiesOwnTheirUnits)
{
    UTF16String original("copy me", MemLabelIdentifier::Default);
    const UTF16String copy(original);
    const UTF16String relabelled(original, MemLabelIdentifier::Test);
    EXPECT_EQ(MemLabelIdentifier::Default, copy.GetLabel());
    EXPECT_EQ(MemLabelIdentifier::Test, relabelled.GetLabel());

    original.Assign("other", 5);
    EXPECT_EQ(u"copy me", Units(copy));
    EXPECT_EQ(u"copy me", Units(relabelled));
    EXPECT_NE(copy.GetText(), relabelled.GetText());
    EXPECT_EQ(u"other", Units(original));
}

TEST(UTF16String, AssignmentReplacesTheText)
{
    UTF16String s("first");
    const UTF16String other("second", MemLabelIdentifier::Default);
    s = other;
    EXPECT_EQ(u"second", Units(s));
    EXPECT_EQ(MemLabelIdentifier::UTF16String, s.GetLabel()) << "assignment keeps the destination's label";

    UTF16String& self = s;
    s = self;
    EXPECT_EQ(u"second", Units(s));

    s.Assign("third and more", 5); // only the given bytes
    EXPECT_EQ(u"third", Units(s));
    s.Assign("", 0);
    EXPECT_EQ(nullptr, s.GetText());
    EXPECT_FALSE(s.OwnsText());
}
