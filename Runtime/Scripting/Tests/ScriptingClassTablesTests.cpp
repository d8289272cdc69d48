#include <gtest/gtest.h>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include "Modules/IMGUI/IMGUIScriptingClasses.h"
#include "Modules/IMGUI/IMGUIScriptingInvokers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassProxies.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

namespace
{
// Puts a method into a built table's slot for one test.
class TableSlotOverride
{
public:
    TableSlotOverride(ScriptingMethodPtr& slot, ScriptingMethodPtr method) : m_Slot(slot), m_Saved(slot) { m_Slot = method; }
    ~TableSlotOverride() { m_Slot = m_Saved; }

private:
    ScriptingMethodPtr& m_Slot;
    ScriptingMethodPtr m_Saved;
};

// Every table the module declarations list.
std::vector<const ScriptingClassTableDescription*> AllTables()
{
    std::vector<const ScriptingClassTableDescription*> tables;
    for (const ModuleDeclaration* declaration : GetAllModuleDeclarations())
        for (const ScriptingClassTableDescription& (*table)() : declaration->scriptingClassTables)
            tables.push_back(&table());
    return tables;
}

bool IsRequired(const ScriptingClassSlotDefinition& slot)
{
    return slot.kind == kScriptingRequiredClass || slot.kind == kScriptingRequiredMethod;
}

std::string MissText(const ScriptingClassSlotDefinition& slot)
{
    char text[512];
    if (slot.methodName != nullptr)
        std::snprintf(text, sizeof(text), "Unable to find method %s in [%s]%s.%s", slot.methodName, slot.assemblyFileName, slot.nameSpace, slot.className);
    else
        std::snprintf(text, sizeof(text), "Unable to find type [%s]%s.%s", slot.assemblyFileName, slot.nameSpace, slot.className);
    return text;
}

const ScriptingClassProxyEntry* FindProxyEntry(const char* name)
{
    const ScriptingClassProxyRegistry* registry = GetScriptingClassProxyRegistry();
    for (size_t i = 0; i < GetScriptingClassProxyCount(registry); ++i)
    {
        if (std::strcmp(GetScriptingClassProxy(registry, i).name, name) == 0)
            return &GetScriptingClassProxy(registry, i);
    }
    return nullptr;
}
}

