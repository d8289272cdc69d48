// The player loop's seven phases and 112 systems, in run order. System indices are the
// positions in that order: the native callback table, the managed class array and the default
// loop are all indexed by them.
#pragma once
#include <cstdint>

enum PlayerLoopPhase : int32_t
{
#define KESTU_PLAYER_LOOP_PHASE(Phase) kPlayerLoopPhase_##Phase,
#define KESTU_PLAYER_LOOP_SYSTEM(Phase, System)
#include "Runtime/Misc/PlayerLoopSystemList.h"
    kPlayerLoopPhaseCount
};

namespace PlayerLoopSystem
{
// PlayerLoopSystem::Update_ScriptRunBehaviourUpdate and so on.
enum Index : int32_t
{
#define KESTU_PLAYER_LOOP_PHASE(Phase)
#define KESTU_PLAYER_LOOP_SYSTEM(Phase, System) Phase##_##System,
#include "Runtime/Misc/PlayerLoopSystemList.h"
    kCount
};
}

constexpr int32_t kPlayerLoopSystemCount = PlayerLoopSystem::kCount;
static_assert(kPlayerLoopSystemCount == 112, "the default player loop has 112 systems");

struct PlayerLoopPhaseInfo
{
    const char* name;
    int32_t firstSystem;
    int32_t systemCount;
};

const PlayerLoopPhaseInfo& GetPlayerLoopPhaseInfo(PlayerLoopPhase phase);
// "PlayerUpdateTime" for index 0.
const char* GetPlayerLoopSystemName(int32_t index);
PlayerLoopPhase GetPlayerLoopSystemPhase(int32_t index);
// The managed type's nested name, "Initialization/PlayerUpdateTime" for index 0.
const char* GetPlayerLoopSystemTypeName(int32_t index);
// The index of a system by phase and system name (exact), or -1.
int32_t FindPlayerLoopSystem(const char* phaseName, const char* systemName);

// The managed namespace of the phase and system types.
constexpr const char* kPlayerLoopScriptingNamespace = "KestuEngine.Experimental.PlayerLoop";
