#include "Kits/Foundation/NSURLRequest.h"
#include <strings.h>

KITS_OBJC_IMPLEMENT_CLASS(NSURLRequest, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSMutableURLRequest, nullptr)

kits::Ref<NSString> NSURLRequest::valueForHTTPHeaderField(const NSString* field) const
{
    if (field == nullptr)
        return nullptr;
    for (const auto& entry : m_Fields)
    {
        if (strcasecmp(entry.first.c_str(), field->utf8().c_str()) == 0)
            return NSString::string(entry.second);
    }
    return nullptr;
}

kits::Ref<NSDictionary> NSURLRequest::allHTTPHeaderFields() const
{
    kits::Ref<NSMutableDictionary> fields = kits::New<NSMutableDictionary>();
    for (const auto& entry : m_Fields)
        fields->setObject(NSString::string(entry.second).get(), entry.first);
    return fields;
}

void NSURLRequest::copyFrom(const NSURLRequest& other)
{
    m_URL = other.m_URL;
    m_Method = other.m_Method;
    m_Fields = other.m_Fields;
    m_Body = other.m_Body;
    m_BodyStream = other.m_BodyStream;
    m_CachePolicy = other.m_CachePolicy;
    m_TimeoutInterval = other.m_TimeoutInterval;
}

kits::Ref<NSURLRequest> NSURLRequest::copy() const
{
    kits::Ref<NSURLRequest> request = kits::New<NSURLRequest>();
    request->copyFrom(*this);
    return request;
}

kits::Ref<NSMutableURLRequest> NSURLRequest::mutableCopy() const
{
    kits::Ref<NSMutableURLRequest> request = kits::New<NSMutableURLRequest>();
    request->copyFrom(*this);
    return request;
}

void NSMutableURLRequest::setValue(const NSString* value, const NSString* field)
{
    if (field == nullptr)
        return;
    for (auto it = m_Fields.begin(); it != m_Fields.end(); ++it)
    {
        if (strcasecmp(it->first.c_str(), field->utf8().c_str()) != 0)
            continue;
        if (value == nullptr)
            m_Fields.erase(it);
        else
            it->second = value->utf8();
        return;
    }
    if (value != nullptr)
        m_Fields.emplace_back(field->utf8(), value->utf8());
}

void NSMutableURLRequest::setAllHTTPHeaderFields(const NSDictionary* fields)
{
    m_Fields.clear();
    if (fields == nullptr)
        return;
    for (const auto& entry : fields->entries())
    {
        if (const NSString* value = kits::Cast<NSString>(entry.second.get()))
        {
            kits::Ref<NSString> name = NSString::string(entry.first);
            setValue(value, name.get());
        }
    }
}

void NSMutableURLRequest::setHTTPBody(NSData* body)
{
    m_Body = kits::Ref<NSData>(body);
    if (body != nullptr)
        m_BodyStream = nullptr;
}

void NSMutableURLRequest::setHTTPBodyStream(NSInputStream* stream)
{
    m_BodyStream = kits::Ref<NSInputStream>(stream);
    if (stream != nullptr)
        m_Body = nullptr;
}