TEST(CoreTable, Slots)
{
    const ScriptingClassTableDescription& core = GetCoreScriptingClassesDescription();
    ASSERT_EQ(345u, core.slotCount);
    EXPECT_EQ(345 * sizeof(void*), sizeof(CoreScriptingClasses));
    int counts[4] = {};
    for (size_t i = 0; i < core.slotCount; ++i)
    {
        ++counts[core.slots[i].kind];
        EXPECT_STREQ(kCoreModuleAssemblyName, core.slots[i].assemblyFileName);
    }
    EXPECT_EQ(185, counts[kScriptingRequiredClass]);
    EXPECT_EQ(84, counts[kScriptingOptionalClass]);
    EXPECT_EQ(73, counts[kScriptingRequiredMethod]);
    EXPECT_EQ(3, counts[kScriptingOptionalMethod]);

    const CoreScriptingClasses& table = GetCoreScriptingClasses();
    void* const* slots = reinterpret_cast<void* const*>(&table);
    ASSERT_NE(nullptr, table.kestuObject);
    EXPECT_EQ(static_cast<void*>(table.kestuObject), slots[258]);
    EXPECT_STREQ("Object", ScriptingClassGetName(table.kestuObject));
    EXPECT_STREQ("KestuEngine", ScriptingClassGetNamespace(table.kestuObject));

    ASSERT_NE(nullptr, table.applicationInternal_ApplicationWantsToQuit);
    EXPECT_EQ(static_cast<void*>(table.applicationInternal_ApplicationWantsToQuit), slots[22]);
    EXPECT_STREQ("Internal_ApplicationWantsToQuit", ScriptingMethodGetName(table.applicationInternal_ApplicationWantsToQuit));
    EXPECT_STREQ("Application", ScriptingClassGetName(ScriptingMethodGetClass(table.applicationInternal_ApplicationWantsToQuit)));

    // "EarlyUpdate/UpdatePreloading" is the nested type, not a top-level class of that name.
    EXPECT_STREQ("EarlyUpdate/UpdatePreloading", core.slots[108].className);
    ScriptingClassPtr preloading = table.earlyUpdateUpdatePreloading;
    EXPECT_EQ(static_cast<void*>(preloading), slots[108]);
    ASSERT_NE(nullptr, preloading);
    EXPECT_STREQ("UpdatePreloading", ScriptingClassGetName(preloading));
    ASSERT_NE(nullptr, ScriptingClassGetDeclaringType(preloading));
    EXPECT_STREQ("EarlyUpdate", ScriptingClassGetName(ScriptingClassGetDeclaringType(preloading)));
    EXPECT_EQ(nullptr, FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine.Experimental.PlayerLoop", "UpdatePreloading"));
    EXPECT_STREQ("ExposedReference`1", core.slots[223].className);
    EXPECT_NE(nullptr, table.exposedReference1);

    // A rebuild refills the same record.
    const CoreScriptingClasses* before = GetCoreScriptingClassesPointer();
    FillCoreScriptingClasses();
    EXPECT_EQ(before, GetCoreScriptingClassesPointer());
    EXPECT_EQ(preloading, GetCoreScriptingClasses().earlyUpdateUpdatePreloading);
}

TEST(CoreTable, EveryRequiredSlotOfEveryTableResolvesInTheBuildsAssemblies)
{
    for (const ScriptingClassTableDescription* table : AllTables())
    {
        std::vector<void*> slots(table->slotCount);
        LogCollector capture(LogCollector::kQuietConsole);
        FillScriptingClassSlots(table->slots, table->slotCount, slots.data());
        EXPECT_TRUE(capture.Entries().empty()) << table->name << ": " << capture.Entries()[0].message;
        for (size_t i = 0; i < table->slotCount; ++i)
        {
            if (IsRequired(table->slots[i]))
            {
                EXPECT_NE(nullptr, slots[i]) << table->name << " slot " << i;
            }
        }
    }
}

TEST(ModuleTables, EachModuleDeclaresTheTableOfItsAssembly)
{
    struct Row
    {
        const char* module;
        const char* table;
        const char* assembly;
        size_t slotCount;
    };
    const Row rows[] = {
        {"Scripting", "CoreScriptingClasses", "KestuEngine.CoreModule.dll", 345},
        {"Audio", "AudioScriptingClasses", "KestuEngine.AudioModule.dll", 11},
        {"UI", "UIScriptingClasses", "KestuEngine.UIModule.dll", 1},
        {"IMGUI", "IMGUIScriptingClasses", "KestuEngine.IMGUIModule.dll", 14},
        {"TextRendering", "TextRenderingScriptingClasses", "KestuEngine.TextRenderingModule.dll", 6},
        {"KestuWebRequest", "KestuWebRequestScriptingClasses", "KestuEngine.KestuWebRequestModule.dll", 7},
        {"GameCenter", "GameCenterScriptingClasses", "KestuEngine.GameCenterModule.dll", 26},
        {"Physics2D", "Physics2DScriptingClasses", "KestuEngine.Physics2DModule.dll", 6},
        {"Video", "VideoScriptingClasses", "KestuEngine.VideoModule.dll", 22},
        {"Animation", "AnimationScriptingClasses", "KestuEngine.AnimationModule.dll", 35},
        {"XR", "XRScriptingClasses", "KestuEngine.XRModule.dll", 54},
    };
    EXPECT_EQ(std::size(rows), AllTables().size());
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.module);
        const ModuleDeclaration* declaration = FindModuleDeclaration(row.module);
        ASSERT_NE(nullptr, declaration);
        ASSERT_EQ(1u, declaration->scriptingClassTables.size());
        const ScriptingClassTableDescription& table = (*declaration->scriptingClassTables.begin())();
        EXPECT_STREQ(row.table, table.name);
        ASSERT_EQ(row.slotCount, table.slotCount);
        for (size_t i = 0; i < table.slotCount; ++i)
            EXPECT_STREQ(row.assembly, table.slots[i].assemblyFileName) << "slot " << i;
    }
}

