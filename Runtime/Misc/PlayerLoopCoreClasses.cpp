#include "Runtime/Misc/PlayerLoopCoreClasses.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
struct CoreClassOrder
{
    PlayerLoopCoreClassName names[kPlayerLoopCoreClassCount];
    int32_t entryOfSystem[kPlayerLoopSystemCount];
    int32_t entryOfPhase[kPlayerLoopPhaseCount];

    CoreClassOrder()
    {
        // Each entry remembers what it names: a phase (system index -1 - phase) or a system.
        int32_t sources[kPlayerLoopCoreClassCount];
        int32_t count = 0;
        for (int32_t phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
            sources[count++] = -1 - phase;
        for (int32_t system = 0; system < kPlayerLoopSystemCount; ++system)
            sources[count++] = system;
        std::sort(sources, sources + count, [](int32_t a, int32_t b) {
            const int phaseOrder = std::strcmp(PhaseName(a), PhaseName(b));
            if (phaseOrder != 0)
                return phaseOrder < 0;
            return std::strcmp(SystemName(a), SystemName(b)) < 0;
        });
        for (int32_t entry = 0; entry < count; ++entry)
        {
            const int32_t source = sources[entry];
            names[entry] = PlayerLoopCoreClassName{PhaseName(source), SystemName(source),
                source < 0 ? PhaseName(source) : GetPlayerLoopSystemTypeName(source)};
            if (source < 0)
                entryOfPhase[-1 - source] = entry;
            else
                entryOfSystem[source] = entry;
        }
    }

    static const char* PhaseName(int32_t source)
    {
        const PlayerLoopPhase phase = source < 0 ? PlayerLoopPhase(-1 - source) : GetPlayerLoopSystemPhase(source);
        return GetPlayerLoopPhaseInfo(phase).name;
    }
    static const char* SystemName(int32_t source) { return source < 0 ? "" : GetPlayerLoopSystemName(source); }
};

const CoreClassOrder& GetCoreClassOrder()
{
    static const CoreClassOrder s_Order;
    return s_Order;
}
}

const PlayerLoopCoreClassName& GetPlayerLoopCoreClassName(int32_t entry)
{
    Assert(entry >= 0 && entry < kPlayerLoopCoreClassCount);
    return GetCoreClassOrder().names[entry];
}

int32_t GetPlayerLoopCoreClassEntryOfSystem(int32_t systemIndex)
{
    Assert(systemIndex >= 0 && systemIndex < kPlayerLoopSystemCount);
    return GetCoreClassOrder().entryOfSystem[systemIndex];
}

int32_t GetPlayerLoopCoreClassEntryOfPhase(PlayerLoopPhase phase)
{
    Assert(phase >= 0 && phase < kPlayerLoopPhaseCount);
    return GetCoreClassOrder().entryOfPhase[phase];
}

void LookUpPlayerLoopCoreClasses(PlayerLoopCoreClasses& table)
{
    // The classes are the core scripting-class table's slots of the same names; the table's build
    // has already reported the ones its assembly lacks.
    const ScriptingClassTableDescription& core = GetCoreScriptingClassesDescription();
    void* const* slots = reinterpret_cast<void* const*>(&GetCoreScriptingClasses());
    for (int32_t entry = 0; entry < kPlayerLoopCoreClassCount; ++entry)
    {
        const char* name = GetPlayerLoopCoreClassName(entry).typeName;
        size_t slot = 0;
        while (slot < core.slotCount && (core.slots[slot].methodName != nullptr || std::strcmp(core.slots[slot].nameSpace, kPlayerLoopScriptingNamespace) != 0 ||
                                            std::strcmp(core.slots[slot].className, name) != 0))
            ++slot;
        if (slot == core.slotCount)
        {
            ErrorStringMsg("Unable to find type [%s]%s.%s", kCoreModuleAssemblyName, kPlayerLoopScriptingNamespace, name);
            table.classes[entry] = nullptr;
            continue;
        }
        table.classes[entry] = static_cast<ScriptingClassPtr>(slots[slot]);
    }
}
