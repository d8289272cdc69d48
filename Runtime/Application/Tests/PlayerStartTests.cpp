#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"

using filetest::WriteWholeFile;

namespace
{
class PlayerStart : public filetest::FreshFileSystemTest
{
protected:
    // The builder's minimal content in the test's data folder, loose or packed.
    void BuildContent(int32_t archiveCompression = -1)
    {
        ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path());
        settings.archiveCompression = archiveCompression;
        ASSERT_TRUE(BuildPlayerContent(settings));
    }
    std::string Archive() const { return m_Temp / "data.kestu3d"; }

    // The first bytes of a file read through the file system, and the handler that opened it.
    static std::string ReadStart(const std::string& path, std::string* handler)
    {
        FileAccessor accessor;
        if (!accessor.Open(path.c_str(), kFileRead, 0))
            return "<not opened>";
        *handler = accessor.GetEntry().GetOwner()->GetName();
        char buffer[32];
        uint64_t actual = 0;
        accessor.Read(sizeof(buffer), buffer, &actual);
        return std::string(buffer, size_t(actual));
    }
};
} // namespace

// The sample's start on the data folder packed into "data.kestu3d": both stages and the first
// scene come out of the archive alone.
TEST_F(PlayerStart, FromArchive)
{
    struct Variant
    {
        const char* name;
        int32_t compression;
    };
    const Variant variants[] = {{"LZ4 blocks", kCompressionLz4}, {"one sequential LZMA block", kCompressionLzma}};
    for (const Variant& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        DestroyFileSystem();
        CreateFileSystem();
        BuildContent(variant.compression);
        playertest::PlayerShutdownScope shutdown;
        LogCollector quiet(LogCollector::kQuietConsole);
        filetest::ConsoleCapture console;
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
        EXPECT_EQ(console.Text(), "Loading player data from " + Archive() + "\n");

        // "globalgamemanagers" is only inside the archive: the chain's archive handler serves it,
        // by full path and relative to the data folder, and the early managers came from it.
        for (const char* name : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"})
            EXPECT_FALSE(filetest::PathExists(m_Temp / name)) << name;
        EXPECT_NE(nullptr, GetManagerPtrFromContext(kPlayerSettings));
        std::string handler;
        ReadStart(m_Temp / "globalgamemanagers", &handler);
        EXPECT_EQ(handler, "Archive");
        EXPECT_GT(GetFileLengthAtPath("level0"), 0u);

        GfxDeviceRecorderScope recorder;
        ASSERT_NE(nullptr, InitializeGfxDevice());
        ASSERT_TRUE(PlayerInitEngineGraphics());
        EXPECT_EQ(nullptr, StartFirstSceneLoad(false));
        Scene* scene = GetRuntimeSceneManager().GetActiveScene();
        ASSERT_NE(nullptr, scene);
        ASSERT_EQ(1u, scene->GetRoots().size());
        EXPECT_STREQ("Root", scene->GetRoots().front()->GetGameObject().GetName());
    }
}

TEST_F(PlayerStart, DamagedOrMissingArchive)
{
    struct Case
    {
        const char* name;
        const char* archive;     // null: none
        bool looseManagers;      // "globalgamemanagers" in the folder itself
        bool expected;
        const char* console;     // %s: the archive path, %d: the data folder
    };
    const Case cases[] = {
        {"no archive", nullptr, true, true, ""},
        {"damaged archive, loose files", "KestuFS\0garbage", true, true,
            "Loading player data from %s\n*Failed to install Player data archive: %s!\n"},
        {"damaged archive, nothing loose", "KestuFS\0garbage", false, false,
            "Loading player data from %s\n*Failed to install Player data archive: %s!\nNo GlobalGameManagers file was found at %d, quitting player!\n"},
        {"no archive, nothing loose", nullptr, false, false, "No GlobalGameManagers file was found at %d, quitting player!\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyFileSystem();
        CreateFileSystem();
        remove(Archive().c_str());
        remove((m_Temp / "globalgamemanagers").c_str());
        // The builder removes an archive it finds: the loose files come first.
        if (c.looseManagers)
            playertest::WritePlayerDataOrFail(m_Temp.Path());
        if (c.archive != nullptr)
            WriteWholeFile(Archive(), std::string(c.archive, 15));
        playertest::PlayerShutdownScope shutdown;
        filetest::ConsoleCapture console;
        EXPECT_EQ(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()), c.expected);

        // The expected lines in order; "*" stands for the reader's own report in between.
        std::string expected = c.console;
        for (std::string::size_type at; (at = expected.find("%s")) != std::string::npos;)
            expected.replace(at, 2, Archive());
        for (std::string::size_type at; (at = expected.find("%d")) != std::string::npos;)
            expected.replace(at, 2, m_Temp.Path());
        const std::string& text = console.Text();
        const std::string::size_type star = expected.find('*');
        if (star == std::string::npos)
        {
            EXPECT_EQ(text, expected);
        }
        else
        {
            EXPECT_EQ(text.substr(0, star), expected.substr(0, star)) << text;
            const std::string tail = expected.substr(star + 1);
            ASSERT_GE(text.size(), tail.size()) << text;
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
            EXPECT_NE(text.find("Unable to read header from archive file: " + Archive()), std::string::npos) << text;
        }
        if (c.looseManagers)
        {
            std::string handler;
            ReadStart(m_Temp / "globalgamemanagers", &handler);
            EXPECT_EQ(handler, "Local");
        }
    }
}

// The early step on the builder's content fills the six early slots and says nothing.
TEST_F(PlayerStart, NoGraphics)
{
    BuildContent();
    playertest::PlayerShutdownScope shutdown;
    filetest::ConsoleCapture console;
    ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
    for (int32_t slot : {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings, kRuntimeInitializeOnLoadManager})
        EXPECT_NE(nullptr, GetManagerPtrFromContext(slot)) << "slot " << slot;
    // The rest waits for the second stage.
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kTimeManager));
    EXPECT_EQ("", console.Text());
}

