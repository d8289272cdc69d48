#include "PlatformDependent/iPhonePlayer/SystemFonts.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include "Kits/CoreText/CTFont.h"
#include "Kits/UIKit/UIDevice.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace
{
const char kSystemFontName[] = "System Font";

bool SystemFontsHaveUIFont()
{
    const kits::Ref<NSString> version = UIDevice::currentDevice()->systemVersion();
    return version != nullptr && atof(version->utf8().c_str()) >= 13.0;
}
}

SystemFontInfo FontInfoFromDescriptor(const CTFontDescriptor* descriptor)
{
    SystemFontInfo info;
    if (descriptor == nullptr)
        return info;
    const CTFontDescriptorAttributes& attributes = descriptor->attributes();
    char path[256];
    if (attributes.hasURL && CFURLGetFileSystemRepresentation(attributes.url, true, path, sizeof(path)))
        info.path = path;
    if (attributes.hasFamilyName)
        info.familyName = attributes.familyName.c_str();
    if (attributes.hasName)
        info.name = attributes.name.c_str();
    if (attributes.hasStyleName)
        info.styleName = attributes.styleName.c_str();
    if (attributes.hasTraits)
    {
        info.bold = (attributes.symbolicTraits & kCTFontTraitBold) != 0;
        info.italic = (attributes.symbolicTraits & kCTFontTraitItalic) != 0;
    }
    return info;
}

SystemFontInfo GetSystemUIFontInfo()
{
    SystemFontInfo info;
    const kits::Ref<CTFont> font = CTFontCreateUIFontForLanguage(kCTFontUIFontSystem, 0.0, nullptr);
    const kits::Ref<CTFontDescriptor> descriptor = font != nullptr ? CTFontCopyFontDescriptor(font.get()) : nullptr;
    if (descriptor == nullptr)
        return info;
    info = FontInfoFromDescriptor(descriptor.get());
    info.name = kSystemFontName;
    info.familyName = kSystemFontName;
    return info;
}

dynamic_array<SystemFontInfo> EnumerateSystemFonts()
{
    dynamic_array<SystemFontInfo> fonts;
    for (const std::string& family : CTFontManagerCopyAvailableFontFamilyNames())
        for (const std::string& name : CTFontManagerCopyAvailableFontNamesForFamily(family))
            if (const kits::Ref<CTFontDescriptor> descriptor = CTFontDescriptorCreateWithNameAndSize(name, 0.0))
                fonts.push_back(FontInfoFromDescriptor(descriptor.get()));
    if (SystemFontsHaveUIFont())
        fonts.push_back(GetSystemUIFontInfo());
    return fonts;
}

SystemFontInfo FindSystemFont(const basic_string& familyName, bool bold, bool italic)
{
    if (SystemFontsHaveUIFont() && (familyName == "SFUI-Regular" || familyName == kSystemFontName))
        return GetSystemUIFontInfo();
    CTFontDescriptorAttributes wanted;
    wanted.familyName = familyName.c_str();
    wanted.hasFamilyName = true;
    wanted.symbolicTraits = (italic ? kCTFontTraitItalic : 0u) | (bold ? kCTFontTraitBold : 0u);
    wanted.hasTraits = true;
    const kits::Ref<CTFontDescriptor> request = CTFontDescriptorCreateWithAttributes(wanted);
    const kits::Ref<CTFontDescriptor> match = CTFontDescriptorCreateMatchingFontDescriptor(request.get(), true);
    return match != nullptr ? FontInfoFromDescriptor(match.get()) : SystemFontInfo();
}

const char* const* GetPlatformFallbackFontNames()
{
    static const char* s_Names[] = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo", ".Sukhumvit Set UI", "AppleGothic",
        "Noto Sans Yi", "Helvetica", "Helvetica Neue", "Arial Hebrew", "Kohinoor Devanagari", "Kohinoor Bangla", "Kohinoor Telugu", "Lao Sangam MN",
        "Geeza Pro", "Kailasa", ".PhoneFallback", ".LastResort", nullptr};
    static const bool s_Ordered = [] {
        const char* language = GetPreferredLanguage();
        if (language != nullptr && strncmp(language, "ko", 2) == 0)
        {
            const char* korean[] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"};
            std::copy(std::begin(korean), std::end(korean), s_Names);
        }
        else if (language != nullptr && strncmp(language, "zh", 2) == 0)
        {
            const char* chinese[] = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"};
            std::copy(std::begin(chinese), std::end(chinese), s_Names);
        }
        return true;
    }();
    (void)s_Ordered;
    return s_Names;
}
