#include <gtest/gtest.h>
#include "Runtime/Input/TouchTable.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/PreloadManager/ChunkedQueue.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/SceneLoading.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Testing/SilentAudio.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"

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

// Scene files written by the content writer into a temporary folder, then loaded through a
// fresh persistent manager, as a player opens what the builder wrote. RenderSettings and
// LightmapSettings are stood in by loadable classes; the other two level managers have no
// factory in this build.
class SceneFiles
{
public:
    SceneFiles()
    {
        RegisterStartupTestClasses();
        RegisterPostLoadOrder();
        m_ObjectsBefore = AllObjectIDs();
        m_OwnReads = GetAsyncReadManagerPtr() == nullptr;
        if (m_OwnReads)
            CreateAsyncReadManager();
        m_PreviousManager = GetPersistentManagerPtr();
        m_Manager = KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager);
        SetPersistentManager(m_Manager);
        StartBatchDeleteObjects();
        ManagerTable& table = GetManagerTable();
        for (int i = 0; i < 2; ++i)
            m_PreviousClasses[i] = table.m_ManagerClasses[kRenderSettings + i];
        table.m_ManagerClasses[kRenderSettings] = StandInType(104);
        table.m_ManagerClasses[kLightmapSettings] = StandInType(157);
        // The texture stand-ins carry the texture class but are no textures: none reports an upload.
        m_PreviousPendingSource = SetAsyncUploadPendingSource(nullptr);
    }
    ~SceneFiles()
    {
        // Everything loaded from these files goes while their manager is still installed.
        GetRuntimeSceneManager().DropLoadedScenes();
        for (int i = 0; i < Scene::kLevelManagerCount; ++i)
            SetManagerPtrInContext(kOcclusionCullingSettings + i, nullptr);
        CollectUnusedObjects(false, false);
        // Scene objects of files (game objects first, with their components) would otherwise
        // hold instance IDs that the next test's persistent manager hands out again.
        dynamic_array<int32_t> left = AllObjectIDs();
        for (bool gameObjects : {true, false})
            for (int32_t instanceID : left)
            {
                Object* object = InstanceIDMapFind(instanceID);
                if (object == nullptr || std::find(m_ObjectsBefore.begin(), m_ObjectsBefore.end(), instanceID) != m_ObjectsBefore.end())
                    continue;
                if (gameObjects && object->Is<GameObject>())
                    DestroyObjectHighLevel(object);
                else if (!gameObjects)
                    DestroySingleObject(object);
            }
        ManagerTable& table = GetManagerTable();
        for (int i = 0; i < 2; ++i)
            table.m_ManagerClasses[kRenderSettings + i] = m_PreviousClasses[i];
        StopBatchDeleteObjects();
        SetPersistentManager(m_PreviousManager);
        KESTU_DELETE(m_Manager, MemLabelIdentifier::Manager);
        if (m_OwnReads)
            DestroyAsyncReadManager();
        SetAsyncUploadPendingSource(m_PreviousPendingSource);
    }
    SceneFiles(const SceneFiles&) = delete;
    SceneFiles& operator=(const SceneFiles&) = delete;

    std::string Path(const char* name) const { return m_Folder / name; }
    // Through the installed persistent manager (the writer's until Load).
    int32_t InstanceID(const char* name, int64_t localID) { return GetPersistentManager().GetInstanceIDFromPathAndLocalID(Path(name).c_str(), localID); }
    // An object made for the file; written by Write, then destroyed.
    Object* Add(const char* name, const TypeRecord* type, int64_t localID)
    {
        Object* object = ProduceContentObject(type, Path(name).c_str(), localID);
        m_Pending.push_back({object, localID});
        return object;
    }
    void Write(const char* name)
    {
        EXPECT_TRUE(WriteContentFile(Path(name).c_str(), Path(name).c_str(), m_Pending.data(), m_Pending.size()));
        for (const ContentFileObject& entry : m_Pending)
            DestroySingleObject(entry.object);
        m_Pending.clear();
    }
    // The writing is over: the player's persistent manager knows nothing of it.
    void StartPlayer()
    {
        PathNamePersistentManager* player = KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager);
        SetPersistentManager(player);
        KESTU_DELETE(m_Manager, MemLabelIdentifier::Manager);
        m_Manager = player;
    }

