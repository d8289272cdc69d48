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

kits::Ref<NSString> NSURL::absoluteString() const
{
    return NSString::string(m_AbsoluteString);
}
