#include "Kits/Foundation/NSUbiquitousKeyValueStore.h"
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/Sim/SimCloud.h"
#include "Kits/Sim/SimConfig.h"

const char* const NSUbiquitousKeyValueStoreDidChangeExternallyNotification = "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";
const char* const NSUbiquitousKeyValueStoreChangeReasonKey = "NSUbiquitousKeyValueStoreChangeReasonKey";
const char* const NSUbiquitousKeyValueStoreChangedKeysKey = "NSUbiquitousKeyValueStoreChangedKeysKey";

namespace
{
typedef std::map<std::string, kits::Ref<NSObject>> KvsValues;

std::mutex s_KvsSharedMutex;
kits::Ref<NSUbiquitousKeyValueStore> s_KvsShared;
std::atomic<int64_t> s_SynchronizeCount{0};

// The file name the user defaults use, without ".json".
std::string KvsBundleFileName()
{
    std::string path = NSUserDefaults::standardUserDefaults()->filePath();
    path = path.substr(path.rfind('/') + 1);
    return path.substr(0, path.size() - 5);
}

// The values of a file in the user-defaults form; empty when missing. A damaged file is
// reported and read as empty (it is replaced on the next write, never partly used).
KvsValues ReadKvsFile(const std::string& path)
{
    KvsValues values;
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return values;
    std::string error;
    kits::Ref<NSData> data = NSData::dataWithContentsOfFile(path.c_str(), &error);
    if (!data || !ParseUserDefaultsFile(static_cast<const char*>(data->bytes()), data->length(), values, error))
    {
        NSLog("The iCloud key-value file %s could not be read (%s); it counts as empty.", path.c_str(), error.c_str());
        values.clear();
    }
    return values;
}

NSDictionary* KvsDictionaryIn(const KvsValues& values, const char* key)
{
    auto found = values.find(key);
    return found != values.end() ? kits::Cast<NSDictionary>(found->second) : nullptr;
}

int64_t KvsNumberIn(const NSDictionary* dictionary, const char* key)
{
    return dictionary != nullptr ? kits::msg(kits::Cast<NSNumber>(dictionary->objectForKey(std::string(key))), &NSNumber::longLongValue) : 0;
}

// The service's copy under its lock: read on construction, written by write().
class KvsServerFile
{
public:
    explicit KvsServerFile(std::string path) : m_Path(std::move(path))
    {
        kits::MakeFolders(m_Path.substr(0, m_Path.rfind('/')));
        m_Lock = open((m_Path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_Lock != -1)
            while (flock(m_Lock, LOCK_EX) != 0 && errno == EINTR)
            {
            }
        const KvsValues file = ReadKvsFile(m_Path);
        version = KvsNumberIn(KvsDictionaryIn(file, "store"), "version");
        if (const NSDictionary* keys = kits::Cast<NSDictionary>(KvsDictionaryIn(file, "store") ? KvsDictionaryIn(file, "store")->objectForKey(std::string("keys")) : nullptr))
            for (const auto& entry : keys->entries())
                if (NSDictionary* record = kits::Cast<NSDictionary>(entry.second))
                    entries[entry.first] = kits::Ref<NSDictionary>(record);
    }
    ~KvsServerFile()
    {
        if (m_Lock != -1)
            close(m_Lock);
    }
    KvsServerFile(const KvsServerFile&) = delete;
    KvsServerFile& operator=(const KvsServerFile&) = delete;

    bool locked() const { return m_Lock != -1; }

    void put(const std::string& key, NSObject* value, const std::string& device)
    {
        ++version;
        std::map<std::string, kits::Ref<NSObject>> record;
        if (value != nullptr)
            record["value"] = kits::Ref<NSObject>(value);
        else
            record["removed"] = NSNumber::numberWithBool(true);
        record["version"] = NSNumber::numberWithLongLong(version);
        record["device"] = NSString::string(device);
        entries[key] = kits::New<NSDictionary>(std::move(record));
    }

    bool write() const
    {
        std::map<std::string, kits::Ref<NSObject>> keys(entries.begin(), entries.end());
        std::map<std::string, kits::Ref<NSObject>> store;
        store["version"] = NSNumber::numberWithLongLong(version);
        store["keys"] = kits::New<NSDictionary>(std::move(keys));
        KvsValues file;
        file["store"] = kits::New<NSDictionary>(std::move(store));
        if (kits::WriteFileAtomically(m_Path, FormatUserDefaultsFile(file)))
            return true;
        NSLog("The iCloud key-value service file %s could not be written (%s).", m_Path.c_str(), strerror(errno));
        return false;
    }

    int64_t version = 0;
    std::map<std::string, kits::Ref<NSDictionary>> entries;

private:
    std::string m_Path;
    int m_Lock = -1;
};

void PostKvsChangeNotification(NSInteger reason, const std::vector<std::string>* keys)
{
    std::map<std::string, kits::Ref<NSObject>> info;
    if (reason >= 0)
        info[NSUbiquitousKeyValueStoreChangeReasonKey] = NSNumber::numberWithInteger(reason);
    if (keys != nullptr)
    {
        std::vector<kits::Ref<NSObject>> names;
        for (const std::string& key : *keys)
            names.emplace_back(NSString::string(key));
        info[NSUbiquitousKeyValueStoreChangedKeysKey] = kits::New<NSArray>(std::move(names));
    }
    kits::Ref<NSDictionary> userInfo = kits::New<NSDictionary>(std::move(info));
    NSNotificationCenter::defaultCenter()->postNotificationName(NSUbiquitousKeyValueStoreDidChangeExternallyNotification,
        NSUbiquitousKeyValueStore::defaultStore(), userInfo.get());
}
}

KITS_OBJC_IMPLEMENT_CLASS(NSUbiquitousKeyValueStore, [](kits::objc::Class*) { kits::sim::AddResetHook(&NSUbiquitousKeyValueStore::resetDefaultStore); })

NSUbiquitousKeyValueStore* NSUbiquitousKeyValueStore::defaultStore()
{
    std::lock_guard<std::mutex> lock(s_KvsSharedMutex);
    if (!s_KvsShared)
        s_KvsShared = kits::New<NSUbiquitousKeyValueStore>();
    return s_KvsShared.get();
}

void NSUbiquitousKeyValueStore::resetDefaultStore()
{
    std::lock_guard<std::mutex> lock(s_KvsSharedMutex);
    s_KvsShared = nullptr;
}

std::string NSUbiquitousKeyValueStore::replicaPath() const
{
    return kits::sim::HomePath() + "/Library/Preferences/" + KvsBundleFileName() + ".ubiquitous-kvs.json";
}

std::string NSUbiquitousKeyValueStore::serverPath()
{
    const kits::sim::CloudConfig& cloud = kits::sim::GetCloudConfig();
    if (!cloud.signedIn)
        return std::string();
    std::string account = cloud.account;
    for (char& c : account)
        if (c == '/')
            c = '_';
    return kits::sim::CloudPath() + "/kvs/" + account + "/" + KvsBundleFileName() + ".json";
}

void NSUbiquitousKeyValueStore::loadLocked() const
{
    const kits::sim::CloudConfig& cloud = kits::sim::GetCloudConfig();
    const std::string account = cloud.signedIn ? cloud.account : std::string();
    if (m_Loaded && account == m_Account)
        return;
    if (!m_Loaded)
    {
        const KvsValues file = ReadKvsFile(replicaPath());
        auto found = file.find("account");
        m_Account = found != file.end() && kits::Cast<NSString>(found->second) ? kits::Cast<NSString>(found->second)->utf8() : std::string();
        if (const NSDictionary* values = KvsDictionaryIn(file, "values"))
            m_Values = values->entries();
        if (const NSDictionary* seen = KvsDictionaryIn(file, "seen"))
            for (const auto& entry : seen->entries())
                m_Seen[entry.first] = kits::msg(kits::Cast<NSNumber>(entry.second), &NSNumber::longLongValue);
        auto dirty = file.find("dirty");
        if (const NSArray* keys = dirty != file.end() ? kits::Cast<NSArray>(dirty->second) : nullptr)
            for (const kits::Ref<NSObject>& key : keys->objects())
                if (const NSString* name = kits::Cast<NSString>(key))
                    m_Dirty.insert(name->utf8());
        m_Loaded = true;
    }
    // Signing out keeps the values on the device; another account starts from an empty replica.
    if (!account.empty() && !m_Account.empty() && account != m_Account)
    {
        m_Values.clear();
        m_Dirty.clear();
        m_Seen.clear();
        m_AccountChanged = true;
    }
    if (!account.empty())
        m_Account = account;
}

bool NSUbiquitousKeyValueStore::writeLocked() const
{
    KvsValues file;
    file["account"] = NSString::string(m_Account);
    file["values"] = kits::New<NSDictionary>(m_Values);
    std::vector<kits::Ref<NSObject>> dirty;
    for (const std::string& key : m_Dirty)
        dirty.emplace_back(NSString::string(key));
    file["dirty"] = kits::New<NSArray>(std::move(dirty));
    std::map<std::string, kits::Ref<NSObject>> seen;
    for (const auto& entry : m_Seen)
        seen[entry.first] = NSNumber::numberWithLongLong(entry.second);
    file["seen"] = kits::New<NSDictionary>(std::move(seen));
    const std::string path = replicaPath();
    if (kits::WriteFileAtomically(path, FormatUserDefaultsFile(file)))
        return true;
    NSLog("The iCloud key-value replica %s could not be written (%s).", path.c_str(), strerror(errno));
    return false;
}

bool NSUbiquitousKeyValueStore::synchronize()
{
    ++s_SynchronizeCount;
    std::vector<std::string> changed;
    bool accountChanged = false;
    bool overQuota = false;
    bool written = true;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        loadLocked();
        const std::string path = serverPath();
        if (!path.empty())
        {
            accountChanged = std::exchange(m_AccountChanged, false);
            const kits::sim::CloudConfig& cloud = kits::sim::GetCloudConfig();
            uint64_t bytes = 0;
            for (const auto& entry : m_Values)
                bytes += entry.first.size() + FormatUserDefaultsFile(KvsValues{{std::string(), entry.second}}).size();
            overQuota = m_Values.size() > cloud.kvsKeyQuota || bytes > cloud.kvsByteQuota;
            KvsServerFile server(path);
            bool pushed = false;
            if (!overQuota)
            {
                for (const std::string& key : m_Dirty)
                {
                    auto entry = server.entries.find(key);
                    const int64_t serverVersion = entry != server.entries.end() ? KvsNumberIn(entry->second.get(), "version") : 0;
                    if (serverVersion > m_Seen[key])
                        continue; // pulled below: the service's value wins
                    auto value = m_Values.find(key);
                    server.put(key, value != m_Values.end() ? value->second.get() : nullptr, kits::sim::HomePath());
                    m_Seen[key] = server.version;
                    pushed = true;
                }
                m_Dirty.clear();
            }
            for (const auto& entry : server.entries)
            {
                const int64_t version = KvsNumberIn(entry.second.get(), "version");
                int64_t& seen = m_Seen[entry.first];
                if (version <= seen)
                    continue;
                seen = version;
                m_Dirty.erase(entry.first);
                if (NSObject* value = entry.second->objectForKey(std::string("value")))
                    m_Values[entry.first] = kits::Ref<NSObject>(value);
                else
                    m_Values.erase(entry.first);
                changed.push_back(entry.first);
            }
            if (pushed)
                written = server.write();
        }
        written = writeLocked() && written;
    }
    // Observers run outside the lock: they read the store.
    if (accountChanged)
        PostKvsChangeNotification(NSUbiquitousKeyValueStoreAccountChange, &changed);
    else if (!changed.empty())
        PostKvsChangeNotification(NSUbiquitousKeyValueStoreServerChange, &changed);
    if (overQuota)
        PostKvsChangeNotification(NSUbiquitousKeyValueStoreQuotaViolationChange, nullptr);
    return written;
}

