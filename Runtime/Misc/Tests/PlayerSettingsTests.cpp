#include <gtest/gtest.h>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/PreloadManager/GlobalGameManagersLoading.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"

using namespace startuptest;

namespace
{
const std::string kTestsFolder = DeleteLastPathNameComponent(__FILE__).c_str();

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        uint8_t buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + count);
        std::fclose(file);
    }
    return bytes;
}

// A player settings object for one test, reset to the defaults unless asked not to.
class ScopedPlayerSettings
{
public:
    explicit ScopedPlayerSettings(bool reset = true)
    {
        RegisterStartupTestClasses();
        PlayerSettings::InitializeClass();
        m_Settings = ProduceObject<PlayerSettings>();
        if (reset)
            m_Settings->Reset();
    }
    ~ScopedPlayerSettings() { DestroySingleObject(m_Settings); }
    ScopedPlayerSettings(const ScopedPlayerSettings&) = delete;
    ScopedPlayerSettings& operator=(const ScopedPlayerSettings&) = delete;

    PlayerSettings& operator*() const { return *m_Settings; }
    PlayerSettings* operator->() const { return m_Settings; }

private:
    PlayerSettings* m_Settings;
};

// Reads bytes stored with the tree into settings as the loading code does: the stored root is
// opened as the class, so that the class's former field names apply.
void ReadStored(const TypeTree& stored, const std::vector<uint8_t>& bytes, PlayerSettings& settings)
{
    std::vector<uint8_t> copy(bytes);
    copy.push_back(0);
    uint8_t* block = copy.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), copy.size());
    TypeTreeBinaryReader reader(stored.Root());
    reader.BeginReading(cacher, 0, bytes.size());
    ASSERT_NE(TypeTreeBinaryReader::kFieldNotStored, reader.BeginTransfer("Base", "PlayerSettings", nullptr, true));
    settings.Transfer(reader);
    reader.EndTransfer();
    reader.EndReading();
}

void Assign(dynamic_array<int32_t>& array, std::initializer_list<int32_t> values)
{
    array.assign(values.begin(), values.end());
}

// Fields of the settings stored under their former names.
struct FormerNames
{
    basic_string bundle = basic_string("2.5");
    int32_t screenWidth = 1280;
    bool statistics = false;

    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenWidth, "defaultWebScreenWidth");
        transfer.Transfer(bundle, "iPhoneBundleVersion");
        transfer.Align();
        transfer.Transfer(statistics, "enableHWStatistics");
    }
};

// Saves the log's stack-trace settings and puts them back.
class StackTraceTypesScope
{
public:
    StackTraceTypesScope()
    {
        for (int type = 0; type < kPlayerSettingsStackTraceTypeCount; ++type)
            m_Saved[type] = GetStackTraceLogType(LogType(type));
    }
    ~StackTraceTypesScope()
    {
        for (int type = 0; type < kPlayerSettingsStackTraceTypeCount; ++type)
            SetStackTraceLogType(LogType(type), m_Saved[type]);
    }

private:
    int32_t m_Saved[kPlayerSettingsStackTraceTypeCount];
};
} // namespace

TEST(PlayerSettings, RoundTrip)
{
    // The checked-in bytes were laid out field by field from the stored form, not by our writer.
    const std::vector<uint8_t> golden = ReadFileBytes(kTestsFolder + "/Data/PlayerSettingsDefault.bytes");
    ASSERT_EQ(576u, golden.size());

    ScopedPlayerSettings defaults;
    EXPECT_EQ(golden, WriteLayout(*defaults));

    // Read into an object that was never reset: every stored value lands.
    ScopedPlayerSettings read(false);
    ASSERT_TRUE(ReadLayout(golden, *read));
    EXPECT_EQ(golden, WriteLayout(*read));
    EXPECT_EQ(4, read->defaultScreenOrientation);
    EXPECT_EQ(std::string("public.app-category.games"), read->macAppStoreCategory.c_str());
    EXPECT_EQ(std::string("1.0"), read->bundleVersion.c_str());
    EXPECT_EQ(2.1f, read->androidMaxAspectRatio);
    EXPECT_EQ(1, read->vrSettings.daydream.maximumSupportedHeadTracking);
    EXPECT_TRUE(read->vrSettings.oculus.dashSupport);
    EXPECT_EQ(6u, read->m_StackTraceTypes.size());
    EXPECT_EQ(1u, read->m_ColorGamuts.size());
    EXPECT_TRUE(read->GetShowSplashScreen());

    // Changed values, strings and arrays among them, come back the same through both readers.
    defaults->companyName.assign("Studio");
    defaults->productGUID = GUID(1, 2, 3, 4);
    defaults->m_StackTraceTypes[3] = 0;
    defaults->preloadedAssets.push_back(PPtr<Object>(42));
    defaults->vrSettings.hololens.depthFormat = 7;
    defaults->m_SupportedAspectRatios.m_16_10 = false;
    defaults->legacyClampBlendShapeWeights = true;
    const std::vector<uint8_t> changed = WriteLayout(*defaults);
    ASSERT_TRUE(ReadLayout(changed, *read));
    EXPECT_EQ(changed, WriteLayout(*read));
    EXPECT_EQ(std::string("Studio"), read->companyName.c_str());
    ASSERT_EQ(1u, read->preloadedAssets.size());
    EXPECT_EQ(42, read->preloadedAssets[0].GetInstanceID());

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*defaults, tree);
    EXPECT_EQ(18, tree.Root().GetNode().m_Version);
    EXPECT_STREQ("productGUID", tree.Root().Children().Name());
    EXPECT_STREQ("legacyClampBlendShapeWeights", tree.Root().Children().Last().Name());
    int fields = 0;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        ++fields;
    EXPECT_EQ(111 + 17, fields) << "the splash block's fields stand in its row";
    ScopedPlayerSettings viaTree(false);
    ReadStored(tree, changed, *viaTree);
    EXPECT_EQ(changed, WriteLayout(*viaTree));
}

