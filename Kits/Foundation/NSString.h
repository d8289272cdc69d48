// Immutable text with UTF-8 storage. Lengths and indices are in UTF-16 code units, as on the
// platform; malformed UTF-8 given at creation is kept as is and has no UTF-8 form (UTF8String
// answers null for it).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include "Kits/Foundation/NSObject.h"

// A range of UTF-16 units.
struct NSRange
{
    NSUInteger location;
    NSUInteger length;
};
inline NSRange NSMakeRange(NSUInteger location, NSUInteger length) { return NSRange{location, length}; }
inline NSUInteger NSMaxRange(NSRange range) { return range.location + range.length; }

typedef NSUInteger NSStringEncoding;
constexpr NSStringEncoding NSUTF8StringEncoding = 4;

enum NSComparisonResult : NSInteger
{
    NSOrderedAscending = -1,
    NSOrderedSame = 0,
    NSOrderedDescending = 1,
};

class NSString : public NSObject
{
    KITS_OBJC_CLASS(NSString, NSObject)

public:
    NSString() = default;
    explicit NSString(std::string utf8);

    // Null text gives null (as the platform's stringWithUTF8String: does).
    static kits::Ref<NSString> stringWithUTF8String(const char* utf8);
    static kits::Ref<NSString> string(std::string_view utf8);
    // From UTF-16 units; an unpaired surrogate becomes U+FFFD.
    static kits::Ref<NSString> stringWithCharacters(const char16_t* units, NSUInteger length);

    // Null when the bytes are not valid UTF-8.
    const char* UTF8String() const;
    const std::string& utf8() const { return m_Text; }
    NSUInteger length() const;
    uint16_t characterAtIndex(NSUInteger index) const;
    // The UTF-16 units (malformed bytes give one U+FFFD each).
    std::u16string characters() const;
    // Calls the block with the range of each user-perceived character, in order.
    void enumerateComposedCharacterSequences(const std::function<void(NSRange)>& block) const;
    // The last path component's extension removed ("a/b.c" gives "a/b").
    kits::Ref<NSString> stringByDeletingPathExtension() const;
    bool isEqualToString(const NSString* other) const;
    bool hasPrefix(const NSString* prefix) const;
    // Compares the UTF-8 bytes with ASCII letters folded to lower case.
    NSComparisonResult caseInsensitiveCompare(const NSString* other) const;
    // UTF-8 bytes outside the characters a URL carries as they are (letters, digits and
    // "-._~:/?#[]@!$&'()*+,;=") become %XX escapes, '%' included; null for another encoding.
    kits::Ref<NSString> stringByAddingPercentEscapesUsingEncoding(NSStringEncoding encoding) const;
    kits::Ref<NSString> stringByExpandingTildeInPath() const;
    kits::Ref<NSString> stringByAppendingPathComponent(const NSString* component) const;
    const char* description() const override { return m_Text.c_str(); }

private:
    std::string m_Text;
    bool m_Valid = true;
};

// Whether the bytes are well-formed UTF-8.
bool IsValidUTF8(std::string_view text);

namespace kits
{
// UTF-8 of UTF-16 units; an unpaired surrogate becomes U+FFFD.
std::string UTF16ToUTF8(const char16_t* units, size_t length);
// The end of the composed character sequence (a base character with the marks, variation
// selectors, skin-tone modifiers and joined characters that follow it, a flag's pair of regional
// indicators, CR LF) that starts at start. Lone surrogates stand alone.
size_t ComposedCharacterSequenceEnd(const char16_t* units, size_t length, size_t start);
}
