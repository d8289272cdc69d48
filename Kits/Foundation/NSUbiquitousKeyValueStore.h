// The iCloud key-value store: a local replica of typed values (property-list objects) that
// synchronize exchanges with the simulated service (Kits/Sim/SimCloud.h).
//
// Files, each written through a temporary file renamed into place:
// - the replica "$KITS_HOME/Library/Preferences/<bundle>.ubiquitous-kvs.json": the account it
//   belongs to, the values, the keys changed since the last push and the server version last
//   seen per key;
// - the service's copy "<cloud>/kvs/<account>/<bundle>.json": a version counter and per key the
//   value (or its removal), the version it was written at and the writing device. It is read and
//   written under an exclusive lock of "<that file>.lock", so devices in several processes can
//   share it.
//
// synchronize pushes each changed key. When the service's version of the key moved since this
// device last saw it, the service wins: its value replaces the local one and the key is reported
// as changed externally. Then it pulls every key newer than the version seen. Keys changed by
// the service are posted, on the thread that synchronizes, as
// NSUbiquitousKeyValueStoreDidChangeExternallyNotification with reason 0 (server change) and the
// keys. Going over the quota (keys or bytes, SimCloud) pushes nothing and posts reason 2 without
// keys. A replica of another account is dropped; the next synchronize posts reason 3 with the new
// account's keys. Signed out, the store works locally and never pushes.
#pragma once
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "Kits/Foundation/NSCollections.h"

extern const char* const NSUbiquitousKeyValueStoreDidChangeExternallyNotification;
extern const char* const NSUbiquitousKeyValueStoreChangeReasonKey;
extern const char* const NSUbiquitousKeyValueStoreChangedKeysKey;

enum : NSInteger
{
    NSUbiquitousKeyValueStoreServerChange = 0,
    NSUbiquitousKeyValueStoreInitialSyncChange = 1,
    NSUbiquitousKeyValueStoreQuotaViolationChange = 2,
    NSUbiquitousKeyValueStoreAccountChange = 3,
};

class NSUbiquitousKeyValueStore : public NSObject
{
    KITS_OBJC_CLASS(NSUbiquitousKeyValueStore, NSObject)

public:
    static NSUbiquitousKeyValueStore* defaultStore();
    // Drops the shared store (reset hook); the next use reads the replica again.
    static void resetDefaultStore();

    // False only when a file could not be written.
    bool synchronize();
    kits::Ref<NSDictionary> dictionaryRepresentation() const;

    // A null key reads nothing and writes nothing.
    kits::Ref<NSObject> objectForKey(const NSString* key) const;
    // Null unless the value is a string.
    kits::Ref<NSString> stringForKey(const NSString* key) const;
    // Null unless the value is a dictionary.
    kits::Ref<NSDictionary> dictionaryForKey(const NSString* key) const;
    // 0 / false unless the value is a number.
    double doubleForKey(const NSString* key) const;
    bool boolForKey(const NSString* key) const;

    void setObject(NSObject* value, const NSString* key);
    void setString(NSString* value, const NSString* key) { setObject(value, key); }
    void setDictionary(NSDictionary* value, const NSString* key) { setObject(value, key); }
    void setDouble(double value, const NSString* key);
    void setBool(bool value, const NSString* key);
    void removeObjectForKey(const NSString* key);

    std::string replicaPath() const;
    // The service's file for the signed-in account ("" when signed out).
    static std::string serverPath();

private:
    void loadLocked() const;
    bool writeLocked() const;
    void setLocked(const std::string& key, kits::Ref<NSObject> value);

    mutable std::mutex m_Mutex;
    mutable bool m_Loaded = false;
    mutable std::string m_Account;
    mutable bool m_AccountChanged = false;
    mutable std::map<std::string, kits::Ref<NSObject>> m_Values;
    mutable std::set<std::string> m_Dirty;
    mutable std::map<std::string, int64_t> m_Seen;
};

// The service seen from another device, and raw notifications (tests and the simulator).
namespace kits::sim::cloud
{
// Writes (or with a null value removes) a key in the service's copy as another device would.
bool ServerSetKey(const std::string& key, NSObject* value);
bool ServerRemoveKey(const std::string& key);
// The service's version counter of the signed-in account's store (0 before any write).
int64_t ServerVersion();
// This device pulls from the service (synchronize), which posts what changed.
void PushNotifications();
// Posts the change notification itself: a negative reason leaves the reason out; keys null
// leaves the key list out.
void PostKvsChange(NSInteger reason, const std::vector<std::string>* keys);
// How often synchronize ran (all stores of the process).
int64_t SynchronizeCount();
}
