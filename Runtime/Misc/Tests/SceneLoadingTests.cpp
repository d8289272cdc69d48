#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/PreloadManager/ChunkedQueue.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/SceneLoading.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

using namespace startuptest;

namespace
{
// Console lines printed while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture() { SetConsoleHook(&Capture); s_Lines = &m_Lines; }
    ~ConsoleCapture() { SetConsoleHook(nullptr); s_Lines = nullptr; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::vector<std::string> m_Lines;

private:
    static bool Capture(int, const char* format, va_list args)
    {
        char text[1024];
        std::vsnprintf(text, sizeof(text), format, args);
        if (s_Lines != nullptr)
            s_Lines->push_back(text);
        return false;
    }
    static std::vector<std::string>* s_Lines;
};
std::vector<std::string>* ConsoleCapture::s_Lines = nullptr;

// Build settings with these scenes in table slot 10 while it lives.
class InstalledBuildSettings
{
public:
    explicit InstalledBuildSettings(const std::vector<std::string>& scenes)
    {
        RegisterStartupTestClasses();
        m_Previous = GetManagerPtrFromContext(kBuildSettings);
        m_Settings = ProduceObject<BuildSettings>();
        Bytes bytes;
        bytes.Strings(scenes).Align();
        for (int i = 0; i < 3; ++i)
            bytes.Strings({}).Align();
        bytes.UInt(0).UInt(0).UInt(0).UInt(0);
        for (int i = 0; i < 7; ++i)
            bytes.Byte(0);
        bytes.Align().String("5.0.0a1").String("").Int(0).Int(0).Int(0);
        EXPECT_TRUE(ReadLayout(bytes.data, *m_Settings));
        m_Settings->PostLoad(kPostLoadModeLoadedFromFile);
        SetManagerPtrInContext(kBuildSettings, m_Settings);
    }
    ~InstalledBuildSettings()
    {
        SetManagerPtrInContext(kBuildSettings, m_Previous);
        DestroySingleObject(m_Settings);
    }
    BuildSettings* operator->() const { return m_Settings; }

private:
    BuildSettings* m_Settings;
    Object* m_Previous;
};
}

TEST(PreloadDataLayout, HandLaidBytesReadAndWrittenBack)
{
    RegisterStartupTestClasses();
    // Name, m_Assets (count, then file ID and path ID of each PPtr), m_Dependencies (count,
    // strings), m_ExplicitDataLayout (one byte, no alignment after it).
    Bytes bytes;
    bytes.String("pre");
    bytes.Int(2).Int(0).Int64(0).Int(0).Int64(0);
    bytes.Int(2).String("sharedassets0.assets").String("abc");
    bytes.Byte(1);

    PreloadData* data = ProduceObject<PreloadData>();
    ASSERT_TRUE(ReadLayout(bytes.data, *data));
    EXPECT_STREQ("pre", data->GetName());
    EXPECT_EQ(2u, data->GetAssets().size());
    ASSERT_EQ(2u, data->GetDependencies().size());
    EXPECT_STREQ("sharedassets0.assets", data->GetDependencies()[0].c_str());
    EXPECT_STREQ("abc", data->GetDependencies()[1].c_str());
    EXPECT_TRUE(data->GetExplicitDataLayout());
    EXPECT_EQ(bytes.data, WriteLayout(*data));
    // The unused-asset walk does not follow the list.
    EXPECT_TRUE(data->SkipsDependencyTracking());
    DestroySingleObject(data);

    // Cut short: a failed read, no crash.
    PreloadData* cut = ProduceObject<PreloadData>();
    std::vector<uint8_t> shortBytes(bytes.data.begin(), bytes.data.begin() + 12);
    EXPECT_FALSE(ReadLayout(shortBytes, *cut));
    DestroySingleObject(cut);
}

