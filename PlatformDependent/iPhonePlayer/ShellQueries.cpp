// The shell-facing forwards of device texts and the Foundation helpers of the engine interface.
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/NSStringConversions.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Utilities/SystemInfo.h"

const char* KestuGetVendorIdentifier()
{
    return GetVendorIdentifier();
}

const char* KestuGetSystemName()
{
    return GetSystemName();
}

const char* KestuGetSystemVersion()
{
    return GetSystemVersion();
}

const char* KestuGetLaunchStoryboardName()
{
    return GetLaunchStoryboardName();
}

basic_string KestuStringFromNSString(const NSString* text)
{
    return NSStringToEngineString(text);
}

kits::Ref<NSMutableDictionary> KestuNewMutableDictionary()
{
    return NSMutableDictionary::dictionaryWithCapacity(0);
}

void KestuDictionarySetString(NSMutableDictionary* dictionary, const basic_string& key, const basic_string& value)
{
    if (dictionary == nullptr)
        return;
    dictionary->setObject(CreateNSStringFromUTF8(value).get(), CreateNSStringFromUTF8(key).get());
}
