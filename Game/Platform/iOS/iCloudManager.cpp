#include "Game/Platform/iOS/iCloudManager.h"
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSFileManager.h"
#include "Kits/Foundation/NSJSONSerialization.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Foundation/NSUbiquitousKeyValueStore.h"
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "Runtime/Scripting/PluginMessageQueue.h"

const char* const kWasICloudEnabledLastLaunchKey = "kwo-was-iCloud-enabled-last-launch";
const char* const kCloudBindingAssemblyPath = "Data/Managed/Platform.iOS.dll";

namespace
{
using kits::objc::Object;

std::mutex s_iCloudManagerMutex;
kits::ProcessRef<iCloudManager> s_iCloudManagerShared;
kits::ProcessRef<NSObject> s_iCloudLaunchObserver;

iCloudManager* AsiCloudManager(Object* self)
{
    return static_cast<iCloudManager*>(self);
}

void AddiCloudManagerMethods(kits::objc::Class* cls)
{
    using kits::objc::class_addMethod;
    typedef std::function<void(Object*, NSNotification*)> Handler;
    class_addMethod(cls, "keyValueStoreDidChange:", Handler([](Object* self, NSNotification* notification) { AsiCloudManager(self)->keyValueStoreDidChange(notification); }));
    class_addMethod(cls, "ubiquityIdentityDidChangeNotification:",
        Handler([](Object* self, NSNotification* notification) { AsiCloudManager(self)->ubiquityIdentityDidChangeNotification(notification); }));
    // The notification centre hands every observer the notification; this selector ignores it.
    class_addMethod(cls, "queryDidFinishGathering:", Handler([](Object* self, NSNotification* notification) { AsiCloudManager(self)->queryDidFinishGathering(notification); }));
    class_addMethod(cls, "queryDidUpdateGathering:", Handler([](Object* self, NSNotification* notification) { AsiCloudManager(self)->queryDidUpdateGathering(notification); }));
    class_addMethod(cls, "applicationDidBecomeActive", Handler([](Object* self, NSNotification*) { AsiCloudManager(self)->applicationDidBecomeActive(); }));
    kits::sim::AddResetHook(&iCloudManager::resetSharedManager);
}

kits::Ref<NSString> CloudText(const char* utf8)
{
    return NSString::string(utf8 != nullptr ? utf8 : "");
}

std::atomic<uint64_t> s_CloudTextsReturned{0};

// A copy the caller frees; null for no string.
char* CopyCloudText(const char* utf8)
{
    if (utf8 == nullptr)
        return nullptr;
    s_CloudTextsReturned.fetch_add(1, std::memory_order_relaxed);
    return strdup(utf8);
}

char* CopyCloudText(const NSString* text)
{
    return CopyCloudText(text != nullptr ? text->UTF8String() : nullptr);
}

const char* KvsReasonLine(NSInteger reason)
{
    switch (reason)
    {
        case NSUbiquitousKeyValueStoreServerChange: return "reason for iCloud update: ServerChange";
        case NSUbiquitousKeyValueStoreInitialSyncChange: return "reason for iCloud update: InitialSyncChange";
        case NSUbiquitousKeyValueStoreQuotaViolationChange: return "reason for iCloud update: QuotaViolationChange";
        case NSUbiquitousKeyValueStoreAccountChange: return "reason for iCloud update: AccountChange";
        default: return nullptr;
    }
}

NSUbiquitousKeyValueStore* CloudKvsStore()
{
    return NSUbiquitousKeyValueStore::defaultStore();
}
}

KITS_OBJC_IMPLEMENT_CLASS(iCloudManager, &AddiCloudManagerMethods)

uint64_t CloudPluginTextsReturned()
{
    return s_CloudTextsReturned.load(std::memory_order_relaxed);
}

namespace
{
// The plugin is part of the executable: its class starts when the program loads.
const bool s_iCloudManagerLoaded = [] {
    iCloudManager::load();
    return true;
}();
}