private:
    static dynamic_array<int32_t> AllObjectIDs()
    {
        dynamic_array<int32_t> ids(MemLabelIdentifier::TempAlloc);
        Object::FindAllDerivedObjectIDs(TypeOf<Object>(), ids, false);
        return ids;
    }

    TemporaryFolder m_Folder{"kestu-scenes"};
    dynamic_array<int32_t> m_ObjectsBefore{MemLabelIdentifier::TempAlloc};
    bool m_OwnReads;
    PersistentManager* m_PreviousManager;
    PathNamePersistentManager* m_Manager;
    const TypeRecord* m_PreviousClasses[2];
    AsyncUploadPendingSource m_PreviousPendingSource;
    std::vector<ContentFileObject> m_Pending;
};

size_t CountObjects(const TypeRecord* type)
{
    dynamic_array<int32_t> ids(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(type, ids, false);
    return ids.size();
}

// Frames of preloading until the condition holds (bounded).
template<typename Condition>
bool UpdateUntil(Condition condition)
{
    for (int frame = 0; frame < 5000 && !condition(); ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        Thread::Sleep(0.001);
    }
    return condition();
}

std::vector<int32_t> s_UnloadedScenes;
void RecordUnloadedScene(int32_t handle)
{
    s_UnloadedScenes.push_back(handle);
}

// A runtime root game object (it joins the active scene).
GameObject* MakeRuntimeRoot()
{
    GameObject* gameObject = ProduceObject<GameObject>();
    Transform* transform = ProduceObject<Transform>();
    gameObject->AddComponentInternal(transform);
    transform->PostLoad(kPostLoadModeCreated);
    return gameObject;
}
}

// The start-up load: level0 with sharedassets0.assets, synchronously, as the first scene.
TEST(SceneLoad, FirstSceneSync)
{
    SceneFiles files;
    LogCapture log;
    // The shared-assets file lists a texture of its own for preloading.
    PreloadData* preload = static_cast<PreloadData*>(files.Add("sharedassets0.assets", TypeOf<PreloadData>(), 1));
    files.Add("sharedassets0.assets", StandInType(28), 2);
    preload->GetAssets().push_back(files.InstanceID("sharedassets0.assets", 2));
    files.Write("sharedassets0.assets");
    // The scene: a game object with its transform, its render settings, and a global manager
    // that must never be loaded from a scene.
    GameObject* gameObject = static_cast<GameObject*>(files.Add("level0", TypeOf<GameObject>(), 1));
    gameObject->AddComponentInternal(static_cast<Transform*>(files.Add("level0", TypeOf<Transform>(), 2)));
    files.Add("level0", StandInType(104), 3);
    files.Add("level0", FindTypeByName("TagManager"), 4);
    files.Write("level0");
    files.StartPlayer();
    const size_t gameObjectsBefore = CountObjects(TypeOf<GameObject>());
    const size_t tagManagersBefore = CountObjects(FindTypeByName("TagManager"));

    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (scenes.GetActiveScene() == nullptr)
        scenes.CreateAndActivateEmptyScene();
    Scene* scene = scenes.LoadScene("Assets/First.scene", files.Path("level0").c_str(), files.Path("sharedassets0.assets").c_str(), 0,
        kSceneLoadFirstScene);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(kSceneLoaded, scene->GetLoadState());
    EXPECT_EQ(scene, scenes.GetActiveScene());
    EXPECT_STREQ("First", scene->GetName().c_str());

    EXPECT_NE(nullptr, InstanceIDMapFind(files.InstanceID("sharedassets0.assets", 2))) << "preloaded texture";
    EXPECT_EQ(gameObjectsBefore + 1, CountObjects(TypeOf<GameObject>()));
    // Scene objects are not file-backed, the transform read through its game object's reference
    // included (else the unused-asset collection would free it under its game object).
    dynamic_array<int32_t> gameObjects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<GameObject>(), gameObjects, false);
    for (int32_t instanceID : gameObjects)
        if (GameObject* loaded = static_cast<GameObject*>(InstanceIDMapFind(instanceID)); instanceID > 0 && loaded != nullptr)
        {
            EXPECT_FALSE(loaded->IsPersistent());
            ASSERT_NE(nullptr, loaded->QueryComponent<Transform>());
            EXPECT_FALSE(loaded->QueryComponent<Transform>()->IsPersistent());
        }
    EXPECT_EQ(tagManagersBefore, CountObjects(FindTypeByName("TagManager"))) << "global manager loaded from a scene";
    // The stored render settings are the scene's (a file object: positive ID); the missing
    // lightmap settings are made (a runtime object: negative ID).
    EXPECT_GT(scene->GetLevelManagerID(1), 0);
    Object* lightmap = scene->GetLevelManager(kLightmapSettings);
    ASSERT_NE(nullptr, lightmap);
    EXPECT_LT(lightmap->GetInstanceID(), 0);
    EXPECT_EQ(StandInType(157), lightmap->GetType());
    EXPECT_EQ(0, scene->GetLevelManagerID(0));
    EXPECT_EQ(0, scene->GetLevelManagerID(3));
    EXPECT_EQ(scene->GetLevelManager(kRenderSettings), GetManagerPtrFromContext(kRenderSettings));
    EXPECT_EQ(lightmap, GetManagerPtrFromContext(kLightmapSettings));
    EXPECT_TRUE(log.Errors().empty()) << log.Errors()[0];
}