namespace
{
int s_PlayerStartExitCode = -1;
void RecordPlayerStartExit(int code)
{
    s_PlayerStartExitCode = code;
}
}

// Content the player refuses, each with its exact report.
TEST_F(PlayerStart, Negative)
{
    struct Case
    {
        const char* name;
        const char* removed;        // a file deleted after the build, or null
        bool inputManagerAt11;      // local ID 11 holds an InputManager
        const char* buildVersion;   // the build settings' layout version, or null
        int stage;                  // the stage that fails (0: none)
        const char* console;        // %s: the data folder
        const char* error;          // the one logged error checked, or null
        int exitCode;               // asked of the process, or -1
    };
    const Case cases[] = {
        {"no globalgamemanagers", "globalgamemanagers", false, nullptr, 1, "No GlobalGameManagers file was found at %s, quitting player!\n", nullptr, -1},
        {"InputManager in the build settings' place", nullptr, true, nullptr, 1,
            "PlayerInitEngineNoGraphics settings: Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or "
            "built with mismatching\r\neditor and platform support versions.\n",
            nullptr, -1},
        {"no globalgamemanagers.assets", "globalgamemanagers.assets", false, nullptr, 2,
            "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n", nullptr, -1},
        {"build settings of 1.6.0", nullptr, false, "1.6.0", 0, "", "Incompatible build settings.", 1},
    };
    SetProcessExitHook(&RecordPlayerStartExit);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path());
        if (c.inputManagerAt11)
            settings.slotTypes[kBuildSettings] = TypeOf<InputManager>();
        settings.buildSettingsVersion = c.buildVersion;
        ASSERT_TRUE(BuildPlayerContent(settings));
        if (c.removed != nullptr)
        {
            ASSERT_EQ(0, remove((m_Temp / c.removed).c_str()));
        }
        std::string expected = c.console;
        if (expected.find("%s") != std::string::npos)
            expected.replace(expected.find("%s"), 2, m_Temp.Path());

        s_PlayerStartExitCode = -1;
        playertest::PlayerShutdownScope shutdown;
        LogCollector log(LogCollector::kQuietConsole);
        filetest::ConsoleCapture console;
        const bool first = PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str());
        EXPECT_EQ(c.stage != 1, first);
        if (first)
        {
            GfxDeviceRecorderScope recorder;
            ASSERT_NE(nullptr, InitializeGfxDevice());
            EXPECT_EQ(c.stage != 2, PlayerInitEngineGraphics());
        }
        const std::string text = console.Text();
        // Stage two's own lines come before its failure.
        ASSERT_GE(text.size(), expected.size()) << text;
        EXPECT_EQ(expected, text.substr(text.size() - expected.size())) << text;
        EXPECT_EQ(c.exitCode, s_PlayerStartExitCode);
        if (c.error != nullptr)
        {
            const std::vector<std::string> errors = log.MessagesOf({LogTypeError});
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(c.error, errors.front());
        }
    }
    SetProcessExitHook(nullptr);
}