kits::Ref<NSDictionary> NSUbiquitousKeyValueStore::dictionaryRepresentation() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    loadLocked();
    return kits::New<NSDictionary>(m_Values);
}

kits::Ref<NSObject> NSUbiquitousKeyValueStore::objectForKey(const NSString* key) const
{
    if (key == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_Mutex);
    loadLocked();
    auto found = m_Values.find(key->utf8());
    return found != m_Values.end() ? found->second : nullptr;
}

kits::Ref<NSString> NSUbiquitousKeyValueStore::stringForKey(const NSString* key) const
{
    return kits::Ref<NSString>(kits::Cast<NSString>(objectForKey(key)));
}

kits::Ref<NSDictionary> NSUbiquitousKeyValueStore::dictionaryForKey(const NSString* key) const
{
    return kits::Ref<NSDictionary>(kits::Cast<NSDictionary>(objectForKey(key)));
}

double NSUbiquitousKeyValueStore::doubleForKey(const NSString* key) const
{
    return kits::msg(kits::Cast<NSNumber>(objectForKey(key)), &NSNumber::doubleValue);
}

bool NSUbiquitousKeyValueStore::boolForKey(const NSString* key) const
{
    return kits::msg(kits::Cast<NSNumber>(objectForKey(key)), &NSNumber::boolValue);
}

