#include "Kits/Foundation/NSURL.h"

KITS_OBJC_IMPLEMENT_CLASS(NSURL, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSError, nullptr)

kits::Ref<NSURL> NSURL::fileURLWithPath(const NSString* path)
{
    return kits::New<NSURL>(path != nullptr ? path->utf8() : std::string());
}

kits::Ref<NSURL> NSURL::URLByAppendingPathComponent(const NSString* component) const
{
    std::string path = m_Path;
    if (component != nullptr && !component->utf8().empty())
    {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += component->utf8();
    }
    return kits::New<NSURL>(std::move(path));
}

namespace
{
std::string FileURLText(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (const unsigned char c : path)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::string_view("/-._~!$&'()*+,;=:@").find(char(c)) != std::string_view::npos;
        if (plain)
            text += char(c);
        else
        {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    return text;
}
}

NSURL::NSURL(std::string path)
    : m_Path(std::move(path))
    , m_AbsoluteString(FileURLText(m_Path))
{
}

namespace
{
int URLHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text with its escapes decoded; false when an escape is malformed.
bool URLPercentDecode(std::string_view text, std::string& decoded)
{
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = URLHexValue(text[i + 1]), low = URLHexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        decoded += char(high * 16 + low);
        i += 2;
    }
    return true;
}
}

kits::Ref<NSURL> NSURL::URLWithString(const NSString* text)
{
    if (text == nullptr)
        return nullptr;
    const std::string& value = text->utf8();
    for (const unsigned char c : value)
        if (c < 0x21 || c > 0x7E || std::string_view("\"<>\\^`{|}").find(char(c)) != std::string_view::npos)
            return nullptr;
    std::string scheme;
    size_t rest = 0;
    const size_t colon = value.find(':');
    if (colon != std::string::npos && colon > 0 && ((value[0] | 0x20) >= 'a' && (value[0] | 0x20) <= 'z'))
    {
        bool schemeCharacters = true;
        for (size_t i = 0; i < colon; ++i)
        {
            const char c = value[i];
            schemeCharacters = schemeCharacters && (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
        }
        if (schemeCharacters)
        {
            scheme = value.substr(0, colon);
            rest = colon + 1;
        }
    }
    if (value.compare(rest, 2, "//") == 0)
    {
        const size_t end = value.find_first_of("/?#", rest + 2);
        rest = end == std::string::npos ? value.size() : end;
    }
    const size_t pathEnd = value.find_first_of("?#", rest);
    std::string path;
    std::string decodedWhole;
    if (!URLPercentDecode(value, decodedWhole) || !URLPercentDecode(std::string_view(value).substr(rest, pathEnd == std::string::npos ? std::string::npos : pathEnd - rest), path))
        return nullptr;
    kits::Ref<NSURL> url = kits::New<NSURL>();
    url->m_Path = std::move(path);
    url->m_AbsoluteString = value;
    url->m_Scheme = std::move(scheme);
    return url;
}

kits::Ref<NSString> NSURL::absoluteString() const
{
    return NSString::string(m_AbsoluteString);
}
