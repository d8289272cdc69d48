#include "Kits/Foundation/NSMetadataQuery.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Foundation/NSValue.h"

const char* const NSMetadataQueryUbiquitousDataScope = "NSMetadataQueryUbiquitousDataScope";
const char* const NSMetadataQueryDidFinishGatheringNotification = "NSMetadataQueryDidFinishGatheringNotification";
const char* const NSMetadataQueryDidUpdateNotification = "NSMetadataQueryDidUpdateNotification";
const char* const NSMetadataItemFSNameKey = "kMDItemFSName";
const char* const NSMetadataItemPathKey = "kMDItemPath";
const char* const NSMetadataUbiquitousItemDownloadingStatusKey = "NSMetadataUbiquitousItemDownloadingStatusKey";
const char* const NSMetadataUbiquitousItemIsDownloadedKey = "NSMetadataUbiquitousItemIsDownloadedKey";
const char* const NSMetadataItemFSContentChangeDateKey = "kMDItemFSContentChangeDate";

namespace
{
// The running queries (main thread), told when a container changes.
std::mutex s_QueriesMutex;
std::vector<NSMetadataQuery*> s_Queries;

bool WildcardMatch(const char* pattern, const char* text)
{
    // Iterative with one backtrack point for '*': linear enough for file names, no recursion.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != '\0')
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = text;
        }
        else if (*pattern == '?' || (*pattern != '\0' && std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*text))))
        {
            ++pattern;
            ++text;
        }
        else if (star != nullptr)
        {
            pattern = star + 1;
            text = ++resume;
        }
        else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}
}

KITS_OBJC_IMPLEMENT_CLASS(NSPredicate, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSMetadataItem, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSMetadataQuery, nullptr)

kits::Ref<NSPredicate> NSPredicate::predicateWithFormat(const char* format, const char* key, const NSString* pattern)
{
    if (format == nullptr || strcmp(format, "%K like[cd] %@") != 0 || key == nullptr || pattern == nullptr)
    {
        NSLog("NSPredicate: unsupported format \"%s\"", format != nullptr ? format : "(null)");
        return nullptr;
    }
    return kits::New<NSPredicate>(key, pattern->utf8());
}

bool NSPredicate::matches(const std::string& value) const
{
    return WildcardMatch(m_Pattern.c_str(), value.c_str());
}

kits::Ref<NSObject> NSMetadataItem::valueForAttribute(const char* attribute) const
{
    if (attribute == nullptr || std::find(m_Item.omitted.begin(), m_Item.omitted.end(), attribute) != m_Item.omitted.end())
        return nullptr;
    if (strcmp(attribute, NSMetadataItemFSNameKey) == 0)
        return NSString::string(m_Item.name);
    if (strcmp(attribute, NSMetadataItemPathKey) == 0)
        return NSString::string(m_Item.path);
    if (m_Item.isFolder)
        return nullptr;
    if (strcmp(attribute, NSMetadataUbiquitousItemDownloadingStatusKey) == 0)
        return NSString::string(m_Item.status);
    if (strcmp(attribute, NSMetadataUbiquitousItemIsDownloadedKey) == 0)
        return NSNumber::numberWithBool(m_Item.downloaded);
    if (strcmp(attribute, NSMetadataItemFSContentChangeDateKey) == 0)
        return NSDate::dateWithTimeIntervalSince1970(m_Item.contentDate);
    return nullptr;
}

NSMetadataQuery::~NSMetadataQuery()
{
    std::lock_guard<std::mutex> lock(s_QueriesMutex);
    std::erase(s_Queries, this);
}

void NSMetadataQuery::startQuery()
{
    if (m_Started)
        return;
    m_Started = true;
    m_Gathering = true;
    m_Stopped = false;
    {
        std::lock_guard<std::mutex> lock(s_QueriesMutex);
        s_Queries.push_back(this);
    }
    kits::ubiquity::SetChangeListener(&NSMetadataQuery::ContainersChanged);
    kits::Ref<NSMetadataQuery> self(this);
    dispatch_async(dispatch_get_main_queue(), [self] {
        if (!self->m_Started)
            return;
        self->m_Gathering = false;
        self->gather(NSMetadataQueryDidFinishGatheringNotification);
    });
}

void NSMetadataQuery::stopQuery()
{
    m_Started = false;
    m_Gathering = false;
    m_Stopped = true;
    std::lock_guard<std::mutex> lock(s_QueriesMutex);
    std::erase(s_Queries, this);
}

void NSMetadataQuery::gather(const char* notification)
{
    m_Results.clear();
    for (kits::ubiquity::Item& item : kits::ubiquity::ContainerItems())
        if (!m_Predicate || m_Predicate->matches(item.name))
            m_Results.push_back(kits::New<NSMetadataItem>(std::move(item)));
    NSNotificationCenter::defaultCenter()->postNotificationName(notification, this);
}

// Any thread: the updates run on the main run loop.
void NSMetadataQuery::ContainersChanged()
{
    std::vector<kits::Ref<NSMetadataQuery>> queries;
    {
        std::lock_guard<std::mutex> lock(s_QueriesMutex);
        for (NSMetadataQuery* query : s_Queries)
            queries.emplace_back(query);
    }
    for (const kits::Ref<NSMetadataQuery>& query : queries)
        dispatch_async(dispatch_get_main_queue(), [query] {
            if (query->m_Started && !query->m_Gathering && query->m_UpdatesEnabled)
                query->gather(NSMetadataQueryDidUpdateNotification);
        });
}
