#include "Kits/Foundation/NSURL.h"
#include <algorithm>
#include <string_view>
#include <vector>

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

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text with its escapes decoded (the text is known to hold only well-formed ones).
std::string PercentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0)
        {
            decoded += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        else
            decoded += text[i];
    }
    return decoded;
}

bool IsAcceptedText(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x21 || c > 0x7E || std::string_view("\"<>\\^`{|}").find(char(c)) != std::string_view::npos)
            return false;
        if (c == '%' && (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0))
            return false;
    }
    return true;
}

// The five parts of a URL reference, as written.
struct Reference
{
    std::string scheme;
    std::string authority;
    std::string path;
    std::string query;
    std::string fragment;
    bool hasScheme = false;
    bool hasAuthority = false;
    bool hasQuery = false;
    bool hasFragment = false;
};

Reference Split(const std::string& text)
{
    Reference reference;
    size_t rest = 0;
    const size_t colon = text.find(':');
    if (colon != std::string::npos && colon > 0 && ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z'))
    {
        bool schemeCharacters = true;
        for (size_t i = 0; i < colon; ++i)
        {
            const char c = text[i];
            schemeCharacters = schemeCharacters && (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
        }
        if (schemeCharacters)
        {
            reference.scheme = text.substr(0, colon);
            reference.hasScheme = true;
            rest = colon + 1;
        }
    }
    if (text.compare(rest, 2, "//") == 0)
    {
        const size_t end = text.find_first_of("/?#", rest + 2);
        const size_t stop = end == std::string::npos ? text.size() : end;
        reference.authority = text.substr(rest + 2, stop - rest - 2);
        reference.hasAuthority = true;
        rest = stop;
    }
    const size_t pathEnd = text.find_first_of("?#", rest);
    reference.path = text.substr(rest, pathEnd == std::string::npos ? std::string::npos : pathEnd - rest);
    if (pathEnd != std::string::npos && text[pathEnd] == '?')
    {
        const size_t hash = text.find('#', pathEnd);
        reference.query = text.substr(pathEnd + 1, hash == std::string::npos ? std::string::npos : hash - pathEnd - 1);
        reference.hasQuery = true;
    }
    const size_t hash = text.find('#', rest);
    if (hash != std::string::npos)
    {
        reference.fragment = text.substr(hash + 1);
        reference.hasFragment = true;
    }
    return reference;
}

std::string Compose(const Reference& reference)
{
    std::string text;
    if (reference.hasScheme)
        text += reference.scheme + ":";
    if (reference.hasAuthority)
        text += "//" + reference.authority;
    text += reference.path;
    if (reference.hasQuery)
        text += "?" + reference.query;
    if (reference.hasFragment)
        text += "#" + reference.fragment;
    return text;
}

// "." and ".." segments removed, as a link resolver does.
std::string RemoveDotSegments(std::string_view path)
{
    std::vector<std::string_view> segments;
    const bool absolute = !path.empty() && path[0] == '/';
    size_t start = absolute ? 1 : 0;
    bool trailingSlash = false;
    while (start <= path.size())
    {
        const size_t slash = path.find('/', start);
        const std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        const bool last = slash == std::string_view::npos;
        if (segment == ".")
            trailingSlash = last;
        else if (segment == "..")
        {
            if (!segments.empty())
                segments.pop_back();
            trailingSlash = last;
        }
        else
        {
            segments.push_back(segment);
            trailingSlash = false;
        }
        if (last)
            break;
        start = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < segments.size(); ++i)
    {
        if (i != 0)
            result += '/';
        result += segments[i];
    }
    if (trailingSlash && !segments.empty())
        result += '/';
    return result;
}

Reference Resolve(const Reference& base, const Reference& relative)
{
    Reference target;
    if (relative.hasScheme)
    {
        target = relative;
        target.path = RemoveDotSegments(relative.path);
        return target;
    }
    target.scheme = base.scheme;
    target.hasScheme = base.hasScheme;
    if (relative.hasAuthority)
    {
        target.authority = relative.authority;
        target.hasAuthority = true;
        target.path = RemoveDotSegments(relative.path);
        target.query = relative.query;
        target.hasQuery = relative.hasQuery;
    }
    else
    {
        target.authority = base.authority;
        target.hasAuthority = base.hasAuthority;
        if (relative.path.empty())
        {
            target.path = base.path;
            target.query = relative.hasQuery ? relative.query : base.query;
            target.hasQuery = relative.hasQuery || base.hasQuery;
        }
        else
        {
            if (relative.path[0] == '/')
                target.path = RemoveDotSegments(relative.path);
            else
            {
                std::string merged;
                if (base.hasAuthority && base.path.empty())
                    merged = "/" + relative.path;
                else
                {
                    const size_t slash = base.path.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + relative.path;
                }
                target.path = RemoveDotSegments(merged);
            }
            target.query = relative.query;
            target.hasQuery = relative.hasQuery;
        }
    }
    target.fragment = relative.fragment;
    target.hasFragment = relative.hasFragment;
    return target;
}
}

NSURL::NSURL(std::string path)
    : m_Path(std::move(path))
    , m_AbsoluteString(FileURLText(m_Path))
{
}

bool NSURL::parse(const std::string& text)
{
    const Reference reference = Split(text);
    m_AbsoluteString = text;
    m_Scheme = reference.scheme;
    m_Path = PercentDecode(reference.path);
    m_RawPath = reference.path;
    m_Query = reference.query;
    m_HasQuery = reference.hasQuery;
    m_Fragment = reference.fragment;
    m_HasFragment = reference.hasFragment;
    if (!reference.hasAuthority)
        return true;
    // [user[:password]@]host[:port]; the host may be an address in brackets.
    std::string_view authority = reference.authority;
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
    {
        const std::string_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        m_User = PercentDecode(userInfo.substr(0, colon));
        m_HasUser = true;
        if (colon != std::string_view::npos)
        {
            m_Password = PercentDecode(userInfo.substr(colon + 1));
            m_HasPassword = true;
        }
        authority = authority.substr(at + 1);
    }
    size_t hostEnd = 0;
    if (!authority.empty() && authority[0] == '[')
    {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        m_Host = std::string(authority.substr(1, close - 1));
        hostEnd = close + 1;
        if (hostEnd < authority.size() && authority[hostEnd] != ':')
            return false;
    }
    else
    {
        hostEnd = std::min(authority.find(':'), authority.size());
        m_Host = PercentDecode(authority.substr(0, hostEnd));
    }
    m_HasHost = true;
    if (hostEnd < authority.size())
    {
        const std::string_view port = authority.substr(hostEnd + 1);
        if (port.size() > 5)
            return false;
        NSInteger value = 0;
        for (const char c : port)
        {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (!port.empty())
        {
            if (value > 65535)
                return false;
            m_Port = value;
        }
    }
    return true;
}

kits::Ref<NSURL> NSURL::URLWithString(const NSString* text)
{
    return URLWithString(text, nullptr);
}

kits::Ref<NSURL> NSURL::URLWithString(const NSString* text, const NSURL* base)
{
    if (text == nullptr || !IsAcceptedText(text->utf8()))
        return nullptr;
    std::string absolute = text->utf8();
    if (base != nullptr)
        absolute = Compose(Resolve(Split(base->m_AbsoluteString), Split(absolute)));
    kits::Ref<NSURL> url = kits::New<NSURL>();
    if (!url->parse(absolute))
        return nullptr;
    return url;
}

std::string NSURL::requestTarget() const
{
    std::string target = m_RawPath.empty() ? std::string("/") : m_RawPath;
    if (m_HasQuery)
        target += "?" + m_Query;
    return target;
}

kits::Ref<NSString> NSURL::absoluteString() const
{
    return NSString::string(m_AbsoluteString);
}
