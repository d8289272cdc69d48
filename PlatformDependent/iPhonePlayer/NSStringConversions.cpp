#include "PlatformDependent/iPhonePlayer/NSStringConversions.h"

kits::Ref<NSString> CreateNSStringFromUTF8(const char* text)
{
    return NSString::string(text != nullptr ? text : "");
}

kits::Ref<NSString> CreateNSStringFromUTF8(const basic_string& text)
{
    return NSString::string(std::string_view(text.c_str(), text.size()));
}

basic_string NSStringToEngineString(const NSString* text)
{
    if (text == nullptr || text->UTF8String() == nullptr)
        return basic_string(MemLabelIdentifier::String);
    return basic_string(text->utf8().data(), text->utf8().size(), MemLabelIdentifier::String);
}
