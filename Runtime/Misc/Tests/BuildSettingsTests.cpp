#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Testing/LogMessages.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using namespace startuptest;

namespace
{
// A build settings object for one test.
class ScopedBuildSettings
{
public:
    ScopedBuildSettings()
    {
        RegisterStartupTestClasses();
        m_Settings = ProduceObject<BuildSettings>();
    }
    ~ScopedBuildSettings() { DestroySingleObject(m_Settings); }
    ScopedBuildSettings(const ScopedBuildSettings&) = delete;
    ScopedBuildSettings& operator=(const ScopedBuildSettings&) = delete;

    BuildSettings& operator*() const { return *m_Settings; }
    BuildSettings* operator->() const { return m_Settings; }

private:
    BuildSettings* m_Settings;
};

struct StoredClassHash
{
    int32_t classID;
    uint64_t first;
    uint64_t second;
};

struct StoredLayout
{
    std::vector<std::string> scenes;
    std::string version = "5.0.0a1";
    std::vector<StoredClassHash> classHashes;
    std::vector<StoredClassHash> scriptHashes; // classID unused
    std::vector<int32_t> graphicsAPIs;
};

// The layout form, field by field as the data is defined.
std::vector<uint8_t> LayoutBytes(const StoredLayout& layout)
{
    Bytes bytes;
    bytes.Strings(layout.scenes).Align();
    bytes.Strings({"libPlugin.a"}).Align();
    bytes.Strings({"Oculus", "None"}).Align();
    bytes.Strings({"tag"}).Align();
    bytes.UInt(0x11111111).UInt(0x22222222).UInt(0x33333333).UInt(0x44444444);
    for (uint8_t flag : {1, 0, 1, 0, 1, 0, 1})
        bytes.Byte(flag);
    bytes.Align();
    bytes.String(layout.version);
    bytes.String("token");
    bytes.Int(int32_t(layout.classHashes.size()));
    for (const StoredClassHash& entry : layout.classHashes)
        bytes.Int(entry.classID).Hash(entry.first, entry.second);
    bytes.Int(int32_t(layout.scriptHashes.size()));
    for (const StoredClassHash& entry : layout.scriptHashes)
        bytes.Hash(entry.first, entry.second).Hash(entry.second, entry.first);
    bytes.Int(int32_t(layout.graphicsAPIs.size()));
    for (int32_t api : layout.graphicsAPIs)
        bytes.Int(api);
    return bytes.Align().data;
}

void EchoErrorsToStderr(const LogEntry& entry, LogType type, bool)
{
    if (type == LogTypeError)
        std::fprintf(stderr, "%s\n", entry.message);
}

// The data of an older player: m_Version left out, class IDs stored as "int".
struct OlderBuildSettings
{
    struct ClassHash
    {
        int32_t classID;
        Hash128 hash;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(classID, "first");
            SerializedHash128 fields{hash};
            transfer.Transfer(fields, "second");
        }
    };

    dynamic_array<basic_string> scenes;
    bool withVersion = false;
    basic_string version;
    dynamic_array<ClassHash> runtimeClassHashes;

    static const char* GetTypeString() { return "BuildSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(scenes, "scenes");
        transfer.Align();
        if (withVersion)
            transfer.Transfer(version, "m_Version");
        transfer.TransferWithTypeString(runtimeClassHashes, "runtimeClassHashes", "map");
    }
};
}

