// Player preferences over the application's user defaults.
#include "Runtime/Utilities/PlayerPrefs.h"
#include <cstring>
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/ObjC/Object.h"
#include "PlatformDependent/iPhonePlayer/NSStringConversions.h"

namespace
{
// The user-defaults key: every '@' becomes '_'.
kits::Ref<NSString> DefaultsKey(const basic_string& key)
{
    std::string text(key.c_str(), key.size());
    for (char& c : text)
        if (c == '@')
            c = '_';
    return NSString::string(text);
}

NSUserDefaults* Defaults()
{
    return NSUserDefaults::standardUserDefaults();
}

// The stored number when its type code (the first character of objCType) is one of the codes.
const NSNumber* StoredNumber(const kits::Ref<NSObject>& value, const char* codes)
{
    const NSNumber* number = kits::Cast<NSNumber>(value);
    return number != nullptr && strchr(codes, number->objCType()[0]) != nullptr ? number : nullptr;
}
}

bool PlayerPrefs::SetInt(const basic_string& key, int32_t value)
{
    kits::objc::AutoreleasePool pool;
    Defaults()->setInteger(value, DefaultsKey(key).get());
    return true;
}

bool PlayerPrefs::SetFloat(const basic_string& key, float value)
{
    kits::objc::AutoreleasePool pool;
    Defaults()->setFloat(value, DefaultsKey(key).get());
    return true;
}

bool PlayerPrefs::SetString(const basic_string& key, const basic_string& value)
{
    kits::objc::AutoreleasePool pool;
    Defaults()->setObject(CreateNSStringFromUTF8(value).get(), DefaultsKey(key).get());
    return true;
}

int32_t PlayerPrefs::GetInt(const basic_string& key, int32_t defaultValue)
{
    const kits::Ref<NSObject> value = Defaults()->objectForKey(DefaultsKey(key).get());
    const NSNumber* number = StoredNumber(value, "cCiIsSlLqQ");
    return number != nullptr ? number->intValue() : defaultValue;
}

float PlayerPrefs::GetFloat(const basic_string& key, float defaultValue)
{
    const kits::Ref<NSObject> value = Defaults()->objectForKey(DefaultsKey(key).get());
    const NSNumber* number = StoredNumber(value, "fd");
    return number != nullptr ? number->floatValue() : defaultValue;
}

basic_string PlayerPrefs::GetString(const basic_string& key, const basic_string& defaultValue)
{
    const kits::Ref<NSObject> value = Defaults()->objectForKey(DefaultsKey(key).get());
    if (const NSString* text = kits::Cast<NSString>(value))
        return NSStringToEngineString(text);
    return basic_string(defaultValue, defaultValue.get_memory_label());
}

bool PlayerPrefs::HasKey(const basic_string& key)
{
    return Defaults()->objectForKey(DefaultsKey(key).get()) != nullptr;
}

void PlayerPrefs::DeleteKey(const basic_string& key)
{
    Defaults()->removeObjectForKey(DefaultsKey(key).get());
}

void PlayerPrefs::DeleteAll()
{
    GetPlayerPrefsDeleteAllCallbacks().Invoke(0);
    {
        kits::objc::AutoreleasePool pool;
        NSUserDefaults* defaults = Defaults();
        kits::Ref<NSArray> keys = defaults->dictionaryRepresentation()->allKeys();
        for (const kits::Ref<NSObject>& key : keys->objects())
            defaults->removeObjectForKey(kits::Cast<NSString>(key));
    }
    GetPlayerPrefsDeleteAllCallbacks().Invoke(1);
    Sync();
}

void PlayerPrefs::Sync()
{
    Defaults()->synchronize();
}

CallbackArray<int32_t>& GetPlayerPrefsDeleteAllCallbacks()
{
    static CallbackArray<int32_t> s_Callbacks;
    return s_Callbacks;
}
