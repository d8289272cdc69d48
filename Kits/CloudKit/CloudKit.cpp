#include "Kits/CloudKit/CloudKit.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/SerialWorkQueue.h"
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/Sim/SimCloud.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
const char* const kCloudKitErrorDomain = "CKErrorDomain";

// The "CloudKit" thread: operations in order, held back while the simulator holds them; the
// account status goes first and is never held.
kits::SerialWorkQueue& Queue()
{
    static kits::SerialWorkQueue* const s_Queue = new kits::SerialWorkQueue("CloudKit");
    return *s_Queue;
}

struct Injections
{
    std::mutex mutex;
    std::map<std::string, std::string> failNext;
    std::function<void(CKRecord*)> beforeSave;
    // Stored records are read and written by one operation at a time.
    std::mutex storeMutex;
};

Injections& GetInjections()
{
    static Injections* const s_Injections = new Injections();
    return *s_Injections;
}

bool TakeFailure(const char* operation, std::string& description)
{
    Injections& injections = GetInjections();
    std::lock_guard<std::mutex> lock(injections.mutex);
    auto found = injections.failNext.find(operation);
    if (found == injections.failNext.end())
        return false;
    description = found->second;
    injections.failNext.erase(found);
    return true;
}

std::string OneComponent(std::string name)
{
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

bool IsRecordName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The database's folder, or "" with the error when it cannot be used.
std::string DatabaseFolder(const CKDatabase& database, std::string& error)
{
    std::string folder = kits::sim::CloudPath() + "/cloudkit/" + OneComponent(database.containerIdentifier());
    if (!database.isPrivate())
        return folder + "/public";
    const kits::sim::CloudConfig& cloud = kits::sim::GetCloudConfig();
    if (!cloud.signedIn)
    {
        error = "Not Authenticated";
        return std::string();
    }
    return folder + "/private/" + OneComponent(cloud.account);
}

typedef std::map<std::string, kits::Ref<NSObject>> FileValues;

bool ReadRecordFile(const std::string& path, FileValues& values)
{
    std::string error;
    kits::Ref<NSData> data = NSData::dataWithContentsOfFile(path.c_str(), &error);
    return data && ParseUserDefaultsFile(static_cast<const char*>(data->bytes()), data->length(), values, error);
}

int64_t ChangeTagOf(const FileValues& values)
{
    auto found = values.find("changeTag");
    return found != values.end() ? kits::msg(kits::Cast<NSNumber>(found->second), &NSNumber::longLongValue) : 0;
}

kits::Ref<NSError> Error(const std::string& description)
{
    return NSError::error(kCloudKitErrorDomain, 1, description);
}

// Stores the record; "" or the error.
std::string Store(const CKDatabase& database, CKRecord* record)
{
    std::string error;
    const std::string folder = DatabaseFolder(database, error);
    if (folder.empty())
        return error;
    const std::string& name = record->recordID() != nullptr ? record->recordID()->name() : std::string();
    if (!IsRecordName(name))
        return "Invalid record name";
    std::lock_guard<std::mutex> lock(GetInjections().storeMutex);
    const std::string recordFolder = folder + "/" + name;
    FileValues stored;
    const bool exists = ReadRecordFile(recordFolder + "/record.json", stored);
    const int64_t storedTag = exists ? ChangeTagOf(stored) : 0;
    if (exists && (record->recordChangeTag().empty() || std::strtoll(record->recordChangeTag().c_str(), nullptr, 10) < storedTag))
        return "Server record changed";
    std::map<std::string, kits::Ref<NSObject>> fields;
    std::error_code failure;
    std::filesystem::create_directories(recordFolder + "/assets", failure);
    for (const auto& field : record->fields())
    {
        if (const NSString* text = kits::Cast<NSString>(field.second))
        {
            fields[field.first] = kits::Ref<NSObject>(const_cast<NSString*>(text));
            continue;
        }
        const CKAsset* asset = kits::Cast<CKAsset>(field.second);
        const std::string source = asset != nullptr && asset->fileURL() != nullptr ? asset->fileURL()->path()->utf8() : std::string();
        if (!IsRecordName(field.first) || !std::filesystem::copy_file(source, recordFolder + "/assets/" + field.first, std::filesystem::copy_options::overwrite_existing, failure))
            return "Asset file not found: " + source;
        std::map<std::string, kits::Ref<NSObject>> described;
        described["asset"] = NSString::string(source.substr(source.rfind('/') + 1));
        fields[field.first] = kits::New<NSDictionary>(std::move(described));
    }
    FileValues file;
    file["type"] = record->recordType();
    file["changeTag"] = NSNumber::numberWithLongLong(storedTag + 1);
    file["fields"] = kits::New<NSDictionary>(std::move(fields));
    if (!kits::WriteFileAtomically(recordFolder + "/record.json", FormatUserDefaultsFile(file)))
        return "The record could not be written";
    record->setRecordChangeTag(std::to_string(storedTag + 1));
    return std::string();
}

kits::Ref<CKRecord> Load(const CKDatabase& database, CKRecordID* recordID, std::string& error)
{
    const std::string folder = DatabaseFolder(database, error);
    if (folder.empty())
        return nullptr;
    const std::string name = recordID != nullptr ? recordID->name() : std::string();
    std::lock_guard<std::mutex> lock(GetInjections().storeMutex);
    FileValues stored;
    if (!IsRecordName(name) || !ReadRecordFile(folder + "/" + name + "/record.json", stored))
    {
        error = "Record not found";
        return nullptr;
    }
    kits::Ref<CKRecord> record = kits::New<CKRecord>(kits::Cast<NSString>(stored["type"]), recordID);
    record->setRecordChangeTag(std::to_string(ChangeTagOf(stored)));
    const NSDictionary* fields = kits::Cast<NSDictionary>(stored["fields"]);
    for (const auto& field : fields != nullptr ? fields->entries() : std::map<std::string, kits::Ref<NSObject>>())
    {
        kits::Ref<NSString> key = NSString::string(field.first);
        if (NSString* text = kits::Cast<NSString>(field.second))
        {
            record->setObject(text, key.get());
            continue;
        }
        const NSDictionary* described = kits::Cast<NSDictionary>(field.second);
        const NSString* fileName = described != nullptr ? kits::Cast<NSString>(described->objectForKey(std::string("asset"))) : nullptr;
        if (fileName == nullptr || !IsRecordName(fileName->utf8()))
            continue;
        const std::string cache = kits::sim::HomePath() + "/Library/Caches/CloudKit/" + kits::New<NSUUID>()->UUIDString()->utf8();
        std::error_code failure;
        std::filesystem::create_directories(cache, failure);
        const std::string copy = cache + "/" + fileName->utf8();
        if (!std::filesystem::copy_file(folder + "/" + name + "/assets/" + field.first, copy, failure))
            continue;
        kits::Ref<NSURL> url = NSURL::fileURLWithPath(NSString::string(copy).get());
        kits::Ref<CKAsset> asset = kits::New<CKAsset>(url.get());
        record->setObject(asset.get(), key.get());
    }
    return record;
}
}

