#include "Kits/Foundation/NSString.h"
#include <cstdlib>
#include <vector>

namespace
{
// Decodes one code point at i (advancing i); false for malformed input.
bool DecodeUTF8(std::string_view text, size_t& i, uint32_t& codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t extra;
    uint32_t minimum;
    if (lead < 0x80)
    {
        codePoint = lead;
        ++i;
        return true;
    }
    if ((lead & 0xE0) == 0xC0) { extra = 1; codePoint = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; codePoint = lead & 0x0F; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; codePoint = lead & 0x07; minimum = 0x10000; }
    else
        return false;
    if (i + extra >= text.size())
        return false;
    for (size_t k = 1; k <= extra; ++k)
    {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return false;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    i += extra + 1;
    return true;
}

// UTF-16 units of the text; malformed bytes count as one unit each.
std::vector<uint16_t> ToUTF16(std::string_view text)
{
    std::vector<uint16_t> units;
    for (size_t i = 0; i < text.size();)
    {
        uint32_t codePoint;
        if (!DecodeUTF8(text, i, codePoint))
        {
            units.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            units.push_back(uint16_t(0xD800 + (codePoint >> 10)));
            units.push_back(uint16_t(0xDC00 + (codePoint & 0x3FF)));
        }
        else
            units.push_back(uint16_t(codePoint));
    }
    return units;
}
}

bool IsValidUTF8(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        uint32_t codePoint;
        if (!DecodeUTF8(text, i, codePoint))
            return false;
    }
    return true;
}

KITS_OBJC_IMPLEMENT_CLASS(NSString, nullptr)

NSString::NSString(std::string utf8)
    : m_Text(std::move(utf8))
    , m_Valid(IsValidUTF8(m_Text))
{
}

kits::Ref<NSString> NSString::stringWithUTF8String(const char* utf8)
{
    return utf8 != nullptr ? kits::New<NSString>(std::string(utf8)) : kits::Ref<NSString>();
}

kits::Ref<NSString> NSString::string(std::string_view utf8)
{
    return kits::New<NSString>(std::string(utf8));
}

const char* NSString::UTF8String() const
{
    return m_Valid ? m_Text.c_str() : nullptr;
}

NSUInteger NSString::length() const
{
    return ToUTF16(m_Text).size();
}

uint16_t NSString::characterAtIndex(NSUInteger index) const
{
    const std::vector<uint16_t> units = ToUTF16(m_Text);
    if (index >= units.size())
        throw NSException("NSRangeException", "-[NSString characterAtIndex:]: Range or index out of bounds");
    return units[index];
}

bool NSString::isEqualToString(const NSString* other) const
{
    return other != nullptr && other->m_Text == m_Text;
}

bool NSString::hasPrefix(const NSString* prefix) const
{
    return prefix != nullptr && !prefix->m_Text.empty() && m_Text.compare(0, prefix->m_Text.size(), prefix->m_Text) == 0;
}

kits::Ref<NSString> NSString::stringByExpandingTildeInPath() const
{
    if (m_Text.empty() || m_Text[0] != '~' || (m_Text.size() > 1 && m_Text[1] != '/'))
        return kits::Ref<NSString>(const_cast<NSString*>(this));
    const char* home = getenv("HOME");
    return string(std::string(home != nullptr ? home : "") + m_Text.substr(1));
}

kits::Ref<NSString> NSString::stringByAppendingPathComponent(const NSString* component) const
{
    std::string path = m_Text;
    const std::string& tail = component != nullptr ? component->m_Text : std::string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t start = 0;
    while (start < tail.size() && tail[start] == '/')
        ++start;
    if (!path.empty() && path.back() != '/' && start < tail.size())
        path += '/';
    path += tail.substr(start);
    return string(path);
}