TEST(BuildSettingsVersion, DataOlderThanTheLayoutEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row
    {
        const char* version;
        bool compatible;
    };
    const Row rows[] = {{"5.0.0a1", true}, {"6.0.0", true}, {"5.0.1a0", true}, {"5.0.0a0", false}, {"4.9.9", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        StoredLayout layout;
        layout.version = row.version;
        const std::vector<uint8_t> bytes = LayoutBytes(layout);
        if (row.compatible)
        {
            LogCapture log;
            ScopedBuildSettings settings;
            EXPECT_TRUE(ReadLayout(bytes, *settings));
            EXPECT_EQ(row.version, std::string(settings->GetVersion().c_str()));
            EXPECT_TRUE(log.Errors().empty());
        }
        else
        {
            EXPECT_EXIT(
                {
                    LogCapture quiet;
                    GlobalCallbacks::Get().logMessage.Register(&EchoErrorsToStderr);
                    ScopedBuildSettings settings;
                    ReadLayout(bytes, *settings);
                },
                testing::ExitedWithCode(1), "^Incompatible build settings\\.\n$");
        }
    }
}

TEST(BuildSettingsVersion, ExitGoesThroughTheEngineHookAndTheReadCompletes)
{
    static int s_ExitCode = -1;
    SetProcessExitHook([](int code) { s_ExitCode = code; });
    StoredLayout layout;
    layout.version = "4.9.9";
    layout.graphicsAPIs = {16};
    {
        LogCapture log;
        ScopedBuildSettings settings;
        // A host whose hook returns still gets a fully read object.
        EXPECT_TRUE(ReadLayout(LayoutBytes(layout), *settings));
        EXPECT_EQ(1, s_ExitCode);
        EXPECT_EQ(std::vector<std::string>{"Incompatible build settings."}, log.Errors());
        ASSERT_EQ(1u, settings->GetGraphicsAPIs().size());
        EXPECT_EQ(kBuildGraphicsAPIMetal, settings->GetGraphicsAPIs()[0]);
    }
    SetProcessExitHook(nullptr);
}

TEST(BuildSettingsVersion, StoredTreeWithoutVersionKeepsTheDefaultAndFails)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegisterStartupTestClasses();
    for (bool withVersion : {true, false})
    {
        SCOPED_TRACE(withVersion);
        OlderBuildSettings older;
        older.withVersion = withVersion;
        older.version = "5.2.0f1";
        older.scenes.push_back(basic_string("Assets/Old.kestu"));
        older.runtimeClassHashes.push_back({12345, Hash128(3, 4)});
        older.runtimeClassHashes.push_back({1, Hash128(1, 2)});
        older.runtimeClassHashes.push_back({-1, Hash128(5, 6)});
        TypeTree tree(MemLabelIdentifier::TempAlloc);
        BuildTypeTree(older, tree);
        const std::vector<uint8_t> bytes = WriteLayout(older);
        if (withVersion)
        {
            // Stored "int" class IDs convert to class records.
            LogCapture log;
            ScopedBuildSettings settings;
            ReadWithTypeTree(tree, bytes, *settings);
            EXPECT_TRUE(log.Errors().empty());
            EXPECT_EQ("5.2.0f1", std::string(settings->GetVersion().c_str()));
            ASSERT_EQ(1u, settings->GetScenes().size());
            const dynamic_array<BuildSettings::RuntimeClassHash>& hashes = settings->GetRuntimeClassHashes();
            ASSERT_EQ(3u, hashes.size());
            EXPECT_EQ(nullptr, hashes[0].type);
            EXPECT_EQ(FindTypeByClassID(1), hashes[1].type);
            ASSERT_NE(nullptr, hashes[2].type);
            EXPECT_EQ(12345, hashes[2].type->classID);
        }
        else
        {
            EXPECT_EXIT(
                {
                    LogCapture quiet;
                    GlobalCallbacks::Get().logMessage.Register(&EchoErrorsToStderr);
                    ScopedBuildSettings settings;
                    ReadWithTypeTree(tree, bytes, *settings);
                },
                testing::ExitedWithCode(1), "^Incompatible build settings\\.\n$");
        }
    }
}

TEST(BuildSettingsLayout, DefaultsOfANewObject)
{
    ScopedBuildSettings settings;
    EXPECT_EQ("1.6.0", std::string(settings->GetVersion().c_str()));
    EXPECT_TRUE(settings->HasShadows() && settings->HasSoftShadows() && settings->HasLocalLightShadows());
    EXPECT_TRUE(settings->GetEnableDynamicBatching() && settings->IsDebugBuild() && settings->UsesOnMouseEvents());
    EXPECT_FALSE(settings->HasClusterRendering());
    EXPECT_TRUE(settings->GetBuildGUID() == GUID());
    EXPECT_TRUE(settings->GetScenes().empty());
    EXPECT_TRUE(settings->GetGraphicsAPIs().empty());
    EXPECT_EQ(MemLabelIdentifier::DynamicArray, settings->GetGraphicsAPIs().get_label());
}

