// The game's native cloud plugin on iOS: the shared iCloudManager watches the iCloud key-value
// store, the user's iCloud identity and the application's activation, and reports to scripts as
// text messages to the game object "iCloudManager" through the engine's plugin message queue.
// Scripts call the plugin through the extern "C" entry points declared below.
#pragma once
#include <atomic>
#include <mutex>
#include "Kits/Foundation/NSMetadataQuery.h"
#include "Kits/Foundation/NSNotificationCenter.h"

class iCloudManager : public NSObject
{
    KITS_OBJC_CLASS(iCloudManager, NSObject)

public:
    // The class's start: it waits for the application to finish launching, then makes the
    // shared instance when the application ships the plugin's managed binding (below). Runs when
    // the plugin loads; tests call it again after a simulator reset.
    static void load();
    // Whether the application's bundle holds kCloudBindingAssemblyPath, the assembly of the
    // binding and its receiver: the game's application, not another game on the same player.
    static bool applicationShipsBinding();
    static iCloudManager* sharedManager();
    // Drops the shared instance and its registrations (simulator reset).
    static void resetSharedManager();

    iCloudManager();
    ~iCloudManager() override;

    void applicationDidBecomeActive();
    void keyValueStoreDidChange(NSNotification* notification);
    void ubiquityIdentityDidChangeNotification(NSNotification* notification);

    // Documents: the container lookup (on a global queue), the query over the container and the
    // single-file operations. A file name must be one path component.
    void lookUpDocumentContainer();
    void listenForDocumentChanges();
    void queryDidFinishGathering(NSNotification* notification);
    void queryDidUpdateGathering(NSNotification* notification) { queryDidFinishGathering(notification); }
    bool isFileInCloud(const NSString* name);
    bool isFileDownloaded(const NSString* name);
    bool addFileToiCloud(const NSString* name);
    bool addFileToiCloud(NSURL* source, NSURL* destination);
    void evictFile(const NSString* name);
    // Null until the lookup found the container; written on the lookup's thread.
    kits::Ref<NSURL> cloudDir() const;
    NSMetadataQuery* metadataQuery() const { return m_MetadataQuery.get(); }

    bool wasICloudEnabledLastLaunch() const { return m_WasICloudEnabledLastLaunch.load(std::memory_order_acquire); }
    bool isDocumentStoreAvailable() const { return m_IsDocumentStoreAvailable.load(std::memory_order_acquire); }

    // One message to the scripts' "iCloudManager" object; the parameter may be empty, not null.
    static void sendMessage(const char* name, const char* param);
    // "{}" for nil or an object that is not JSON.
    static kits::Ref<NSString> jsonFromObject(const NSObject* object);
    // An empty dictionary when the text has no UTF-8 form; null when it is not JSON.
    static kits::Ref<NSObject> objectFromJson(const NSString* json);

private:
    // The container's URL of the name, or null (logged) for a name that is not one path component
    // or while no container is known.
    kits::Ref<NSURL> itemURL(const NSString* name, const char* operation) const;

    mutable std::mutex m_CloudDirMutex;
    kits::Ref<NSURL> m_CloudDir;
    kits::Ref<NSMetadataQuery> m_MetadataQuery;
    std::atomic<bool> m_WasICloudEnabledLastLaunch{false};
    std::atomic<bool> m_IsDocumentStoreAvailable{false};
};

// How many texts the entry points have handed out (each one the caller's to free): the tests
// match it against the frees.
uint64_t CloudPluginTextsReturned();

// The user-defaults key of whether iCloud was enabled at the previous activation.
extern const char* const kWasICloudEnabledLastLaunchKey;
// The binding's assembly, relative to the application bundle.
extern const char* const kCloudBindingAssemblyPath;

// Entry points: UTF-8 texts in (null counts as empty), texts out are copies the caller frees.
extern "C" {
__attribute__((visibility("default"))) bool CloudKvsSynchronize();
__attribute__((visibility("default"))) char* CloudGetUbiquityIdentityToken();
__attribute__((visibility("default"))) bool CloudWasEnabledLastLaunch();
__attribute__((visibility("default"))) bool CloudKvsHasKey(const char* key);
__attribute__((visibility("default"))) char* CloudKvsGetAllKeysJson();
__attribute__((visibility("default"))) void CloudKvsRemoveAll();
__attribute__((visibility("default"))) void CloudKvsRemoveKey(const char* key);
__attribute__((visibility("default"))) char* CloudKvsGetString(const char* key);
__attribute__((visibility("default"))) void CloudKvsSetString(const char* value, const char* key);
__attribute__((visibility("default"))) char* CloudKvsGetDictionaryJson(const char* key);
__attribute__((visibility("default"))) void CloudKvsSetDictionaryJson(const char* json, const char* key);
__attribute__((visibility("default"))) float CloudKvsGetFloat(const char* key);
__attribute__((visibility("default"))) void CloudKvsSetFloat(const char* key, double value);
__attribute__((visibility("default"))) int32_t CloudKvsGetInt(const char* key);
__attribute__((visibility("default"))) void CloudKvsSetInt(int32_t value, const char* key);
__attribute__((visibility("default"))) bool CloudKvsGetBool(const char* key);
__attribute__((visibility("default"))) void CloudKvsSetBool(bool value, const char* key);
__attribute__((visibility("default"))) bool CloudIsDocumentStoreAvailable();
__attribute__((visibility("default"))) char* CloudGetDocumentsDirectory();
__attribute__((visibility("default"))) char* CloudGetContainerPath(const char* containerIdentifier);
__attribute__((visibility("default"))) bool CloudIsFileInCloud(const char* name);
__attribute__((visibility("default"))) bool CloudIsFileDownloaded(const char* name);
__attribute__((visibility("default"))) bool CloudAddFile(const char* name);
__attribute__((visibility("default"))) void CloudEvictFile(const char* name);
__attribute__((visibility("default"))) char* CloudGetLocalDocumentsDirectory();
}
