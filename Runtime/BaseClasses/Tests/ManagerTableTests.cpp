#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/GameManagersTestSupport.h"
#include "Runtime/Testing/TestModules.h"

namespace gamemanagers_test
{
IMPLEMENT_REGISTER_CLASS(PlayerSettings, 129);
IMPLEMENT_REGISTER_CLASS(GraphicsSettings, 30);
IMPLEMENT_REGISTER_CLASS(BuildSettings, 141);
IMPLEMENT_REGISTER_CLASS(QualitySettings, 47);
IMPLEMENT_REGISTER_CLASS(RuntimeInitializeOnLoadManager, 300);
IMPLEMENT_REGISTER_CLASS(RenderSettings, 104);
IMPLEMENT_REGISTER_CLASS(audiomanager, 990011);

// The stand-ins take the names and ClassIDs of the engine's settings managers, whose module
// is not named.
const TestModules kManagerTestModules = {
    .modules = {"BaseClasses", "Input", "PreloadManager"},
    .classes = {
        DeclareClass<PlayerSettings>("PlayerSettings"),
        DeclareClass<GraphicsSettings>("GraphicsSettings"),
        DeclareClass<BuildSettings>("BuildSettings"),
        DeclareClass<QualitySettings>("QualitySettings"),
        DeclareClass<RuntimeInitializeOnLoadManager>("RuntimeInitializeOnLoadManager"),
        DeclareClass<RenderSettings>("RenderSettings"),
        DeclareClass<audiomanager>("audiomanager"),
    },
};

void RegisterManagerClasses()
{
    SetUpTestModules(kManagerTestModules);
    ManagerTable::InitializeClasses();
}
}

using namespace gamemanagers_test;

TEST(ManagerTable, ClassRecordsComeFromExactNames)
{
    RegisterManagerClasses();
    const ManagerTable& table = GetManagerTable();
    struct Case { int32_t index; const char* name; const TypeRecord* expected; };
    const Case cases[] = {
        { kPlayerSettings, "PlayerSettings", TypeOf<PlayerSettings>() },
        { kInputManager, "InputManager", TypeOf<InputManager>() },
        { kTagManager, "TagManager", TypeOf<TagManager>() },
        { kAudioManager, "AudioManager", nullptr }, // only "audiomanager" is registered
        { kTimeManager, "TimeManager", TypeOf<TimeManager>() },
        { kBuildSettings, "BuildSettings", TypeOf<BuildSettings>() },
        { kRuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager", TypeOf<RuntimeInitializeOnLoadManager>() },
        { kStreamingManager, "StreamingManager", nullptr }, // not in this build
        { kVFXManager, "VFXManager", nullptr },
        { kRenderSettings, "RenderSettings", TypeOf<RenderSettings>() },
        { kNavMeshSettings, "NavMeshSettings", nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, GetManagerClassName(c.index));
        EXPECT_EQ(c.expected, table.m_ManagerClasses[c.index]);
    }
    // The class pointers follow the 24 manager pointers.
    EXPECT_EQ(static_cast<const void*>(&table.m_Managers[kManagerCount]), static_cast<const void*>(&table.m_ManagerClasses[0]));
}

TEST(ManagerTable, SlotsHoldWhatIsStoredAndTheWorldIsPlaying)
{
    EXPECT_TRUE(IsWorldPlaying());
    RegisterManagerClasses();
    ASSERT_FALSE(ManagerTableHasManager(kScriptMapper));
    EXPECT_EQ(nullptr, GetManagerByIndex(kScriptMapper));

    // The table does not test the class; the loaders do.
    TagManager* manager = ProduceObject<TagManager>();
    SetManagerPtrInContext(kScriptMapper, manager);
    EXPECT_TRUE(ManagerTableHasManager(kScriptMapper));
    EXPECT_EQ(manager, GetManagerByIndex(kScriptMapper));
    EXPECT_EQ(manager, GetManagerPtrFromContext(kScriptMapper));
    EXPECT_EQ(manager, GetManagerTable().m_Managers[kScriptMapper]);
    EXPECT_EQ(manager, GetManagerPtrFromContext(kScriptMapper));

    DestroySingleObject(manager);
    EXPECT_FALSE(ManagerTableHasManager(kScriptMapper));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kScriptMapper));
}
