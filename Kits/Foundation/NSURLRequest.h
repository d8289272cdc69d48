// A request for the resource at a URL.
#pragma once
#include "Kits/Foundation/NSURL.h"

class NSURLRequest : public NSObject
{
    KITS_OBJC_CLASS(NSURLRequest, NSObject)

public:
    NSURLRequest() = default;
    explicit NSURLRequest(NSURL* url) : m_URL(url) {}

    static kits::Ref<NSURLRequest> requestWithURL(NSURL* url) { return kits::New<NSURLRequest>(url); }
    NSURL* URL() const { return m_URL.get(); }

private:
    kits::Ref<NSURL> m_URL;
};
