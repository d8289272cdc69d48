// The static bodies of the profiler's memory totals, the release of notification records and
// the player connection, which this player never has.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
int64_t Profiler_GetTotalAllocatedMemoryLong()
{
    return int64_t(GetMemoryManager().GetTotalAllocatedMemory());
}

int64_t Profiler_GetTotalReservedMemoryLong()
{
    return int64_t(GetMemoryManager().GetTotalReservedMemory());
}

// Notification records are made by the platform layer with label Default.
void NotificationHelper_Destroy(void* record)
{
    if (record != nullptr)
        KESTU_FREE(MemLabelIdentifier::Default, record);
}

ScriptingBool PlayerConnectionInternal_IsConnected()
{
    return 0;
}

void PlayerConnectionInternal_Nothing()
{
}

// The message id crosses as text; with no connection nothing else happens.
void PlayerConnectionInternal_WithMessageId(ScriptingStringPtr messageId)
{
    ScriptingStringArgument text(messageId);
    text.ToUTF8();
}

void PlayerConnectionInternal_SendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr, int32_t)
{
    PlayerConnectionInternal_WithMessageId(messageId);
}

ScriptingBool PlayerConnectionInternal_TrySendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr, int32_t)
{
    PlayerConnectionInternal_WithMessageId(messageId);
    return 0;
}
}

void RegisterRuntimeServiceBindings()
{
    AddCoreBinding("KestuEngine.Profiling.Profiler::GetTotalAllocatedMemoryLong", &Profiler_GetTotalAllocatedMemoryLong);
    AddCoreBinding("KestuEngine.Profiling.Profiler::GetTotalReservedMemoryLong", &Profiler_GetTotalReservedMemoryLong);

    AddCoreBinding("KestuEngine.iOS.NotificationHelper::DestroyLocal", &NotificationHelper_Destroy);
    AddCoreBinding("KestuEngine.iOS.NotificationHelper::DestroyRemote", &NotificationHelper_Destroy);

    AddCoreBinding("KestuEngine.PlayerConnectionInternal::IsConnected", &PlayerConnectionInternal_IsConnected);
    AddCoreBinding("KestuEngine.PlayerConnectionInternal::Initialize", &PlayerConnectionInternal_Nothing);
    AddCoreBinding("KestuEngine.PlayerConnectionInternal::PollInternal", &PlayerConnectionInternal_Nothing);
    AddCoreBinding("KestuEngine.PlayerConnectionInternal::DisconnectAll", &PlayerConnectionInternal_Nothing);
    AddCoreBinding("KestuEngine.PlayerConnectionInternal::RegisterInternal", &PlayerConnectionInternal_WithMessageId);
    AddCoreBinding("KestuEngine.PlayerConnectionInternal::UnregisterInternal", &PlayerConnectionInternal_WithMessageId);
    AddCoreBinding("KestuEngine.PlayerConnectionInternal::SendMessage", &PlayerConnectionInternal_SendMessage);
    AddCoreBinding("KestuEngine.PlayerConnectionInternal::TrySendMessage", &PlayerConnectionInternal_TrySendMessage);
}
