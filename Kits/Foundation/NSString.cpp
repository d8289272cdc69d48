#include "Kits/Foundation/NSString.h"
#include <algorithm>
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

namespace
{
// The code point at i (a valid surrogate pair counts as one) and its length in units.
uint32_t StringCodePointAt(const char16_t* units, size_t length, size_t i, size_t& size)
{
    const char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
    {
        size = 2;
        return 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
    }
    size = 1;
    return unit;
}

// Characters that attach to the one before them.
bool StringIsExtendingCharacter(uint32_t c)
{
    static const uint32_t kRanges[][2] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05C7}, {0x0610, 0x061A},
        {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x0900, 0x0903},
        {0x093A, 0x094F}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},
        {0x1DC0, 0x1DFF}, {0x200C, 0x200C}, {0x20D0, 0x20FF}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
    };
    for (const auto& range : kRanges)
    {
        if (c < range[0])
            return false;
        if (c <= range[1])
            return true;
    }
    return false;
}

bool StringIsRegionalIndicator(uint32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

void AppendUTF8(std::string& out, uint32_t c)
{
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
    {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    else
    {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}
}

std::string kits::UTF16ToUTF8(const char16_t* units, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length;)
    {
        size_t size;
        uint32_t c = StringCodePointAt(units, length, i, size);
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        AppendUTF8(out, c);
        i += size;
    }
    return out;
}

size_t kits::ComposedCharacterSequenceEnd(const char16_t* units, size_t length, size_t start)
{
    if (start >= length)
        return length;
    size_t size;
    const uint32_t first = StringCodePointAt(units, length, start, size);
    size_t end = start + size;
    if (first == '\r')
        return end < length && units[end] == '\n' ? end + 1 : end;
    if (first == '\n' || (first >= 0xD800 && first <= 0xDFFF))
        return end;
    if (StringIsRegionalIndicator(first) && end < length)
    {
        if (StringIsRegionalIndicator(StringCodePointAt(units, length, end, size)))
            end += size;
    }
    while (end < length)
    {
        const uint32_t next = StringCodePointAt(units, length, end, size);
        if (StringIsExtendingCharacter(next))
            end += size;
        else if (next == 0x200D)
        {
            end += size;
            if (end < length)
            {
                const uint32_t joined = StringCodePointAt(units, length, end, size);
                if (!(joined >= 0xD800 && joined <= 0xDFFF))
                    end += size;
            }
        }
        else
            break;
    }
    return end;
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

kits::Ref<NSString> NSString::stringWithCharacters(const char16_t* units, NSUInteger length)
{
    return kits::New<NSString>(units != nullptr ? kits::UTF16ToUTF8(units, length) : std::string());
}

std::u16string NSString::characters() const
{
    const std::vector<uint16_t> units = ToUTF16(m_Text);
    return std::u16string(units.begin(), units.end());
}

void NSString::enumerateComposedCharacterSequences(const std::function<void(NSRange)>& block) const
{
    const std::u16string units = characters();
    for (size_t start = 0; start < units.size();)
    {
        const size_t end = kits::ComposedCharacterSequenceEnd(units.data(), units.size(), start);
        block(NSMakeRange(start, end - start));
        start = end;
    }
}

kits::Ref<NSString> NSString::stringByDeletingPathExtension() const
{
    const size_t slash = m_Text.find_last_of('/');
    const size_t dot = m_Text.find_last_of('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot <= nameStart || dot + 1 == m_Text.size())
        return string(m_Text);
    return string(m_Text.substr(0, dot));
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

NSComparisonResult NSString::caseInsensitiveCompare(const NSString* other) const
{
    const std::string empty;
    const std::string& b = other != nullptr ? other->m_Text : empty;
    const size_t n = std::min(m_Text.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char x = static_cast<unsigned char>(m_Text[i]), y = static_cast<unsigned char>(b[i]);
        x = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        y = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (x != y)
            return x < y ? NSOrderedAscending : NSOrderedDescending;
    }
    return m_Text.size() == b.size() ? NSOrderedSame : (m_Text.size() < b.size() ? NSOrderedAscending : NSOrderedDescending);
}

kits::Ref<NSString> NSString::stringByAddingPercentEscapesUsingEncoding(NSStringEncoding encoding) const
{
    if (encoding != NSUTF8StringEncoding)
        return nullptr;
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const unsigned char c : m_Text)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::string_view("-._~:/?#[]@!$&'()*+,;=").find(char(c)) != std::string_view::npos;
        if (plain)
            escaped += char(c);
        else
        {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return NSString::string(escaped);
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