bool iCloudManager::applicationShipsBinding()
{
    kits::Ref<NSString> bundle = NSBundle::mainBundle()->bundlePath();
    const std::string path = (bundle ? bundle->utf8() : std::string()) + "/" + kCloudBindingAssemblyPath;
    return NSFileManager::defaultManager()->fileExistsAtPath(NSString::string(path).get());
}

void iCloudManager::load()
{
    std::lock_guard<std::mutex> lock(s_iCloudManagerMutex);
    if (s_iCloudLaunchObserver.ref)
        NSNotificationCenter::defaultCenter()->removeObserver(s_iCloudLaunchObserver.ref.get());
    s_iCloudLaunchObserver.ref = NSNotificationCenter::defaultCenter()->addObserverForName(UIApplicationDidFinishLaunchingNotification, nullptr, nullptr, [](NSNotification*) {
        kits::Ref<NSObject> observer;
        {
            std::lock_guard<std::mutex> lock(s_iCloudManagerMutex);
            observer = std::move(s_iCloudLaunchObserver.ref);
        }
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
        // One player runs every game: the plugin is the game's, and starts only in an
        // application that ships its binding (and so its receiver). Any other content has no
        // "iCloudManager" for the plugin's reports to reach.
        if (applicationShipsBinding())
            sharedManager();
    });
}

iCloudManager* iCloudManager::sharedManager()
{
    std::lock_guard<std::mutex> lock(s_iCloudManagerMutex);
    if (!s_iCloudManagerShared.ref)
        s_iCloudManagerShared.ref = kits::New<iCloudManager>();
    return s_iCloudManagerShared.ref.get();
}

void iCloudManager::resetSharedManager()
{
    kits::Ref<iCloudManager> manager;
    {
        std::lock_guard<std::mutex> lock(s_iCloudManagerMutex);
        manager = std::move(s_iCloudManagerShared.ref);
        s_iCloudLaunchObserver.ref = nullptr;
    }
}

iCloudManager::iCloudManager()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, "keyValueStoreDidChange:", NSUbiquitousKeyValueStoreDidChangeExternallyNotification, NSUbiquitousKeyValueStore::defaultStore());
    center->addObserver(this, "ubiquityIdentityDidChangeNotification:", NSUbiquityIdentityDidChangeNotification, nullptr);
    center->addObserver(this, "applicationDidBecomeActive", UIApplicationDidBecomeActiveNotification, nullptr);
}

// The instance lives for the process on the device; here a simulator reset ends it, and the
// centre must not call it afterwards.
iCloudManager::~iCloudManager()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    m_MetadataQuery = nullptr;
}

void iCloudManager::applicationDidBecomeActive()
{
    NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
    kits::Ref<NSString> key = NSString::string(kWasICloudEnabledLastLaunchKey);
    m_WasICloudEnabledLastLaunch.store(defaults->boolForKey(key.get()), std::memory_order_release);
    defaults->setBool(static_cast<bool>(NSFileManager::defaultManager()->ubiquityIdentityToken()), key.get());
    m_IsDocumentStoreAvailable.store(false, std::memory_order_release);
    kits::Ref<iCloudManager> self(this);
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0), [self] { self->lookUpDocumentContainer(); });
}

kits::Ref<NSURL> iCloudManager::cloudDir() const
{
    std::lock_guard<std::mutex> lock(m_CloudDirMutex);
    return m_CloudDir;
}

void iCloudManager::lookUpDocumentContainer()
{
    kits::Ref<NSURL> found = NSFileManager::defaultManager()->URLForUbiquityContainerIdentifier(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_CloudDirMutex);
        m_CloudDir = found;
    }
    NSLog("searching for iCloud document directory and found this: %s", found ? found->description() : "(null)");
    if (!found)
        return;
    // The directory is stored before the flag goes up: a reader that sees the flag sees it.
    m_IsDocumentStoreAvailable.store(true, std::memory_order_release);
    kits::Ref<iCloudManager> self(this);
    dispatch_async(dispatch_get_main_queue(), [self] { self->listenForDocumentChanges(); });
}