TEST(BuildSettingsNames, FoundByNameAndPathAndLevelNames)
{
    InstalledBuildSettings settings({"Assets/Start.scene", "Assets/Levels/Main.scene", "Assets/End.scene"});
    for (const char* found : {"Main", "main", "MAIN", "Levels/Main", "Assets/Levels/Main.scene"})
        EXPECT_EQ(1, settings->GetSceneIndex(found)) << found;
    for (const char* missing : {"Main.scene", "Assets/Levels/Main"})
        EXPECT_EQ(-1, settings->GetSceneIndex(missing)) << missing;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("level" + std::to_string(i), std::string(settings->GetLevelName(i).c_str()));
}

TEST(SceneManager, Errors)
{
    InstalledBuildSettings settings({"Assets/A.scene", "Assets/B.scene", "Assets/C.scene"});
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    struct Row
    {
        const char* name;
        int32_t buildIndex;
        const char* message;
    } rows[] = {
        {nullptr, 5,
            "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {nullptr, 3,
            "Scene with build index: 3 couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        {nullptr, -2, "Cannot load scene: Invalid scene name (empty string) and invalid build index -2"},
        {"Nowhere", -1,
            "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
    };
    const size_t scenesBefore = scenes.GetSceneCount();
    for (const Row& row : rows)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, scenes.LoadSceneAsync(row.name, row.buildIndex, LoadSceneParameters(), false));
        EXPECT_EQ(std::vector<std::string>{row.message}, log.Errors()) << row.buildIndex;
    }
    EXPECT_EQ(scenesBefore, scenes.GetSceneCount());
}

TEST(SceneManager, LastLoadedSceneAndDontDestroyOnLoadWarnings)
{
    RegisterStartupTestClasses();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    dynamic_array<Scene*> loaded(MemLabelIdentifier::TempAlloc);
    scenes.GetLoadedScenes(loaded);
    Scene* only = loaded.size() == 1 ? loaded[0] : scenes.CreateAndActivateEmptyScene();
    loaded.clear();
    scenes.GetLoadedScenes(loaded);
    if (loaded.size() == 1)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, scenes.UnloadSceneAsync(only, 0));
        EXPECT_TRUE(log.Contains("Unloading the last loaded scene (build index: -1), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."));
    }

    GameObject* parent = ProduceObject<GameObject>();
    GameObject* child = ProduceObject<GameObject>();
    Transform* parentTransform = ProduceObject<Transform>();
    Transform* childTransform = ProduceObject<Transform>();
    parent->AddComponentInternal(parentTransform);
    child->AddComponentInternal(childTransform);
    childTransform->SetParent(parentTransform);
    {
        LogCapture log;
        EXPECT_FALSE(scenes.DontDestroyOnLoad(childTransform));
        EXPECT_TRUE(log.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
        EXPECT_TRUE(scenes.DontDestroyOnLoad(parent));
        EXPECT_EQ(&scenes.GetDontDestroyOnLoadScene(), parentTransform->GetRootScene());
        EXPECT_EQ(&scenes.GetDontDestroyOnLoadScene(), scenes.GetSceneByHandle(scenes.GetDontDestroyOnLoadScene().GetHandle()));
    }
    DestroyObjectHighLevel(parent);
}

TEST(SceneManager, HandlesAreNegativeAndLookupsFindTheFirst)
{
    RegisterStartupTestClasses();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* first = scenes.CreateEmptyScene();
    Scene* second = scenes.CreateEmptyScene();
    EXPECT_LT(first->GetHandle(), 0);
    EXPECT_EQ(0, first->GetHandle() % 2);
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(Scene::kDefaultCullingMask, first->GetCullingMask());
    EXPECT_EQ(first, scenes.GetSceneByHandle(first->GetHandle()));
    EXPECT_EQ(nullptr, scenes.GetSceneByName("Levels/Main"));
    EXPECT_TRUE(scenes.RemoveScene(second));
    EXPECT_FALSE(scenes.RemoveScene(second));
    EXPECT_TRUE(scenes.RemoveScene(first));
}

