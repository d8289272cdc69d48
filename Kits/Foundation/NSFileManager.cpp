#include "Kits/Foundation/NSFileManager.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/Sim/SimConfig.h"
#include <sys/stat.h>
#include "Kits/Sim/SimCloud.h"

const char* const NSUbiquityIdentityDidChangeNotification = "NSUbiquityIdentityDidChangeNotification";
const char* const NSURLIsUbiquitousItemKey = "NSURLIsUbiquitousItemKey";
const char* const NSURLUbiquitousItemDownloadingStatusKey = "NSURLUbiquitousItemDownloadingStatusKey";
const char* const NSURLUbiquitousItemDownloadingStatusCurrent = "NSURLUbiquitousItemDownloadingStatusCurrent";
const char* const NSURLUbiquitousItemDownloadingStatusDownloaded = "NSURLUbiquitousItemDownloadingStatusDownloaded";
const char* const NSURLUbiquitousItemDownloadingStatusNotDownloaded = "NSURLUbiquitousItemDownloadingStatusNotDownloaded";

namespace
{
namespace fs = std::filesystem;

// The items' state: "<container>/<name>" to {status, date, downloading, omitted}; the file is
// read once per home and written after each change.
struct UbiquityState
{
    std::recursive_mutex mutex;
    std::string home;
    std::map<std::string, kits::Ref<NSObject>> items;
    std::string failNextAdd;
    kits::ubiquity::ChangeListener listener = nullptr;
};

UbiquityState& Ubiquity()
{
    static UbiquityState* const s_State = new UbiquityState();
    return *s_State;
}

std::string MobileDocuments()
{
    return kits::sim::HomePath() + "/Library/Mobile Documents";
}

std::string DefaultContainerIdentifier()
{
    std::string bundle = NSUserDefaults::standardUserDefaults()->filePath();
    bundle = bundle.substr(bundle.rfind('/') + 1);
    return "iCloud." + bundle.substr(0, bundle.size() - 5);
}

std::string FolderName(std::string identifier)
{
    for (char& c : identifier)
        if (c == '.' || c == '/')
            c = '~';
    return identifier;
}

void LoadItemsLocked(UbiquityState& state)
{
    if (state.home == kits::sim::HomePath())
        return;
    state.home = kits::sim::HomePath();
    state.items.clear();
    std::string error;
    kits::Ref<NSData> data = NSData::dataWithContentsOfFile((MobileDocuments() + "/.kits-items.json").c_str(), &error);
    if (data)
        ParseUserDefaultsFile(static_cast<const char*>(data->bytes()), data->length(), state.items, error);
}

void SaveItemsLocked(const UbiquityState& state)
{
    kits::WriteFileAtomically(MobileDocuments() + "/.kits-items.json", FormatUserDefaultsFile(state.items));
}

// The record of an item, made on demand.
NSMutableDictionary* ItemRecordLocked(UbiquityState& state, const std::string& key)
{
    LoadItemsLocked(state);
    kits::Ref<NSObject>& stored = state.items[key];
    NSMutableDictionary* record = kits::Cast<NSMutableDictionary>(stored);
    if (record == nullptr)
    {
        kits::Ref<NSMutableDictionary> fresh = kits::New<NSMutableDictionary>();
        if (const NSDictionary* old = kits::Cast<NSDictionary>(stored))
            for (const auto& entry : old->entries())
                fresh->setObject(entry.second.get(), entry.first);
        stored = fresh;
        record = fresh.get();
    }
    return record;
}

std::string StatusOf(const NSDictionary* record)
{
    const NSString* status = record != nullptr ? kits::Cast<NSString>(record->objectForKey(std::string("status"))) : nullptr;
    return status != nullptr ? status->utf8() : std::string();
}

void Changed()
{
    kits::ubiquity::ChangeListener listener;
    {
        std::lock_guard<std::recursive_mutex> lock(Ubiquity().mutex);
        listener = Ubiquity().listener;
    }
    if (listener != nullptr)
        listener();
}

// The container folder and item name of a URL inside a container; false otherwise.
bool SplitItem(const NSURL* url, std::string& container, std::string& name)
{
    const std::string root = MobileDocuments() + "/";
    const std::string path = url != nullptr ? url->path()->utf8() : std::string();
    if (path.compare(0, root.size(), root) != 0)
        return false;
    const std::string rest = path.substr(root.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= rest.size() || rest[0] == '.')
        return false;
    container = rest.substr(0, slash);
    name = rest.substr(slash + 1);
    return true;
}

std::string ServerFolder(const std::string& container)
{
    return kits::sim::CloudPath() + "/documents/" + FolderName(kits::sim::GetCloudConfig().account) + "/" + container;
}

bool Fail(kits::Ref<NSError>* error, const std::string& description)
{
    if (error != nullptr)
        *error = NSError::error("NSCocoaErrorDomain", 4, description);
    return false;
}
}

