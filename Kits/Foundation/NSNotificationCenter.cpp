#include "Kits/Foundation/NSNotificationCenter.h"
#include <algorithm>
#include "Kits/Sim/SimConfig.h"

namespace
{
std::mutex s_DefaultCenterMutex;
kits::ProcessRef<NSNotificationCenter> s_DefaultCenter;
}

KITS_OBJC_IMPLEMENT_CLASS(NSNotification, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSNotificationCenter, [](kits::objc::Class*) {
    kits::sim::AddResetHook([] {
        std::lock_guard<std::mutex> lock(s_DefaultCenterMutex);
        s_DefaultCenter.ref = nullptr;
    });
})

NSNotification::NSNotification(std::string name, NSObject* object, NSDictionary* userInfo)
    : m_Name(std::move(name))
    , m_Description("NSNotification {name = " + m_Name + "}")
    , m_Object(object)
    , m_UserInfo(userInfo)
{
}

NSNotificationCenter* NSNotificationCenter::defaultCenter()
{
    std::lock_guard<std::mutex> lock(s_DefaultCenterMutex);
    if (!s_DefaultCenter.ref)
        s_DefaultCenter.ref = kits::New<NSNotificationCenter>();
    return s_DefaultCenter.ref.get();
}

void NSNotificationCenter::addObserver(NSObject* observer, const char* selector, const char* name, NSObject* object)
{
    if (observer == nullptr || selector == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Registrations.push_back(Registration{observer, selector, name ? name : "", object, nullptr, m_NextSerial++});
}

kits::Ref<NSObject> NSNotificationCenter::addObserverForName(const char* name, NSObject* object, NSOperationQueue*, std::function<void(NSNotification*)> block)
{
    kits::Ref<NSObject> token = kits::New<NSObject>();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Registrations.push_back(Registration{token.get(), std::string(), name ? name : "", object, std::move(block), m_NextSerial++});
    return token;
}

void NSNotificationCenter::removeObserver(NSObject* observer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::erase_if(m_Registrations, [observer](const Registration& registration) { return registration.observer == observer; });
}

void NSNotificationCenter::removeObserver(NSObject* observer, const char* name, NSObject* object)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::erase_if(m_Registrations, [&](const Registration& registration) {
        return registration.observer == observer && (name == nullptr || registration.name == name) && (object == nullptr || registration.object == object);
    });
}

void NSNotificationCenter::postNotification(NSNotification* notification)
{
    if (notification == nullptr)
        return;
    kits::Ref<NSNotification> keep(notification);
    // Observers may add or remove registrations while they run: walk a snapshot and skip the
    // ones removed meanwhile.
    std::vector<Registration> snapshot;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        snapshot = m_Registrations;
    }
    for (const Registration& registration : snapshot)
    {
        if (!registration.name.empty() && registration.name != notification->name())
            continue;
        if (registration.object != nullptr && registration.object != notification->object())
            continue;
        bool stillRegistered;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            stillRegistered = std::any_of(m_Registrations.begin(), m_Registrations.end(),
                [&](const Registration& current) { return current.serial == registration.serial; });
        }
        if (!stillRegistered)
            continue;
        if (registration.block)
            registration.block(notification);
        else
            kits::objc::objc_msgSend<void, NSNotification*>(registration.observer, registration.selector.c_str(), notification);
    }
}

void NSNotificationCenter::postNotificationName(const char* name, NSObject* object, NSDictionary* userInfo)
{
    kits::Ref<NSNotification> notification = kits::New<NSNotification>(name ? name : "", object, userInfo);
    postNotification(notification.get());
}

size_t NSNotificationCenter::observerCount(const char* name) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return size_t(std::count_if(m_Registrations.begin(), m_Registrations.end(),
        [name](const Registration& registration) { return name == nullptr || registration.name.empty() || registration.name == name; }));
}