TEST(ModuleTables, MissingEntries)
{
    for (const ScriptingClassTableDescription* moduleTable : AllTables())
    {
        if (moduleTable == &GetCoreScriptingClassesDescription())
            continue;
        const ScriptingClassTableDescription& table = *moduleTable;
        SCOPED_TRACE(table.name);
        // The assembly without its first required and first optional entry.
        std::vector<ScriptingClassSlotDefinition> lacking(table.slots, table.slots + table.slotCount);
        std::vector<std::string> missingNames;
        missingNames.reserve(2);
        int required = -1;
        int optional = -1;
        for (size_t i = 0; i < lacking.size(); ++i)
        {
            int& chosen = IsRequired(lacking[i]) ? required : optional;
            if (chosen >= 0)
                continue;
            chosen = int(i);
            missingNames.push_back(std::string(lacking[i].className) + "Missing");
            lacking[i].className = missingNames.back().c_str();
        }
        ASSERT_GE(required, 0);

        std::vector<void*> slots(lacking.size(), reinterpret_cast<void*>(1));
        for (int build = 1; build <= 2; ++build)
        {
            LogCollector capture(LogCollector::kQuietConsole);
            FillScriptingClassSlots(lacking.data(), lacking.size(), slots.data());
            const std::vector<LogCollector::Entry> entries = capture.Entries();
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ(MissText(lacking[required]), entries[0].message);
            EXPECT_EQ(LogTypeError, entries[0].type);
            EXPECT_EQ(0, entries[0].instanceID);
            EXPECT_EQ(nullptr, slots[required]);
            if (optional >= 0)
            {
                EXPECT_EQ(nullptr, slots[optional]);
            }
        }

        // The getter builds once and hands out the same table.
        ReleaseScriptingClassTable(table);
        EXPECT_EQ(nullptr, *table.tablePointer);
        void* built = GetScriptingClassTable(table);
        ASSERT_NE(nullptr, built);
        EXPECT_EQ(built, GetScriptingClassTable(table));
    }

    // Scripting shutdown releases every table; the next start builds the registered ones anew,
    // each once.
    CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    ClearCommonScriptingClasses(common);
    for (const ScriptingClassTableDescription* table : AllTables())
        EXPECT_EQ(nullptr, *table->tablePointer) << table->name;
    EXPECT_EQ(nullptr, common.string);
    {
        LogCollector capture(LogCollector::kQuietConsole);
        RebuildCommonScriptingClasses(common);
        EXPECT_TRUE(capture.Entries().empty());
    }
    for (const ScriptingClassTableDescription* table : AllTables())
        EXPECT_NE(nullptr, *table->tablePointer) << table->name;
    EXPECT_NE(nullptr, common.string);
}

TEST(Invokers, NeverThrow)
{
    const ScriptingClassPtr callbacks = FixtureClass("TableCallbacks");
    GetIMGUIScriptingClasses(); // built on first use
    {
        // Logged once with instance ID 0; the caller goes on.
        TableSlotOverride focus(GetCoreScriptingClassesPointer()->applicationInvokeFocusChanged, ScriptingClassGetMethod(callbacks, "ThrowingFocusChanged"));
        LogCollector capture(LogCollector::kQuietConsole);
        EXPECT_EQ(nullptr, InvokeFocusChanged(true));
        const std::vector<LogCollector::Entry> entries = capture.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("InvalidOperationException: focus", entries[0].message);
        EXPECT_EQ(0, entries[0].instanceID);

        // With an exception slot the caller decides: nothing is logged.
        ScriptingExceptionPtr exception = nullptr;
        InvokeFocusChanged(false, &exception);
        EXPECT_NE(nullptr, exception);
        EXPECT_EQ(1u, capture.Entries().size());
    }
    {
        TableSlotOverride capture(GetIMGUIScriptingClassesPointer()->guiUtilityTakeCapture, ScriptingClassGetMethod(callbacks, "ThrowingCapture"));
        LogCollector log(LogCollector::kQuietConsole);
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(nullptr, InvokeTakeCapture(&exception));
        EXPECT_NE(nullptr, exception);
        EXPECT_TRUE(log.Entries().empty());
    }
    {
        ScriptingMethodPtr& slot = GetIMGUIScriptingClassesPointer()->guiTargetAttributeGetGUITargetAttrValue;
        TableSlotOverride target(slot, ScriptingClassGetMethod(callbacks, "NoGUITarget"));
        EXPECT_EQ(-1, InvokeGetGUITargetAttrValue(ScriptingClassGetSystemType(callbacks)));
        EXPECT_EQ(1, GetGUITargetDisplay(callbacks));
        slot = ScriptingClassGetMethod(callbacks, "SecondDisplayGUITarget");
        EXPECT_EQ(3, GetGUITargetDisplay(callbacks));
        EXPECT_EQ(1, GetGUITargetDisplay(nullptr));
    }
    // The stand-in quit callback lets the quit go ahead.
    EXPECT_TRUE(InvokeApplicationWantsToQuit());
    {
        // A null slot is refused with the engine's message and the neutral result.
        TableSlotOverride quit(GetCoreScriptingClassesPointer()->applicationInternal_ApplicationWantsToQuit, nullptr);
        TableSlotOverride focus(GetCoreScriptingClassesPointer()->applicationInvokeFocusChanged, nullptr);
        LogCollector capture(LogCollector::kQuietConsole);
        EXPECT_FALSE(InvokeApplicationWantsToQuit());
        ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(1);
        EXPECT_EQ(nullptr, InvokeFocusChanged(true, &exception));
        EXPECT_EQ(nullptr, exception);
        const std::vector<LogCollector::Entry> entries = capture.Entries();
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ("Failed to call function because it was null", entries[0].message);
        EXPECT_EQ("Failed to call function because it was null", entries[1].message);
    }
}