TEST(BuildSettingsLayout, GoldenBytesRoundTrip)
{
    StoredLayout layout;
    layout.scenes = {"Assets/Main.kestu", "Assets/Levels/Second.kestu"};
    // Sorted as a read leaves them: no class first, then by class, then by hash.
    layout.classHashes = {{-1, 9, 9}, {1, 1, 7}, {1, 2, 0}, {141, 0xFFFFFFFFFFFFFFFFull, 0}};
    layout.scriptHashes = {{0, 5, 6}, {0, 1, 2}};
    layout.graphicsAPIs = {16, 11, 8};
    const std::vector<uint8_t> golden = LayoutBytes(layout);

    ScopedBuildSettings settings;
    ASSERT_TRUE(ReadLayout(golden, *settings));
    EXPECT_EQ(golden, WriteLayout(*settings));

    ASSERT_EQ(2u, settings->GetScenes().size());
    EXPECT_EQ("Assets/Levels/Second.kestu", std::string(settings->GetScenes()[1].c_str()));
    ASSERT_EQ(1u, settings->GetPreloadedPlugins().size());
    ASSERT_EQ(2u, settings->GetEnabledVRDevices().size());
    EXPECT_EQ("None", std::string(settings->GetEnabledVRDevices()[1].c_str()));
    ASSERT_EQ(1u, settings->GetBuildTags().size());
    EXPECT_EQ(0x33333333u, settings->GetBuildGUID().data[2]);
    EXPECT_TRUE(settings->HasShadows());
    EXPECT_FALSE(settings->HasSoftShadows());
    EXPECT_TRUE(settings->HasLocalLightShadows());
    EXPECT_FALSE(settings->GetEnableDynamicBatching());
    EXPECT_TRUE(settings->IsDebugBuild());
    EXPECT_FALSE(settings->UsesOnMouseEvents());
    EXPECT_TRUE(settings->HasClusterRendering());
    EXPECT_EQ("token", std::string(settings->GetAuthToken().c_str()));
    ASSERT_EQ(4u, settings->GetRuntimeClassHashes().size());
    EXPECT_EQ(TypeOf<BuildSettings>(), settings->GetRuntimeClassHashes()[3].type);
    ASSERT_EQ(3u, settings->GetGraphicsAPIs().size());
    EXPECT_EQ(kBuildGraphicsAPIOpenGLES2, settings->GetGraphicsAPIs()[2]);

    // The tolerant reader over the running type tree reads the same.
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*settings, tree);
    ScopedBuildSettings again;
    ReadWithTypeTree(tree, golden, *again);
    EXPECT_EQ(golden, WriteLayout(*again));
}

