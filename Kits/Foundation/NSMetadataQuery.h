// Metadata queries over the ubiquity containers (NSFileManager.h): the results are every entry
// of the containers, folders included, whose name matches the predicate. Gathering finishes on
// the main run loop's next turn after startQuery; later changes of a container post an update
// on the main run loop while updates are enabled. Both notifications have the query as sender.
#pragma once
#include <string>
#include <vector>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/Foundation/NSFileManager.h"

extern const char* const NSMetadataQueryUbiquitousDataScope;
extern const char* const NSMetadataQueryDidFinishGatheringNotification;
extern const char* const NSMetadataQueryDidUpdateNotification;
extern const char* const NSMetadataItemFSNameKey;
extern const char* const NSMetadataItemPathKey;
extern const char* const NSMetadataUbiquitousItemDownloadingStatusKey;
extern const char* const NSMetadataUbiquitousItemIsDownloadedKey;
extern const char* const NSMetadataItemFSContentChangeDateKey;

// Only the form "%K like[cd] %@": the attribute matches the pattern (wildcards * and ?), without
// regard to case.
class NSPredicate : public NSObject
{
    KITS_OBJC_CLASS(NSPredicate, NSObject)

public:
    NSPredicate() = default;
    NSPredicate(std::string key, std::string pattern) : m_Key(std::move(key)), m_Pattern(std::move(pattern)) {}
    // Null (with a log line) for any other format.
    static kits::Ref<NSPredicate> predicateWithFormat(const char* format, const char* key, const NSString* pattern);
    bool matches(const std::string& value) const;
    const std::string& key() const { return m_Key; }

private:
    std::string m_Key;
    std::string m_Pattern;
};

class NSMetadataItem : public NSObject
{
    KITS_OBJC_CLASS(NSMetadataItem, NSObject)

public:
    NSMetadataItem() = default;
    explicit NSMetadataItem(kits::ubiquity::Item item) : m_Item(std::move(item)) {}
    // Null for an attribute the item has not.
    kits::Ref<NSObject> valueForAttribute(const char* attribute) const;

private:
    kits::ubiquity::Item m_Item;
};

class NSMetadataQuery : public NSObject
{
    KITS_OBJC_CLASS(NSMetadataQuery, NSObject)

public:
    ~NSMetadataQuery() override;

    void setSearchScopes(NSArray* scopes) { m_Scopes = kits::Ref<NSArray>(scopes); }
    void setPredicate(NSPredicate* predicate) { m_Predicate = kits::Ref<NSPredicate>(predicate); }
    void startQuery();
    void stopQuery();
    void enableUpdates() { m_UpdatesEnabled = true; }
    void disableUpdates() { m_UpdatesEnabled = false; }
    bool isStarted() const { return m_Started; }
    bool isGathering() const { return m_Gathering; }
    bool isStopped() const { return m_Stopped; }
    NSUInteger resultCount() const { return m_Results.size(); }
    NSMetadataItem* resultAtIndex(NSUInteger index) const { return index < m_Results.size() ? m_Results[index].get() : nullptr; }

private:
    void gather(const char* notification);
    static void ContainersChanged();

    kits::Ref<NSArray> m_Scopes;
    kits::Ref<NSPredicate> m_Predicate;
    std::vector<kits::Ref<NSMetadataItem>> m_Results;
    bool m_Started = false;
    bool m_Gathering = false;
    bool m_Stopped = false;
    bool m_UpdatesEnabled = true;
};
