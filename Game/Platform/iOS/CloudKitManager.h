// The CloudKit half of the cloud plugin: scripts select a database and save, fetch, update and
// delete records that carry a title and one file; each outcome reaches the scripts as one message
// to "iCloudManager", sent from CloudKit's completion thread.
#pragma once
#include <mutex>
#include "Kits/CloudKit/CloudKit.h"

class CloudKitManager : public NSObject
{
    KITS_OBJC_CLASS(CloudKitManager, NSObject)

public:
    static CloudKitManager* sharedManager();

    // Blocks until CloudKit answers the account status (it always does, exactly once).
    bool areiCloudCredentialsValid();
    bool selectDatabaseWithContainerIdentifier(const NSString* containerIdentifier, bool usePrivateDatabase);
    void saveRecordType(const NSString* recordType, const NSString* recordId, const NSString* title, NSURL* fileUrl);
    void fetchRecordType(const NSString* recordType, const NSString* recordId);
    void updateRecordType(const NSString* recordType, const NSString* recordId, const NSString* title, NSURL* fileUrl);
    void deleteRecordWithRecordId(const NSString* recordId);

    // Read by completion threads: guarded.
    kits::Ref<CKDatabase> database() const;
    void setDatabase(CKDatabase* database);

private:
    mutable std::mutex m_DatabaseMutex;
    kits::Ref<CKDatabase> m_Database;
};

extern "C" {
__attribute__((visibility("default"))) bool CloudKitAreCredentialsValid();
__attribute__((visibility("default"))) bool CloudKitSelectDatabase(const char* containerIdentifier, bool usePrivateDatabase);
__attribute__((visibility("default"))) void CloudKitSaveRecord(const char* recordType, const char* recordId, const char* title, const char* filePath);
__attribute__((visibility("default"))) void CloudKitFetchRecord(const char* recordType, const char* recordId);
__attribute__((visibility("default"))) void CloudKitUpdateRecord(const char* recordType, const char* recordId, const char* title, const char* filePath);
__attribute__((visibility("default"))) void CloudKitDeleteRecord(const char* recordId);
}
