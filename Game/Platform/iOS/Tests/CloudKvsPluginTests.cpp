#include <algorithm>
#include <cmath>
#include <thread>
#include "Game/Platform/iOS/Tests/CloudPluginTestSupport.h"
#include "Kits/Foundation/NSFileManager.h"
#include "Kits/Foundation/NSUbiquitousKeyValueStore.h"
#include "Kits/Foundation/NSUserDefaults.h"

namespace
{
using namespace cloudplugintest;

bool Contains(const std::vector<std::string>& lines, const std::string& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

class CloudKvsPlugin : public CloudDevice
{
};

TEST_F(CloudKvsPlugin, EntriesAnswerDefaultsForAMissingKey)
{
    bool wasNull = false;
    EXPECT_EQ("", Owned(CloudKvsGetString("missing"), &wasNull));
    EXPECT_TRUE(wasNull);
    EXPECT_EQ(0, CloudKvsGetInt("missing"));
    EXPECT_EQ(0.0f, CloudKvsGetFloat("missing"));
    EXPECT_FALSE(CloudKvsGetBool("missing"));
    EXPECT_EQ("{}", Owned(CloudKvsGetDictionaryJson("missing")));
    EXPECT_FALSE(CloudKvsHasKey("missing"));
    EXPECT_EQ("[]", Owned(CloudKvsGetAllKeysJson()));
}

TEST_F(CloudKvsPlugin, EntriesStoreTypedValuesWithTheirArgumentOrders)
{
    CloudKvsSetString("progress", "level"); // value first
    CloudKvsSetFloat("volume", 13.68);      // key first
    CloudKvsSetInt(-42, "count");
    CloudKvsSetBool(true, "flag");
    CloudKvsSetDictionaryJson("{\"a\":1,\"b\":[true,null]}", "settings");
    CloudKvsSetString("17 apples", "text");
    CloudKvsSetString("nothing", nullptr); // the key ""

    EXPECT_EQ("progress", Owned(CloudKvsGetString("level")));
    EXPECT_EQ(float(13.68), CloudKvsGetFloat("volume"));
    EXPECT_EQ(-42, CloudKvsGetInt("count"));
    EXPECT_EQ(17, CloudKvsGetInt("text")); // the leading integer of a string
    EXPECT_TRUE(CloudKvsGetBool("flag"));
    EXPECT_EQ("{\"a\":1,\"b\":[true,null]}", Owned(CloudKvsGetDictionaryJson("settings")));
    EXPECT_EQ("nothing", Owned(CloudKvsGetString(nullptr)));
    EXPECT_EQ("nothing", Owned(CloudKvsGetString("")));
    EXPECT_TRUE(CloudKvsHasKey(nullptr));
    EXPECT_EQ("", Owned(CloudKvsGetString("volume"))); // not a string
    EXPECT_EQ("[\"\",\"count\",\"flag\",\"level\",\"settings\",\"text\",\"volume\"]", Owned(CloudKvsGetAllKeysJson()));

    CloudKvsRemoveKey("level");
    EXPECT_FALSE(CloudKvsHasKey("level"));
}

TEST_F(CloudKvsPlugin, EntriesKeepTheEntryForTextThatIsNotAJsonObject)
{
    CloudKvsSetDictionaryJson("{\"kept\":true}", "settings");
    LogLines::Take();
    for (const char* text : {"[1]", "{\"a\":", "\"text\"", "\xff\xfe{}"})
    {
        CloudKvsSetDictionaryJson(text, "settings");
        EXPECT_EQ("{\"kept\":true}", Owned(CloudKvsGetDictionaryJson("settings"))) << text;
    }
    EXPECT_TRUE(Contains(LogLines::Take(), "CloudKvsSetDictionaryJson: the text is not UTF-8; nothing stored under \"settings\""));
    // Nesting beyond what the parser takes is refused, not a crash.
    CloudKvsSetDictionaryJson((std::string(100000, '[') + std::string(100000, ']')).c_str(), "settings");
    EXPECT_EQ("{\"kept\":true}", Owned(CloudKvsGetDictionaryJson("settings")));
}

TEST_F(CloudKvsPlugin, EntriesRemoveAllThenSynchronizeOnce)
{
    CloudKvsSetInt(1, "a");
    CloudKvsSetInt(2, "b");
    ASSERT_TRUE(CloudKvsSynchronize());
    const int64_t before = kits::sim::cloud::SynchronizeCount();
    CloudKvsRemoveAll();
    EXPECT_EQ(before + 1, kits::sim::cloud::SynchronizeCount());
    EXPECT_EQ("[]", Owned(CloudKvsGetAllKeysJson()));
    // The removals reached the service: another device starts empty.
    UseDevice(m_HomeB.Path());
    ASSERT_TRUE(CloudKvsSynchronize());
    EXPECT_EQ("[]", Owned(CloudKvsGetAllKeysJson()));
}

struct ChangeCase
{
    const char* name;
    NSInteger reason; // -1: none
    std::vector<std::string> keys;
    bool withKeys;
    std::vector<Message> messages;
    const char* reasonLine; // null: none
};

TEST_F(CloudKvsPlugin, NotificationsSendOneMessagePerChangeWithAReason)
{
    Launch();
    const ChangeCase cases[] = {
        {"keys", 0, {"a", "b"}, true, {{"iCloudManager", "keyValueStoreDidChange", "[\"a\",\"b\"]"}}, "reason for iCloud update: ServerChange"},
        {"empty keys", 1, {}, true, {{"iCloudManager", "keyValueStoreChangeReason", "1"}}, "reason for iCloud update: InitialSyncChange"},
        {"no key list", 2, {}, false, {{"iCloudManager", "keyValueStoreChangeReason", "2"}}, "reason for iCloud update: QuotaViolationChange"},
        {"account", 3, {"k"}, true, {{"iCloudManager", "keyValueStoreDidChange", "[\"k\"]"}}, "reason for iCloud update: AccountChange"},
        {"no reason", -1, {"a"}, true, {}, nullptr},
        {"unknown reason", 7, {}, true, {{"iCloudManager", "keyValueStoreChangeReason", "7"}}, nullptr},
    };
    for (const ChangeCase& change : cases)
    {
        LogLines::Take();
        kits::sim::cloud::PostKvsChange(change.reason, change.withKeys ? &change.keys : nullptr);
        EXPECT_EQ(change.messages, TakeMessages()) << change.name;
        const std::vector<std::string> lines = LogLines::Take();
        EXPECT_TRUE(Contains(lines, "keyValueStoreDidChange")) << change.name;
        const size_t reasonLines = size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("reason for iCloud update: ", 0) == 0; }));
        EXPECT_EQ(change.reasonLine != nullptr ? 1u : 0u, reasonLines) << change.name;
        if (change.reasonLine != nullptr)
            EXPECT_TRUE(Contains(lines, change.reasonLine)) << change.name;
    }
}

