// What a server answered: the URL, the expected length of the body (-1 when unknown) and, for
// HTTP, the status code and the header fields. A repeated field arrives once, its values joined
// with ", ".
#pragma once
#include <cstdint>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/Foundation/NSURL.h"

class NSURLResponse : public NSObject
{
    KITS_OBJC_CLASS(NSURLResponse, NSObject)

public:
    NSURLResponse() = default;
    NSURLResponse(NSURL* url, int64_t expectedContentLength) : m_URL(url), m_ExpectedContentLength(expectedContentLength) {}

    NSURL* URL() const { return m_URL.get(); }
    int64_t expectedContentLength() const { return m_ExpectedContentLength; }

protected:
    kits::Ref<NSURL> m_URL;
    int64_t m_ExpectedContentLength = -1;
};

class NSHTTPURLResponse : public NSURLResponse
{
    KITS_OBJC_CLASS(NSHTTPURLResponse, NSURLResponse)

public:
    NSHTTPURLResponse() = default;
    // initWithURL:statusCode:HTTPVersion:headerFields:; the expected length comes from a
    // "Content-Length" field (any case) holding a number, else it is unknown.
    NSHTTPURLResponse(NSURL* url, NSInteger statusCode, const NSString* httpVersion, const NSDictionary* headerFields);

    NSInteger statusCode() const { return m_StatusCode; }
    NSDictionary* allHeaderFields() const { return m_HeaderFields.get(); }
    // "HTTP/1.1" unless given.
    kits::Ref<NSString> HTTPVersion() const { return NSString::string(m_Version); }

private:
    NSInteger m_StatusCode = 0;
    kits::Ref<NSDictionary> m_HeaderFields;
    std::string m_Version = "HTTP/1.1";
};
