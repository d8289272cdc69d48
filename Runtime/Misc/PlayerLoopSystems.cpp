#include "Runtime/Misc/PlayerLoopSystems.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct SystemEntry
{
    PlayerLoopPhase phase;
    const char* name;
    const char* typeName;
};

const SystemEntry kSystems[kPlayerLoopSystemCount] = {
#define KESTU_PLAYER_LOOP_PHASE(Phase)
#define KESTU_PLAYER_LOOP_SYSTEM(Phase, System) {kPlayerLoopPhase_##Phase, #System, #Phase "/" #System},
#include "Runtime/Misc/PlayerLoopSystemList.h"
};

struct PhaseTable
{
    PlayerLoopPhaseInfo phases[kPlayerLoopPhaseCount];

    constexpr PhaseTable() : phases()
    {
        const char* const names[kPlayerLoopPhaseCount] = {
#define KESTU_PLAYER_LOOP_PHASE(Phase) #Phase,
#define KESTU_PLAYER_LOOP_SYSTEM(Phase, System)
#include "Runtime/Misc/PlayerLoopSystemList.h"
        };
        for (int32_t phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
            phases[phase] = PlayerLoopPhaseInfo{names[phase], 0, 0};
        int32_t index = 0;
        const PlayerLoopPhase systemPhases[kPlayerLoopSystemCount] = {
#define KESTU_PLAYER_LOOP_PHASE(Phase)
#define KESTU_PLAYER_LOOP_SYSTEM(Phase, System) kPlayerLoopPhase_##Phase,
#include "Runtime/Misc/PlayerLoopSystemList.h"
        };
        for (PlayerLoopPhase phase : systemPhases)
        {
            if (phases[phase].systemCount == 0)
                phases[phase].firstSystem = index;
            ++phases[phase].systemCount;
            ++index;
        }
    }
};

constexpr PhaseTable kPhaseTable;
}

const PlayerLoopPhaseInfo& GetPlayerLoopPhaseInfo(PlayerLoopPhase phase)
{
    Assert(phase >= 0 && phase < kPlayerLoopPhaseCount);
    return kPhaseTable.phases[phase];
}

const char* GetPlayerLoopSystemName(int32_t index)
{
    Assert(index >= 0 && index < kPlayerLoopSystemCount);
    return kSystems[index].name;
}

PlayerLoopPhase GetPlayerLoopSystemPhase(int32_t index)
{
    Assert(index >= 0 && index < kPlayerLoopSystemCount);
    return kSystems[index].phase;
}

const char* GetPlayerLoopSystemTypeName(int32_t index)
{
    Assert(index >= 0 && index < kPlayerLoopSystemCount);
    return kSystems[index].typeName;
}

int32_t FindPlayerLoopSystem(const char* phaseName, const char* systemName)
{
    for (int32_t phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
    {
        const PlayerLoopPhaseInfo& info = kPhaseTable.phases[phase];
        if (std::strcmp(info.name, phaseName) != 0)
            continue;
        for (int32_t index = info.firstSystem; index < info.firstSystem + info.systemCount; ++index)
            if (std::strcmp(kSystems[index].name, systemName) == 0)
                return index;
    }
    return -1;
}
