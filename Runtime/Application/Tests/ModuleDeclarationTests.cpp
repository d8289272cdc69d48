// The walks over module declarations: their order, what they report and the player-loop
// systems a module fills. Declarations made here link only while their node lives.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/BaseClasses/KnownClasses.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
std::vector<std::string> WalkOrderOf(std::initializer_list<const char*> names)
{
    std::vector<std::string> order;
    for (const ModuleDeclaration* declaration : GetModuleDeclarations())
        for (const char* name : names)
            if (std::strcmp(declaration->name, name) == 0)
                order.push_back(name);
    return order;
}

const ModuleDeclaration kLeaf = {.name = "TestLeaf", .engineModule = "Core", .dependsOn = {"TestMiddle", "TestBase"}};
const ModuleDeclaration kMiddle = {.name = "TestMiddle", .engineModule = "Core", .dependsOn = {"TestBase"}};
const ModuleDeclaration kBase = {.name = "TestBase", .engineModule = "Core"};

int s_FirstCalls = 0;
int s_SecondCalls = 0;
void FirstUpdate() { ++s_FirstCalls; }
void SecondUpdate() { ++s_SecondCalls; }
}

TEST(ModuleDeclarations, ModulesWalkAfterWhatTheyDependOnWhateverTheLinkOrder)
{
    // Linked leaf first: the walk still puts each module after its dependencies.
    ModuleDeclarationNode leaf(kLeaf);
    ModuleDeclarationNode middle(kMiddle);
    ModuleDeclarationNode base(kBase);
    EXPECT_EQ((std::vector<std::string>{"TestBase", "TestMiddle", "TestLeaf"}), WalkOrderOf({"TestLeaf", "TestMiddle", "TestBase"}));

    // A selection keeps the named module and what it depends on, nothing else.
    ASSERT_TRUE(SelectModuleDeclarations({"TestMiddle"}));
    EXPECT_EQ((std::vector<std::string>{"TestBase", "TestMiddle"}), WalkOrderOf({"TestLeaf", "TestMiddle", "TestBase"}));
    EXPECT_FALSE(IsModuleDeclarationSelected(kLeaf));
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(SelectModuleDeclarations({"NoSuchModule"}));
        EXPECT_EQ(std::vector<std::string>{"No module named 'NoSuchModule' to select"}, log.Messages());
    }
    ASSERT_TRUE(SelectModuleDeclarations({}));
    EXPECT_TRUE(IsModuleDeclarationSelected(kLeaf));
}

TEST(ModuleDeclarations, BrokenDependenciesAreReportedAndTheModulesStillWalk)
{
    const ModuleDeclaration missing = {.name = "TestMissingDependency", .engineModule = "Core", .dependsOn = {"TestNowhere"}};
    const ModuleDeclaration cycleA = {.name = "TestCycleA", .engineModule = "Core", .dependsOn = {"TestCycleB"}};
    const ModuleDeclaration cycleB = {.name = "TestCycleB", .engineModule = "Core", .dependsOn = {"TestCycleA"}};
    ModuleDeclarationNode missingNode(missing);
    ModuleDeclarationNode cycleANode(cycleA);
    ModuleDeclarationNode cycleBNode(cycleB);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ((std::vector<std::string>{"TestMissingDependency"}), WalkOrderOf({"TestMissingDependency"}));
    EXPECT_EQ((std::vector<std::string>{"TestCycleB", "TestCycleA"}), WalkOrderOf({"TestCycleA", "TestCycleB"}));
    EXPECT_EQ((std::vector<std::string>{"Module 'TestCycleA' depends on itself through its dependencies",
                  "Module 'TestMissingDependency' depends on 'TestNowhere', which this build does not declare"}),
        log.Messages());
}