KITS_OBJC_IMPLEMENT_CLASS(NSFileManager, [](kits::objc::Class*) {
    kits::sim::AddResetHook([] {
        std::lock_guard<std::recursive_mutex> lock(Ubiquity().mutex);
        Ubiquity().home.clear();
        Ubiquity().items.clear();
        Ubiquity().failNextAdd.clear();
    });
})
KITS_OBJC_IMPLEMENT_CLASS(KitsUbiquityIdentityToken, nullptr)

NSFileManager* NSFileManager::defaultManager()
{
    static NSFileManager* const s_Manager = new NSFileManager();
    return s_Manager;
}

KitsUbiquityIdentityToken::KitsUbiquityIdentityToken(const std::string& account)
{
    // Four 32-bit FNV-1a hashes of the account with different seeds: stable per account.
    m_Description = "<";
    for (uint32_t group = 0; group < 4; ++group)
    {
        uint32_t hash = 2166136261u ^ (group * 0x9e3779b9u);
        for (const char c : account)
            hash = (hash ^ uint8_t(c)) * 16777619u;
        char text[10];
        std::snprintf(text, sizeof(text), group == 0 ? "%08x" : " %08x", hash);
        m_Description += text;
    }
    m_Description += ">";
}

kits::Ref<NSObject> NSFileManager::ubiquityIdentityToken() const
{
    const kits::sim::CloudConfig& cloud = kits::sim::GetCloudConfig();
    if (!cloud.signedIn)
        return nullptr;
    return kits::New<KitsUbiquityIdentityToken>(cloud.account);
}

bool NSFileManager::fileExistsAtPath(const NSString* path) const
{
    return fileExistsAtPath(path, nullptr);
}

bool NSFileManager::fileExistsAtPath(const NSString* path, bool* isDirectory) const
{
    struct stat status;
    if (path == nullptr || stat(path->utf8().c_str(), &status) != 0)
        return false;
    if (isDirectory != nullptr)
        *isDirectory = S_ISDIR(status.st_mode);
    return true;
}

namespace kits::sim::cloud
{
namespace
{
void PostIdentityChange()
{
    std::thread poster([] {
        pthread_setname_np(pthread_self(), "ubiquity");
        NSNotificationCenter::defaultCenter()->postNotificationName(NSUbiquityIdentityDidChangeNotification, nullptr);
    });
    poster.join();
}
}

void SignIn(const std::string& account)
{
    CloudConfig& cloud = GetCloudConfig();
    if (cloud.signedIn && cloud.account == account)
        return;
    cloud.signedIn = true;
    cloud.account = account;
    PostIdentityChange();
}

void SignOut()
{
    if (!GetCloudConfig().signedIn)
        return;
    GetCloudConfig().signedIn = false;
    PostIdentityChange();
}
}

kits::Ref<NSURL> NSFileManager::URLForUbiquityContainerIdentifier(const NSString* containerIdentifier) const
{
    const kits::sim::CloudConfig& cloud = kits::sim::GetCloudConfig();
    if (!cloud.signedIn || !cloud.documentsAvailable)
        return nullptr;
    std::string identifier = containerIdentifier != nullptr ? containerIdentifier->utf8() : std::string();
    if (identifier.empty())
        identifier = DefaultContainerIdentifier();
    if (identifier != DefaultContainerIdentifier() && std::find(cloud.containers.begin(), cloud.containers.end(), identifier) == cloud.containers.end())
        return nullptr;
    const std::string folder = MobileDocuments() + "/" + FolderName(identifier);
    kits::MakeFolders(folder);
    return NSURL::fileURLWithPath(NSString::string(folder).get());
}

bool NSFileManager::setUbiquitous(bool ubiquitous, NSURL* item, NSURL* destination, kits::Ref<NSError>* error) const
{
    std::string container, name;
    {
        UbiquityState& state = Ubiquity();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        if (!state.failNextAdd.empty())
            return Fail(error, std::exchange(state.failNextAdd, std::string()));
        if (!ubiquitous || !SplitItem(destination, container, name) || name.find('/') != std::string::npos || !kits::sim::GetCloudConfig().signedIn)
            return Fail(error, "The operation couldn't be completed. (Invalid destination)");
        const std::string source = item != nullptr ? item->path()->utf8() : std::string();
        const std::string target = destination->path()->utf8();
        std::error_code failure;
        if (!fs::is_regular_file(source, failure))
            return Fail(error, "The file doesn't exist.");
        if (fs::exists(target, failure))
            return Fail(error, "An item with the same name already exists.");
        fs::create_directories(ServerFolder(container), failure);
        if (!fs::copy_file(source, ServerFolder(container) + "/" + name, fs::copy_options::overwrite_existing, failure) || rename(source.c_str(), target.c_str()) != 0)
            return Fail(error, "The file could not be moved into iCloud.");
        NSMutableDictionary* record = ItemRecordLocked(state, container + "/" + name);
        record->setObject(NSString::string(NSURLUbiquitousItemDownloadingStatusCurrent).get(), std::string("status"));
        record->setObject(NSNumber::numberWithDouble(NSDate::date()->timeIntervalSince1970()).get(), std::string("date"));
        SaveItemsLocked(state);
    }
    Changed();
    return true;
}

