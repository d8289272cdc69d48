// Collections of objects: NSArray and NSDictionary (string keys), each with a mutable subclass.
// They hold strong references to their elements.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "Kits/Foundation/NSString.h"

class NSArray : public NSObject
{
    KITS_OBJC_CLASS(NSArray, NSObject)

public:
    NSArray() = default;
    explicit NSArray(std::vector<kits::Ref<NSObject>> objects) : m_Objects(std::move(objects)) {}

    NSUInteger count() const { return m_Objects.size(); }
    // Null past the end (the platform raises; callers here check the count first).
    NSObject* objectAtIndex(NSUInteger index) const { return index < m_Objects.size() ? m_Objects[index].get() : nullptr; }
    NSObject* firstObject() const { return objectAtIndex(0); }
    bool containsObject(const NSObject* object) const;
    const std::vector<kits::Ref<NSObject>>& objects() const { return m_Objects; }

protected:
    std::vector<kits::Ref<NSObject>> m_Objects;
};

class NSMutableArray : public NSArray
{
    KITS_OBJC_CLASS(NSMutableArray, NSArray)

public:
    void addObject(NSObject* object) { m_Objects.emplace_back(object); }
    void removeObject(const NSObject* object);
    void removeAllObjects() { m_Objects.clear(); }
};

class NSDictionary : public NSObject
{
    KITS_OBJC_CLASS(NSDictionary, NSObject)

public:
    NSDictionary() = default;
    explicit NSDictionary(std::map<std::string, kits::Ref<NSObject>> entries) : m_Entries(std::move(entries)) {}

    NSUInteger count() const { return m_Entries.size(); }
    NSObject* objectForKey(const NSString* key) const { return key != nullptr ? objectForKey(key->utf8()) : nullptr; }
    NSObject* objectForKey(const std::string& key) const;
    // The keys in key order.
    kits::Ref<NSArray> allKeys() const;
    const std::map<std::string, kits::Ref<NSObject>>& entries() const { return m_Entries; }

protected:
    std::map<std::string, kits::Ref<NSObject>> m_Entries;
};

class NSMutableDictionary : public NSDictionary
{
    KITS_OBJC_CLASS(NSMutableDictionary, NSDictionary)

public:
    static kits::Ref<NSMutableDictionary> dictionaryWithCapacity(NSUInteger) { return kits::New<NSMutableDictionary>(); }
    // A null object raises, as on the platform.
    void setObject(NSObject* object, const NSString* key);
    void setObject(NSObject* object, const std::string& key);
    void removeObjectForKey(const NSString* key);
    void removeAllObjects() { m_Entries.clear(); }
};
