// Notifications: observers registered by selector (the observer is not retained; remove it
// before it goes away) or by block, and posting that calls them in registration order on the
// posting thread. A null name or object in a registration matches every notification. Any thread
// may register, remove and post; observers run without the centre's lock held.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "Kits/Foundation/NSCollections.h"

class NSNotification : public NSObject
{
    KITS_OBJC_CLASS(NSNotification, NSObject)

public:
    NSNotification() = default;
    NSNotification(std::string name, NSObject* object, NSDictionary* userInfo);

    const std::string& name() const { return m_Name; }
    NSObject* object() const { return m_Object.get(); }
    NSDictionary* userInfo() const { return m_UserInfo.get(); }
    // "NSNotification {name = <name>}"; no addresses, so logs are the same run after run.
    const char* description() const override { return m_Description.c_str(); }

private:
    std::string m_Name;
    std::string m_Description;
    kits::Ref<NSObject> m_Object;
    kits::Ref<NSDictionary> m_UserInfo;
};

class NSOperationQueue;

class NSNotificationCenter : public NSObject
{
    KITS_OBJC_CLASS(NSNotificationCenter, NSObject)

public:
    static NSNotificationCenter* defaultCenter();

    // The observer answers the selector with one NSNotification* argument.
    void addObserver(NSObject* observer, const char* selector, const char* name, NSObject* object);
    // Answers the registration; pass it to removeObserver. The queue is ignored: blocks run on
    // the posting thread (the main thread here).
    kits::Ref<NSObject> addObserverForName(const char* name, NSObject* object, NSOperationQueue* queue, std::function<void(NSNotification*)> block);
    // Every registration of the observer.
    void removeObserver(NSObject* observer);
    void removeObserver(NSObject* observer, const char* name, NSObject* object);

    void postNotification(NSNotification* notification);
    void postNotificationName(const char* name, NSObject* object, NSDictionary* userInfo = nullptr);

    // Registrations that match the name (tests).
    size_t observerCount(const char* name) const;

private:
    struct Registration
    {
        NSObject* observer;
        std::string selector;
        std::string name; // empty: any
        NSObject* object;
        std::function<void(NSNotification*)> block;
        uint64_t serial;
    };
    mutable std::mutex m_Mutex;
    std::vector<Registration> m_Registrations;
    uint64_t m_NextSerial = 1;
};