// The sample's first scene, from files with type trees and from files without them whose
// version text ends in "\n2" (read with the running layout). The behaviour names its script in
// "globalgamemanagers.assets", whose stored form carries the assembly name.
TEST_F(PlayerStart, FirstScene)
{
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "type trees" : "no type trees, version \"...\\n2\"");
        ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path(), kContentPresetSample);
        settings.typeTrees = typeTrees;
        settings.engineVersion = typeTrees ? nullptr : "content builder\n2";
        // The sample's script starts the builder's managed runtime: the tool builds it apart.
        ASSERT_TRUE(BuildPlayerContentWithTool(settings, KESTU_CONTENT_BUILD_TOOL));

        playertest::PlayerShutdownScope shutdown;
        LogCollector log(LogCollector::kQuietConsole);
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
        playertest::UseBuiltinResourcesOf(m_Temp.Path());
        GfxDeviceRecorderScope recorder;
        ASSERT_NE(nullptr, InitializeGfxDevice());
        ASSERT_TRUE(PlayerInitEngineGraphics());
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        scenes.CreateAndActivateEmptyScene();
        EXPECT_EQ(nullptr, LoadFirstScene(false));

        Scene* scene = scenes.GetActiveScene();
        ASSERT_NE(nullptr, scene);
        EXPECT_EQ(scene, scenes.GetSceneByBuildIndex(0));
        EXPECT_EQ(kSceneLoaded, scene->GetLoadState());
        ASSERT_EQ(1u, scene->GetRoots().size());
        Transform* transform = scene->GetRoots().front();
        GameObject& root = transform->GetGameObject();
        EXPECT_STREQ("Sample", root.GetName());
        EXPECT_TRUE(root.IsActive());
        EXPECT_EQ(transform, root.QueryTransform());
        ASSERT_EQ(2, root.GetComponentCount());
        Kestu::Component& component = root.GetComponentAtIndex(1);
        ASSERT_TRUE(component.Is<MonoBehaviour>());
        const MonoScript* script = static_cast<MonoBehaviour&>(component).GetScript();
        ASSERT_NE(nullptr, script);
        EXPECT_EQ("SampleBehaviour", std::string(script->GetScriptClassName().c_str()));
        EXPECT_EQ("", std::string(script->GetNameSpace().c_str()));
        EXPECT_EQ("Assembly-CSharp.dll", std::string(script->GetAssemblyName().c_str()));

        // The scripting tables' own lookups report what this binary's managed side lacks (it
        // starts no managed runtime); nothing else may fail.
        for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        {
            const bool scriptingLookup = error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null";
            EXPECT_TRUE(scriptingLookup) << error;
        }
    }
}

// A first scene whose shared assets hold a streamed texture, with a quality level whose upload
// time slice is 0: frames never run the upload, so the completion that must end now drives it
// through the texture's post-load. The steps of a synchronous completion are bounded here, so
// a completion that waits for frames fails instead of hanging.
TEST_F(PlayerStart, AStreamedTextureCompletesWithoutAnUploadTimeSlice)
{
    const std::string description = m_Temp / "streamed.json";
    filetest::WriteWholeFile(description, R"({
        "settings": {"QualitySettings": {"m_CurrentQuality": 0, "m_QualitySettings": [{"name": "No slice", "asyncUploadTimeSlice": 0}]}},
        "assets": [{"name": "Streamed", "class": "Texture2D",
            "texture": {"width": 4, "height": 4, "readable": false, "streamed": true, "colors": [[1, 2, 3, 4], [5, 6, 7, 8]]}}],
        "scenes": [{"name": "S"}]
    })");
    ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path());
    settings.descriptionFiles = {description};
    ASSERT_TRUE(BuildPlayerContent(settings));

    playertest::PlayerShutdownScope shutdown;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
    playertest::UseBuiltinResourcesOf(m_Temp.Path());
    GfxDeviceRecorderScope recorder;
    ASSERT_NE(nullptr, InitializeGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    ASSERT_EQ(0, GetQualitySettings().GetCurrent().asyncUploadTimeSlice);
    GetRuntimeSceneManager().CreateAndActivateEmptyScene();
    GfxDeviceRecorderScope::Device()->ClearLines();
    AsyncOperation* operation = LoadFirstScene(true);
    ASSERT_NE(nullptr, operation);
    for (int step = 0; step < 2000 && !operation->IsDone(); ++step)
    {
        GetPreloadManager().IntegrateNextOperation(PreloadManager::kCompletingNow, 16);
        Thread::Sleep(0.001);
    }
    const bool done = operation->IsDone();
    if (!done)
    {
        // Uploads run with a slice, so that the shutdown can finish the load.
        AsyncUploadBufferSettings staging;
        for (int step = 0; step < 2000 && !operation->IsDone(); ++step)
        {
            GetAsyncUploadManager().ProcessUploads(*GetGfxDevice(), 100, staging);
            GetPreloadManager().IntegrateNextOperation(PreloadManager::kCompletingNow, 16);
            Thread::Sleep(0.001);
        }
    }
    operation->Release();
    ASSERT_TRUE(done) << "the load waited for an upload that no frame runs";

    dynamic_array<int32_t> textures(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<Texture2D>(), textures, false);
    const Texture2D* streamed = nullptr;
    for (int32_t id : textures)
        if (const Texture2D* texture = static_cast<const Texture2D*>(InstanceIDMapFind(id)); texture != nullptr && std::string(texture->GetName()) == "Streamed")
            streamed = texture;
    ASSERT_NE(nullptr, streamed);
    EXPECT_TRUE(streamed->IsUploaded());
    EXPECT_TRUE(streamed->IsAsyncUploadDone());
    const std::vector<std::string> calls = GfxDeviceRecorderScope::Device()->GetCallNames();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "UploadTexture2D"));
    // The scripting tables' own lookups report what this binary's managed side lacks.
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}