TEST(ModuleDeclarations, AClassOutsideTheKnownTableIsReportedAndNotRegistered)
{
    const ModuleDeclaration stray = {.name = "TestStrayClass", .engineModule = "Core",
        .classes = {DeclaredClass{"NoSuchClass", [](const char*) { FAIL() << "registered"; }, nullptr}}};
    ModuleDeclarationNode node(stray);
    ASSERT_TRUE(SelectModuleDeclarations({"TestStrayClass"}));
    LogCollector log(LogCollector::kQuietConsole);
    RegisterDeclaredClasses();
    EXPECT_EQ(std::vector<std::string>{"Module 'TestStrayClass' declares class 'NoSuchClass', which the known-class table does not name"},
        log.Messages());
    SelectModuleDeclarations({});
}

TEST(ModuleDeclarations, ClassesRegisteredBeforeANarrowerSelectionKeepTheirRecords)
{
    // Test executables register every class, then some suites select fewer modules and register
    // again: the classes left out must not come back as placeholders under the same IDs.
    RegisterAllClasses();
    std::vector<const TypeRecord*> before;
    for (size_t i = 0; i < GetKnownClassCount(); ++i)
        before.push_back(GetTypeRegistry().FindTypeByClassID(GetKnownClasses()[i].classID));
    ModuleDeclarationNode base(kBase);
    ASSERT_TRUE(SelectModuleDeclarations({"TestBase"}));
    {
        LogCollector log(LogCollector::kQuietConsole);
        RegisterAllClasses();
        EXPECT_EQ(std::vector<std::string>{}, log.Messages());
    }
    SelectModuleDeclarations({});
    for (size_t i = 0; i < GetKnownClassCount(); ++i)
        EXPECT_EQ(before[i], GetTypeRegistry().FindTypeByClassID(GetKnownClasses()[i].classID)) << GetKnownClasses()[i].name;
}

TEST(ModuleDeclarations, AModuleFillsItsLoopSystemsWhileLoadedAndASecondFillIsReported)
{
    const int32_t system = FindPlayerLoopSystem("EarlyUpdate", "TangoUpdate");
    ASSERT_GE(system, 0);
    ASSERT_EQ(nullptr, g_PlayerLoopCallbacks[system]);
    const ModuleDeclaration first = {.name = "TestFirstFill", .engineModule = "Core", .playerLoop = {{"EarlyUpdate/TangoUpdate", &FirstUpdate}}};
    const ModuleDeclaration second = {.name = "TestSecondFill", .engineModule = "Core",
        .playerLoop = {{"EarlyUpdate/TangoUpdate", &SecondUpdate}, {"EarlyUpdate/NoSuchSystem", &SecondUpdate}}};

    LoadModuleDeclaration(first);
    EXPECT_EQ(&FirstUpdate, g_PlayerLoopCallbacks[system]);
    {
        LogCollector log(LogCollector::kQuietConsole);
        LoadModuleDeclaration(second);
        EXPECT_EQ((std::vector<std::string>{"Module 'TestSecondFill' fills player-loop system 'EarlyUpdate/TangoUpdate', which is already filled",
                      "Module 'TestSecondFill' fills player-loop system 'EarlyUpdate/NoSuchSystem', which the player loop does not have"}),
            log.Messages());
    }
    EXPECT_EQ(&FirstUpdate, g_PlayerLoopCallbacks[system]) << "the first fill stays";
    {
        LogCollector log(LogCollector::kQuietConsole);
        UnloadModuleDeclaration(second);
    }
    EXPECT_EQ(&FirstUpdate, g_PlayerLoopCallbacks[system]) << "a module clears only what it holds";
    UnloadModuleDeclaration(first);
    EXPECT_EQ(nullptr, g_PlayerLoopCallbacks[system]);
}

TEST(ModuleDeclarations, DeclaredInterfacesArePublishedOnceTheRuntimeRuns)
{
    // The test main has run the engine's initialisation steps; the modules publish from there, or
    // from their load, which start-up runs right after.
    ModuleRegistry& registry = GetModuleRegistry();
    RegisterAllModules(registry);
    registry.moduleLoad.Invoke();
    for (const ModuleDeclaration* declaration : GetAllModuleDeclarations())
        for (const DeclaredInterface& declared : declaration->interfaces)
            EXPECT_NE(nullptr, declared.get()) << declaration->name << " publishes " << declared.name;
    registry.moduleUnload.Invoke();
}
