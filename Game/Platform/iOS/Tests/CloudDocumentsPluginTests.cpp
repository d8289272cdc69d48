#include <algorithm>
#include <sys/stat.h>
#include "Game/Platform/iOS/Tests/CloudPluginTestSupport.h"
#include "Kits/Foundation/NSFileManager.h"
#include "Kits/Foundation/NSJSONSerialization.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Sim/RunLoopCore.h"

namespace
{
using namespace cloudplugintest;

bool Exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

class CloudDocumentsPlugin : public CloudDevice
{
protected:
    // The lookup on its queue, then the main run loop's turns that start and gather the query.
    static void Settle()
    {
        kits::sim::DrainGlobalQueue();
        for (int turn = 0; turn < 3; ++turn)
            kits::sim::RunDue();
    }
    // The records of the one "documentStoreUpdated" message queued.
    static const NSArray* Records(kits::Ref<NSObject>& holder)
    {
        const std::vector<Message> messages = TakeMessages();
        EXPECT_EQ(1u, messages.size());
        if (messages.size() != 1)
            return nullptr;
        EXPECT_EQ("documentStoreUpdated", messages[0].method);
        kits::Ref<NSData> data = NSData::dataWithBytes(messages[0].text.data(), messages[0].text.size());
        holder = NSJSONSerialization::JSONObjectWithData(data.get(), 0, nullptr);
        return kits::Cast<NSArray>(holder);
    }
    std::string LocalFile(const std::string& name)
    {
        const std::string path = kits::sim::HomePath() + "/Documents/" + name;
        kits::MakeFolders(path.substr(0, path.rfind('/')));
        FILE* file = fopen(path.c_str(), "w");
        EXPECT_NE(nullptr, file) << path;
        if (file != nullptr)
        {
            fputs("bytes", file);
            fclose(file);
        }
        return path;
    }
};

TEST_F(CloudDocumentsPlugin, TheStoreIsAvailableOnceTheLookupFoundTheContainer)
{
    kits::sim::HoldGlobalQueue(true);
    Launch();
    EXPECT_FALSE(CloudIsDocumentStoreAvailable());
    EXPECT_EQ("", Owned(CloudGetDocumentsDirectory()));
    LogLines::Take();
    Settle();
    EXPECT_TRUE(CloudIsDocumentStoreAvailable());
    const std::string directory = Owned(CloudGetDocumentsDirectory());
    EXPECT_EQ(kits::sim::HomePath() + "/Library/Mobile Documents/iCloud~kestu_test_icloudkit", directory);
    const std::vector<std::string> expectedLines = {"searching for iCloud document directory and found this: file://" + kits::sim::HomePath() + "/Library/Mobile%20Documents/iCloud~kestu_test_icloudkit",
        "listening for Document changes..."};
    EXPECT_EQ(expectedLines, LogLines::Take());
    EXPECT_EQ(std::vector<Message>{(Message{"iCloudManager", "documentStoreUpdated", "[]"})}, TakeMessages());
    EXPECT_EQ(directory, Owned(CloudGetContainerPath(nullptr)));
    bool wasNull = false;
    Owned(CloudGetContainerPath("iCloud.unknown"), &wasNull);
    EXPECT_TRUE(wasNull);
    EXPECT_EQ(kits::sim::HomePath() + "/Documents", Owned(CloudGetLocalDocumentsDirectory()));
}

// One player runs every game: in an application that does not ship the plugin's binding (another
// game's), the plugin does not start, looks for no container and sends nothing; its entry points
// still answer.
TEST_F(CloudDocumentsPlugin, AnApplicationWithoutTheBindingHasNoPluginAtWork)
{
    ShipBinding(false);
    EXPECT_FALSE(iCloudManager::applicationShipsBinding());
    LogLines::Take();
    Launch();
    Settle();
    EXPECT_TRUE(LogLines::Take().empty());
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_FALSE(CloudIsDocumentStoreAvailable());
    CloudKvsSetString("kept", "key");
    EXPECT_EQ("kept", Owned(CloudKvsGetString("key")));
}

TEST_F(CloudDocumentsPlugin, WithoutAContainerTheStoreStaysUnavailableAndOperationsFailSoftly)
{
    kits::sim::cloud::SetContainerAvailable(false);
    Launch();
    Settle();
    EXPECT_FALSE(CloudIsDocumentStoreAvailable());
    EXPECT_TRUE(TakeMessages().empty());
    LocalFile("save.json");
    LogLines::Take();
    EXPECT_FALSE(CloudAddFile("save.json"));
    EXPECT_FALSE(CloudIsFileDownloaded("save.json"));
    EXPECT_FALSE(CloudIsFileInCloud("save.json"));
    CloudEvictFile("save.json");
    EXPECT_EQ(4u, LogLines::Take().size());
}

TEST_F(CloudDocumentsPlugin, TheServersFilesAreListedWithoutFolders)
{
    Launch();
    Settle();
    TakeMessages();
    kits::sim::cloud::ServerPutDocument("progress.json", "{}", 1500000000.5);
    kits::sim::cloud::ServerPutFolder("folder");
    kits::sim::cloud::OmitAttribute("progress.json", NSMetadataUbiquitousItemIsDownloadedKey);
    LogLines::Take();
    kits::sim::RunDue();
    // Each change posted an update; the last one shows them all.
    std::vector<Message> messages = TakeMessages();
    ASSERT_FALSE(messages.empty());
    kits::Ref<NSData> data = NSData::dataWithBytes(messages.back().text.data(), messages.back().text.size());
    kits::Ref<NSObject> holder = NSJSONSerialization::JSONObjectWithData(data.get(), 0, nullptr);
    const NSArray* records = kits::Cast<NSArray>(holder);
    ASSERT_NE(nullptr, records);
    ASSERT_EQ(1u, records->count());
    const NSDictionary* record = kits::Cast<NSDictionary>(records->objectAtIndex(0));
    std::vector<std::string> keys;
    for (const auto& entry : record->entries())
        keys.push_back(entry.first);
    EXPECT_EQ((std::vector<std::string>{"contentChangedDate", "downloadStatus", "filename", "isDownloaded", "path"}), keys);
    EXPECT_STREQ("progress.json", record->objectForKey(std::string("filename"))->description());
    EXPECT_STREQ("NSURLUbiquitousItemDownloadingStatusNotDownloaded", record->objectForKey(std::string("downloadStatus"))->description());
    EXPECT_FALSE(kits::Cast<NSNumber>(record->objectForKey(std::string("isDownloaded")))->boolValue());
    EXPECT_EQ(1500000000.5, kits::Cast<NSNumber>(record->objectForKey(std::string("contentChangedDate")))->doubleValue());
    const std::vector<std::string> lines = LogLines::Take();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bad data from icloud: isDownloaded: (null)"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "skipping since we have a directory: " + Owned(CloudGetDocumentsDirectory()) + "/folder"));
}

TEST_F(CloudDocumentsPlugin, AddingMovesTheFileAndDownloadsCompleteLater)
{
    Launch();
    Settle();
    TakeMessages();
    LogLines::Take();
    EXPECT_FALSE(CloudAddFile("missing.json"));
    EXPECT_EQ(std::vector<std::string>{"file does not exist: " + kits::sim::HomePath() + "/Documents/missing.json"}, LogLines::Take());

    const std::string local = LocalFile("save.json");
    EXPECT_TRUE(CloudAddFile("save.json"));
    EXPECT_FALSE(Exists(local));
    EXPECT_TRUE(Exists(Owned(CloudGetDocumentsDirectory()) + "/save.json"));
    EXPECT_TRUE(CloudIsFileInCloud("save.json"));
    EXPECT_TRUE(CloudIsFileDownloaded("save.json"));

    LocalFile("other.json");
    kits::sim::cloud::FailNextAdd("The network is down.");
    LogLines::Take();
    EXPECT_FALSE(CloudAddFile("other.json"));
    const std::vector<std::string> lines = LogLines::Take();
    EXPECT_EQ("error adding file to iCloud: The network is down.", lines.back());

    kits::sim::cloud::ServerPutDocument("remote.json", "{\"x\":1}", 1.0);
    LogLines::Take();
    EXPECT_FALSE(CloudIsFileDownloaded("remote.json"));
    EXPECT_EQ(std::vector<std::string>{"started downloading file from iCloud: remote.json"}, LogLines::Take());
    kits::sim::cloud::CompleteDownloads();
    EXPECT_TRUE(CloudIsFileDownloaded("remote.json"));
    CloudEvictFile("remote.json");
    EXPECT_FALSE(Exists(Owned(CloudGetDocumentsDirectory()) + "/remote.json"));
}

TEST_F(CloudDocumentsPlugin, NamesThatAreNotOneComponentDoNothing)
{
    Launch();
    Settle();
    const std::string preferences = LocalFile("../Library/Preferences/secret.json");
    LogLines::Take();
    for (const char* name : {"../Library/Preferences/secret.json", "a/b", "..", ".", ""})
    {
        EXPECT_FALSE(CloudAddFile(name)) << name;
        EXPECT_FALSE(CloudIsFileDownloaded(name)) << name;
        EXPECT_FALSE(CloudIsFileInCloud(name)) << name;
        CloudEvictFile(name);
        EXPECT_EQ(4u, LogLines::Take().size()) << name;
    }
    EXPECT_TRUE(Exists(preferences));
}

TEST_F(CloudDocumentsPlugin, EachActivationReplacesTheQuery)
{
    Launch();
    Settle();
    NSMetadataQuery* first = iCloudManager::sharedManager()->metadataQuery();
    ASSERT_NE(nullptr, first);
    kits::Ref<NSMetadataQuery> keep(first);
    Activate();
    Settle();
    EXPECT_TRUE(keep->isStopped());
    EXPECT_NE(keep.get(), iCloudManager::sharedManager()->metadataQuery());
    TakeMessages();
    kits::sim::cloud::ServerPutDocument("a.json", "{}", 1.0);
    kits::sim::RunDue();
    EXPECT_EQ(1u, TakeMessages().size()); // only the running query reports
}
}