KITS_OBJC_IMPLEMENT_CLASS(CKRecordID, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CKAsset, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CKRecord, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CKDatabase, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CKContainer, [](kits::objc::Class*) {
    kits::sim::AddResetHook([] {
        kits::sim::cloud::DrainCloudKit();
        Injections& injections = GetInjections();
        std::lock_guard<std::mutex> lock(injections.mutex);
        injections.failNext.clear();
        injections.beforeSave = nullptr;
    });
})

CKRecord::CKRecord(const NSString* recordType, CKRecordID* recordID)
    : m_RecordType(recordType != nullptr ? recordType->utf8() : std::string())
    , m_RecordID(recordID)
{
}

NSObject* CKRecord::objectForKey(const NSString* key) const
{
    auto found = key != nullptr ? m_Fields.find(key->utf8()) : m_Fields.end();
    return found != m_Fields.end() ? found->second.get() : nullptr;
}

void CKRecord::setObject(NSObject* object, const NSString* key)
{
    if (key == nullptr)
        return;
    if (object != nullptr)
        m_Fields[key->utf8()] = kits::Ref<NSObject>(object);
    else
        m_Fields.erase(key->utf8());
}

void CKDatabase::saveRecord(CKRecord* record, RecordHandler completionHandler)
{
    kits::Ref<CKDatabase> self(this);
    kits::Ref<CKRecord> keep(record);
    Queue().post([self, keep, completionHandler] {
        std::string error;
        if (!TakeFailure("save", error))
        {
            std::function<void(CKRecord*)> beforeSave;
            {
                std::lock_guard<std::mutex> lock(GetInjections().mutex);
                beforeSave = GetInjections().beforeSave;
            }
            if (beforeSave && keep)
                beforeSave(keep.get());
            error = keep ? Store(*self, keep.get()) : "Invalid record";
        }
        if (completionHandler)
            completionHandler(error.empty() ? keep.get() : nullptr, error.empty() ? nullptr : Error(error).get());
    }, false);
}