bool NSFileManager::startDownloadingUbiquitousItemAtURL(NSURL* url, kits::Ref<NSError>* error) const
{
    std::string container, name;
    UbiquityState& state = Ubiquity();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    LoadItemsLocked(state);
    if (!SplitItem(url, container, name) || state.items.count(container + "/" + name) == 0)
        return Fail(error, "The file doesn't exist.");
    NSMutableDictionary* record = ItemRecordLocked(state, container + "/" + name);
    if (StatusOf(record) != NSURLUbiquitousItemDownloadingStatusCurrent)
        record->setObject(NSNumber::numberWithBool(true).get(), std::string("downloading"));
    SaveItemsLocked(state);
    return true;
}

bool NSFileManager::evictUbiquitousItemAtURL(NSURL* url, kits::Ref<NSError>* error) const
{
    std::string container, name;
    {
        UbiquityState& state = Ubiquity();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        LoadItemsLocked(state);
        if (!SplitItem(url, container, name) || state.items.count(container + "/" + name) == 0)
            return Fail(error, "The file doesn't exist.");
        std::error_code failure;
        fs::remove(url->path()->utf8(), failure);
        ItemRecordLocked(state, container + "/" + name)->setObject(NSString::string(NSURLUbiquitousItemDownloadingStatusNotDownloaded).get(), std::string("status"));
        SaveItemsLocked(state);
    }
    Changed();
    return true;
}

bool GetURLResourceValue(const NSURL* url, kits::Ref<NSObject>* value, const char* key, kits::Ref<NSError>* error)
{
    std::string container, name;
    UbiquityState& state = Ubiquity();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    LoadItemsLocked(state);
    const bool inContainer = SplitItem(url, container, name);
    auto found = inContainer ? state.items.find(container + "/" + name) : state.items.end();
    const NSDictionary* record = found != state.items.end() ? kits::Cast<NSDictionary>(found->second) : nullptr;
    std::error_code failure;
    const bool onDisk = url != nullptr && fs::exists(url->path()->utf8(), failure);
    if (!onDisk && record == nullptr)
        return Fail(error, "The file doesn't exist.");
    kits::Ref<NSObject> answer;
    if (key != nullptr && strcmp(key, NSURLIsUbiquitousItemKey) == 0)
        answer = NSNumber::numberWithBool(inContainer);
    else if (key != nullptr && strcmp(key, NSURLUbiquitousItemDownloadingStatusKey) == 0 && inContainer)
        answer = NSString::string(record != nullptr && !StatusOf(record).empty() ? StatusOf(record) : std::string(NSURLUbiquitousItemDownloadingStatusCurrent));
    if (value != nullptr)
        *value = answer;
    return true;
}

namespace kits::ubiquity
{
std::vector<Item> ContainerItems()
{
    std::map<std::string, Item> items;
    UbiquityState& state = Ubiquity();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    LoadItemsLocked(state);
    std::error_code failure;
    for (fs::directory_iterator containers(MobileDocuments(), failure), end; !failure && containers != end; containers.increment(failure))
    {
        if (!containers->is_directory() || containers->path().filename().string()[0] == '.')
            continue;
        const std::string container = containers->path().filename().string();
        for (fs::directory_iterator entry(containers->path(), failure); !failure && entry != end; entry.increment(failure))
        {
            const std::string name = entry->path().filename().string();
            if (name[0] == '.')
                continue;
            Item& item = items[container + "/" + name];
            item.name = name;
            item.path = entry->path().string();
            item.isFolder = entry->is_directory();
            item.status = NSURLUbiquitousItemDownloadingStatusCurrent;
            item.downloaded = true;
        }
        failure.clear();
    }
    for (const auto& stored : state.items)
    {
        const size_t slash = stored.first.find('/');
        const NSDictionary* record = kits::Cast<NSDictionary>(stored.second);
        Item& item = items[stored.first];
        item.name = stored.first.substr(slash + 1);
        item.path = MobileDocuments() + "/" + stored.first;
        if (!StatusOf(record).empty())
            item.status = StatusOf(record);
        item.downloaded = item.status != NSURLUbiquitousItemDownloadingStatusNotDownloaded;
        item.contentDate = record != nullptr ? kits::msg(kits::Cast<NSNumber>(record->objectForKey(std::string("date"))), &NSNumber::doubleValue) : 0.0;
        if (const NSArray* omitted = record != nullptr ? kits::Cast<NSArray>(record->objectForKey(std::string("omitted"))) : nullptr)
            for (const kits::Ref<NSObject>& attribute : omitted->objects())
                item.omitted.push_back(attribute->description());
    }
    std::vector<Item> list;
    for (auto& entry : items)
        list.push_back(std::move(entry.second));
    return list;
}

void SetChangeListener(ChangeListener listener)
{
    std::lock_guard<std::recursive_mutex> lock(Ubiquity().mutex);
    Ubiquity().listener = listener;
}
}

