#include "Kits/Foundation/NSURLResponse.h"
#include <strings.h>

KITS_OBJC_IMPLEMENT_CLASS(NSURLResponse, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSHTTPURLResponse, nullptr)

NSHTTPURLResponse::NSHTTPURLResponse(NSURL* url, NSInteger statusCode, const NSString* httpVersion, const NSDictionary* headerFields)
    : NSURLResponse(url, -1)
    , m_StatusCode(statusCode)
{
    if (httpVersion != nullptr)
        m_Version = httpVersion->utf8();
    kits::Ref<NSMutableDictionary> fields = kits::New<NSMutableDictionary>();
    if (headerFields != nullptr)
    {
        for (const auto& entry : headerFields->entries())
        {
            const NSString* value = kits::Cast<NSString>(entry.second.get());
            if (value == nullptr)
                continue;
            fields->setObject(const_cast<NSString*>(value), entry.first);
            if (strcasecmp(entry.first.c_str(), "Content-Length") != 0 || value->utf8().empty() || value->utf8().size() > 18)
                continue;
            int64_t length = 0;
            bool digits = true;
            for (const char c : value->utf8())
            {
                digits = digits && c >= '0' && c <= '9';
                length = length * 10 + (c - '0');
            }
            if (digits)
                m_ExpectedContentLength = length;
        }
    }
    m_HeaderFields = fields;
}
