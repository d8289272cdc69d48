// Fonts installed on the device, over fontconfig: the catalogue of families and font names,
// font descriptors with their attributes, matching a descriptor against the catalogue and the
// system user-interface font. The catalogue is the simulator's font folder when it names one
// (kits::sim::Config::fontFolder), else the host's font configuration; it is read once and
// again when that folder changes. Any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Kits/Foundation/NSObject.h"

typedef uint32_t CTFontSymbolicTraits;
enum : CTFontSymbolicTraits
{
    kCTFontTraitItalic = 1u << 0,
    kCTFontTraitBold = 1u << 1,
};

enum CTFontUIFontType : uint32_t
{
    kCTFontUIFontSystem = 2,
};

// The attributes a descriptor may carry; a flag says whether each optional one is present.
struct CTFontDescriptorAttributes
{
    std::string name;
    std::string familyName;
    std::string styleName;
    bool hasName = false;
    bool hasFamilyName = false;
    bool hasStyleName = false;
    // The font file as a file URL's path.
    std::string url;
    bool hasURL = false;
    CTFontSymbolicTraits symbolicTraits = 0;
    bool hasTraits = false;
};

class CTFontDescriptor : public NSObject
{
    KITS_OBJC_CLASS(CTFontDescriptor, NSObject)

public:
    CTFontDescriptor() = default;
    explicit CTFontDescriptor(CTFontDescriptorAttributes attributes) : m_Attributes(std::move(attributes)) {}
    const CTFontDescriptorAttributes& attributes() const { return m_Attributes; }

private:
    CTFontDescriptorAttributes m_Attributes;
};

class CTFont : public NSObject
{
    KITS_OBJC_CLASS(CTFont, NSObject)

public:
    CTFont() = default;
    explicit CTFont(kits::Ref<CTFontDescriptor> descriptor) : m_Descriptor(std::move(descriptor)) {}
    const kits::Ref<CTFontDescriptor>& descriptor() const { return m_Descriptor; }

private:
    kits::Ref<CTFontDescriptor> m_Descriptor;
};

// The family names of the installed fonts, sorted.
std::vector<std::string> CTFontManagerCopyAvailableFontFamilyNames();
// The font names of one family, sorted; empty for an unknown family.
std::vector<std::string> CTFontManagerCopyAvailableFontNamesForFamily(const std::string& family);
// The descriptor of the installed font with that name; null when there is none.
kits::Ref<CTFontDescriptor> CTFontDescriptorCreateWithNameAndSize(const std::string& name, double size);
kits::Ref<CTFontDescriptor> CTFontDescriptorCreateWithAttributes(const CTFontDescriptorAttributes& attributes);
// The installed font that best fits the descriptor. With familyMandatory only fonts of the
// descriptor's family qualify (exact name, case ignored); the traits are a preference. Null when
// nothing qualifies.
kits::Ref<CTFontDescriptor> CTFontDescriptorCreateMatchingFontDescriptor(const CTFontDescriptor* descriptor, bool familyMandatory);
// The system font of that kind (the configuration's "sans-serif"); null when there is none.
kits::Ref<CTFont> CTFontCreateUIFontForLanguage(CTFontUIFontType type, double size, const char* language);
kits::Ref<CTFontDescriptor> CTFontCopyFontDescriptor(const CTFont* font);
// Writes the URL's path with its terminating zero; false when the buffer is too small.
bool CFURLGetFileSystemRepresentation(const std::string& url, bool resolveAgainstBase, char* buffer, size_t bufferSize);