namespace kits::sim::cloud
{
namespace
{
// Changes one item of the default container under the lock, then tells the queries.
template<typename F>
void ChangeItem(const std::string& name, F change)
{
    {
        UbiquityState& state = Ubiquity();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        const std::string container = FolderName(DefaultContainerIdentifier());
        change(state, container, ItemRecordLocked(state, container + "/" + name));
        SaveItemsLocked(state);
    }
    Changed();
}
}

void SetContainerAvailable(bool available)
{
    GetCloudConfig().documentsAvailable = available;
}

void ServerPutDocument(const std::string& name, const std::string& bytes, double contentDate)
{
    ChangeItem(name, [&](UbiquityState&, const std::string& container, NSMutableDictionary* record) {
        std::error_code failure;
        fs::create_directories(ServerFolder(container), failure);
        kits::WriteFileAtomically(ServerFolder(container) + "/" + name, bytes);
        record->setObject(NSString::string(NSURLUbiquitousItemDownloadingStatusNotDownloaded).get(), std::string("status"));
        record->setObject(NSNumber::numberWithDouble(contentDate).get(), std::string("date"));
    });
}

void ServerPutFolder(const std::string& name)
{
    kits::MakeFolders(MobileDocuments() + "/" + FolderName(DefaultContainerIdentifier()) + "/" + name);
    Changed();
}

void ServerRemoveDocument(const std::string& name)
{
    {
        UbiquityState& state = Ubiquity();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        LoadItemsLocked(state);
        const std::string container = FolderName(DefaultContainerIdentifier());
        state.items.erase(container + "/" + name);
        std::error_code failure;
        fs::remove(ServerFolder(container) + "/" + name, failure);
        fs::remove(MobileDocuments() + "/" + container + "/" + name, failure);
        SaveItemsLocked(state);
    }
    Changed();
}

void MarkNotDownloaded(const std::string& name)
{
    ChangeItem(name, [](UbiquityState&, const std::string&, NSMutableDictionary* record) {
        record->setObject(NSString::string(NSURLUbiquitousItemDownloadingStatusNotDownloaded).get(), std::string("status"));
    });
}

void CompleteDownloads()
{
    {
        UbiquityState& state = Ubiquity();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        LoadItemsLocked(state);
        for (auto& stored : state.items)
        {
            NSMutableDictionary* record = ItemRecordLocked(state, stored.first);
            if (!kits::msg(kits::Cast<NSNumber>(record->objectForKey(std::string("downloading"))), &NSNumber::boolValue))
                continue;
            const size_t slash = stored.first.find('/');
            std::error_code failure;
            fs::copy_file(ServerFolder(stored.first.substr(0, slash)) + "/" + stored.first.substr(slash + 1), MobileDocuments() + "/" + stored.first,
                fs::copy_options::overwrite_existing, failure);
            record->removeObjectForKey(NSString::string("downloading").get());
            record->setObject(NSString::string(NSURLUbiquitousItemDownloadingStatusCurrent).get(), std::string("status"));
        }
        SaveItemsLocked(state);
    }
    Changed();
}

void OmitAttribute(const std::string& name, const std::string& attribute)
{
    ChangeItem(name, [&](UbiquityState&, const std::string&, NSMutableDictionary* record) {
        std::vector<kits::Ref<NSObject>> omitted;
        if (const NSArray* old = kits::Cast<NSArray>(record->objectForKey(std::string("omitted"))))
            omitted = old->objects();
        omitted.emplace_back(NSString::string(attribute));
        record->setObject(kits::New<NSArray>(std::move(omitted)).get(), std::string("omitted"));
    });
}

void FailNextAdd(const std::string& localizedDescription)
{
    std::lock_guard<std::recursive_mutex> lock(Ubiquity().mutex);
    Ubiquity().failNextAdd = localizedDescription;
}
}