void CKDatabase::fetchRecordWithID(CKRecordID* recordID, RecordHandler completionHandler)
{
    kits::Ref<CKDatabase> self(this);
    kits::Ref<CKRecordID> keep(recordID);
    Queue().post([self, keep, completionHandler] {
        std::string error;
        kits::Ref<CKRecord> record;
        if (!TakeFailure("fetch", error))
            record = Load(*self, keep.get(), error);
        if (completionHandler)
            completionHandler(record.get(), record ? nullptr : Error(error).get());
    }, false);
}

void CKDatabase::deleteRecordWithID(CKRecordID* recordID, RecordIDHandler completionHandler)
{
    kits::Ref<CKDatabase> self(this);
    kits::Ref<CKRecordID> keep(recordID);
    Queue().post([self, keep, completionHandler] {
        std::string error;
        if (!TakeFailure("delete", error))
        {
            const std::string folder = DatabaseFolder(*self, error);
            const std::string name = keep ? keep->name() : std::string();
            std::lock_guard<std::mutex> lock(GetInjections().storeMutex);
            std::error_code failure;
            if (!folder.empty() && (!IsRecordName(name) || std::filesystem::remove_all(folder + "/" + name, failure) == 0))
                error = "Record not found";
        }
        if (completionHandler)
            completionHandler(error.empty() ? keep.get() : nullptr, error.empty() ? nullptr : Error(error).get());
    }, false);
}

CKContainer::CKContainer(std::string identifier)
    : m_Identifier(std::move(identifier))
    , m_Private(kits::New<CKDatabase>(m_Identifier, true))
    , m_Public(kits::New<CKDatabase>(m_Identifier, false))
{
}

kits::Ref<CKContainer> CKContainer::defaultContainer()
{
    std::string bundle = NSUserDefaults::standardUserDefaults()->filePath();
    bundle = bundle.substr(bundle.rfind('/') + 1);
    return kits::New<CKContainer>("iCloud." + bundle.substr(0, bundle.size() - 5));
}

kits::Ref<CKContainer> CKContainer::containerWithIdentifier(const NSString* identifier)
{
    const std::vector<std::string>& known = kits::sim::GetCloudConfig().containers;
    if (identifier != nullptr && defaultContainer()->m_Identifier == identifier->utf8())
        return defaultContainer();
    if (identifier == nullptr || std::find(known.begin(), known.end(), identifier->utf8()) == known.end())
        return nullptr;
    return kits::New<CKContainer>(identifier->utf8());
}

void CKContainer::accountStatusWithCompletionHandler(std::function<void(CKAccountStatus, NSError*)> completionHandler)
{
    const CKAccountStatus status = CKAccountStatus(kits::sim::GetCloudConfig().cloudKitStatus);
    Queue().post([status, completionHandler] {
        if (completionHandler)
            completionHandler(status, nullptr);
    }, true);
}

namespace kits::sim::cloud
{
void HoldCloudKit(bool hold)
{
    Queue().hold(hold);
}

void DrainCloudKit()
{
    Queue().drain();
}

void FailNext(const std::string& operation, const std::string& localizedDescription)
{
    std::lock_guard<std::mutex> lock(GetInjections().mutex);
    GetInjections().failNext[operation] = localizedDescription;
}

void BumpChangeTag(const std::string& recordName)
{
    if (!IsRecordName(recordName))
        return;
    std::lock_guard<std::mutex> lock(GetInjections().storeMutex);
    std::error_code failure;
    const std::filesystem::path root = kits::sim::CloudPath() + "/cloudkit";
    for (std::filesystem::recursive_directory_iterator it(root, failure), end; !failure && it != end; it.increment(failure))
    {
        if (it->path().filename() != "record.json" || it->path().parent_path().filename() != recordName)
            continue;
        FileValues stored;
        if (!ReadRecordFile(it->path().string(), stored))
            continue;
        stored["changeTag"] = NSNumber::numberWithLongLong(ChangeTagOf(stored) + 1);
        kits::WriteFileAtomically(it->path().string(), FormatUserDefaultsFile(stored));
    }
}

void BeforeSave(std::function<void(CKRecord*)> callback)
{
    std::lock_guard<std::mutex> lock(GetInjections().mutex);
    GetInjections().beforeSave = std::move(callback);
}
}
