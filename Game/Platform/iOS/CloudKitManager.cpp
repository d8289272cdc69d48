#include "Game/Platform/iOS/CloudKitManager.h"
#include "Game/Platform/iOS/iCloudManager.h"
#include "Kits/Foundation/NSFileManager.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/System/DispatchSemaphore.h"

namespace
{
std::mutex s_CloudKitManagerMutex;
kits::Ref<CloudKitManager> s_CloudKitManager;

const char* const kCloudKitNoDatabase = "there is no database selected! Bailing out to avoid a crash!";

kits::Ref<NSString> CloudKitText(const char* utf8)
{
    return NSString::string(utf8 != nullptr ? utf8 : "");
}

std::string CloudKitErrorText(const NSError* error)
{
    return error != nullptr ? error->localizedDescription()->utf8() : std::string();
}

void SendCloudKitMessage(const char* name, const std::string& param)
{
    iCloudManager::sendMessage(name, param.c_str());
}

// The end of an operation whose success carries nothing: one log line and one message.
struct CloudKitOutcome
{
    const char* errorLine;     // followed by ": " and the error
    const char* failedMessage; // sent with the error's description
    const char* successLine;
    const char* succeededMessage; // sent with the empty text
};

void ReportCloudKitOutcome(const CloudKitOutcome& outcome, const NSError* error)
{
    if (error != nullptr)
    {
        NSLog("%s: %s", outcome.errorLine, error->description());
        SendCloudKitMessage(outcome.failedMessage, CloudKitErrorText(error));
        return;
    }
    NSLog("%s", outcome.successLine);
    SendCloudKitMessage(outcome.succeededMessage, "");
}

const CloudKitOutcome kSaveOutcome = {"error saving record", "cloudKitSaveRecordFailed", "successfully saved record", "cloudKitSaveRecordSucceeded"};
const CloudKitOutcome kUpdateOutcome = {"error updating record", "cloudKitUpdateRecordFailed", "successfully updated record", "cloudKitUpdateRecordSucceeded"};
const CloudKitOutcome kDeleteOutcome = {"error deleting record", "cloudKitDeleteRecordFailed", "successfully deleted record", "cloudKitDeleteRecordSucceeded"};

// The checks of saving and updating: a database and the file. Logged, no message.
bool CloudKitCanSave(CloudKitManager* manager, const char* filePath)
{
    if (!manager->database())
    {
        NSLog("%s", kCloudKitNoDatabase);
        return false;
    }
    kits::Ref<NSString> path = CloudKitText(filePath);
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path.get()))
    {
        NSLog("there is no file at path: %s. Bailing out.", path->utf8().c_str());
        return false;
    }
    return true;
}
}

KITS_OBJC_IMPLEMENT_CLASS(CloudKitManager, [](kits::objc::Class*) {
    kits::sim::AddResetHook([] {
        kits::Ref<CloudKitManager> manager;
        std::lock_guard<std::mutex> lock(s_CloudKitManagerMutex);
        manager = std::move(s_CloudKitManager);
    });
})

CloudKitManager* CloudKitManager::sharedManager()
{
    std::lock_guard<std::mutex> lock(s_CloudKitManagerMutex);
    if (!s_CloudKitManager)
        s_CloudKitManager = kits::New<CloudKitManager>();
    return s_CloudKitManager.get();
}

kits::Ref<CKDatabase> CloudKitManager::database() const
{
    std::lock_guard<std::mutex> lock(m_DatabaseMutex);
    return m_Database;
}

void CloudKitManager::setDatabase(CKDatabase* database)
{
    std::lock_guard<std::mutex> lock(m_DatabaseMutex);
    m_Database = kits::Ref<CKDatabase>(database);
}

bool CloudKitManager::areiCloudCredentialsValid()
{
    dispatch_semaphore_t semaphore = dispatch_semaphore_create(0);
    // Written on CloudKit's thread before the signal, read here after the wait.
    bool valid = false;
    CKContainer::defaultContainer()->accountStatusWithCompletionHandler([&valid, semaphore](CKAccountStatus status, NSError*) {
        valid = status != CKAccountStatusNoAccount;
        dispatch_semaphore_signal(semaphore);
    });
    dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER);
    dispatch_release(semaphore);
    return valid;
}

bool CloudKitManager::selectDatabaseWithContainerIdentifier(const NSString* containerIdentifier, bool usePrivateDatabase)
{
    kits::Ref<CKContainer> container = containerIdentifier != nullptr ? CKContainer::containerWithIdentifier(containerIdentifier) : CKContainer::defaultContainer();
    if (!container)
        NSLog("iCloud container is nil. Ensure you have properly setup your container and specified the correct containerIdentifier!");
    else
        setDatabase(usePrivateDatabase ? container->privateCloudDatabase() : container->publicCloudDatabase());
    return static_cast<bool>(database());
}

void CloudKitManager::saveRecordType(const NSString* recordType, const NSString* recordId, const NSString* title, NSURL* fileUrl)
{
    kits::Ref<CKRecordID> identifier = kits::New<CKRecordID>(recordId);
    kits::Ref<CKRecord> record = kits::New<CKRecord>(recordType, identifier.get());
    record->setObject(const_cast<NSString*>(title), NSString::string("title").get());
    kits::Ref<CKAsset> asset = kits::New<CKAsset>(fileUrl);
    record->setObject(asset.get(), NSString::string("file").get());
    kits::msg(database(), &CKDatabase::saveRecord, record.get(), [](CKRecord*, NSError* error) { ReportCloudKitOutcome(kSaveOutcome, error); });
}