TEST(BuildSettingsLayout, TypeTreeNamesTheStoredTypes)
{
    ScopedBuildSettings settings;
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*settings, tree);
    struct Expected
    {
        const char* name;
        const char* type;
        int32_t byteSize; // -1: variable
        bool aligned;
    };
    const Expected fields[] = {
        {"scenes", "vector", -1, true},
        {"preloadedPlugins", "vector", -1, true},
        {"enabledVRDevices", "vector", -1, true},
        {"buildTags", "vector", -1, true},
        {"buildGUID", "GUID", 16, false},
        {"hasShadows", "bool", 1, false},
        {"hasSoftShadows", "bool", 1, false},
        {"hasLocalLightShadows", "bool", 1, false},
        {"enableDynamicBatching", "bool", 1, false},
        {"isDebugBuild", "bool", 1, false},
        {"usesOnMouseEvents", "bool", 1, false},
        {"hasClusterRendering", "bool", 1, true},
        {"m_Version", "string", -1, true},
        {"m_AuthToken", "string", -1, true},
        {"runtimeClassHashes", "map", -1, false},
        {"scriptHashes", "map", -1, false},
        {"m_GraphicsAPIs", "vector", -1, true},
    };
    TypeTreeIterator field = tree.Root().Children();
    for (const Expected& expected : fields)
    {
        SCOPED_TRACE(expected.name);
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(expected.name, field.Name());
        EXPECT_STREQ(expected.type, field.Type());
        EXPECT_EQ(expected.byteSize, field.GetNode().m_ByteSize);
        EXPECT_EQ(expected.aligned, (field.GetNode().m_MetaFlag & kTypeTreeMetaAlign) != 0);
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);

    // runtimeClassHashes: Array / data "pair" / first "Type*" (4 bytes), second "Hash128" of 16 bytes.
    TypeTreeIterator hashes = tree.Root().Children();
    while (std::string(hashes.Name()) != "runtimeClassHashes")
        hashes = hashes.Next();
    const TypeTreeIterator pair = hashes.Children().Children().Next();
    EXPECT_STREQ("pair", pair.Type());
    EXPECT_STREQ("Type*", pair.Children().Type());
    EXPECT_EQ(4, pair.Children().GetNode().m_ByteSize);
    const TypeTreeIterator hash = pair.Children().Next();
    EXPECT_STREQ("Hash128", hash.Type());
    EXPECT_EQ(16, hash.GetNode().m_ByteSize);
    EXPECT_STREQ("bytes[15]", hash.Children().Last().Name());
    EXPECT_STREQ("UInt8", hash.Children().Last().Type());
}

// A stored tree that names the GUID words "UInt32" reads them as the running layout's
// "unsigned int": the two names are one type.
TEST(BuildSettingsLayout, GuidWordsNamedUInt32AreRead)
{
    const std::vector<uint8_t> golden = LayoutBytes(StoredLayout());
    ScopedBuildSettings settings;
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*settings, tree);
    TypeTreeIterator guid = tree.Root().Children();
    while (!guid.IsNull() && std::string(guid.Name()) != "buildGUID")
        guid = guid.Next();
    ASSERT_FALSE(guid.IsNull());
    int words = 0;
    for (TypeTreeIterator word = guid.Children(); !word.IsNull(); word = word.Next(), ++words)
    {
        EXPECT_STREQ("unsigned int", word.Type());
        tree.SetType(word, "UInt32");
    }
    EXPECT_EQ(4, words);

    ScopedBuildSettings read;
    LogMessages log;
    ReadWithTypeTree(tree, golden, *read);
    EXPECT_TRUE(read->GetBuildGUID() == GUID(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u));
    EXPECT_TRUE(log.messages.empty());
}

TEST(BuildSettingsLayout, ClassHashesAreSortedScriptHashesKeepTheirOrder)
{
    StoredLayout layout;
    layout.classHashes = {{141, 0, 0}, {12345, 0, 0}, {1, 0xFFFFFFFFFFFFFFFFull, 0}, {-1, 3, 3}, {1, 1, 9}, {1, 1, 2}};
    layout.scriptHashes = {{0, 9, 9}, {0, 1, 1}, {0, 5, 5}};
    ScopedBuildSettings settings;
    ASSERT_TRUE(ReadLayout(LayoutBytes(layout), *settings));

    const dynamic_array<BuildSettings::RuntimeClassHash>& hashes = settings->GetRuntimeClassHashes();
    ASSERT_EQ(6u, hashes.size());
    // -1 has no class; an unknown ID gets a placeholder of that ID.
    EXPECT_EQ(nullptr, hashes[0].type);
    const int32_t expectedIDs[] = {1, 1, 1, 141, 12345};
    for (size_t i = 1; i < hashes.size(); ++i)
    {
        ASSERT_NE(nullptr, hashes[i].type);
        EXPECT_EQ(expectedIDs[i - 1], hashes[i].type->classID);
    }
    EXPECT_EQ(FindTypeByClassID(1), hashes[1].type);
    EXPECT_EQ(FindOrCreateUnregisteredType(12345), hashes[5].type);
    // Unsigned by the first half, then the second.
    EXPECT_EQ(2u, hashes[1].hash.hashData.u64[1]);
    EXPECT_EQ(9u, hashes[2].hash.hashData.u64[1]);
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, hashes[3].hash.hashData.u64[0]);

    const dynamic_array<BuildSettings::ScriptHash>& scripts = settings->GetScriptHashes();
    ASSERT_EQ(3u, scripts.size());
    EXPECT_EQ(9u, scripts[0].first.hashData.u64[0]);
    EXPECT_EQ(1u, scripts[1].first.hashData.u64[0]);
    EXPECT_EQ(5u, scripts[2].first.hashData.u64[0]);
    EXPECT_EQ(5u, scripts[2].second.hashData.u64[1]);
}