TEST_F(CloudKvsPlugin, NotificationsReportIdentityChanges)
{
    Launch();
    LogLines::Take();
    kits::sim::cloud::SignOut();
    const std::vector<Message> expected = {{"iCloudManager", "ubiquityIdentityDidChange", "NSNotification {name = NSUbiquityIdentityDidChangeNotification}"}};
    EXPECT_EQ(expected, TakeMessages());
    EXPECT_TRUE(Contains(LogLines::Take(), "ubiquityIdentityDidChange: NSNotification {name = NSUbiquityIdentityDidChangeNotification}"));
}

TEST_F(CloudKvsPlugin, NotificationsFromOtherThreadsReachTheQueueInOrder)
{
    Launch();
    constexpr int kPosts = 200;
    std::thread poster([] {
        for (int i = 0; i < kPosts; ++i)
        {
            const std::vector<std::string> keys = {"key" + std::to_string(i)};
            kits::sim::cloud::PostKvsChange(0, &keys);
        }
    });
    // The main thread drains while the other posts.
    std::vector<Message> received;
    while (received.size() < size_t(kPosts))
    {
        std::vector<Message> taken = TakeMessages();
        received.insert(received.end(), taken.begin(), taken.end());
        std::this_thread::yield();
    }
    poster.join();
    for (int i = 0; i < kPosts; ++i)
        EXPECT_EQ("[\"key" + std::to_string(i) + "\"]", received[size_t(i)].text);
}

