#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/GameManagersTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/PreloadManager/GlobalGameManagersLoading.h"
#include "Runtime/PreloadManager/PreloadData.h"

using namespace gamemanagers_test;

namespace
{
const char* const kEarlyFailureFormat =
    "Failed to load %s (internal index #%d).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";

std::string EarlyFailure(const char* className, int index)
{
    char text[512];
    snprintf(text, sizeof(text), kEarlyFailureFormat, className, index);
    return text;
}

// The global managers file and its asset file, in memory. Records the batch loads and can make
// the asset file fail to load.
class ManagerFiles : public FakePersistentManager
{
public:
    int assetFileResult = 0;
    std::vector<int32_t> batchLoaded;
    std::vector<std::string> filesLoaded;
    std::vector<int32_t> stored;

    void StoreManager(int32_t slot, const TypeRecord* type) { stored.push_back(Store(kGlobalGameManagersPath, slot + 1, type)); }
    PreloadData* StorePreloadData(const std::vector<int32_t>& assets)
    {
        stored.push_back(Store(kGlobalGameManagersAssetsPath, 1, TypeOf<PreloadData>()));
        PreloadData* preload = static_cast<PreloadData*>(LoadObject(stored.back()));
        for (int32_t asset : assets)
            preload->GetAssets().push_back(asset);
        return preload;
    }

    void LoadObjects(const int32_t* instanceIDs, size_t count) override
    {
        batchLoaded.assign(instanceIDs, instanceIDs + count);
        FakePersistentManager::LoadObjects(instanceIDs, count);
    }
    int LoadFileCompletely(const char* path) override
    {
        filesLoaded.push_back(path);
        EXPECT_EQ(0, FakePersistentManager::LoadFileCompletely(path));
        return assetFileResult;
    }

    // Everything the loaders brought in.
    void DestroyLoaded()
    {
        for (int32_t id : stored)
            DestroySingleObject(InstanceIDMapFind(id));
    }
};

class GameManagers : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterManagerClasses();
        for (int32_t i = 0; i < kManagerCount; ++i)
            SetManagerPtrInContext(i, nullptr);
    }
    void TearDown() override
    {
        files.DestroyLoaded();
        for (int32_t i = 0; i < kManagerCount; ++i)
            SetManagerPtrInContext(i, nullptr);
    }

    void StoreEarlyManagers()
    {
        files.StoreManager(kPlayerSettings, TypeOf<PlayerSettings>());
        files.StoreManager(kInputManager, TypeOf<InputManager>());
        files.StoreManager(kBuildSettings, TypeOf<BuildSettings>());
        files.StoreManager(kGraphicsSettings, TypeOf<GraphicsSettings>());
        files.StoreManager(kQualitySettings, TypeOf<QualitySettings>());
        files.StoreManager(kRuntimeInitializeOnLoadManager, TypeOf<RuntimeInitializeOnLoadManager>());
    }

    ManagerFiles files;
};
}

TEST_F(GameManagers, EarlyStepFillsItsSixSlots)
{
    StoreEarlyManagers();
    files.StoreManager(kTimeManager, TypeOf<TimeManager>());
    EXPECT_EQ("", std::string(LoadEarlyGlobalGameManagers(kGlobalGameManagersPath).c_str()));
    const int32_t early[] = { kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings, kRuntimeInitializeOnLoadManager };
    for (int32_t slot : early)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        ASSERT_NE(nullptr, manager) << slot;
        EXPECT_STREQ(GetManagerClassName(slot), manager->GetName());
        EXPECT_TRUE(manager->IsPersistent());
    }
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kTimeManager)); // not an early manager
}

