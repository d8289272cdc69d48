#include <algorithm>
#include <cstring>
#include <pthread.h>
#include "Game/Platform/iOS/CloudKitManager.h"
#include "Game/Platform/iOS/Tests/CloudPluginTestSupport.h"
#include "Kits/Foundation/NSFileManager.h"
#include "Kits/Foundation/NSJSONSerialization.h"
#include "Kits/Foundation/NSPathUtilities.h"

namespace
{
using namespace cloudplugintest;

class CloudKitPlugin : public CloudDevice
{
protected:
    // A file in the device's Documents folder.
    std::string LocalFile(const std::string& name, const std::string& contents)
    {
        const std::string folder = kits::sim::HomePath() + "/Documents";
        kits::MakeFolders(folder);
        const std::string path = folder + "/" + name;
        FILE* file = fopen(path.c_str(), "w");
        fputs(contents.c_str(), file);
        fclose(file);
        return path;
    }
    static std::vector<Message> Completed()
    {
        kits::sim::cloud::DrainCloudKit();
        return TakeMessages();
    }
    static Message Sent(const char* method, const std::string& text = "") { return Message{"iCloudManager", method, text}; }
};

TEST_F(CloudKitPlugin, OperationsBeforeASelectionStopWithOneLineEach)
{
    const std::string path = LocalFile("save.txt", "x");
    LogLines::Take();
    CloudKitSaveRecord("Save", "slot1", "title", path.c_str());
    CloudKitFetchRecord("Save", "slot1");
    CloudKitUpdateRecord("Save", "slot1", "title", path.c_str());
    CloudKitDeleteRecord("slot1");
    EXPECT_TRUE(Completed().empty());
    const std::vector<std::string> expected(3, "there is no database selected! Bailing out to avoid a crash!");
    EXPECT_EQ(expected, LogLines::Take());
}

TEST_F(CloudKitPlugin, SelectionPicksTheDefaultContainerForNoIdentifier)
{
    EXPECT_TRUE(CloudKitSelectDatabase(nullptr, false));
    EXPECT_TRUE(CloudKitSelectDatabase("", true));
    LogLines::Take();
    EXPECT_TRUE(CloudKitSelectDatabase("iCloud.unknown", false)); // the earlier selection stays
    EXPECT_EQ(std::vector<std::string>{"iCloud container is nil. Ensure you have properly setup your container and specified the correct containerIdentifier!"}, LogLines::Take());
    EXPECT_TRUE(CloudKitManager::sharedManager()->database()->isPrivate());
    kits::sim::GetCloudConfig().containers = {"iCloud.shared"};
    EXPECT_TRUE(CloudKitSelectDatabase("iCloud.shared", false));
    EXPECT_EQ("iCloud.shared", CloudKitManager::sharedManager()->database()->containerIdentifier());
}

TEST_F(CloudKitPlugin, SaveThenFetchGivesThePayloadWithAPlainPath)
{
    ASSERT_TRUE(CloudKitSelectDatabase(nullptr, true));
    const std::string path = LocalFile("my save ä.json", "{\"level\":4}");
    CloudKitSaveRecord("SaveGame", "slot1", "Level four", path.c_str());
    EXPECT_EQ(std::vector<Message>{Sent("cloudKitSaveRecordSucceeded")}, Completed());

    CloudKitFetchRecord("AnyType", "slot1"); // found by its name alone
    const std::vector<Message> fetched = Completed();
    ASSERT_EQ(1u, fetched.size());
    EXPECT_EQ("cloudKitFetchRecordSucceeded", fetched[0].method);
    kits::Ref<NSData> data = NSData::dataWithBytes(fetched[0].text.data(), fetched[0].text.size());
    const kits::Ref<NSObject> parsed = NSJSONSerialization::JSONObjectWithData(data.get(), 0, nullptr);
    const NSDictionary* payload = kits::Cast<NSDictionary>(parsed);
    ASSERT_NE(nullptr, payload);
    std::vector<std::string> keys;
    for (const auto& entry : payload->entries())
        keys.push_back(entry.first);
    EXPECT_EQ((std::vector<std::string>{"fileUrl", "recordId", "recordType", "title"}), keys);
    EXPECT_STREQ("SaveGame", payload->objectForKey(std::string("recordType"))->description());
    EXPECT_STREQ("slot1", payload->objectForKey(std::string("recordId"))->description());
    EXPECT_STREQ("Level four", payload->objectForKey(std::string("title"))->description());
    const std::string fileUrl = payload->objectForKey(std::string("fileUrl"))->description();
    EXPECT_EQ(0u, fileUrl.rfind(kits::sim::HomePath() + "/Library/Caches/CloudKit/", 0)) << fileUrl;
    EXPECT_NE(std::string::npos, fileUrl.find("/my save ä.json")) << fileUrl;
    FILE* file = fopen(fileUrl.c_str(), "r");
    ASSERT_NE(nullptr, file);
    char contents[32] = {};
    fgets(contents, sizeof(contents), file);
    fclose(file);
    EXPECT_STREQ("{\"level\":4}", contents);
}

TEST_F(CloudKitPlugin, FailuresReachScriptsWithTheirDescriptions)
{
    ASSERT_TRUE(CloudKitSelectDatabase(nullptr, false));
    LogLines::Take();
    CloudKitSaveRecord("SaveGame", "slot1", "t", "/no/such/file");
    EXPECT_EQ(std::vector<std::string>{"there is no file at path: /no/such/file. Bailing out."}, LogLines::Take());

    // A record without a file, stored by another device.
    kits::Ref<CKRecordID> identifier = kits::New<CKRecordID>(NSString::string("bare").get());
    kits::Ref<CKRecord> bare = kits::New<CKRecord>(NSString::string("SaveGame").get(), identifier.get());
    bare->setObject(NSString::string("t").get(), NSString::string("title").get());
    CloudKitManager::sharedManager()->database()->saveRecord(bare.get(), nullptr);
    CloudKitFetchRecord("SaveGame", "bare");
    CloudKitFetchRecord("SaveGame", "missing");
    CloudKitDeleteRecord("missing");
    const std::vector<Message> expected = {Sent("cloudKitFetchRecordFailed", "no file asset found in the record!"),
        Sent("cloudKitFetchRecordFailed", "Record not found"), Sent("cloudKitDeleteRecordFailed", "Record not found")};
    EXPECT_EQ(expected, Completed());

    const std::string path = LocalFile("a.txt", "a");
    kits::sim::cloud::FailNext("save", "Network unavailable");
    CloudKitSaveRecord("SaveGame", "slot1", "t", path.c_str());
    CloudKitSaveRecord("SaveGame", "slot1", "t", path.c_str());
    CloudKitSaveRecord("SaveGame", "slot1", "t", path.c_str()); // a new record under a used name
    CloudKitDeleteRecord("slot1");
    const std::vector<Message> saves = {Sent("cloudKitSaveRecordFailed", "Network unavailable"), Sent("cloudKitSaveRecordSucceeded"),
        Sent("cloudKitSaveRecordFailed", "Server record changed"), Sent("cloudKitDeleteRecordSucceeded")};
    EXPECT_EQ(saves, Completed());

    kits::sim::cloud::SignOut();
    TakeMessages();
    ASSERT_TRUE(CloudKitSelectDatabase(nullptr, true));
    CloudKitSaveRecord("SaveGame", "slot1", "t", path.c_str());
    EXPECT_EQ(std::vector<Message>{Sent("cloudKitSaveRecordFailed", "Not Authenticated")}, Completed());
}

TEST_F(CloudKitPlugin, UpdateFailsWhenAnotherDeviceChangedTheRecordMeanwhile)
{
    ASSERT_TRUE(CloudKitSelectDatabase(nullptr, false));
    const std::string path = LocalFile("a.txt", "a");
    CloudKitSaveRecord("SaveGame", "slot1", "one", path.c_str());
    CloudKitUpdateRecord("SaveGame", "slot1", "two", path.c_str());
    EXPECT_EQ((std::vector<Message>{Sent("cloudKitSaveRecordSucceeded"), Sent("cloudKitUpdateRecordSucceeded")}), Completed());

    kits::sim::cloud::BeforeSave([](CKRecord* record) { kits::sim::cloud::BumpChangeTag(record->recordID()->name()); });
    // Both fetches are queued before either runs.
    kits::sim::cloud::HoldCloudKit(true);
    CloudKitUpdateRecord("SaveGame", "slot1", "three", path.c_str());
    CloudKitUpdateRecord("SaveGame", "missing", "three", path.c_str());
    kits::sim::cloud::HoldCloudKit(false);
    // The second update's fetch fails before the first update's save (queued by its fetch) runs.
    EXPECT_EQ((std::vector<Message>{Sent("cloudKitUpdateRecordFailed", "Record not found"), Sent("cloudKitUpdateRecordFailed", "Server record changed")}), Completed());
    kits::sim::cloud::BeforeSave(nullptr);
    CloudKitFetchRecord("SaveGame", "slot1");
    const std::vector<Message> fetched = Completed();
    ASSERT_EQ(1u, fetched.size());
    EXPECT_NE(std::string::npos, fetched[0].text.find("\"title\":\"two\"")) << fetched[0].text;
}

TEST_F(CloudKitPlugin, CredentialsFollowTheAccountStatus)
{
    const std::pair<int32_t, bool> cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
    kits::sim::cloud::HoldCloudKit(true); // the status query is never held
    for (const auto& [status, valid] : cases)
    {
        kits::sim::GetCloudConfig().cloudKitStatus = status;
        EXPECT_EQ(valid, CloudKitAreCredentialsValid()) << status;
    }
    kits::sim::cloud::HoldCloudKit(false);
}

TEST_F(CloudKitPlugin, CompletionsRunOnTheCloudKitThread)
{
    ASSERT_TRUE(CloudKitSelectDatabase(nullptr, false));
    std::string threadName;
    kits::sim::cloud::BeforeSave([&threadName](CKRecord*) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        threadName = name;
    });
    const std::string path = LocalFile("a.txt", "a");
    kits::sim::cloud::HoldCloudKit(true);
    CloudKitSaveRecord("SaveGame", "slot1", "t", path.c_str());
    EXPECT_TRUE(TakeMessages().empty()); // held
    EXPECT_EQ(std::vector<Message>{Sent("cloudKitSaveRecordSucceeded")}, Completed());
    EXPECT_EQ("CloudKit", threadName);
}
}