// A finished scene integration sweeps the temporary render-texture pool: idle temporaries go,
// handed-out ones stay.
TEST(SceneLoad, AFinishedLoadDestroysIdleTemporaries)
{
    SceneFiles files;
    GameObject* gameObject = static_cast<GameObject*>(files.Add("level0", TypeOf<GameObject>(), 1));
    gameObject->AddComponentInternal(static_cast<Transform*>(files.Add("level0", TypeOf<Transform>(), 2)));
    files.Write("level0");
    files.Add("sharedassets0.assets", TypeOf<PreloadData>(), 1);
    files.Write("sharedassets0.assets");
    files.StartPlayer();
    const bool ownsPool = !RenderBufferManagerExists();
    CreateRenderBufferManager();
    GraphicsCaps saved = GetGraphicsCaps();
    SetRecorderRenderTargetCaps(GetGraphicsCaps());
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* idle = pool.GetTempBuffer(8, 8, 0, 0, 1, RenderBufferManager::kRequestNoCreate, 1);
    RenderTexture* used = pool.GetTempBuffer(8, 8, 0, 0, 1, RenderBufferManager::kRequestNoCreate, 1);
    ASSERT_NE(nullptr, idle);
    ASSERT_NE(nullptr, used);
    const int32_t idleID = idle->GetInstanceID();
    pool.ReleaseTempBuffer(idle);

    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (scenes.GetActiveScene() == nullptr)
        scenes.CreateAndActivateEmptyScene();
    ASSERT_NE(nullptr, scenes.LoadScene("Assets/First.scene", files.Path("level0").c_str(), files.Path("sharedassets0.assets").c_str(), 0, kSceneLoadFirstScene));
    EXPECT_EQ(nullptr, InstanceIDMapFind(idleID));
    EXPECT_EQ(used, InstanceIDMapFind(used->GetInstanceID()));
    pool.ReleaseTempBuffer(used);
    GetGraphicsCaps() = saved;
    if (ownsPool)
        DestroyRenderBufferManager();
}

namespace
{
// Counts the audio module's scene-unload calls and whether the scene's objects were still there.
class SceneUnloadAudio : public SilentAudio
{
public:
    void VideoTexturesBeforeSceneUnload() override
    {
        ++calls;
        objectStillThere = InstanceIDMapFind(watchedID) != nullptr;
    }
    int32_t watchedID = 0;
    int calls = 0;
    bool objectStillThere = false;
};
}

