#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Foundation/NSValue.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
ManagedTestAssembly s_PlatformProbes("KestuTests.iPhonePlayer.dll");


kits::Ref<NSObject> StoredValue(const char* key)
{
    return NSUserDefaults::standardUserDefaults()->objectForKey(NSString::string(key).get());
}

std::vector<int32_t> s_DeleteAllCalls;
void RecordDeleteAll(int32_t phase)
{
    // The foreign key is still there before, and gone after.
    s_DeleteAllCalls.push_back(phase * 10 + (StoredValue("kestu.cloud_userid") ? 1 : 0));
}
}

TEST(PlayerPrefs, TypedGettersReadOnlyTheirOwnType)
{
    platformtest::SimulatorScope simulator;
    ASSERT_TRUE(PlayerPrefs::SetInt("int", 7));
    ASSERT_TRUE(PlayerPrefs::SetFloat("float", 1.5f));
    ASSERT_TRUE(PlayerPrefs::SetString("string", "text"));
    struct Case { const char* key; int32_t asInt; float asFloat; const char* asString; };
    const Case cases[] = {
        {"int", 7, -1.0f, "default"},
        {"float", -1, 1.5f, "default"},
        {"string", -1, -1.0f, "text"},
        {"missing", -1, -1.0f, "default"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.asInt, PlayerPrefs::GetInt(c.key, -1)) << c.key;
        EXPECT_EQ(c.asFloat, PlayerPrefs::GetFloat(c.key, -1.0f)) << c.key;
        EXPECT_STREQ(c.asString, PlayerPrefs::GetString(c.key, "default").c_str()) << c.key;
        EXPECT_EQ(std::string(c.key) != "missing", PlayerPrefs::HasKey(c.key)) << c.key;
    }
    // Numbers of every integer type code read as integers; 'f' and 'd' as floats.
    NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(kits::New<NSNumber>('S', 65535, 0.0).get(), NSString::string("short").get());
    defaults->setObject(NSNumber::numberWithBool(true).get(), NSString::string("bool").get());
    defaults->setDouble(2.25, NSString::string("double").get());
    EXPECT_EQ(65535, PlayerPrefs::GetInt("short"));
    EXPECT_EQ(1, PlayerPrefs::GetInt("bool"));
    EXPECT_EQ(2.25f, PlayerPrefs::GetFloat("double"));
    EXPECT_EQ(0, PlayerPrefs::GetInt("double"));

    // The default comes back with its own memory label.
    const basic_string fallback("fallback", MemLabelIdentifier::TempAlloc);
    EXPECT_EQ(MemLabelIdentifier::TempAlloc, PlayerPrefs::GetString("int", fallback).get_memory_label());
    PlayerPrefs::DeleteKey("int");
    EXPECT_FALSE(PlayerPrefs::HasKey("int"));
}

TEST(PlayerPrefs, AtSignsBecomeUnderscores)
{
    platformtest::SimulatorScope simulator;
    PlayerPrefs::SetInt("a@b", 3);
    EXPECT_TRUE(StoredValue("a_b"));
    EXPECT_FALSE(StoredValue("a@b"));
    EXPECT_EQ(3, PlayerPrefs::GetInt("a_b"));
    EXPECT_EQ(3, PlayerPrefs::GetInt("a@b"));
}

TEST(PlayerPrefs, DeleteAllRemovesEveryKeyBetweenItsCallbacks)
{
    platformtest::SimulatorScope simulator;
    PlayerPrefs::SetInt("level", 4);
    NSUserDefaults::standardUserDefaults()->setObject(NSString::string("user").get(), NSString::string("kestu.cloud_userid").get());
    s_DeleteAllCalls.clear();
    GetPlayerPrefsDeleteAllCallbacks().Register(&RecordDeleteAll);
    PlayerPrefs::DeleteAll();
    GetPlayerPrefsDeleteAllCallbacks().Unregister(&RecordDeleteAll);

    EXPECT_EQ((std::vector<int32_t>{1, 10}), s_DeleteAllCalls);
    EXPECT_FALSE(PlayerPrefs::HasKey("level"));
    EXPECT_FALSE(StoredValue("kestu.cloud_userid")) << "keys of other code go too";
    // Synchronised: a fresh read of the file has nothing either.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_FALSE(StoredValue("kestu.cloud_userid"));
}

TEST(PlayerPrefs, SyncWritesTheUserDefaults)
{
    platformtest::SimulatorScope simulator;
    PlayerPrefs::SetString("saved", "yes");
    PlayerPrefs::Sync();
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_STREQ("yes", PlayerPrefs::GetString("saved").c_str());
}

TEST(PlayerPrefs, ScriptsReachThePreferencesThroughTheInternalCalls)
{
    platformtest::SimulatorScope simulator;
    ScriptingMethodPtr method = FindScriptingMethod("KestuTests.iPhonePlayer.dll", "KestuTests", "PlatformProbes", "PreferencesRoundTrip");
    ASSERT_NE(nullptr, method);
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(0, invocation.InvokeReturningInt(&exception));
    EXPECT_EQ(nullptr, exception);
}