TEST(PlayerSettings, Consistency)
{
    ScopedPlayerSettings settings;
    const struct
    {
        int32_t stored;
        int32_t checked;
    } colorSpaces[] = {{5, 1}, {-1, 0}, {0, 0}, {1, 1}}, densities[] = {{0, 30}, {5000, 1000}, {29, 30}, {30, 30}, {480, 480}, {1000, 1000}};
    for (const auto& row : colorSpaces)
    {
        settings->m_ActiveColorSpace = row.stored;
        settings->CheckConsistency();
        EXPECT_EQ(row.checked, settings->GetColorSpace()) << row.stored;
    }
    for (const auto& row : densities)
    {
        settings->targetPixelDensity = row.stored;
        settings->CheckConsistency();
        EXPECT_EQ(row.checked, settings->targetPixelDensity) << row.stored;
    }

    const struct
    {
        std::vector<int32_t> stored;
        std::vector<int32_t> checked;
    } stackTraces[] = {
        {{0, 2, 0}, {0, 2, 0, 1, 1, 1}},
        {{2, 2, 2, 2, 2, 2, 0, 0}, {2, 2, 2, 2, 2, 2}},
        {{}, {1, 1, 1, 1, 1, 1}},
    };
    for (const auto& row : stackTraces)
    {
        settings->m_StackTraceTypes.assign(row.stored.data(), row.stored.data() + row.stored.size());
        settings->CheckConsistency();
        EXPECT_EQ(row.checked, std::vector<int32_t>(settings->m_StackTraceTypes.begin(), settings->m_StackTraceTypes.end()));
    }

    settings->xboxOnePresentImmediateThreshold = 101;
    settings->CheckConsistency();
    EXPECT_EQ(100u, settings->xboxOnePresentImmediateThreshold);
}