void iCloudManager::listenForDocumentChanges()
{
    NSLog("listening for Document changes...");
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    // The previous query stops and is no longer observed, so only the new one reports.
    if (m_MetadataQuery)
    {
        m_MetadataQuery->stopQuery();
        center->removeObserver(this, nullptr, m_MetadataQuery.get());
    }
    m_MetadataQuery = kits::New<NSMetadataQuery>();
    m_MetadataQuery->setSearchScopes(kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{NSString::string(NSMetadataQueryUbiquitousDataScope)}).get());
    m_MetadataQuery->setPredicate(NSPredicate::predicateWithFormat("%K like[cd] %@", NSMetadataItemFSNameKey, NSString::string("*").get()).get());
    center->addObserver(this, "queryDidFinishGathering:", NSMetadataQueryDidFinishGatheringNotification, m_MetadataQuery.get());
    center->addObserver(this, "queryDidUpdateGathering:", NSMetadataQueryDidUpdateNotification, m_MetadataQuery.get());
    m_MetadataQuery->startQuery();
}

void iCloudManager::queryDidFinishGathering(NSNotification* notification)
{
    NSMetadataQuery* query = kits::Cast<NSMetadataQuery>(kits::msg(notification, &NSNotification::object));
    std::vector<kits::Ref<NSObject>> records;
    for (NSUInteger index = 0; index < kits::msg(query, &NSMetadataQuery::resultCount); ++index)
    {
        NSMetadataItem* item = query->resultAtIndex(index);
        kits::Ref<NSString> path = kits::Ref<NSString>(kits::Cast<NSString>(item->valueForAttribute(NSMetadataItemPathKey)));
        bool isDirectory = false;
        if (path && NSFileManager::defaultManager()->fileExistsAtPath(path.get(), &isDirectory) && isDirectory)
        {
            NSLog("skipping since we have a directory: %s", path->utf8().c_str());
            continue;
        }
        kits::Ref<NSObject> name = item->valueForAttribute(NSMetadataItemFSNameKey);
        kits::Ref<NSObject> status = item->valueForAttribute(NSMetadataUbiquitousItemDownloadingStatusKey);
        kits::Ref<NSObject> downloaded = item->valueForAttribute(NSMetadataUbiquitousItemIsDownloadedKey);
        kits::Ref<NSObject> date = item->valueForAttribute(NSMetadataItemFSContentChangeDateKey);
        kits::Ref<NSObject> seconds = kits::Cast<NSDate>(date) ? kits::Ref<NSObject>(NSNumber::numberWithDouble(kits::Cast<NSDate>(date)->timeIntervalSince1970())) : nullptr;
        if (!name)
        {
            NSLog("bad data from icloud: filename: %s", "(null)");
            name = NSString::string("");
        }
        if (!path)
        {
            NSLog("bad data from icloud: path: %s", "(null)");
            path = NSString::string("");
        }
        if (!status)
        {
            NSLog("bad data from icloud: status: %s", "(null)");
            status = NSString::string("");
        }
        if (!downloaded)
        {
            NSLog("bad data from icloud: isDownloaded: %s", "(null)");
            downloaded = NSNumber::numberWithBool(false);
        }
        if (!seconds)
        {
            NSLog("bad data from icloud: contentChanged: %s", "(null)");
            seconds = NSNumber::numberWithInt(0);
        }
        std::map<std::string, kits::Ref<NSObject>> record;
        record["filename"] = name;
        record["path"] = path;
        record["downloadStatus"] = status;
        record["isDownloaded"] = downloaded;
        record["contentChangedDate"] = seconds;
        records.push_back(kits::New<NSDictionary>(std::move(record)));
    }
    kits::Ref<NSArray> payload = kits::New<NSArray>(std::move(records));
    sendMessage("documentStoreUpdated", jsonFromObject(payload.get())->utf8().c_str());
    kits::msg(query, &NSMetadataQuery::enableUpdates);
}