TEST_F(CloudKvsPlugin, ActivationRemembersWhetherICloudWasEnabledBefore)
{
    Launch();
    EXPECT_FALSE(CloudWasEnabledLastLaunch()); // right after installation
    const std::string token = Owned(CloudGetUbiquityIdentityToken());
    EXPECT_EQ(32u, token.size());
    EXPECT_EQ(std::string::npos, token.find_first_of("<> "));

    kits::sim::cloud::SignOut();
    bool wasNull = false;
    Owned(CloudGetUbiquityIdentityToken(), &wasNull);
    EXPECT_TRUE(wasNull);
    Activate();
    EXPECT_TRUE(CloudWasEnabledLastLaunch()); // signed in at the activation before
    kits::Ref<NSString> key = NSString::string(kWasICloudEnabledLastLaunchKey);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey(key.get()));

    kits::sim::cloud::SignIn("kits-user");
    EXPECT_TRUE(CloudWasEnabledLastLaunch()); // refreshed only at the next activation
    Activate();
    EXPECT_FALSE(CloudWasEnabledLastLaunch());
    Activate();
    EXPECT_TRUE(CloudWasEnabledLastLaunch());
    EXPECT_EQ(token, Owned(CloudGetUbiquityIdentityToken())); // the same account, the same token
}

TEST_F(CloudKvsPlugin, ConflictsLeaveTheServersValueAndReportTheKey)
{
    Launch();
    CloudKvsSetString("mine-1", "progress");
    ASSERT_TRUE(CloudKvsSynchronize());
    // Another device writes the key; this device changes it before it pulled that.
    kits::Ref<NSString> theirs = NSString::string("theirs");
    ASSERT_TRUE(kits::sim::cloud::ServerSetKey("progress", theirs.get()));
    const int64_t version = kits::sim::cloud::ServerVersion();
    CloudKvsSetString("mine-2", "progress");
    TakeMessages();
    ASSERT_TRUE(CloudKvsSynchronize());
    EXPECT_EQ("theirs", Owned(CloudKvsGetString("progress")));
    const std::vector<Message> expected = {{"iCloudManager", "keyValueStoreDidChange", "[\"progress\"]"}};
    EXPECT_EQ(expected, TakeMessages());
    EXPECT_EQ(version, kits::sim::cloud::ServerVersion()); // this device's write was not pushed
}

TEST_F(CloudKvsPlugin, ConflictsOverQuotaReportReasonTwo)
{
    Launch();
    kits::sim::GetCloudConfig().kvsKeyQuota = 2;
    for (const char* key : {"a", "b", "c"})
        CloudKvsSetInt(1, key);
    TakeMessages();
    ASSERT_TRUE(CloudKvsSynchronize());
    const std::vector<Message> expected = {{"iCloudManager", "keyValueStoreChangeReason", "2"}};
    EXPECT_EQ(expected, TakeMessages());
    EXPECT_EQ(0, kits::sim::cloud::ServerVersion());
}

TEST_F(CloudKvsPlugin, TwoDevicesShareTheServiceThroughTheirFiles)
{
    Launch();
    CloudKvsSetString("{\"level\":3}", "LevelProgress");
    ASSERT_TRUE(CloudKvsSynchronize());

    UseDevice(m_HomeB.Path());
    Launch();
    TakeMessages();
    ASSERT_TRUE(CloudKvsSynchronize());
    const std::vector<Message> expected = {{"iCloudManager", "keyValueStoreDidChange", "[\"LevelProgress\"]"}};
    EXPECT_EQ(expected, TakeMessages());
    EXPECT_EQ("{\"level\":3}", Owned(CloudKvsGetString("LevelProgress")));

    // Device A's replica kept its value across the restart; a damaged replica counts as empty.
    UseDevice(m_HomeA.Path());
    EXPECT_EQ("{\"level\":3}", Owned(CloudKvsGetString("LevelProgress")));
    const std::string replica = NSUbiquitousKeyValueStore::defaultStore()->replicaPath();
    kits::sim::Reset();
    UseDevice(m_HomeA.Path());
    FILE* file = fopen(replica.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fputs("{\"format\":", file);
    fclose(file);
    EXPECT_EQ("[]", Owned(CloudKvsGetAllKeysJson()));
    ASSERT_TRUE(CloudKvsSynchronize());
    EXPECT_EQ("{\"level\":3}", Owned(CloudKvsGetString("LevelProgress"))); // pulled back
}

TEST_F(CloudKvsPlugin, AccountSwitchStartsFromTheNewAccountsStore)
{
    Launch();
    CloudKvsSetInt(5, "first");
    ASSERT_TRUE(CloudKvsSynchronize());
    kits::sim::cloud::SignIn("second-user");
    TakeMessages();
    ASSERT_TRUE(CloudKvsSynchronize());
    EXPECT_EQ("[]", Owned(CloudKvsGetAllKeysJson()));
    const std::vector<Message> expected = {{"iCloudManager", "keyValueStoreChangeReason", "3"}};
    EXPECT_EQ(expected, TakeMessages());
}
}
