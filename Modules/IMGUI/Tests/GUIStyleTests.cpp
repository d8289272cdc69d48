// The serialized form of a style: bytes of the positional writer laid out by hand, the type tree.
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

namespace
{
using transfertest::Bytes;

void PutInt(Bytes& bytes, int32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

void PutFloat(Bytes& bytes, float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    PutInt(bytes, bits);
}

// The form of a style, field by field; name, wordWrap and richText as given, all else default.
Bytes StyleBytes(const char* name, bool wordWrap, bool richText)
{
    Bytes bytes;
    PutInt(bytes, int32_t(std::strlen(name)));
    bytes.insert(bytes.end(), name, name + std::strlen(name));
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    for (int state = 0; state < 8; ++state)
    {
        PutInt(bytes, 0); // background: file ID
        PutInt(bytes, 0); // path ID, 8 bytes
        PutInt(bytes, 0);
        for (float c : {0.0f, 0.0f, 0.0f, 1.0f})
            PutFloat(bytes, c);
    }
    for (int i = 0; i < 16; ++i)
        PutInt(bytes, 0); // border, margin, padding, overflow
    for (int i = 0; i < 3; ++i)
        PutInt(bytes, 0); // font
    for (int i = 0; i < 3; ++i)
        PutInt(bytes, 0); // font size, font style, alignment
    bytes.push_back(wordWrap ? 1 : 0);
    bytes.push_back(richText ? 1 : 0);
    bytes.push_back(0);
    bytes.push_back(0);
    for (int i = 0; i < 2; ++i)
        PutInt(bytes, 0); // text clipping, image position
    for (int i = 0; i < 4; ++i)
        PutFloat(bytes, 0.0f); // content offset, fixed width and height
    bytes.push_back(1); // stretch width
    bytes.push_back(0);
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}
}

TEST(GUIStyleForm, PositionalBytes)
{
    GUIStyle style;
    EXPECT_EQ(348u, transfertest::Write(style).size());
    EXPECT_EQ(StyleBytes("", false, true), transfertest::Write(style));
    style.m_Name = "ab";
    style.m_WordWrap = true;
    style.m_RichText = false;
    const Bytes written = transfertest::Write(style);
    EXPECT_EQ(StyleBytes("ab", true, false), written);
    // The name's two bytes and two zero bytes before "m_Normal"; 1, 0 and two zeros before "m_TextClipping".
    EXPECT_EQ((Bytes{2, 0, 0, 0, 'a', 'b', 0, 0}), Bytes(written.begin(), written.begin() + 8));
    EXPECT_EQ((Bytes{1, 0, 0, 0}), Bytes(written.begin() + 320, written.begin() + 324));

    // A value set in every part travels to the reader and back.
    style.m_Hover.m_TextColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f);
    style.m_Padding.m_Top = -7;
    style.m_FontSize = 13;
    style.m_Alignment = 4;
    style.m_ContentOffset = Vector2f(1.5f, -2.0f);
    style.m_FixedHeight = 20.0f;
    style.m_StretchHeight = true;
    GUIStyle read;
    transfertest::MemoryData data(transfertest::Write(style));
    LayoutBinaryReader reader;
    reader.BeginReading(data.Cacher(), 0, transfertest::Write(style).size());
    reader.Transfer(read, "Base");
    reader.EndReading();
    EXPECT_EQ(transfertest::Write(style), transfertest::Write(read));
}

TEST(GUIStyleForm, TypeTree)
{
    GUIStyle style;
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    transfertest::BuildTree(style, tree);
    EXPECT_EQ("m_Name m_Normal m_Hover m_Active m_Focused m_OnNormal m_OnHover m_OnActive m_OnFocused m_Border m_Margin m_Padding m_Overflow "
              "m_Font m_FontSize m_FontStyle m_Alignment m_WordWrap m_RichText m_TextClipping m_ImagePosition m_ContentOffset m_FixedWidth "
              "m_FixedHeight m_StretchWidth m_StretchHeight",
        transfertest::ChildNames(tree.Root()));
    EXPECT_STREQ("GUIStyle", tree.Root().Type());
    const std::string text = transfertest::DescribeTree(tree);
    EXPECT_NE(std::string::npos, text.find("  m_Normal:GUIStyleState 28 v1 m0\n    m_Background:PPtr<Texture2D> 12")) << text;
    EXPECT_NE(std::string::npos, text.find("    m_TextColor:ColorRGBA 16")) << text;
    EXPECT_NE(std::string::npos, text.find("  m_Border:RectOffset 16")) << text;
    EXPECT_NE(std::string::npos, text.find("  m_Font:PPtr<Font> 12")) << text;
    EXPECT_NE(std::string::npos, text.find("  m_ContentOffset:Vector2f 8 v1 m200000")) << text;
    EXPECT_NE(std::string::npos, text.find("  m_StretchHeight:bool 1 v1 m4000\n")) << text;
}
