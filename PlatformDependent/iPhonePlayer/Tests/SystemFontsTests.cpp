#include <gtest/gtest.h>
#include <string>
#include "Kits/CoreText/CTFont.h"
#include "Kits/Sim/SimConfig.h"
#include "PlatformDependent/iPhonePlayer/SystemFonts.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

using SystemFonts = platformtest::SimulatorTest;

namespace
{
const SystemFontInfo* FindEntry(const dynamic_array<SystemFontInfo>& fonts, const char* family, bool bold, bool italic)
{
    for (const SystemFontInfo& font : fonts)
        if (font.familyName == family && font.bold == bold && font.italic == italic)
            return &font;
    return nullptr;
}
}

TEST_F(SystemFonts, EnumerationAndLookupOverTheHostFonts)
{
    kits::sim::GetConfig().systemVersion = "12.4";
    const dynamic_array<SystemFontInfo> fonts = EnumerateSystemFonts();
    ASSERT_FALSE(fonts.empty());
    const SystemFontInfo* regular = FindEntry(fonts, "DejaVu Sans", false, false);
    ASSERT_NE(nullptr, regular);
    EXPECT_EQ(0u, std::string(regular->path.c_str()).rfind("/usr/share/fonts/", 0)) << regular->path.c_str();
    EXPECT_FALSE(regular->name.empty());
    EXPECT_FALSE(regular->styleName.empty());
    EXPECT_NE("System Font", fonts[fonts.size() - 1].familyName) << "no user-interface entry before version 13";

    const SystemFontInfo bold = FindSystemFont("DejaVu Sans", true, false);
    EXPECT_EQ("DejaVu Sans", bold.familyName);
    EXPECT_TRUE(bold.bold);
    EXPECT_FALSE(bold.italic);
    EXPECT_NE(std::string::npos, std::string(bold.path.c_str()).find("DejaVuSans-Bold")) << bold.path.c_str();

    // Version 12: "System Font" is an ordinary family, and none is installed.
    EXPECT_TRUE(FindSystemFont("System Font", false, false).familyName.empty());
    EXPECT_TRUE(FindSystemFont("No Such Family", false, false).path.empty());
}

TEST_F(SystemFonts, UserInterfaceFontFromVersion13)
{
    kits::sim::GetConfig().systemVersion = "13.0";
    const dynamic_array<SystemFontInfo> fonts = EnumerateSystemFonts();
    ASSERT_GE(fonts.size(), 2u);
    const SystemFontInfo& last = fonts[fonts.size() - 1];
    EXPECT_EQ("System Font", last.name);
    EXPECT_EQ("System Font", last.familyName);
    EXPECT_FALSE(last.path.empty());
    for (const char* family : {"SFUI-Regular", "System Font"})
    {
        const SystemFontInfo ui = FindSystemFont(family, true, true);
        EXPECT_EQ("System Font", ui.name) << family;
        EXPECT_EQ(last.path, ui.path) << family;
    }
}

TEST_F(SystemFonts, MissingStyleKeepsTheFacesOwnBits)
{
    // A device with two faces of one family and no italic.
    TemporaryFolder folder("kits-fonts");
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        platformtest::WriteWholeFile(folder / face, testfiles::ReadWholeFile(std::string("/usr/share/fonts/truetype/dejavu/") + face));
    kits::sim::GetConfig().fontFolder = folder.Path();
    kits::sim::GetConfig().systemVersion = "14.4";

    const SystemFontInfo italic = FindSystemFont("DejaVu Sans", false, true);
    EXPECT_EQ("DejaVu Sans", italic.familyName);
    EXPECT_FALSE(italic.italic);
    EXPECT_FALSE(italic.bold);
    const SystemFontInfo boldItalic = FindSystemFont("DejaVu Sans", true, true);
    EXPECT_TRUE(boldItalic.bold);
    EXPECT_FALSE(boldItalic.italic);

    const dynamic_array<SystemFontInfo> fonts = EnumerateSystemFonts();
    ASSERT_EQ(3u, fonts.size());
    EXPECT_EQ("DejaVuSans", fonts[0].name);
    EXPECT_EQ("DejaVuSans-Bold", fonts[1].name);
    EXPECT_EQ("System Font", fonts[2].name);
}

TEST_F(SystemFonts, DescriptorRecordRules)
{
    CTFontDescriptorAttributes attributes;
    attributes.url = "/fonts/" + std::string(250, 'x') + ".ttf"; // does not fit 256 bytes
    attributes.hasURL = true;
    attributes.name = "Only-Name";
    attributes.hasName = true;
    SystemFontInfo info = FontInfoFromDescriptor(CTFontDescriptorCreateWithAttributes(attributes).get());
    EXPECT_TRUE(info.path.empty());
    EXPECT_EQ("Only-Name", info.name);
    EXPECT_TRUE(info.familyName.empty());
    EXPECT_FALSE(info.bold || info.italic) << "no traits: both false";

    attributes.url = "/fonts/a.ttf";
    attributes.symbolicTraits = kCTFontTraitBold | kCTFontTraitItalic;
    attributes.hasTraits = true;
    info = FontInfoFromDescriptor(CTFontDescriptorCreateWithAttributes(attributes).get());
    EXPECT_EQ("/fonts/a.ttf", info.path);
    EXPECT_TRUE(info.bold && info.italic);
    EXPECT_TRUE(FontInfoFromDescriptor(nullptr).name.empty());
}