TEST(PlayerSettings, OlderStoredForms)
{
    ScopedPlayerSettings source;
    const ColorRGBAf oldDefault(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
    EXPECT_EQ(0.13333334f, oldDefault.r);
    source->GetSplashScreenSettings().m_SplashScreenBackgroundColor = oldDefault;
    const std::vector<uint8_t> bytes = WriteLayout(*source);

    // The old default colour of version 12 data becomes today's; from version 13 on it stays.
    for (int version : {12, 13})
    {
        TypeTree tree(MemLabelIdentifier::TempAlloc);
        BuildTypeTree(*source, tree);
        tree.GetNode(0).m_Version = uint16_t(version);
        ScopedPlayerSettings read;
        ReadStored(tree, bytes, *read);
        const ColorRGBAf expected = version == 12 ? kDefaultSplashScreenBackgroundColor : oldDefault;
        EXPECT_EQ(expected, read->GetSplashScreenSettings().m_SplashScreenBackgroundColor) << "version " << version;
    }

    // Data stored under a former field name is read into the current field.
    FormerNames former;
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(former, tree);
    ScopedPlayerSettings read;
    ReadStored(tree, WriteLayout(former), *read);
    EXPECT_EQ(std::string("2.5"), read->bundleVersion.c_str());
    EXPECT_EQ(1280, read->defaultScreenWidthWeb);
    EXPECT_FALSE(read->submitAnalytics);
}

TEST(PlayerSettings, AutoRotationAllowed)
{
    ScopedPlayerSettings settings;
    settings->allowedAutorotateToPortrait = true;
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeRight = true;
    settings->allowedAutorotateToLandscapeLeft = false;
    LogCapture errors;
    const bool expected[] = {true, false, true, false};
    for (int32_t orientation = 0; orientation < 4; ++orientation)
        EXPECT_EQ(expected[orientation], settings->GetAutoRotationAllowed(orientation)) << orientation;
    EXPECT_TRUE(errors.Errors().empty());

    for (int32_t orientation : {4, -1})
        EXPECT_FALSE(settings->GetAutoRotationAllowed(orientation));
    EXPECT_EQ((std::vector<std::string>{"orientation out of range", "orientation out of range"}), errors.Errors());
}

TEST(PlayerSettings, PostLoadSetsTheStackTraceTypesAndTheCursorComesFromTheSlot)
{
    StackTraceTypesScope restore;
    ScopedPlayerSettings settings;
    Assign(settings->m_StackTraceTypes, {0, 1, 2, 0, 1, 2});
    settings->PostLoad(kPostLoadModeLoadedFromFile);
    for (int type = 0; type < kPlayerSettingsStackTraceTypeCount; ++type)
        EXPECT_EQ(type % 3, int(GetStackTraceLogType(LogType(type)))) << type;

    // Once the classes are up, the default cursor of the settings in slot 0 is installed.
    Texture2D* texture = ProduceObject<Texture2D>();
    settings->defaultCursor = PPtr<Texture2D>(texture->GetInstanceID());
    settings->cursorHotspot = Vector2f(2.0f, 3.0f);
    Object* previous = GetManagerPtrFromContext(kPlayerSettings);
    SetManagerPtrInContext(kPlayerSettings, &*settings);
    GetCursorState().changed = false;
    PlayerSettings::PostInitializeClass();
    SetManagerPtrInContext(kPlayerSettings, previous);
    const CursorState& cursor = GetCursorState();
    EXPECT_TRUE(cursor.changed);
    EXPECT_EQ(0, cursor.mode);
    EXPECT_EQ(texture->GetInstanceID(), cursor.texture);
    EXPECT_EQ(texture->GetInstanceID(), cursor.setTexture);
    EXPECT_EQ(Vector2f(2.0f, 3.0f), cursor.hotspot);
    EXPECT_EQ(Vector2f(2.0f, 3.0f), cursor.setHotspot);
    DestroySingleObject(texture);

    // Without a texture only the record is made.
    GetCursorState().changed = false;
    SetDefaultCursor(nullptr, Vector2f(9.0f, 9.0f));
    EXPECT_FALSE(GetCursorState().changed);
}

// The engine's start-up path: the settings are the object with local identifier 1 of the global
// managers file, loaded by LoadEarlyGlobalGameManagers through the persistent manager into slot 0,
// and read there by the code that uses them.
TEST(PlayerSettings, LoadsIntoSlotZeroFromTheGlobalManagersFile)
{
    RegisterStartupTestClasses();
    PlayerSettings::InitializeClass();
    StackTraceTypesScope restoreStackTraces;
    LogCapture quiet;
    TemporaryFolder folder("kestu-file");
    const std::string path = folder / "globalgamemanagers";
    const bool ownReads = GetAsyncReadManagerPtr() == nullptr;
    if (ownReads)
        CreateAsyncReadManager();
    PersistentManager* previousManager = GetPersistentManagerPtr();
    PathNamePersistentManager* manager = KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager);
    SetPersistentManager(manager);
    Object* previousSlot = GetManagerPtrFromContext(kPlayerSettings);
    Object* previousInputSlot = GetManagerPtrFromContext(kInputManager);

    {
        PlayerSettings* stored = static_cast<PlayerSettings*>(ProduceContentObject(TypeOf<PlayerSettings>(), path.c_str(), 1));
        ASSERT_NE(nullptr, stored);
        stored->Reset();
        stored->companyName.assign("Studio");
        stored->m_ActiveColorSpace = kLinearColorSpace;
        Assign(stored->m_StackTraceTypes, {2, 2, 2, 0, 0, 0});
        stored->GetSplashScreenSettings().m_SplashScreenOverlayOpacity = 0.5f;
        const ContentFileObject object = {stored, 1};
        ASSERT_TRUE(WriteContentFile(path.c_str(), path.c_str(), &object, 1));
        DestroySingleObject(stored);
    }

    // The file holds nothing else: the next early manager is missing.
    EXPECT_EQ("Failed to load InputManager (internal index #1).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
              "editor and platform support versions.",
        std::string(LoadEarlyGlobalGameManagers(path.c_str()).c_str()));
    PlayerSettings* loaded = GetPlayerSettingsPtr();
    ASSERT_NE(nullptr, loaded);
    EXPECT_NE(previousSlot, loaded);
    EXPECT_EQ(std::string("Studio"), loaded->companyName.c_str());
    EXPECT_EQ(kLinearColorSpace, GetActiveColorSpace());
    EXPECT_EQ(0.5f, loaded->GetSplashScreenOverlayOpacity());
    EXPECT_EQ(StackTraceLogFull, GetStackTraceLogType(LogTypeError));
    EXPECT_EQ(StackTraceLogNone, GetStackTraceLogType(LogTypeLog));

    SetManagerPtrInContext(kPlayerSettings, previousSlot);
    SetManagerPtrInContext(kInputManager, previousInputSlot);
    DestroySingleObject(loaded);
    SetPersistentManager(previousManager);
    KESTU_DELETE(manager, MemLabelIdentifier::Manager);
    if (ownReads)
        DestroyAsyncReadManager();
}