kits::Ref<NSURL> iCloudManager::itemURL(const NSString* name, const char* operation) const
{
    const std::string text = name != nullptr ? name->utf8() : std::string();
    // A name from scripts (or from another device's file list) must not leave the folder.
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos || text.find('\0') != std::string::npos)
    {
        NSLog("%s: \"%s\" is not a file name; nothing done", operation, text.c_str());
        return nullptr;
    }
    kits::Ref<NSURL> directory = cloudDir();
    if (!directory)
    {
        NSLog("%s: no iCloud document directory; nothing done", operation);
        return nullptr;
    }
    return directory->URLByAppendingPathComponent(name);
}

bool iCloudManager::isFileInCloud(const NSString* name)
{
    kits::Ref<NSURL> url = itemURL(name, "isFileInCloud");
    if (!url)
        return false;
    kits::Ref<NSObject> value;
    kits::Ref<NSError> error;
    if (GetURLResourceValue(url.get(), &value, NSURLIsUbiquitousItemKey, &error) && kits::msg(kits::Cast<NSNumber>(value), &NSNumber::boolValue))
        return true;
    if (error)
        NSLog("error checking to see if file is in iCloud: %s", error->description());
    return false;
}

bool iCloudManager::isFileDownloaded(const NSString* name)
{
    kits::Ref<NSURL> url = itemURL(name, "isFileDownloaded");
    if (!url)
        return false;
    kits::Ref<NSObject> value;
    kits::Ref<NSError> error;
    const bool answered = GetURLResourceValue(url.get(), &value, NSURLUbiquitousItemDownloadingStatusKey, &error);
    const NSString* status = kits::Cast<NSString>(value);
    if (answered && status != nullptr && status->utf8() == NSURLUbiquitousItemDownloadingStatusCurrent)
        return true;
    if (error)
    {
        NSLog("error checking to see if file is downloaded: %s", error->description());
        return false;
    }
    if (NSFileManager::defaultManager()->startDownloadingUbiquitousItemAtURL(url.get(), &error))
        NSLog("started downloading file from iCloud: %s", name->utf8().c_str());
    else
        NSLog("error starting download of file: %s", error ? error->description() : "(null)");
    return false;
}

bool iCloudManager::addFileToiCloud(const NSString* name)
{
    kits::Ref<NSURL> destination = itemURL(name, "addFileToiCloud");
    if (!destination)
        return false;
    kits::Ref<NSString> local = NSHomeDirectory()->stringByAppendingPathComponent(NSString::string("Documents/" + name->utf8()).get());
    if (!NSFileManager::defaultManager()->fileExistsAtPath(local.get()))
    {
        NSLog("file does not exist: %s", local->utf8().c_str());
        return false;
    }
    return addFileToiCloud(NSURL::fileURLWithPath(local.get()).get(), destination.get());
}

bool iCloudManager::addFileToiCloud(NSURL* source, NSURL* destination)
{
    if (kits::msg(m_MetadataQuery, &NSMetadataQuery::isStarted))
        NSLog("metadataQuery started");
    if (kits::msg(m_MetadataQuery, &NSMetadataQuery::isGathering))
        NSLog("metadataQuery gathering");
    if (kits::msg(m_MetadataQuery, &NSMetadataQuery::isStopped))
        NSLog("metadataQuery stopped");
    kits::Ref<NSError> error;
    const bool added = NSFileManager::defaultManager()->setUbiquitous(true, source, destination, &error);
    if (!added)
        NSLog("error adding file to iCloud: %s", error ? error->description() : "(null)");
    return added;
}

void iCloudManager::evictFile(const NSString* name)
{
    if (kits::Ref<NSURL> url = itemURL(name, "evictFile"))
        NSFileManager::defaultManager()->evictUbiquitousItemAtURL(url.get(), nullptr);
}