TEST(ClassProxies, LoadRelease)
{
    ScriptingClassProxyRegistry* registry = GetScriptingClassProxyRegistry();
    ASSERT_EQ(502u, GetScriptingClassProxyCount(registry));
    ASSERT_EQ(502u, GetScriptingClassProxyDefinitionCount());

    const ScriptingClassProxyEntry* exposed = FindProxyEntry("::Scripting::KestuEngine::ExposedReference_1Proxy");
    ASSERT_NE(nullptr, exposed);
    ScriptingClassProxy* exposedProxy = nullptr;
    std::vector<ScriptingClassProxy*> clearLines;
    for (size_t i = 0; i < GetScriptingClassProxyDefinitionCount(); ++i)
    {
        ScriptingClassProxy& proxy = GetScriptingClassProxyByIndex(i);
        EXPECT_STREQ(proxy.name, GetScriptingClassProxy(registry, i).name);
        if (proxy.name == exposed->name)
            exposedProxy = &proxy;
        if (std::strcmp(proxy.className, "ClearLines") == 0)
            clearLines.push_back(&proxy);
    }
    ASSERT_NE(nullptr, exposedProxy);
    EXPECT_STREQ("ExposedReference`1", exposedProxy->className);
    ASSERT_NE(nullptr, exposedProxy->klass);
    EXPECT_STREQ("ExposedReference`1", ScriptingClassGetName(exposedProxy->klass));

    // Two proxies with one lookup: each keeps its own slot and, when found, its own array.
    ASSERT_EQ(2u, clearLines.size());
    EXPECT_STREQ("::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::ClearLinesProxy", clearLines[0]->name);
    EXPECT_STREQ("::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::ClearLinesProxy", clearLines[1]->name);
    EXPECT_EQ(clearLines[0]->klass, clearLines[1]->klass);
    EXPECT_EQ(clearLines[0]->klass != nullptr, clearLines[0]->array.HasTarget());
    if (clearLines[0]->klass != nullptr)
    {
        EXPECT_NE(clearLines[0]->array.GetHandle(), clearLines[1]->array.GetHandle());
        EXPECT_NE(clearLines[0]->array.Resolve(), clearLines[1]->array.Resolve());
        EXPECT_EQ(0, ScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(clearLines[0]->array.Resolve())));
    }

    const ScriptingClassProxyField* content[] = {&GetGUIContentTextField(), &GetGUIContentImageField(), &GetGUIContentTooltipField()};
    for (int cycle = 0; cycle < 2; ++cycle)
    {
        // Loaded by the scripting manager's start, then again after a release.
        ASSERT_NE(nullptr, IMGUIModule::GetGUIStyleClass());
        EXPECT_STREQ("GUIStyle", ScriptingClassGetName(IMGUIModule::GetGUIStyleClass()));
        for (const ScriptingClassProxyField* field : content)
        {
            EXPECT_GE(field->offset, 16) << field->propertyName;
            EXPECT_NE(nullptr, field->field);
        }
        EXPECT_STREQ("Tooltip", content[2]->propertyName);
        EXPECT_EQ(16, GetObjectCachedPtrField().offset);

        ReleaseAllScriptingClassProxies(registry);
        EXPECT_EQ(nullptr, IMGUIModule::GetGUIStyleClass());
        for (const ScriptingClassProxyField* field : content)
        {
            EXPECT_EQ(-1, field->offset);
            EXPECT_EQ(nullptr, field->field);
        }
        for (size_t i = 0; i < GetScriptingClassProxyDefinitionCount(); ++i)
        {
            EXPECT_EQ(nullptr, GetScriptingClassProxyByIndex(i).klass);
            EXPECT_FALSE(GetScriptingClassProxyByIndex(i).array.HasTarget());
        }
        // A second release is harmless.
        ReleaseAllScriptingClassProxies(registry);
        LookupAllScriptingClassProxies(registry);
    }
}