void NSUbiquitousKeyValueStore::setLocked(const std::string& key, kits::Ref<NSObject> value)
{
    loadLocked();
    if (value)
        m_Values[key] = std::move(value);
    else
        m_Values.erase(key);
    m_Dirty.insert(key);
}

void NSUbiquitousKeyValueStore::setObject(NSObject* value, const NSString* key)
{
    if (key == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    setLocked(key->utf8(), kits::Ref<NSObject>(value));
}

void NSUbiquitousKeyValueStore::setDouble(double value, const NSString* key)
{
    setObject(NSNumber::numberWithDouble(value).get(), key);
}

void NSUbiquitousKeyValueStore::setBool(bool value, const NSString* key)
{
    setObject(NSNumber::numberWithBool(value).get(), key);
}

void NSUbiquitousKeyValueStore::removeObjectForKey(const NSString* key)
{
    setObject(nullptr, key);
}

namespace kits::sim::cloud
{
bool ServerSetKey(const std::string& key, NSObject* value)
{
    const std::string path = NSUbiquitousKeyValueStore::serverPath();
    if (path.empty())
        return false;
    KvsServerFile server(path);
    server.put(key, value, "another device");
    return server.write();
}

bool ServerRemoveKey(const std::string& key)
{
    return ServerSetKey(key, nullptr);
}

int64_t ServerVersion()
{
    const std::string path = NSUbiquitousKeyValueStore::serverPath();
    return path.empty() ? 0 : KvsServerFile(path).version;
}

void PushNotifications()
{
    NSUbiquitousKeyValueStore::defaultStore()->synchronize();
}

void PostKvsChange(NSInteger reason, const std::vector<std::string>* keys)
{
    PostKvsChangeNotification(reason, keys);
}

int64_t SynchronizeCount()
{
    return s_SynchronizeCount.load();
}
}