void iCloudManager::keyValueStoreDidChange(NSNotification* notification)
{
    NSLog("keyValueStoreDidChange");
    const NSDictionary* userInfo = notification != nullptr ? notification->userInfo() : nullptr;
    const NSNumber* reason = userInfo != nullptr ? kits::Cast<NSNumber>(userInfo->objectForKey(std::string(NSUbiquitousKeyValueStoreChangeReasonKey))) : nullptr;
    if (reason == nullptr)
        return;
    if (const char* line = KvsReasonLine(reason->integerValue()))
        NSLog("%s", line);
    const NSArray* keys = userInfo != nullptr ? kits::Cast<NSArray>(userInfo->objectForKey(std::string(NSUbiquitousKeyValueStoreChangedKeysKey))) : nullptr;
    if (keys != nullptr && keys->count() > 0)
    {
        sendMessage("keyValueStoreDidChange", jsonFromObject(keys)->utf8().c_str());
        return;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%li", static_cast<long>(reason->integerValue()));
    sendMessage("keyValueStoreChangeReason", text);
}

void iCloudManager::ubiquityIdentityDidChangeNotification(NSNotification* notification)
{
    const char* description = notification != nullptr ? notification->description() : "(null)";
    NSLog("ubiquityIdentityDidChange: %s", description);
    sendMessage("ubiquityIdentityDidChange", description);
}

void iCloudManager::sendMessage(const char* name, const char* param)
{
    QueuePluginMessage("iCloudManager", name, param != nullptr ? param : "");
}

kits::Ref<NSString> iCloudManager::jsonFromObject(const NSObject* object)
{
    if (object == nullptr)
        return NSString::string("{}");
    std::string error;
    kits::Ref<NSData> data = NSJSONSerialization::dataWithJSONObject(object, 0, &error);
    if (!data)
    {
        NSLog("json serialization error: %s", error.c_str());
        return NSString::string("{}");
    }
    return NSString::string(std::string_view(static_cast<const char*>(data->bytes()), data->length()));
}

kits::Ref<NSObject> iCloudManager::objectFromJson(const NSString* json)
{
    const char* utf8 = kits::msg(json, &NSString::UTF8String);
    if (utf8 == nullptr)
    {
        NSLog("jsonData was null when converted from the passed in string");
        return kits::New<NSDictionary>();
    }
    kits::Ref<NSData> data = NSData::dataWithBytes(utf8, strlen(utf8));
    return NSJSONSerialization::JSONObjectWithData(data.get(), 0, nullptr);
}

bool CloudKvsSynchronize()
{
    return CloudKvsStore()->synchronize();
}

char* CloudGetUbiquityIdentityToken()
{
    kits::Ref<NSObject> token = NSFileManager::defaultManager()->ubiquityIdentityToken();
    if (!token)
        return nullptr;
    std::string text = token->description();
    for (const char removed : {'<', '>', ' '})
        std::erase(text, removed);
    return CopyCloudText(text.c_str());
}

bool CloudWasEnabledLastLaunch()
{
    return iCloudManager::sharedManager()->wasICloudEnabledLastLaunch();
}

bool CloudKvsHasKey(const char* key)
{
    kits::Ref<NSDictionary> values = CloudKvsStore()->dictionaryRepresentation();
    return values->objectForKey(std::string(key != nullptr ? key : "")) != nullptr;
}

char* CloudKvsGetAllKeysJson()
{
    return CopyCloudText(iCloudManager::jsonFromObject(CloudKvsStore()->dictionaryRepresentation()->allKeys().get()).get());
}

void CloudKvsRemoveAll()
{
    kits::Ref<NSArray> keys = CloudKvsStore()->dictionaryRepresentation()->allKeys();
    for (const kits::Ref<NSObject>& key : keys->objects())
        CloudKvsStore()->removeObjectForKey(kits::Cast<NSString>(key));
    CloudKvsStore()->synchronize();
}

void CloudKvsRemoveKey(const char* key)
{
    CloudKvsStore()->removeObjectForKey(CloudText(key).get());
}

char* CloudKvsGetString(const char* key)
{
    return CopyCloudText(CloudKvsStore()->stringForKey(CloudText(key).get()).get());
}

void CloudKvsSetString(const char* value, const char* key)
{
    CloudKvsStore()->setString(CloudText(value).get(), CloudText(key).get());
}

char* CloudKvsGetDictionaryJson(const char* key)
{
    return CopyCloudText(iCloudManager::jsonFromObject(CloudKvsStore()->dictionaryForKey(CloudText(key).get()).get()).get());
}

void CloudKvsSetDictionaryJson(const char* json, const char* key)
{
    // Text that is not UTF-8 would parse as an empty dictionary and wipe the stored entry.
    if (json != nullptr && !IsValidUTF8(json))
    {
        NSLog("CloudKvsSetDictionaryJson: the text is not UTF-8; nothing stored under \"%s\"", key != nullptr ? key : "");
        return;
    }
    kits::Ref<NSObject> value = iCloudManager::objectFromJson(CloudText(json).get());
    if (NSDictionary* dictionary = kits::Cast<NSDictionary>(value))
        CloudKvsStore()->setDictionary(dictionary, CloudText(key).get());
}

float CloudKvsGetFloat(const char* key)
{
    return static_cast<float>(CloudKvsStore()->doubleForKey(CloudText(key).get()));
}

void CloudKvsSetFloat(const char* key, double value)
{
    CloudKvsStore()->setDouble(value, CloudText(key).get());
}

int32_t CloudKvsGetInt(const char* key)
{
    kits::Ref<NSObject> value = CloudKvsStore()->objectForKey(CloudText(key).get());
    if (const NSNumber* number = kits::Cast<NSNumber>(value))
        return number->intValue();
    if (const NSString* text = kits::Cast<NSString>(value))
    {
        const long long parsed = std::strtoll(text->utf8().c_str(), nullptr, 10);
        return static_cast<int32_t>(parsed < INT32_MIN ? INT32_MIN : parsed > INT32_MAX ? INT32_MAX : parsed);
    }
    return 0;
}

void CloudKvsSetInt(int32_t value, const char* key)
{
    CloudKvsStore()->setObject(NSNumber::numberWithInt(value).get(), CloudText(key).get());
}

bool CloudKvsGetBool(const char* key)
{
    return CloudKvsStore()->boolForKey(CloudText(key).get());
}

void CloudKvsSetBool(bool value, const char* key)
{
    CloudKvsStore()->setBool(value, CloudText(key).get());
}

bool CloudIsDocumentStoreAvailable()
{
    return iCloudManager::sharedManager()->isDocumentStoreAvailable();
}

char* CloudGetDocumentsDirectory()
{
    iCloudManager* manager = iCloudManager::sharedManager();
    if (!manager->isDocumentStoreAvailable())
        return CopyCloudText("");
    return CopyCloudText(kits::msg(manager->cloudDir(), &NSURL::path).get());
}

char* CloudGetContainerPath(const char* containerIdentifier)
{
    kits::Ref<NSURL> url = NSFileManager::defaultManager()->URLForUbiquityContainerIdentifier(CloudText(containerIdentifier).get());
    return CopyCloudText(kits::msg(url, &NSURL::path).get());
}

bool CloudIsFileInCloud(const char* name)
{
    return iCloudManager::sharedManager()->isFileInCloud(CloudText(name).get());
}

bool CloudIsFileDownloaded(const char* name)
{
    return iCloudManager::sharedManager()->isFileDownloaded(CloudText(name).get());
}

bool CloudAddFile(const char* name)
{
    return iCloudManager::sharedManager()->addFileToiCloud(CloudText(name).get());
}

void CloudEvictFile(const char* name)
{
    iCloudManager::sharedManager()->evictFile(CloudText(name).get());
}

char* CloudGetLocalDocumentsDirectory()
{
    kits::Ref<NSArray> folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return CopyCloudText(kits::Cast<NSString>(folders->firstObject()));
}
