// The rich-text parser on hand-counted texts: positions, lengths, flags, values, the quad's own
// end and the balance rule.
#include <gtest/gtest.h>
#include <string>
#include "Modules/TextRendering/RichText.h"

using TextRendering::FormatChange;

namespace
{
dynamic_array<FormatChange> Parse(const std::u16string& text)
{
    dynamic_array<FormatChange> changes(MemLabelIdentifier::TempAlloc);
    TextRendering::ParseRichText(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), changes);
    return changes;
}
}

TEST(RichText, TagsGivePositionsLengthsAndFlags)
{
    struct Expected
    {
        int32_t position, length, flags;
    };
    struct Case
    {
        std::u16string text;
        std::vector<Expected> changes;
    };
    const Case cases[] = {
        {u"<b>word</b>", {{0, 3, 1}, {7, 4, 0x8001}}},
        {u"<B>x</B>", {{0, 3, 1}, {4, 4, 0x8001}}},
        {u"a<i><b>c</b></i>", {{1, 3, 2}, {4, 3, 1}, {8, 4, 0x8001}, {12, 4, 0x8002}}},
        {u"<size=12>x</size>", {{0, 9, 8}, {10, 7, 0x8008}}},
        {u"<material=2>m</material>", {{0, 12, 0x10}, {13, 11, 0x8010}}},
        // Not tags: a space before '=', an unknown name, a '<' at the end.
        {u"<color =red>x</color>", {}},
        {u"<bold>x", {}},
        {u"a<", {}},
        // Unbalanced markup is plain text.
        {u"<b>x", {}},
        {u"</i>x", {}},
        {u"<x=3>", {}},
        {u"</quad>", {}},
        {u"<b><i>x</b></i>", {}},
    };
    for (const Case& c : cases)
    {
        const auto changes = Parse(c.text);
        const std::string name(c.text.begin(), c.text.end());
        ASSERT_EQ(c.changes.size(), changes.size()) << name;
        for (size_t i = 0; i < changes.size(); ++i)
        {
            EXPECT_EQ(c.changes[i].position, changes[i].position) << name << " " << i;
            EXPECT_EQ(c.changes[i].length, changes[i].length) << name << " " << i;
            EXPECT_EQ(c.changes[i].flags, changes[i].flags) << name << " " << i;
        }
    }
}

TEST(RichText, ValuesAreParsed)
{
    struct Case
    {
        std::u16string text;
        ColorRGBA32 color;
        int32_t size;
        int32_t material;
    };
    const ColorRGBA32 white(255, 255, 255, 255);
    const Case cases[] = {
        {u"<color=#ff000080>x</color>", ColorRGBA32(0xff, 0, 0, 0x80), 0, 0},
        {u"<color=nosuchname>x</color>", white, 0, 0},
        {u"<color=\"#00ff00\">x</color>", ColorRGBA32(0, 0xff, 0, 0xff), 0, 0},
        {u"<size='12'>x</size>", white, 12, 0},
        {u"<size=''>x</size>", white, 0, 0}, // two characters keep their quotes
        {u"<SIZE=7>x</size>", white, 7, 0},
        {u"<material=3>x</material>", white, 0, 3},
    };
    for (const Case& c : cases)
    {
        const auto changes = Parse(c.text);
        const std::string name(c.text.begin(), c.text.end());
        ASSERT_EQ(2u, changes.size()) << name;
        EXPECT_EQ(c.color, changes[0].color) << name;
        EXPECT_EQ(c.size, changes[0].size) << name;
        EXPECT_EQ(c.material, changes[0].material) << name;
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), changes[1].color) << name;
    }
}

// A quad reads its attributes up to the '>' and ends itself with a change of length 0.
TEST(RichText, AQuadEndsItself)
{
    const std::u16string text = u"<quad material=1 size=20 x=0.1 y=0.2 width=0.5 height=0.5>";
    const auto changes = Parse(text);
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(0, changes[0].position);
    EXPECT_EQ(int32_t(text.size()), changes[0].length);
    EXPECT_EQ(0x20 | 0x8 | 0x10, changes[0].flags);
    EXPECT_EQ(1, changes[0].material);
    EXPECT_EQ(20, changes[0].size);
    EXPECT_FLOAT_EQ(0.1f, changes[0].quadRect.x);
    EXPECT_FLOAT_EQ(0.2f, changes[0].quadRect.y);
    EXPECT_FLOAT_EQ(0.5f, changes[0].quadRect.width);
    EXPECT_FLOAT_EQ(0.5f, changes[0].quadRect.height);
    EXPECT_EQ(0, changes[1].position);
    EXPECT_EQ(0, changes[1].length);
    EXPECT_EQ(0x8000 | changes[0].flags, changes[1].flags);

    const auto plain = Parse(u"a<quad>b");
    ASSERT_EQ(2u, plain.size());
    EXPECT_EQ(1, plain[0].position);
    EXPECT_EQ(6, plain[0].length);
    EXPECT_EQ(0x20, plain[0].flags);
    EXPECT_EQ(0x8020, plain[1].flags);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, 1.0f), plain[0].quadRect);
}
