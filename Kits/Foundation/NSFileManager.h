// The file manager: file tests and the user's iCloud identity. The identity token is an opaque
// object, equal for the same account; its description is "<" + four groups of 8 hex digits
// separated by blanks + ">". Signed out (Kits/Sim/SimCloud.h), there is no token.
//
// iCloud documents: a ubiquity container is a folder "$KITS_HOME/Library/Mobile Documents/<id>"
// (dots of the identifier become "~"); the service keeps its copies in
// "<cloud>/documents/<account>/<id>/". The state of each item (downloaded, downloading, content
// date) lives in "$KITS_HOME/Library/Mobile Documents/.kits-items.json". Making a file ubiquitous
// moves it into the container and uploads it; a download is completed by the simulator
// (CompleteDownloads); eviction deletes the local bytes and keeps the item.
#pragma once
#include <string>
#include <vector>
#include "Kits/Foundation/NSURL.h"

// Posted when the user signs in, signs out or switches accounts.
extern const char* const NSUbiquityIdentityDidChangeNotification;

class NSFileManager : public NSObject
{
    KITS_OBJC_CLASS(NSFileManager, NSObject)

public:
    static NSFileManager* defaultManager();

    kits::Ref<NSObject> ubiquityIdentityToken() const;
    bool fileExistsAtPath(const NSString* path) const;
    bool fileExistsAtPath(const NSString* path, bool* isDirectory) const;

    // Null or "" names the default container ("iCloud.<bundle file name>"). Null when signed out,
    // when documents are off (SetContainerAvailable) or for an unknown identifier.
    kits::Ref<NSURL> URLForUbiquityContainerIdentifier(const NSString* containerIdentifier) const;
    bool setUbiquitous(bool ubiquitous, NSURL* item, NSURL* destination, kits::Ref<NSError>* error) const;
    bool startDownloadingUbiquitousItemAtURL(NSURL* url, kits::Ref<NSError>* error) const;
    bool evictUbiquitousItemAtURL(NSURL* url, kits::Ref<NSError>* error) const;
};

extern const char* const NSURLIsUbiquitousItemKey;
extern const char* const NSURLUbiquitousItemDownloadingStatusKey;
extern const char* const NSURLUbiquitousItemDownloadingStatusCurrent;
extern const char* const NSURLUbiquitousItemDownloadingStatusDownloaded;
extern const char* const NSURLUbiquitousItemDownloadingStatusNotDownloaded;

// A resource value of a file URL (NSURL getResourceValue:forKey:error:): false with the error
// when the file is neither on disk nor an item of a container.
bool GetURLResourceValue(const NSURL* url, kits::Ref<NSObject>* value, const char* key, kits::Ref<NSError>* error);

namespace kits::ubiquity
{
// One entry of a container as the metadata query reports it; an attribute the simulator omits
// is absent.
struct Item
{
    std::string name;
    std::string path;
    bool isFolder = false;
    std::string status; // one of the NSURLUbiquitousItemDownloadingStatus texts
    bool downloaded = false;
    double contentDate = 0;
    std::vector<std::string> omitted;
};
// Every entry of every container of the signed-in account, folders included, in name order.
std::vector<Item> ContainerItems();
// Called whenever a container changes (queries post their updates).
typedef void (*ChangeListener)();
void SetChangeListener(ChangeListener listener);
}


// The identity token of an account.
class KitsUbiquityIdentityToken : public NSObject
{
    KITS_OBJC_CLASS(KitsUbiquityIdentityToken, NSObject)

public:
    KitsUbiquityIdentityToken() = default;
    explicit KitsUbiquityIdentityToken(const std::string& account);
    const char* description() const override { return m_Description.c_str(); }

private:
    std::string m_Description;
};

// The account seen from the simulator: each change posts NSUbiquityIdentityDidChangeNotification
// from a thread of its own ("ubiquity"), as the system does, and returns once it was delivered.
namespace kits::sim::cloud
{
void SignIn(const std::string& account);
void SignOut();
// Documents as the service and other devices change them, for the default container.
void SetContainerAvailable(bool available);
void ServerPutDocument(const std::string& name, const std::string& bytes, double contentDate);
void ServerPutFolder(const std::string& name);
void ServerRemoveDocument(const std::string& name);
void MarkNotDownloaded(const std::string& name);
void CompleteDownloads();
// The item's attribute (an NSMetadata key) is missing from query results.
void OmitAttribute(const std::string& name, const std::string& attribute);
// The next setUbiquitous fails with the description.
void FailNextAdd(const std::string& localizedDescription);
}
