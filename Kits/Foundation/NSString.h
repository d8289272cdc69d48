// Immutable text with UTF-8 storage. Lengths and indices are in UTF-16 code units, as on the
// platform; malformed UTF-8 given at creation is kept as is and has no UTF-8 form (UTF8String
// answers null for it).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "Kits/Foundation/NSObject.h"

class NSString : public NSObject
{
    KITS_OBJC_CLASS(NSString, NSObject)

public:
    NSString() = default;
    explicit NSString(std::string utf8);

    // Null text gives null (as the platform's stringWithUTF8String: does).
    static kits::Ref<NSString> stringWithUTF8String(const char* utf8);
    static kits::Ref<NSString> string(std::string_view utf8);

    // Null when the bytes are not valid UTF-8.
    const char* UTF8String() const;
    const std::string& utf8() const { return m_Text; }
    NSUInteger length() const;
    uint16_t characterAtIndex(NSUInteger index) const;
    bool isEqualToString(const NSString* other) const;
    bool hasPrefix(const NSString* prefix) const;
    kits::Ref<NSString> stringByExpandingTildeInPath() const;
    kits::Ref<NSString> stringByAppendingPathComponent(const NSString* component) const;
    const char* description() const override { return m_Text.c_str(); }

private:
    std::string m_Text;
    bool m_Valid = true;
};

// Whether the bytes are well-formed UTF-8.
bool IsValidUTF8(std::string_view text);
