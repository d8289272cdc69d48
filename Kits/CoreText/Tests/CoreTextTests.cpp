#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "Kits/CoreText/CTFont.h"
#include "Kits/Sim/SimConfig.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"

namespace
{
// A device whose only fonts are two faces of DejaVu Sans (no italic).
class TwoFaceDevice
{
public:
    TwoFaceDevice() : m_Folder("kits-fonts")
    {
        kits::sim::Reset();
        for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        {
            testfiles::WriteWholeFile(m_Folder / face, testfiles::ReadWholeFile(std::string("/usr/share/fonts/truetype/dejavu/") + face));
        }
        kits::sim::GetConfig().fontFolder = m_Folder.Path();
    }
    ~TwoFaceDevice() { kits::sim::Reset(); }

private:
    TemporaryFolder m_Folder;
};
}

TEST(CoreTextFonts, CatalogueOfAFontFolder)
{
    TwoFaceDevice device;
    EXPECT_EQ(std::vector<std::string>{"DejaVu Sans"}, CTFontManagerCopyAvailableFontFamilyNames());
    EXPECT_EQ((std::vector<std::string>{"DejaVuSans", "DejaVuSans-Bold"}), CTFontManagerCopyAvailableFontNamesForFamily("DejaVu Sans"));
    EXPECT_TRUE(CTFontManagerCopyAvailableFontNamesForFamily("Nope").empty());

    const kits::Ref<CTFontDescriptor> bold = CTFontDescriptorCreateWithNameAndSize("DejaVuSans-Bold", 0);
    ASSERT_NE(nullptr, bold);
    EXPECT_EQ("Bold", bold->attributes().styleName);
    EXPECT_EQ(kCTFontTraitBold, bold->attributes().symbolicTraits);
    EXPECT_NE(std::string::npos, bold->attributes().url.find("/DejaVuSans-Bold.ttf"));
    EXPECT_EQ(nullptr, CTFontDescriptorCreateWithNameAndSize("Missing", 0));
}

TEST(CoreTextFonts, MatchingKeepsTheFamilyAndPrefersTheTraits)
{
    TwoFaceDevice device;
    struct Case { const char* family; CTFontSymbolicTraits traits; const char* expected; };
    const Case cases[] = {
        {"DejaVu Sans", 0, "DejaVuSans"},
        {"dejavu sans", kCTFontTraitBold, "DejaVuSans-Bold"},
        {"DejaVu Sans", kCTFontTraitItalic, "DejaVuSans"},                        // the family has no italic
        {"DejaVu Sans", kCTFontTraitItalic | kCTFontTraitBold, "DejaVuSans-Bold"},
        {"Helvetica", 0, nullptr},                                                // never a stand-in family
    };
    for (const Case& c : cases)
    {
        CTFontDescriptorAttributes wanted;
        wanted.familyName = c.family;
        wanted.hasFamilyName = true;
        wanted.symbolicTraits = c.traits;
        wanted.hasTraits = true;
        const kits::Ref<CTFontDescriptor> request = CTFontDescriptorCreateWithAttributes(wanted);
        const kits::Ref<CTFontDescriptor> match = CTFontDescriptorCreateMatchingFontDescriptor(request.get(), true);
        if (c.expected == nullptr)
            EXPECT_EQ(nullptr, match) << c.family;
        else
        {
            ASSERT_NE(nullptr, match) << c.family;
            EXPECT_EQ(c.expected, match->attributes().name) << c.family << " " << c.traits;
        }
    }
    const kits::Ref<CTFont> ui = CTFontCreateUIFontForLanguage(kCTFontUIFontSystem, 0, nullptr);
    ASSERT_NE(nullptr, ui);
    EXPECT_EQ("DejaVu Sans", CTFontCopyFontDescriptor(ui.get())->attributes().familyName);
}

TEST(CoreTextFonts, DeviceWithoutFontsAndPathBuffer)
{
    TemporaryFolder empty("kits-nofonts");
    kits::sim::Reset();
    kits::sim::GetConfig().fontFolder = empty.Path();
    EXPECT_TRUE(CTFontManagerCopyAvailableFontFamilyNames().empty());
    EXPECT_EQ(nullptr, CTFontCreateUIFontForLanguage(kCTFontUIFontSystem, 0, nullptr));
    kits::sim::Reset();

    char buffer[8];
    EXPECT_TRUE(CFURLGetFileSystemRepresentation("/a/b.tt", true, buffer, sizeof(buffer)));
    EXPECT_STREQ("/a/b.tt", buffer);
    EXPECT_FALSE(CFURLGetFileSystemRepresentation("/a/b.ttf", true, buffer, sizeof(buffer)));
}
