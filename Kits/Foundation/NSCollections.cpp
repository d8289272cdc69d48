#include "Kits/Foundation/NSCollections.h"
#include <algorithm>

KITS_OBJC_IMPLEMENT_CLASS(NSArray, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSMutableArray, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSDictionary, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSMutableDictionary, nullptr)

bool NSArray::containsObject(const NSObject* object) const
{
    return std::any_of(m_Objects.begin(), m_Objects.end(), [object](const kits::Ref<NSObject>& element) { return element.get() == object; });
}

void NSMutableArray::removeObject(const NSObject* object)
{
    std::erase_if(m_Objects, [object](const kits::Ref<NSObject>& element) { return element.get() == object; });
}

NSObject* NSDictionary::objectForKey(const std::string& key) const
{
    auto it = m_Entries.find(key);
    return it != m_Entries.end() ? it->second.get() : nullptr;
}

kits::Ref<NSArray> NSDictionary::allKeys() const
{
    std::vector<kits::Ref<NSObject>> keys;
    keys.reserve(m_Entries.size());
    for (const auto& entry : m_Entries)
        keys.emplace_back(NSString::string(entry.first));
    return kits::New<NSArray>(std::move(keys));
}

void NSMutableDictionary::setObject(NSObject* object, const NSString* key)
{
    if (key == nullptr)
        throw NSException(NSInvalidArgumentException, "-[NSMutableDictionary setObject:forKey:]: key cannot be nil");
    setObject(object, key->utf8());
}

void NSMutableDictionary::setObject(NSObject* object, const std::string& key)
{
    if (object == nullptr)
        throw NSException(NSInvalidArgumentException, "-[NSMutableDictionary setObject:forKey:]: object cannot be nil (key: " + key + ")");
    m_Entries[key] = kits::Ref<NSObject>(object);
}

void NSMutableDictionary::removeObjectForKey(const NSString* key)
{
    if (key != nullptr)
        m_Entries.erase(key->utf8());
}
