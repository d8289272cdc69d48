// The platform dictionaries the engine builds for the shell (the URL-loading transport's request
// headers): NSMutableDictionary objects behind an opaque pointer, keys and values from UTF-8.
#include "Kits/Foundation/NSCollections.h"
#include "Modules/KestuWebRequest/Transport/TransportiPhone.h"
#include "PlatformDependent/iPhonePlayer/NSStringConversions.h"

void* MakeMutableDictionary(size_t capacity)
{
    return NSMutableDictionary::dictionaryWithCapacity(capacity).leak();
}

void DictionarySetUTF8(void* dictionary, const char* name, const char* value)
{
    if (dictionary != nullptr)
        static_cast<NSMutableDictionary*>(dictionary)->setObject(CreateNSStringFromUTF8(value).get(), CreateNSStringFromUTF8(name).get());
}

void ReleaseMutableDictionary(void* dictionary)
{
    if (dictionary != nullptr)
        static_cast<NSMutableDictionary*>(dictionary)->release();
}