void CloudKitManager::fetchRecordType(const NSString*, const NSString* recordId)
{
    kits::Ref<CKRecordID> identifier = kits::New<CKRecordID>(recordId);
    kits::msg(database(), &CKDatabase::fetchRecordWithID, identifier.get(), [](CKRecord* record, NSError* error) {
        if (error != nullptr)
        {
            NSLog("error retrieving record: %s", error->description());
            SendCloudKitMessage("cloudKitFetchRecordFailed", CloudKitErrorText(error));
            return;
        }
        NSLog("successfully retrieved record");
        const CKAsset* asset = kits::Cast<CKAsset>(record->objectForKey(NSString::string("file").get()));
        if (asset == nullptr)
        {
            NSLog("file asset not present! Bailing");
            SendCloudKitMessage("cloudKitFetchRecordFailed", "no file asset found in the record!");
            return;
        }
        std::map<std::string, kits::Ref<NSObject>> payload;
        payload["recordType"] = record->recordType();
        payload["recordId"] = record->recordID()->recordName();
        if (NSObject* title = record->objectForKey(NSString::string("title").get()))
            payload["title"] = kits::Ref<NSObject>(title);
        // The plain path: the URL's text form is percent-encoded.
        payload["fileUrl"] = kits::msg(asset->fileURL(), &NSURL::path);
        kits::Ref<NSDictionary> dictionary = kits::New<NSDictionary>(std::move(payload));
        SendCloudKitMessage("cloudKitFetchRecordSucceeded", iCloudManager::jsonFromObject(dictionary.get())->utf8());
    });
}

void CloudKitManager::updateRecordType(const NSString*, const NSString* recordId, const NSString* title, NSURL* fileUrl)
{
    kits::Ref<CKRecordID> identifier = kits::New<CKRecordID>(recordId);
    kits::Ref<NSURL> url(fileUrl);
    kits::Ref<NSString> newTitle(const_cast<NSString*>(title));
    kits::Ref<CloudKitManager> manager(this);
    kits::msg(database(), &CKDatabase::fetchRecordWithID, identifier.get(), [url, newTitle, manager](CKRecord* record, NSError* error) {
        if (error != nullptr)
        {
            NSLog("error retrieving record for update: %s", error->description());
            SendCloudKitMessage("cloudKitUpdateRecordFailed", CloudKitErrorText(error));
            return;
        }
        NSLog("successfully retrieved record");
        kits::Ref<CKAsset> asset = kits::New<CKAsset>(url.get());
        record->setObject(asset.get(), NSString::string("file").get());
        record->setObject(newTitle.get(), NSString::string("title").get());
        kits::msg(manager->database(), &CKDatabase::saveRecord, record, [](CKRecord*, NSError* saveError) { ReportCloudKitOutcome(kUpdateOutcome, saveError); });
    });
}

void CloudKitManager::deleteRecordWithRecordId(const NSString* recordId)
{
    kits::Ref<CKRecordID> identifier = kits::New<CKRecordID>(recordId);
    kits::msg(database(), &CKDatabase::deleteRecordWithID, identifier.get(), [](CKRecordID*, NSError* error) { ReportCloudKitOutcome(kDeleteOutcome, error); });
}

bool CloudKitAreCredentialsValid()
{
    return CloudKitManager::sharedManager()->areiCloudCredentialsValid();
}

bool CloudKitSelectDatabase(const char* containerIdentifier, bool usePrivateDatabase)
{
    kits::Ref<NSString> identifier = containerIdentifier != nullptr && containerIdentifier[0] != '\0' ? NSString::string(containerIdentifier) : nullptr;
    return CloudKitManager::sharedManager()->selectDatabaseWithContainerIdentifier(identifier.get(), usePrivateDatabase);
}

void CloudKitSaveRecord(const char* recordType, const char* recordId, const char* title, const char* filePath)
{
    CloudKitManager* manager = CloudKitManager::sharedManager();
    if (!CloudKitCanSave(manager, filePath))
        return;
    kits::Ref<NSURL> url = NSURL::fileURLWithPath(CloudKitText(filePath).get());
    manager->saveRecordType(CloudKitText(recordType).get(), CloudKitText(recordId).get(), CloudKitText(title).get(), url.get());
}

void CloudKitFetchRecord(const char* recordType, const char* recordId)
{
    CloudKitManager* manager = CloudKitManager::sharedManager();
    if (!manager->database())
    {
        NSLog("%s", kCloudKitNoDatabase);
        return;
    }
    manager->fetchRecordType(CloudKitText(recordType).get(), CloudKitText(recordId).get());
}

void CloudKitUpdateRecord(const char* recordType, const char* recordId, const char* title, const char* filePath)
{
    CloudKitManager* manager = CloudKitManager::sharedManager();
    if (!CloudKitCanSave(manager, filePath))
        return;
    kits::Ref<NSURL> url = NSURL::fileURLWithPath(CloudKitText(filePath).get());
    manager->updateRecordType(CloudKitText(recordType).get(), CloudKitText(recordId).get(), CloudKitText(title).get(), url.get());
}

void CloudKitDeleteRecord(const char* recordId)
{
    CloudKitManager* manager = CloudKitManager::sharedManager();
    if (!manager->database())
        return;
    manager->deleteRecordWithRecordId(CloudKitText(recordId).get());
}
