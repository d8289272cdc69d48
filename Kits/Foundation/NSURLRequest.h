// A request for the resource at a URL: the method, the header fields (names compared without
// regard to ASCII case, first spelling kept), a body as bytes or as a stream, the timeout and
// the cache policy. NSMutableURLRequest changes them; a connection takes a copy.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/Foundation/NSStream.h"
#include "Kits/Foundation/NSURL.h"

class NSMutableURLRequest;

enum NSURLRequestCachePolicy : NSUInteger
{
    NSURLRequestUseProtocolCachePolicy = 0,
    NSURLRequestReloadIgnoringLocalCacheData = 1,
    NSURLRequestReturnCacheDataElseLoad = 2,
    NSURLRequestReturnCacheDataDontLoad = 3,
};

class NSURLRequest : public NSObject
{
    KITS_OBJC_CLASS(NSURLRequest, NSObject)

public:
    static constexpr NSTimeInterval kDefaultTimeoutInterval = 60.0;

    NSURLRequest() = default;
    explicit NSURLRequest(NSURL* url) : m_URL(url) {}
    NSURLRequest(NSURL* url, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval)
        : m_URL(url), m_CachePolicy(cachePolicy), m_TimeoutInterval(timeoutInterval)
    {
    }

    static kits::Ref<NSURLRequest> requestWithURL(NSURL* url) { return kits::New<NSURLRequest>(url); }
    NSURL* URL() const { return m_URL.get(); }
    // "GET" unless set.
    kits::Ref<NSString> HTTPMethod() const { return NSString::string(m_Method); }
    // The value of the field of that name (any case), or null.
    kits::Ref<NSString> valueForHTTPHeaderField(const NSString* field) const;
    kits::Ref<NSDictionary> allHTTPHeaderFields() const;
    // The fields in the order they were first set.
    const std::vector<std::pair<std::string, std::string>>& headerFields() const { return m_Fields; }
    NSData* HTTPBody() const { return m_Body.get(); }
    NSInputStream* HTTPBodyStream() const { return m_BodyStream.get(); }
    NSTimeInterval timeoutInterval() const { return m_TimeoutInterval; }
    NSURLRequestCachePolicy cachePolicy() const { return m_CachePolicy; }

    // An immutable copy with the same values (the body and its stream are shared).
    kits::Ref<NSURLRequest> copy() const;
    kits::Ref<NSMutableURLRequest> mutableCopy() const;

protected:
    void copyFrom(const NSURLRequest& other);

    kits::Ref<NSURL> m_URL;
    std::string m_Method = "GET";
    std::vector<std::pair<std::string, std::string>> m_Fields;
    kits::Ref<NSData> m_Body;
    kits::Ref<NSInputStream> m_BodyStream;
    NSURLRequestCachePolicy m_CachePolicy = NSURLRequestUseProtocolCachePolicy;
    NSTimeInterval m_TimeoutInterval = kDefaultTimeoutInterval;
};

class NSMutableURLRequest : public NSURLRequest
{
    KITS_OBJC_CLASS(NSMutableURLRequest, NSURLRequest)

public:
    NSMutableURLRequest() = default;
    explicit NSMutableURLRequest(NSURL* url) : NSURLRequest(url) {}
    NSMutableURLRequest(NSURL* url, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval)
        : NSURLRequest(url, cachePolicy, timeoutInterval)
    {
    }

    static kits::Ref<NSMutableURLRequest> requestWithURL(NSURL* url) { return kits::New<NSMutableURLRequest>(url); }
    static kits::Ref<NSMutableURLRequest> requestWithURL(NSURL* url, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval)
    {
        return kits::New<NSMutableURLRequest>(url, cachePolicy, timeoutInterval);
    }

    void setURL(NSURL* url) { m_URL = kits::Ref<NSURL>(url); }
    void setHTTPMethod(const NSString* method) { m_Method = method != nullptr ? method->utf8() : std::string("GET"); }
    // Replaces the field of that name (any case); a null value removes it.
    void setValue(const NSString* value, const NSString* field);
    // Replaces every field with the dictionary's string values.
    void setAllHTTPHeaderFields(const NSDictionary* fields);
    // Setting a body drops a body stream and the other way round, as on the platform.
    void setHTTPBody(NSData* body);
    void setHTTPBodyStream(NSInputStream* stream);
    void setTimeoutInterval(NSTimeInterval seconds) { m_TimeoutInterval = seconds; }
    void setCachePolicy(NSURLRequestCachePolicy policy) { m_CachePolicy = policy; }
};
