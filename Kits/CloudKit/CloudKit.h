// CloudKit on the simulated service (Kits/Sim/SimCloud.h): containers, their public and private
// databases, records with string and file-asset fields, and the account status.
//
// Records live in "<cloud>/cloudkit/<container>/public/<recordName>/" and
// ".../private/<account>/<recordName>/": record.json (type, change tag, fields; written through
// a temporary file renamed into place) and assets/<field> (the asset's bytes, copied on save).
// A fetched asset is copied into "$KITS_HOME/Library/Caches/CloudKit/<uuid>/<file name>".
//
// Completion handlers run on the kit's thread "CloudKit", in the order the operations were
// started. Saving a new record (no change tag) under a name that exists, or a record whose tag
// is older than the stored one, fails with "Server record changed"; a missing record fails with
// "Record not found"; the private database of a signed-out device fails with "Not
// Authenticated". A record name that is not one path component fails with "Invalid record name".
#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include "Kits/Foundation/NSURL.h"

class CKRecordID : public NSObject
{
    KITS_OBJC_CLASS(CKRecordID, NSObject)

public:
    CKRecordID() = default;
    explicit CKRecordID(const NSString* recordName) : m_RecordName(recordName != nullptr ? recordName->utf8() : std::string()) {}
    kits::Ref<NSString> recordName() const { return NSString::string(m_RecordName); }
    const std::string& name() const { return m_RecordName; }

private:
    std::string m_RecordName;
};

class CKAsset : public NSObject
{
    KITS_OBJC_CLASS(CKAsset, NSObject)

public:
    CKAsset() = default;
    explicit CKAsset(const NSURL* fileURL) : m_FileURL(const_cast<NSURL*>(fileURL)) {}
    NSURL* fileURL() const { return m_FileURL.get(); }

private:
    kits::Ref<NSURL> m_FileURL;
};

class CKRecord : public NSObject
{
    KITS_OBJC_CLASS(CKRecord, NSObject)

public:
    CKRecord() = default;
    CKRecord(const NSString* recordType, CKRecordID* recordID);

    kits::Ref<NSString> recordType() const { return NSString::string(m_RecordType); }
    CKRecordID* recordID() const { return m_RecordID.get(); }
    // Strings and assets; null for a missing field.
    NSObject* objectForKey(const NSString* key) const;
    // Null removes the field.
    void setObject(NSObject* object, const NSString* key);
    // "" until the record was saved or fetched.
    const std::string& recordChangeTag() const { return m_ChangeTag; }
    void setRecordChangeTag(std::string tag) { m_ChangeTag = std::move(tag); }
    const std::map<std::string, kits::Ref<NSObject>>& fields() const { return m_Fields; }

private:
    std::string m_RecordType;
    kits::Ref<CKRecordID> m_RecordID;
    std::string m_ChangeTag;
    std::map<std::string, kits::Ref<NSObject>> m_Fields;
};

class CKDatabase : public NSObject
{
    KITS_OBJC_CLASS(CKDatabase, NSObject)

public:
    CKDatabase() = default;
    CKDatabase(std::string container, bool isPrivate) : m_Container(std::move(container)), m_Private(isPrivate) {}

    typedef std::function<void(CKRecord*, NSError*)> RecordHandler;
    typedef std::function<void(CKRecordID*, NSError*)> RecordIDHandler;
    void saveRecord(CKRecord* record, RecordHandler completionHandler);
    void fetchRecordWithID(CKRecordID* recordID, RecordHandler completionHandler);
    void deleteRecordWithID(CKRecordID* recordID, RecordIDHandler completionHandler);

    const std::string& containerIdentifier() const { return m_Container; }
    bool isPrivate() const { return m_Private; }

private:
    std::string m_Container;
    bool m_Private = false;
};

enum CKAccountStatus : NSInteger
{
    CKAccountStatusCouldNotDetermine = 0,
    CKAccountStatusAvailable = 1,
    CKAccountStatusRestricted = 2,
    CKAccountStatusNoAccount = 3,
};

class CKContainer : public NSObject
{
    KITS_OBJC_CLASS(CKContainer, NSObject)

public:
    CKContainer() = default;
    explicit CKContainer(std::string identifier);

    // "iCloud.<bundle file name>".
    static kits::Ref<CKContainer> defaultContainer();
    // Null for an identifier the service does not know (SimCloud's containers).
    static kits::Ref<CKContainer> containerWithIdentifier(const NSString* identifier);

    kits::Ref<NSString> containerIdentifier() const { return NSString::string(m_Identifier); }
    CKDatabase* privateCloudDatabase() const { return m_Private.get(); }
    CKDatabase* publicCloudDatabase() const { return m_Public.get(); }
    // The status from SimCloud; never held back by HoldCloudKit.
    void accountStatusWithCompletionHandler(std::function<void(CKAccountStatus, NSError*)> completionHandler);

private:
    std::string m_Identifier;
    kits::Ref<CKDatabase> m_Private;
    kits::Ref<CKDatabase> m_Public;
};

// The service seen from the simulator (tests).
namespace kits::sim::cloud
{
// While held, operations wait; DrainCloudKit lets them run and returns once every operation
// started so far has completed (held or not).
void HoldCloudKit(bool hold);
void DrainCloudKit();
// The next operation of that kind ("save", "fetch" or "delete") fails with the description.
void FailNext(const std::string& operation, const std::string& localizedDescription);
// Another device saved the record: its stored change tag moves on (every database that has it).
void BumpChangeTag(const std::string& recordName);
// Called on the CloudKit thread right before each save is stored (null: none).
void BeforeSave(std::function<void(CKRecord*)> callback);
}