TEST_F(GameManagers, EarlyStepStopsAtTheFirstMissingOrWrongManager)
{
    struct Case
    {
        const char* what;
        int32_t slot;                // changed in the file
        const TypeRecord* storedType; // null: nothing stored there
        std::string expected;
        std::vector<int32_t> filled;
        const char* reported; // the wrong-class report, if any
    };
    const Case cases[] = {
        { "an InputManager as local identifier 11", kBuildSettings, TypeOf<InputManager>(),
            "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
            { kPlayerSettings, kInputManager },
            "The object with local identifier 11 in globalgamemanagers is a InputManager, not a BuildSettings; manager slot 10 stays empty." },
        { "no PlayerSettings", kPlayerSettings, nullptr, EarlyFailure("PlayerSettings", 0), {}, nullptr },
        { "a TagManager as QualitySettings", kQualitySettings, TypeOf<TagManager>(), EarlyFailure("QualitySettings", 11),
            { kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings },
            "The object with local identifier 12 in globalgamemanagers is a TagManager, not a QualitySettings; manager slot 11 stays empty." },
        { "no RuntimeInitializeOnLoadManager", kRuntimeInitializeOnLoadManager, nullptr, EarlyFailure("RuntimeInitializeOnLoadManager", 16),
            { kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings }, nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            ManagerFiles local;
            const int32_t early[] = { kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings, kRuntimeInitializeOnLoadManager };
            for (int32_t slot : early)
            {
                if (slot != c.slot)
                    local.StoreManager(slot, GetManagerTable().m_ManagerClasses[slot]);
                else if (c.storedType != nullptr)
                    local.StoreManager(slot, c.storedType);
            }
            LogCollector log;
            EXPECT_EQ(c.expected, std::string(LoadEarlyGlobalGameManagers(kGlobalGameManagersPath).c_str()));
            EXPECT_EQ(c.reported != nullptr ? std::vector<std::string>{ c.reported } : std::vector<std::string>{}, log.Messages());
            for (int32_t slot = 0; slot < kManagerCount; ++slot)
            {
                const bool filled = std::find(c.filled.begin(), c.filled.end(), slot) != c.filled.end();
                EXPECT_EQ(filled, GetManagerPtrFromContext(slot) != nullptr) << slot;
            }
            local.DestroyLoaded();
        }
        for (int32_t i = 0; i < kManagerCount; ++i)
            EXPECT_EQ(nullptr, GetManagerPtrFromContext(i)); // destroyed managers left their slots
    }
}

TEST_F(GameManagers, EarlyStepWithoutPersistentManagerFailsOnPlayerSettings)
{
    PersistentManager* installed = GetPersistentManagerPtr();
    SetPersistentManager(nullptr);
    const std::string result = LoadEarlyGlobalGameManagers(kGlobalGameManagersPath).c_str();
    SetPersistentManager(installed);
    EXPECT_EQ(EarlyFailure("PlayerSettings", 0), result);
}

TEST_F(GameManagers, FullStepLoadsMaskedRegisteredManagersAndThePreloadedAssets)
{
    StoreEarlyManagers();
    files.StoreManager(kTimeManager, TypeOf<TimeManager>());
    files.StoreManager(kTagManager, TypeOf<TagManager>());
    files.StoreManager(kAudioManager, TypeOf<TagManager>()); // slot 3's class is not in this build: never looked at
    const int32_t texture = files.Store("sharedassets0.assets", 4, TypeOf<TagManager>());
    const int32_t other = files.Store(kGlobalGameManagersAssetsPath, 7, TypeOf<RenderSettings>());
    files.stored.push_back(texture);
    files.stored.push_back(other);
    files.StorePreloadData({ texture, other });

    LogCollector log;
    const uint32_t mask = 0xFFFFFFFFu & ~(1u << kTagManager);
    EXPECT_EQ("", std::string(LoadGlobalGameManagers(kGlobalGameManagersPath, kGlobalGameManagersAssetsPath, mask).c_str()));
    EXPECT_TRUE(log.Messages().empty());

    ASSERT_NE(nullptr, GetManagerPtrFromContext(kTimeManager));
    EXPECT_TRUE(GetManagerPtrFromContext(kTimeManager)->Is<TimeManager>());
    ASSERT_NE(nullptr, GetManagerPtrFromContext(kBuildSettings));
    EXPECT_TRUE(GetManagerPtrFromContext(kBuildSettings)->Is<BuildSettings>());
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kTagManager)); // masked out
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kAudioManager));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kRenderSettings)); // per-scene slots are not global

    EXPECT_EQ((std::vector<int32_t>{ texture, other }), files.batchLoaded);
    EXPECT_NE(nullptr, InstanceIDMapFind(texture));
    EXPECT_EQ((std::vector<std::string>{ kGlobalGameManagersAssetsPath }), files.filesLoaded);
}