TEST(BuildSettingsLayout, PostLoadNamesOneLevelPerScene)
{
    const std::vector<std::vector<std::string>> cases = {{"Assets/a.kestu", "Assets/b.kestu"}, {}};
    for (const std::vector<std::string>& scenes : cases)
    {
        SCOPED_TRACE(scenes.size());
        StoredLayout layout;
        layout.scenes = scenes;
        ScopedBuildSettings settings;
        ASSERT_TRUE(ReadLayout(LayoutBytes(layout), *settings));
        settings->PostLoad(kPostLoadModeDefault);
        ASSERT_EQ(scenes.size(), settings->GetLevelNames().size());
        for (size_t i = 0; i < scenes.size(); ++i)
            EXPECT_EQ("level" + std::to_string(i), std::string(settings->GetLevelNames()[i].c_str()));
    }
}

TEST(BuildSettingsLayout, TruncatedDataReadsWithoutCrashing)
{
    StoredLayout layout;
    layout.scenes = {"Assets/a.kestu"};
    layout.classHashes = {{1, 1, 1}};
    layout.graphicsAPIs = {11};
    std::vector<uint8_t> bytes = LayoutBytes(layout);
    // A huge scene count and a cut-off tail.
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    bytes[2] = 0xFF;
    bytes[3] = 0x7F;
    bytes.resize(bytes.size() / 2);
    static int s_Exits = 0;
    SetProcessExitHook([](int) { ++s_Exits; });
    {
        LogCapture log;
        ScopedBuildSettings settings;
        EXPECT_FALSE(ReadLayout(bytes, *settings));
        EXPECT_TRUE(settings->GetScenes().empty());
        EXPECT_FALSE(log.Errors().empty());
    }
    SetProcessExitHook(nullptr);
}

TEST(BuildSettingsScenes, QueriesByIndexNameAndPath)
{
    StoredLayout layout;
    layout.scenes = {"Assets/Menu.kestu", "Assets/Levels/Main.kestu", "Assets/Other/Main.kestu", "Assets/v1.2/Boss", "Packages/Extra.kestu"};
    ScopedBuildSettings settings;
    ASSERT_TRUE(ReadLayout(LayoutBytes(layout), *settings));

    EXPECT_EQ("Assets/Levels/Main.kestu", std::string(settings->GetScenePathName(1).c_str()));
    for (int32_t outside : {-1, 5, 1000})
        EXPECT_TRUE(settings->GetScenePathName(outside).empty()) << outside;

    const struct
    {
        const char* query;
        int32_t index;
    } rows[] = {
        {"Menu", 0},
        {"Main", 1}, // the first match
        {"Boss", 3},
        {"Extra", 4},
        {"Main.kestu", -1},
        {"menu", -1},
        {"Assets/Other/Main.kestu", 2},
        {"Other/Main", 2},
        {"Levels/Main", 1},
        {"v1.2/Boss", 3},
        {"Packages/Extra.kestu", 4},
        {"Packages/Extra", -1},
        {"Levels/Main.kestu", -1},
        {"Assets/Levels/Main", -1},
        {"", -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.index, settings->GetSceneIndex(row.query)) << row.query;
}
