#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopCoreClasses.h"
#include "Runtime/Misc/PlayerLoopSystemClasses.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// A fake core table whose handle for each entry is the address of the entry's type name.
PlayerLoopCoreClasses MakeNamedTable()
{
    PlayerLoopCoreClasses table;
    for (int32_t entry = 0; entry < kPlayerLoopCoreClassCount; ++entry)
        table.classes[entry] = reinterpret_cast<ScriptingClassPtr>(const_cast<char*>(GetPlayerLoopCoreClassName(entry).typeName));
    return table;
}

const char* NameOf(ScriptingClassPtr handle)
{
    return reinterpret_cast<const char*>(handle);
}
}

TEST(PlayerLoopSystemClasses, FillPutsTheTableIntoRunOrder)
{
    const PlayerLoopCoreClasses table = MakeNamedTable();
    PlayerLoopSystemClasses array;
    FillPlayerLoopSystemClasses(array, table);
    EXPECT_STREQ("Initialization/PlayerUpdateTime", NameOf(array.systems[0]));
    EXPECT_STREQ("PreLateUpdate/DirectorUpdateAnimationBegin", NameOf(array.systems[63]));
    EXPECT_STREQ("PostLateUpdate/ProfilerEndFrame", NameOf(array.systems[111]));
    // The systems that two phases share are distinct types.
    EXPECT_STREQ("EarlyUpdate/ClearLines", NameOf(array.systems[PlayerLoopSystem::EarlyUpdate_ClearLines]));
    EXPECT_STREQ("FixedUpdate/ClearLines", NameOf(array.systems[PlayerLoopSystem::FixedUpdate_ClearLines]));
    EXPECT_STREQ("Update/ScriptRunDelayedDynamicFrameRate", NameOf(array.systems[59]));
    EXPECT_STREQ("PostLateUpdate/ScriptRunDelayedDynamicFrameRate", NameOf(array.systems[74]));
    for (int32_t system = 0; system < kPlayerLoopSystemCount; ++system)
        EXPECT_STREQ(GetPlayerLoopSystemTypeName(system), NameOf(array.systems[system])) << system;

    // A class the module lacks is a null handle, copied like any other.
    PlayerLoopCoreClasses partial = table;
    partial.classes[GetPlayerLoopCoreClassEntryOfSystem(63)] = nullptr;
    FillPlayerLoopSystemClasses(array, partial);
    EXPECT_EQ(nullptr, array.systems[63]);
    EXPECT_STREQ("PreLateUpdate/LegacyAnimationUpdate", NameOf(array.systems[64]));
}

TEST(PlayerLoopSystemClasses, CoreTableIsAlphabeticalByPhaseThenSystem)
{
    for (int32_t entry = 1; entry < kPlayerLoopCoreClassCount; ++entry)
    {
        const PlayerLoopCoreClassName& previous = GetPlayerLoopCoreClassName(entry - 1);
        const PlayerLoopCoreClassName& current = GetPlayerLoopCoreClassName(entry);
        const int phaseOrder = std::strcmp(previous.phase, current.phase);
        EXPECT_TRUE(phaseOrder < 0 || (phaseOrder == 0 && std::strcmp(previous.system, current.system) < 0)) << entry;
    }
    EXPECT_STREQ("EarlyUpdate", GetPlayerLoopCoreClassName(0).typeName);
    EXPECT_STREQ("EarlyUpdate/AnalyticsCoreStatsUpdate", GetPlayerLoopCoreClassName(1).typeName) << "phase class first, then its systems";
    EXPECT_EQ(0, GetPlayerLoopCoreClassEntryOfPhase(kPlayerLoopPhase_EarlyUpdate));
    EXPECT_STREQ("Update", GetPlayerLoopCoreClassName(GetPlayerLoopCoreClassEntryOfPhase(kPlayerLoopPhase_Update)).typeName);
}

TEST(PlayerLoopSystemClasses, PhasesCoverConsecutiveRanges)
{
    struct Case { PlayerLoopPhase phase; const char* name; int32_t first; int32_t count; };
    const Case cases[] = {
        {kPlayerLoopPhase_Initialization, "Initialization", 0, 5}, {kPlayerLoopPhase_EarlyUpdate, "EarlyUpdate", 5, 32},
        {kPlayerLoopPhase_FixedUpdate, "FixedUpdate", 37, 12}, {kPlayerLoopPhase_PreUpdate, "PreUpdate", 49, 9},
        {kPlayerLoopPhase_Update, "Update", 58, 4}, {kPlayerLoopPhase_PreLateUpdate, "PreLateUpdate", 62, 10},
        {kPlayerLoopPhase_PostLateUpdate, "PostLateUpdate", 72, 40},
    };
    for (const Case& c : cases)
    {
        const PlayerLoopPhaseInfo& info = GetPlayerLoopPhaseInfo(c.phase);
        EXPECT_STREQ(c.name, info.name);
        EXPECT_EQ(c.first, info.firstSystem) << c.name;
        EXPECT_EQ(c.count, info.systemCount) << c.name;
        EXPECT_EQ(c.phase, GetPlayerLoopSystemPhase(c.first + c.count - 1));
    }
    EXPECT_EQ(PlayerLoopSystem::Update_ScriptRunDelayedDynamicFrameRate, FindPlayerLoopSystem("Update", "ScriptRunDelayedDynamicFrameRate"));
    EXPECT_EQ(74, FindPlayerLoopSystem("PostLateUpdate", "ScriptRunDelayedDynamicFrameRate"));
    EXPECT_EQ(-1, FindPlayerLoopSystem("Update", "ScriptRunBehaviourLateUpdate"));
    EXPECT_EQ(-1, FindPlayerLoopSystem("update", "ScriptRunBehaviourUpdate"));
}

TEST(PlayerLoopSystemClasses, EveryTypeHasACoreTableSlotAndIsNullWithoutScripting)
{
    // No scripting manager here: the core table is all null, and every name has its slot.
    LogCollector log;
    PlayerLoopCoreClasses table = MakeNamedTable();
    LookUpPlayerLoopCoreClasses(table);
    EXPECT_TRUE(log.Messages().empty());
    for (ScriptingClassPtr handle : table.classes)
        EXPECT_EQ(nullptr, handle);
}
