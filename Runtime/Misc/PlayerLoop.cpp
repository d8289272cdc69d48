#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopCoreClasses.h"
#include "Runtime/Misc/PlayerLoopSystemClasses.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

PlayerLoopCallback g_PlayerLoopCallbacks[kPlayerLoopSystemCount];
PlayerCoreHooks g_PlayerCoreHooks = {};

namespace
{
typedef dynamic_array<PlayerLoopRecord> PlayerLoopArray;

PlayerLoopArray s_DefaultLoop(MemLabelIdentifier::DynamicArray);
// Loops installed at run time, used alternately.
PlayerLoopArray s_InstalledLoops[2] = {PlayerLoopArray(MemLabelIdentifier::DynamicArray), PlayerLoopArray(MemLabelIdentifier::DynamicArray)};
size_t s_InstalledIndex = 0;
const PlayerLoopRecord* s_CurrentLoop = nullptr;
const PlayerLoopRecord* s_PendingLoop = nullptr;
bool s_Running = false;
bool s_WorldWasPlaying = false;
FixedStepQuery s_FixedStepQuery = nullptr;

void FreeRecords(PlayerLoopArray& records)
{
    records.clear();
    records.free_storage();
}

// Before the player cleans up: script-installed loops go, the default loop comes back.
void RestoreDefaultLoopBeforeCleanup()
{
    FreeRecords(s_InstalledLoops[0]);
    FreeRecords(s_InstalledLoops[1]);
    s_PendingLoop = s_DefaultLoop.data();
}

void BuildDefaultLoop()
{
    // Types come from the core scripting-class table; without a scripting manager they stay null.
    static PlayerLoopCoreClasses s_CoreClasses;
    static PlayerLoopSystemClasses s_SystemClasses;
    const bool haveClasses = GetScriptingManagerIfExists() != nullptr;
    if (haveClasses)
    {
        LookUpPlayerLoopCoreClasses(s_CoreClasses);
        FillPlayerLoopSystemClasses(s_SystemClasses, s_CoreClasses);
    }

    s_DefaultLoop.reserve_exact(1 + kPlayerLoopPhaseCount + kPlayerLoopSystemCount);
    PlayerLoopRecord& root = s_DefaultLoop.push_back();
    root.subtreeSize = kPlayerLoopPhaseCount + kPlayerLoopSystemCount;
    for (int32_t phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
    {
        const PlayerLoopPhaseInfo& info = GetPlayerLoopPhaseInfo(PlayerLoopPhase(phase));
        PlayerLoopRecord& phaseRecord = s_DefaultLoop.push_back();
        phaseRecord.subtreeSize = uint64_t(info.systemCount);
        phaseRecord.type = haveClasses ? s_CoreClasses.classes[GetPlayerLoopCoreClassEntryOfPhase(PlayerLoopPhase(phase))] : nullptr;
        if (phase == kPlayerLoopPhase_FixedUpdate)
            phaseRecord.loopCondition = &PlayerLoopFixedUpdateCondition;
        for (int32_t system = info.firstSystem; system < info.firstSystem + info.systemCount; ++system)
        {
            PlayerLoopRecord& systemRecord = s_DefaultLoop.push_back();
            systemRecord.type = haveClasses ? s_SystemClasses.systems[system] : nullptr;
            systemRecord.callbackSlot = &g_PlayerLoopCallbacks[system];
        }
    }
    s_CurrentLoop = s_DefaultLoop.data();
    GlobalCallbacks::Get().beforePlayerCleanup.Register(&RestoreDefaultLoopBeforeCleanup);
}

void InvokeManagedSystem(const PlayerLoopRecord& record)
{
    ManagedTempMemScope scope;
    ScriptingInvocation invocation(record.delegateTarget.Resolve(), record.method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void RunRecord(const PlayerLoopRecord& record)
{
    do
    {
        if (record.loopCondition != nullptr && !record.loopCondition())
            return;
        const PlayerLoopRecord* child = &record + 1;
        const PlayerLoopRecord* const end = child + record.subtreeSize;
        while (child < end)
        {
            if (child->callbackSlot != nullptr)
            {
                if (PlayerLoopCallback callback = *child->callbackSlot)
                    callback();
            }
            else if (child->method != nullptr)
                InvokeManagedSystem(*child);
            else
                RunRecord(*child);
            child += 1 + child->subtreeSize;
        }
    }
    while (record.loopCondition != nullptr);
}
}

PlayerLoopRecord::PlayerLoopRecord()
    : name(MemLabelIdentifier::String)
    , subtreeSize(0)
    , type(nullptr)
    , method(nullptr)
    , callbackSlot(nullptr)
    , loopCondition(nullptr)
{
    delegateTarget.Acquire(nullptr, GCHANDLE_STRONG);
}

PlayerLoopRecord::PlayerLoopRecord(const PlayerLoopRecord& other)
    : name(other.name)
{
    *this = other;
}

PlayerLoopRecord& PlayerLoopRecord::operator=(const PlayerLoopRecord& other)
{
    if (this == &other)
        return *this;
    name = other.name;
    subtreeSize = other.subtreeSize;
    type = other.type;
    delegateTarget.Acquire(other.delegateTarget.Resolve(), other.delegateTarget.GetWeakness() == GCHANDLE_WEAK ? GCHANDLE_WEAK : GCHANDLE_STRONG);
    method = other.method;
    callbackSlot = other.callbackSlot;
    loopCondition = other.loopCondition;
    return *this;
}

void PlayerLoop()
{
    if (s_Running)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.");
        return;
    }
    s_Running = true;
    s_WorldWasPlaying = IsWorldPlaying();

    if (s_PendingLoop != nullptr)
    {
        // The array switched to held the loop installed two switches ago; nothing runs in it.
        s_InstalledIndex ^= 1;
        FreeRecords(s_InstalledLoops[s_InstalledIndex]);
        s_CurrentLoop = s_PendingLoop;
        s_PendingLoop = nullptr;
    }
    if (s_DefaultLoop.empty())
        BuildDefaultLoop();

    if (s_CurrentLoop != nullptr)
        RunRecord(*s_CurrentLoop);
    s_Running = false;
}

bool WasWorldPlayingAtPlayerLoopStart()
{
    return s_WorldWasPlaying;
}

const dynamic_array<PlayerLoopRecord>& GetDefaultPlayerLoop()
{
    return s_DefaultLoop;
}

void InstallPlayerLoop(dynamic_array<PlayerLoopRecord>& records)
{
    PlayerLoopArray& target = s_InstalledLoops[s_InstalledIndex];
    FreeRecords(target);
    target.swap(records);
    s_PendingLoop = target.empty() ? nullptr : target.data();
}

void CleanupPlayerLoop()
{
    if (!s_DefaultLoop.empty())
        GlobalCallbacks::Get().beforePlayerCleanup.Unregister(&RestoreDefaultLoopBeforeCleanup);
    FreeRecords(s_DefaultLoop);
    FreeRecords(s_InstalledLoops[0]);
    FreeRecords(s_InstalledLoops[1]);
    s_CurrentLoop = nullptr;
    s_PendingLoop = nullptr;
    s_InstalledIndex = 0;
}

bool PlayerLoopFixedUpdateCondition()
{
    return s_FixedStepQuery != nullptr && s_FixedStepQuery();
}

void SetPlayerLoopFixedStepQuery(FixedStepQuery query)
{
    s_FixedStepQuery = query;
}
