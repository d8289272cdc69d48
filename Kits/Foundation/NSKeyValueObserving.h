// Key-value observation of the properties a class announces. An object of a class derived from
// NSKeyValueObservable keeps its observers per key path; after a property changed
// (didChangeValueForKey) every observer of that key is sent
// observeValueForKeyPath:ofObject:change:context: on the changing thread, with no lock held. The
// change holds the kind and, as asked in the options, the new and old values (NSNull for nil).
// Observers are not retained: remove them before they go away; a removal waits for a change being
// told on another thread. Removing an observation that does not exist does nothing (the platform
// raises).
#pragma once
#include <mutex>
#include <string>
#include <vector>
#include "Kits/Foundation/NSCollections.h"

enum : NSUInteger
{
    NSKeyValueObservingOptionNew = 0x01,
    NSKeyValueObservingOptionOld = 0x02,
    NSKeyValueObservingOptionInitial = 0x04,
};
enum : NSUInteger
{
    NSKeyValueChangeSetting = 1,
};
extern const char* const NSKeyValueChangeKindKey;
extern const char* const NSKeyValueChangeNewKey;
extern const char* const NSKeyValueChangeOldKey;
// The observer's method: void(NSString* keyPath, NSObject* object, NSDictionary* change, void* context).
extern const char* const NSKeyValueObserverSelector;

class NSKeyValueObservable : public NSObject
{
    KITS_OBJC_CLASS(NSKeyValueObservable, NSObject)

public:
    // With NSKeyValueObservingOptionInitial the observer is sent the current value at once.
    void addObserver(NSObject* observer, const char* keyPath, NSUInteger options, void* context);
    // Every observation of the key by the observer, or only the one with the context.
    void removeObserver(NSObject* observer, const char* keyPath);
    void removeObserver(NSObject* observer, const char* keyPath, void* context);
    size_t observationCount(const char* keyPath) const;

    // The property's current value; subclasses answer their observable keys (nil otherwise).
    virtual kits::Ref<NSObject> valueForKey(const char* key) const;

protected:
    // Tells the observers of the key; the value it had before the change goes with Old.
    void didChangeValueForKey(const char* key, NSObject* oldValue);

private:
    struct Observation
    {
        NSObject* observer;
        std::string keyPath;
        NSUInteger options;
        void* context;
        uint64_t serial;
    };
    void send(const Observation& observation, NSObject* oldValue, bool initial);

    mutable std::mutex m_ObserversMutex;
    // Held while observers are told.
    std::recursive_mutex m_SendMutex;
    std::vector<Observation> m_Observations;
    uint64_t m_NextSerial = 1;
};