TEST(SceneLoad, SingleVsAdditive)
{
    SceneFiles files;
    // Scene 1 holds two render settings; scene 2 one; scene 3 none. No shared-assets files.
    for (int64_t localID : {1, 2})
        files.Add("level1", StandInType(104), localID);
    files.Write("level1");
    files.Add("level2", StandInType(104), 1);
    files.Write("level2");
    files.Add("level3", StandInType(157), 1);
    files.Write("level3");
    files.StartPlayer();

    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* base = scenes.CreateAndActivateEmptyScene();
    if (scenes.GetActiveScene() != base)
        scenes.SetActiveScene(base);
    GameObject* runtimeRoot = MakeRuntimeRoot();
    const int32_t runtimeRootID = runtimeRoot->GetInstanceID();
    GameObject* kept = MakeRuntimeRoot();
    ASSERT_TRUE(scenes.DontDestroyOnLoad(kept));
    GameObject* keptHidden = MakeRuntimeRoot();
    keptHidden->SetHideFlags(Object::kHideFlagDontSave);
    ASSERT_TRUE(scenes.DontDestroyOnLoad(keptHidden));
    Object* currentRender = GetManagerPtrFromContext(kRenderSettings);

    // Additive, activation withheld: progress stops at 0.9; the per-scene managers stay.
    Scene* additive = nullptr;
    LoadSceneOperation* operation = scenes.LoadSceneAsyncInternal("Assets/One.scene", files.Path("level1").c_str(),
        files.Path("sharedassets1.assets").c_str(), 1, kSceneLoadAdditive, 0, false, &additive);
    operation->SetAllowSceneActivation(false);
    ASSERT_TRUE(UpdateUntil([&] { return operation->GetState() == PreloadManagerOperation::kPerformed; }));
    for (int frame = 0; frame < 3; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    EXPECT_EQ(kSceneLoading, additive->GetLoadState());
    {
        LogCapture log;
        operation->SetAllowSceneActivation(true);
        ASSERT_TRUE(UpdateUntil([&] { return operation->IsDone(); }));
        EXPECT_EQ(std::vector<std::string>{"Multiple managers are loaded of type: RenderSettingsStandIn"}, log.Errors());
    }
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
    operation->Release();
    EXPECT_EQ(kSceneLoaded, additive->GetLoadState());
    EXPECT_GT(additive->GetLevelManagerID(1), 0);
    EXPECT_EQ(currentRender, GetManagerPtrFromContext(kRenderSettings));
    EXPECT_EQ(base, scenes.GetActiveScene());
    EXPECT_EQ(runtimeRoot, InstanceIDMapFind(runtimeRootID));

    // Single: every other loaded scene is unloaded (hook for each), a scene still loading stays,
    // runtime objects go, objects of the kept scene stay with their flags as they were.
    const int32_t baseHandle = base->GetHandle();
    const int32_t additiveHandle = additive->GetHandle();
    // The input state starts over: the touches of the frame before the load are gone.
    TouchRecord touch = {};
    PublishFrameTouches(&touch, 1);
    ASSERT_EQ(1u, GetTouchCount());
    s_UnloadedScenes.clear();
    GlobalCallbacks::Get().afterSceneUnloaded.Register(&RecordUnloadedScene);
    SceneUnloadAudio audio;
    audio.watchedID = runtimeRootID;
    SetIAudio(&audio);
    Scene* single = nullptr;
    LoadSceneOperation* singleOperation = scenes.LoadSceneAsyncInternal("Assets/Two.scene", files.Path("level2").c_str(),
        files.Path("sharedassets2.assets").c_str(), 2, kSceneLoadSingle, 0, false, &single);
    Scene* loading = nullptr;
    LoadSceneOperation* later = scenes.LoadSceneAsyncInternal("Assets/Three.scene", files.Path("level3").c_str(),
        files.Path("sharedassets3.assets").c_str(), 3, kSceneLoadAdditive, 0, false, &loading);
    later->SetAllowSceneActivation(false);
    ASSERT_TRUE(UpdateUntil([&] { return singleOperation->IsDone(); }));
    GlobalCallbacks::Get().afterSceneUnloaded.Unregister(&RecordUnloadedScene);
    SetIAudio(nullptr);
    EXPECT_EQ(1, audio.calls) << "the audio module hears of the single load once";
    EXPECT_TRUE(audio.objectStillThere) << "before the loaded scenes are destroyed";

    EXPECT_NE(s_UnloadedScenes.end(), std::find(s_UnloadedScenes.begin(), s_UnloadedScenes.end(), baseHandle));
    EXPECT_NE(s_UnloadedScenes.end(), std::find(s_UnloadedScenes.begin(), s_UnloadedScenes.end(), additiveHandle));
    EXPECT_EQ(nullptr, scenes.GetSceneByHandle(baseHandle));
    EXPECT_EQ(nullptr, scenes.GetSceneByHandle(additiveHandle));
    EXPECT_EQ(single, scenes.GetSceneByHandle(single->GetHandle()));
    EXPECT_EQ(kSceneLoaded, single->GetLoadState());
    EXPECT_EQ(single, scenes.GetActiveScene());
    EXPECT_EQ(loading, scenes.GetSceneByHandle(loading->GetHandle()));
    EXPECT_EQ(kSceneLoading, loading->GetLoadState());
    EXPECT_EQ(single->GetLevelManager(kRenderSettings), GetManagerPtrFromContext(kRenderSettings));
    EXPECT_GT(single->GetLevelManagerID(1), 0);
    EXPECT_EQ(nullptr, InstanceIDMapFind(runtimeRootID));
    EXPECT_EQ(kept, InstanceIDMapFind(kept->GetInstanceID()));
    EXPECT_EQ(0u, kept->GetHideFlags() & Object::kHideFlagDontSave);
    EXPECT_EQ(keptHidden, InstanceIDMapFind(keptHidden->GetInstanceID()));
    EXPECT_NE(0u, keptHidden->GetHideFlags() & Object::kHideFlagDontSave);
    EXPECT_EQ(0u, GetTouchCount());
    singleOperation->Release();

    later->SetAllowSceneActivation(true);
    ASSERT_TRUE(UpdateUntil([&] { return later->IsDone(); }));
    later->Release();
    EXPECT_EQ(kSceneLoaded, loading->GetLoadState());
    DestroyObjectHighLevel(kept);
    DestroyObjectHighLevel(keptHidden);
}

// A scene whose own file, or whose shared-assets file that is there, cannot be read: the load
// logs which file, reports failure and leaves the world as it was (a replacing load destroys
// nothing, the scene is neither activated nor kept).
TEST(SceneLoad, UnreadableFilesFailTheLoad)
{
    enum FileState { kMissing, kWhole, kTruncated };
    struct Row
    {
        const char* name;
        FileState level;
        FileState sharedAssets;
        bool asynchronous;
        const char* unreadable;
    } rows[] = {
        {"missing level", kMissing, kMissing, false, "level"},
        {"missing level, asynchronous", kMissing, kWhole, true, "level"},
        {"truncated level", kTruncated, kMissing, false, "level"},
        {"truncated shared assets", kWhole, kTruncated, false, "sharedassets"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SceneFiles files;
        if (row.level != kMissing)
        {
            GameObject* gameObject = static_cast<GameObject*>(files.Add("level", TypeOf<GameObject>(), 1));
            gameObject->AddComponentInternal(static_cast<Transform*>(files.Add("level", TypeOf<Transform>(), 2)));
            files.Write("level");
        }
        if (row.sharedAssets != kMissing)
        {
            files.Add("sharedassets", StandInType(28), 1);
            files.Write("sharedassets");
        }
        for (const auto& [name, state] : {std::pair<const char*, FileState>{"level", row.level}, {"sharedassets", row.sharedAssets}})
        {
            if (state == kTruncated)
            {
                ASSERT_EQ(0, truncate(files.Path(name).c_str(), 20)) << name;
            }
        }
        files.StartPlayer();

        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        if (scenes.GetActiveScene() == nullptr)
            scenes.CreateAndActivateEmptyScene();
        Scene* active = scenes.GetActiveScene();
        const int32_t runtimeRootID = MakeRuntimeRoot()->GetInstanceID();
        const size_t scenesBefore = scenes.GetSceneCount();
        const size_t gameObjectsBefore = CountObjects(TypeOf<GameObject>());

        LogCapture log;
        if (row.asynchronous)
        {
            LoadSceneOperation* operation = scenes.LoadSceneAsyncInternal("Assets/Broken.scene", files.Path("level").c_str(),
                files.Path("sharedassets").c_str(), 4, kSceneLoadSingle, 0, false);
            ASSERT_TRUE(UpdateUntil([&] { return operation->IsDone(); }));
            EXPECT_TRUE(operation->HasFailed());
            EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
            operation->Release();
            GetPreloadManager().CompleteAllNow(); // the unused-asset collection a replacing load queues
        }
        else
        {
            EXPECT_EQ(nullptr, scenes.LoadScene("Assets/Broken.scene", files.Path("level").c_str(), files.Path("sharedassets").c_str(), 4,
                                   kSceneLoadSingle));
        }
        EXPECT_TRUE(log.Contains("Scene 'Broken' couldn't be loaded because its file '" + files.Path(row.unreadable) + "' cannot be read."))
            << (log.Errors().empty() ? "no error" : log.Errors()[0]);

        EXPECT_EQ(scenesBefore, scenes.GetSceneCount());
        EXPECT_TRUE(scenes.GetLoadingScenes().empty());
        EXPECT_EQ(active, scenes.GetActiveScene());
        EXPECT_NE(nullptr, InstanceIDMapFind(runtimeRootID)) << "the current world was torn down";
        EXPECT_EQ(gameObjectsBefore, CountObjects(TypeOf<GameObject>())) << "objects of the scene file were loaded";
        DestroyObjectHighLevel(InstanceIDMapFind(runtimeRootID));
    }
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

TEST(SceneManager, RootListKeepsItsOrderAsRootsLeave)
{
    RegisterStartupTestClasses();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* scene = scenes.CreateEmptyScene();
    Scene* other = scenes.CreateEmptyScene();
    std::vector<Transform*> t;
    for (int i = 0; i < 7; ++i)
        t.push_back(ProduceObject<Transform>());
    auto rootsOf = [&](const Scene& s) {
        std::vector<Transform*> roots;
        for (Transform* root : s.GetRoots())
            roots.push_back(root);
        EXPECT_EQ(roots.size(), s.GetRoots().size());
        EXPECT_EQ(roots.empty(), s.GetRoots().empty());
        if (!roots.empty())
        {
            EXPECT_EQ(roots.front(), s.GetRoots().front());
            EXPECT_EQ(roots.back(), s.GetRoots().back());
        }
        // The walk from the back names the same roots and ends past the first.
        for (size_t steps = 0; steps < roots.size(); ++steps)
        {
            const ListNode<Transform>* node = s.GetRoots().NodeFromBack(steps);
            EXPECT_EQ(roots[roots.size() - 1 - steps], node != nullptr ? node->GetData() : nullptr) << steps;
        }
        EXPECT_EQ(nullptr, s.GetRoots().NodeFromBack(roots.size()));
        EXPECT_EQ(nullptr, s.GetRoots().NodeFromBack(roots.size() + 3));
        return roots;
    };
    for (int i = 0; i < 5; ++i)
        scene->AddRootTransform(*t[i]);
    // Middle, front and back leave; the others keep their order.
    Scene::RemoveRootTransform(*t[2]);
    Scene::RemoveRootTransform(*t[0]);
    Scene::RemoveRootTransform(*t[4]);
    EXPECT_EQ((std::vector<Transform*>{t[1], t[3]}), rootsOf(*scene));
    EXPECT_EQ(nullptr, t[2]->GetRootScene());
    // Removing twice and adding a root again change nothing; a returning root goes last.
    Scene::RemoveRootTransform(*t[2]);
    scene->AddRootTransform(*t[1]);
    other->AddRootTransform(*t[3]);
    scene->AddRootTransform(*t[0]);
    EXPECT_EQ((std::vector<Transform*>{t[1], t[3], t[0]}), rootsOf(*scene));
    EXPECT_EQ(scene, t[3]->GetRootScene());

    other->AddRootTransform(*t[5]);
    other->AddRootTransform(*t[6]);
    other->SpliceRootsInto(*scene);
    EXPECT_TRUE(rootsOf(*other).empty());
    EXPECT_EQ((std::vector<Transform*>{t[1], t[3], t[0], t[5], t[6]}), rootsOf(*scene));
    // A destroyed root leaves its list.
    DestroySingleObject(t[3]);
    EXPECT_EQ((std::vector<Transform*>{t[1], t[0], t[5], t[6]}), rootsOf(*scene));

    scene->DetachAllRoots();
    EXPECT_TRUE(rootsOf(*scene).empty());
    for (Transform* transform : {t[0], t[1], t[5], t[6]})
        EXPECT_EQ(nullptr, transform->GetRootScene());
    scene->AddRootTransform(*t[6]);
    EXPECT_EQ((std::vector<Transform*>{t[6]}), rootsOf(*scene));
    for (int i : {0, 1, 2, 4, 5, 6})
        DestroySingleObject(t[i]);
    EXPECT_TRUE(rootsOf(*scene).empty());
    EXPECT_TRUE(scenes.RemoveScene(other));
    EXPECT_TRUE(scenes.RemoveScene(scene));
}

// An unload hands its roots' objects to the deletion thread in shared batches of 256, not a
// batch per root; every object has left the registry when the unload returns.
TEST(SceneManager, UnloadedRootsShareDeletionBatches)
{
    RegisterStartupTestClasses();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* kept = scenes.CreateEmptyScene();
    Scene* scene = scenes.CreateEmptyScene();
    std::vector<int32_t> ids;
    for (int i = 0; i < 300; ++i)
    {
        GameObject* gameObject = ProduceObject<GameObject>();
        gameObject->Reset();
        AddComponent(*gameObject, TypeOf<Transform>());
        Transform& transform = *gameObject->QueryTransform();
        Scene::RemoveRootTransform(transform);
        scene->AddRootTransform(transform);
        ids.push_back(gameObject->GetInstanceID());
        ids.push_back(transform.GetInstanceID());
    }
    StartBatchDeleteObjects();
    const size_t before = GetBatchDeleteObjectsBatchCount();
    EXPECT_TRUE(scenes.UnloadScene(scene, 1));
    // 600 objects: 256, 256 and 88.
    EXPECT_EQ(3u, GetBatchDeleteObjectsBatchCount() - before);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, InstanceIDMapFind(id));
    StopBatchDeleteObjects();
    EXPECT_TRUE(scenes.RemoveScene(kept));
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
    kept->SetHideFlags(Object::kHideFlagDontUnloadUnusedAsset);
    // A preload list kept alive does not keep its assets alive.
    PreloadData* preload = ProduceObject<PreloadData>();
    preload->SetHideFlags(Object::kHideFlagDontUnloadUnusedAsset);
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

// The main thread never waits behind the loading thread: while that thread holds the integration
// lock, integration gives up for the frame (a blocking wait here would never return).
TEST(SceneLoad, IntegrationGivesWayToTheLoadingThreadsLock)
{
    SceneFiles files;
    files.Add("assets", StandInType(28), 1);
    files.Write("assets");
    files.StartPlayer();
    const int32_t textureID = files.InstanceID("assets", 1);

    LoadOperation* operation = KESTU_NEW(LoadOperation, MemLabelIdentifier::File, MemLabelIdentifier::File);
    operation->GetObjectsToLoad().push_back(textureID);
    operation->Perform();
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());

    struct Holder
    {
        Semaphore locked;
        Semaphore release;
    } holder;
    Thread loadingThread;
    loadingThread.Run(
        [](void* data) -> void* {
            Holder& self = *static_cast<Holder*>(data);
            PersistentManager& manager = GetPersistentManager();
            while (!manager.TryLockIntegrationMutex())
                Thread::Sleep(0.001);
            self.locked.Signal();
            self.release.WaitForSignal();
            manager.IntegrateObjectAndUnlockIntegrationMutex(0); // integrates nothing, unlocks
            return nullptr;
        },
        &holder);
    holder.locked.WaitForSignal();
    EXPECT_FALSE(operation->IntegrateTimeSliced(1000));
    EXPECT_EQ(nullptr, InstanceIDMapFind(textureID)) << "integrated under the loading thread's lock";
    holder.release.Signal();
    loadingThread.WaitForExit(false);

    EXPECT_TRUE(operation->IntegrateTimeSliced(1000));
    EXPECT_NE(nullptr, InstanceIDMapFind(textureID));
    operation->IntegrateMainThread();
    operation->Release();
}