TEST(ChunkedQueue, GrowsByChunksAndKeepsOrder)
{
    ChunkedQueue<int32_t> queue(4294967295ull, MemLabelIdentifier::TempAlloc);
    EXPECT_TRUE(queue.IsEmpty());
    for (int32_t i = 0; i < 5000; ++i)
        ASSERT_TRUE(queue.Push(i));
    EXPECT_EQ(1024u + 2048u + 4096u, queue.GetTotalCapacity());
    for (int32_t i = 0; i < 5000; ++i)
    {
        int32_t* next = queue.Peek();
        ASSERT_NE(nullptr, next);
        ASSERT_EQ(i, *next);
        queue.Pop();
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(4096u, queue.GetTotalCapacity());

    ChunkedQueue<int32_t> bounded(4, MemLabelIdentifier::TempAlloc);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(bounded.Push(i));
    EXPECT_FALSE(bounded.Push(4));
}

TEST(UnusedAssets, Collect)
{
    RegisterStartupTestClasses();
    StartBatchDeleteObjects();
    const size_t batchesBefore = GetBatchDeleteObjectsBatchCount();

    std::vector<int32_t> unreachable;
    for (int i = 0; i < 300; ++i)
        unreachable.push_back(ProduceObject<PreloadData>()->GetInstanceID());
    PreloadData* kept = ProduceObject<PreloadData>();
    kept->SetHideFlags(32);
    // A preload list kept alive does not keep its assets alive.
    PreloadData* preload = ProduceObject<PreloadData>();
    preload->SetHideFlags(32);
    PreloadData* listed = ProduceObject<PreloadData>();
    preload->GetAssets().push_back(listed->GetInstanceID());
    const int32_t listedID = listed->GetInstanceID();

    ConsoleCapture console;
    const int32_t deleted = CollectUnusedObjects(false, false);
    EXPECT_GE(deleted, 301);
    for (int32_t instanceID : unreachable)
        EXPECT_EQ(nullptr, InstanceIDMapFind(instanceID));
    EXPECT_EQ(nullptr, InstanceIDMapFind(listedID));
    EXPECT_EQ(kept, InstanceIDMapFind(kept->GetInstanceID()));
    EXPECT_EQ(preload, InstanceIDMapFind(preload->GetInstanceID()));
    // 301 objects or more: two batches at least (256 and the rest).
    EXPECT_GE(GetBatchDeleteObjectsBatchCount() - batchesBefore, 2u);

    ASSERT_EQ(2u, console.m_Lines.size());
    char expected[256];
    dynamic_array<int32_t> now(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<Object>(), now, false);
    std::snprintf(expected, sizeof(expected), "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", int(deleted), int(now.size()));
    EXPECT_EQ(expected, console.m_Lines[0]);
    EXPECT_EQ(0u, console.m_Lines[1].find("Total: ")) << console.m_Lines[1];
    EXPECT_NE(std::string::npos, console.m_Lines[1].find(" ms (FindLiveObjects: ")) << console.m_Lines[1];
    EXPECT_NE(std::string::npos, console.m_Lines[1].find(" ms  DeleteObjects: ")) << console.m_Lines[1];

    // Nothing left to delete: 0 unused assets.
    console.m_Lines.clear();
    EXPECT_EQ(0, CollectUnusedObjects(false, false));
    ASSERT_FALSE(console.m_Lines.empty());
    EXPECT_EQ(0u, console.m_Lines[0].find("\nUnloading 0 unused Assets")) << console.m_Lines[0];

    StopBatchDeleteObjects();
    DestroySingleObject(kept);
    DestroySingleObject(preload);
}

TEST(UnusedAssets, BatchesOf256)
{
    RegisterStartupTestClasses();
    StartBatchDeleteObjects();
    const size_t before = GetBatchDeleteObjectsBatchCount();
    std::vector<int32_t> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back(ProduceObject<PreloadData>()->GetInstanceID());
    BatchDeleteObjects(ids.data(), ids.size());
    EXPECT_EQ(2u, GetBatchDeleteObjectsBatchCount() - before);
    for (int32_t instanceID : ids)
        EXPECT_EQ(nullptr, InstanceIDMapFind(instanceID));
    StopBatchDeleteObjects();
}
