// The cloud plugin's messages reach a real script: the plugin queues them on the kits' threads,
// and the player loop's frame delivers them to the receiver on the game object "iCloudManager".
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include "Game/Platform/iOS/CloudKitManager.h"
#include "Game/Platform/iOS/iCloudManager.h"
#include "Kits/CloudKit/CloudKit.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSUbiquitousKeyValueStore.h"
#include "Kits/Sim/SimConfig.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
std::string TakeReceived()
{
    ScriptingInvocation take(ManagedTestClass("PlatformPluginTests", "CloudMessageReceiver"), "TakeLog");
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr log = take.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(log)).c_str();
}

struct CloudMessagesToScripts : ::testing::Test
{
    void SetUp() override
    {
        const char* const components[] = {"Transform", nullptr};
        receiver = CreateGameObjectWithComponents("iCloudManager", components);
        ScriptingClassPtr klass = ManagedTestClass("PlatformPluginTests", "CloudMessageReceiver");
        ASSERT_NE(nullptr, klass);
        FindOrCreateMonoScriptForClass(klass);
        ASSERT_NE(nullptr, AddComponent(*receiver, TypeOf<MonoBehaviour>(), klass));
        iCloudManager::sharedManager();
        StepManagedFrames(1);
        TakeReceived();
    }
    void TearDown() override { DestroyObjectHighLevel(receiver); }
    GameObject* receiver = nullptr;
};

TEST_F(CloudMessagesToScripts, KeyValueChangesFromAKitThreadArriveInTheNextFrame)
{
    std::thread kitThread([] {
        const std::vector<std::string> keys = {"LevelProgress", "Settings"};
        kits::sim::cloud::PostKvsChange(NSUbiquitousKeyValueStoreServerChange, &keys);
        kits::sim::cloud::PostKvsChange(NSUbiquitousKeyValueStoreQuotaViolationChange, nullptr);
    });
    kitThread.join();
    EXPECT_EQ("", TakeReceived()); // queued, not yet delivered
    StepManagedFrames(1);
    EXPECT_EQ("keyValueStoreDidChange([\"LevelProgress\",\"Settings\"]);keyValueStoreChangeReason(2);", TakeReceived());
}

TEST_F(CloudMessagesToScripts, CloudKitResultsArriveFromTheCloudKitThread)
{
    ASSERT_TRUE(CloudKitSelectDatabase(nullptr, false));
    const std::string folder = kits::sim::HomePath() + "/Documents";
    kits::MakeFolders(folder);
    const std::string path = folder + "/record.bin";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fputs("bytes", file);
    fclose(file);
    // A name of its own per run: the service folder outlives the process.
    const std::string name = "slot-" + std::to_string(getpid());
    CloudKitSaveRecord("SaveGame", name.c_str(), "title", path.c_str());
    kits::sim::cloud::DrainCloudKit();
    StepManagedFrames(1);
    EXPECT_EQ("cloudKitSaveRecordSucceeded();", TakeReceived());
    CloudKitDeleteRecord(name.c_str());
    kits::sim::cloud::DrainCloudKit();
    StepManagedFrames(1);
    TakeReceived();
}
}