TEST_F(GameManagers, FullStepLeavesAWrongClassOutOfItsSlot)
{
    files.StoreManager(kTimeManager, TypeOf<InputManager>());
    files.StoreManager(kInputManager, TypeOf<InputManager>());
    files.StorePreloadData({});
    LogCollector log;
    EXPECT_EQ("", std::string(LoadGlobalGameManagers(kGlobalGameManagersPath, kGlobalGameManagersAssetsPath, 0xFFFFFFFFu).c_str()));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kTimeManager));
    EXPECT_NE(nullptr, GetManagerPtrFromContext(kInputManager));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("The object with local identifier 8 in globalgamemanagers is a InputManager, not a TimeManager; manager slot 7 stays empty.", log.Messages()[0]);
    EXPECT_EQ(kLogModeError, log.Modes()[0]);
}

TEST_F(GameManagers, FullStepFailures)
{
    struct Case
    {
        const char* what;
        const TypeRecord* assetType; // what local identifier 1 of the asset file holds; null: nothing
        int assetFileResult;
        std::string expected;
    };
    const Case cases[] = {
        { "no PreloadData", nullptr, 0, "PreloadData is missing. It should always be there." },
        { "a manager where the PreloadData belongs", TypeOf<TimeManager>(), 0, "PreloadData is missing. It should always be there." },
        { "the asset file fails to load", TypeOf<PreloadData>(), 3, "PlayerInitEngineGraphics: Loading game manager assets failed" },
        { "mask 0 still needs and loads the assets", TypeOf<PreloadData>(), 0, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ManagerFiles local;
        local.StoreManager(kTimeManager, TypeOf<TimeManager>());
        if (c.assetType == TypeOf<PreloadData>())
            local.StorePreloadData({});
        else if (c.assetType != nullptr)
            local.stored.push_back(local.Store(kGlobalGameManagersAssetsPath, 1, c.assetType));
        local.assetFileResult = c.assetFileResult;
        EXPECT_EQ(c.expected, std::string(LoadGlobalGameManagers(kGlobalGameManagersPath, kGlobalGameManagersAssetsPath, 0).c_str()));
        EXPECT_EQ(nullptr, GetManagerPtrFromContext(kTimeManager)); // mask 0: no manager
        const bool loadsAssets = c.assetType == TypeOf<PreloadData>();
        EXPECT_EQ(loadsAssets ? 1u : 0u, local.filesLoaded.size());
        local.DestroyLoaded();
    }
}

TEST_F(GameManagers, DestroyingAManagerEmptiesOnlyItsSlots)
{
    TimeManager* time = ProduceObject<TimeManager>();
    TagManager* tags = ProduceObject<TagManager>();
    SetManagerPtrInContext(kTimeManager, time);
    SetManagerPtrInContext(kVFXManager, time); // a manager in two slots leaves both
    SetManagerPtrInContext(kTagManager, tags);

    DestroySingleObject(time);
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kTimeManager));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kVFXManager));
    EXPECT_FALSE(ManagerTableHasManager(kTimeManager));
    for (int32_t i = 0; i < kManagerCount; ++i)
        EXPECT_EQ(i == kTagManager ? static_cast<Object*>(tags) : nullptr, GetManagerPtrFromContext(i)) << i;
    DestroySingleObject(tags);
}

TEST_F(GameManagers, ClassesAndNames)
{
    struct Case { const TypeRecord* type; int32_t classID; const TypeRecord* base; bool isAbstract; };
    const Case cases[] = {
        { TypeOf<GameManager>(), 9, TypeOf<Object>(), true },
        { TypeOf<GlobalGameManager>(), 6, TypeOf<GameManager>(), true },
        { TypeOf<LevelGameManager>(), 3, TypeOf<GameManager>(), true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type->className);
        EXPECT_EQ(c.classID, c.type->classID);
        EXPECT_EQ(c.base, c.type->base);
        EXPECT_EQ(c.isAbstract, c.type->isAbstract);
        EXPECT_EQ(nullptr, c.type->factory);
        EXPECT_STREQ("Core", c.type->module);
    }
    TagManager* tags = ProduceObject<TagManager>();
    RenderSettings* render = ProduceObject<RenderSettings>();
    EXPECT_STREQ("TagManager", tags->GetName());
    EXPECT_STREQ("RenderSettings", render->GetName());
    EXPECT_TRUE(render->Is<GameManager>());
    EXPECT_FALSE(render->Is<GlobalGameManager>());
    DestroySingleObject(tags);
    DestroySingleObject(render);
}
