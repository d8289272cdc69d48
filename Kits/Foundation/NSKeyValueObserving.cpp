#include "Kits/Foundation/NSKeyValueObserving.h"
#include <algorithm>
#include "Kits/Foundation/NSJSONSerialization.h"
#include "Kits/Foundation/NSValue.h"

const char* const NSKeyValueChangeKindKey = "kind";
const char* const NSKeyValueChangeNewKey = "new";
const char* const NSKeyValueChangeOldKey = "old";
const char* const NSKeyValueObserverSelector = "observeValueForKeyPath:ofObject:change:context:";

KITS_OBJC_IMPLEMENT_CLASS(NSKeyValueObservable, nullptr)

void NSKeyValueObservable::addObserver(NSObject* observer, const char* keyPath, NSUInteger options, void* context)
{
    if (observer == nullptr || keyPath == nullptr)
        return;
    Observation observation;
    {
        std::lock_guard<std::mutex> lock(m_ObserversMutex);
        observation = Observation{observer, keyPath, options, context, m_NextSerial++};
        m_Observations.push_back(observation);
    }
    if ((options & NSKeyValueObservingOptionInitial) != 0)
    {
        std::lock_guard<std::recursive_mutex> sending(m_SendMutex);
        send(observation, nullptr, true);
    }
}

void NSKeyValueObservable::removeObserver(NSObject* observer, const char* keyPath)
{
    std::lock_guard<std::recursive_mutex> sending(m_SendMutex);
    std::lock_guard<std::mutex> lock(m_ObserversMutex);
    std::erase_if(m_Observations, [&](const Observation& o) { return o.observer == observer && keyPath != nullptr && o.keyPath == keyPath; });
}

void NSKeyValueObservable::removeObserver(NSObject* observer, const char* keyPath, void* context)
{
    std::lock_guard<std::recursive_mutex> sending(m_SendMutex);
    std::lock_guard<std::mutex> lock(m_ObserversMutex);
    std::erase_if(m_Observations, [&](const Observation& o) { return o.observer == observer && o.context == context && keyPath != nullptr && o.keyPath == keyPath; });
}

size_t NSKeyValueObservable::observationCount(const char* keyPath) const
{
    std::lock_guard<std::mutex> lock(m_ObserversMutex);
    return size_t(std::count_if(m_Observations.begin(), m_Observations.end(), [&](const Observation& o) { return keyPath == nullptr || o.keyPath == keyPath; }));
}

kits::Ref<NSObject> NSKeyValueObservable::valueForKey(const char*) const
{
    return nullptr;
}

void NSKeyValueObservable::didChangeValueForKey(const char* key, NSObject* oldValue)
{
    if (key == nullptr)
        return;
    // Observers may add or remove observations while they run: walk a snapshot and skip the
    // ones removed meanwhile.
    std::vector<Observation> snapshot;
    {
        std::lock_guard<std::mutex> lock(m_ObserversMutex);
        for (const Observation& observation : m_Observations)
            if (observation.keyPath == key)
                snapshot.push_back(observation);
    }
    kits::Ref<NSObject> keepSelf(this);
    std::lock_guard<std::recursive_mutex> sending(m_SendMutex);
    for (const Observation& observation : snapshot)
    {
        bool stillObserving;
        {
            std::lock_guard<std::mutex> lock(m_ObserversMutex);
            stillObserving = std::any_of(m_Observations.begin(), m_Observations.end(), [&](const Observation& o) { return o.serial == observation.serial; });
        }
        if (stillObserving)
            send(observation, oldValue, false);
    }
}

void NSKeyValueObservable::send(const Observation& observation, NSObject* oldValue, bool initial)
{
    kits::Ref<NSMutableDictionary> change = kits::New<NSMutableDictionary>();
    change->setObject(NSNumber::numberWithInteger(NSKeyValueChangeSetting).get(), NSKeyValueChangeKindKey);
    if ((observation.options & NSKeyValueObservingOptionNew) != 0)
    {
        kits::Ref<NSObject> value = valueForKey(observation.keyPath.c_str());
        change->setObject(value ? value.get() : NSNull::null(), NSKeyValueChangeNewKey);
    }
    if ((observation.options & NSKeyValueObservingOptionOld) != 0 && !initial)
        change->setObject(oldValue != nullptr ? oldValue : NSNull::null(), NSKeyValueChangeOldKey);
    kits::Ref<NSString> keyPath = NSString::string(observation.keyPath);
    kits::objc::objc_msgSend<void, NSString*, NSObject*, NSDictionary*, void*>(observation.observer, NSKeyValueObserverSelector, keyPath.get(), this, change.get(), observation.context);
}
