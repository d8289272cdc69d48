// The static bodies of the device facts (system information), the memory totals of the profiler,
// the release of notification records and the player connection, which this player never has.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/CoreModuleBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
ScriptingStringPtr SystemInfoString(const basic_string& text)
{
    return ScriptingStringNewLen(text.c_str(), text.size());
}

ScriptingStringPtr SystemInfo_GetOperatingSystem()
{
    return SystemInfoString(systeminfo::GetOperatingSystem());
}

ScriptingStringPtr SystemInfo_GetProcessorType()
{
    return SystemInfoString(systeminfo::GetProcessorType());
}

int32_t SystemInfo_GetProcessorCount()
{
    return systeminfo::GetProcessorCount();
}

int32_t SystemInfo_GetPhysicalMemoryMB()
{
    return systeminfo::GetPhysicalMemoryMB();
}

ScriptingStringPtr SystemInfo_GetDeviceModel()
{
    const basic_string model = systeminfo::GetDeviceModel();
    return model.empty() ? nullptr : SystemInfoString(model);
}

int32_t SystemInfo_GetGraphicsMemorySize()
{
    return EstimateGraphicsMemoryMB();
}

ScriptingStringPtr SystemInfo_GetGraphicsDeviceName()
{
    return SystemInfoString(GetGraphicsCaps().rendererString);
}

int32_t SystemInfo_GetGraphicsDeviceType()
{
    return IsGfxDeviceCreated() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
}

ScriptingStringPtr SystemInfo_GetGraphicsDeviceVersion()
{
    return SystemInfoString(GetGraphicsCaps().versionString);
}

int32_t SystemInfo_GetGraphicsShaderLevel()
{
    return GetGraphicsCaps().shaderCapsLevel;
}

// The engine has no graphics-format tables yet, so no format is reported as supported.
MonoBoolean SystemInfo_HasRenderTextureNative(int32_t)
{
    return 0;
}

MonoBoolean SystemInfo_SupportsTextureFormatNative(int32_t)
{
    return 0;
}

MonoBoolean SystemInfo_IsFormatSupported(int32_t, int32_t)
{
    return 0;
}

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

MonoBoolean PlayerConnectionInternal_IsConnected()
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

MonoBoolean PlayerConnectionInternal_TrySendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr, int32_t)
{
    PlayerConnectionInternal_WithMessageId(messageId);
    return 0;
}
}

void RegisterCoreModuleSystemBindings()
{
    AddCoreBinding("KestuEngine.SystemInfo::GetOperatingSystem", &SystemInfo_GetOperatingSystem);
    AddCoreBinding("KestuEngine.SystemInfo::GetProcessorType", &SystemInfo_GetProcessorType);
    AddCoreBinding("KestuEngine.SystemInfo::GetProcessorCount", &SystemInfo_GetProcessorCount);
    AddCoreBinding("KestuEngine.SystemInfo::GetPhysicalMemoryMB", &SystemInfo_GetPhysicalMemoryMB);
    AddCoreBinding("KestuEngine.SystemInfo::GetDeviceModel", &SystemInfo_GetDeviceModel);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsMemorySize", &SystemInfo_GetGraphicsMemorySize);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsDeviceName", &SystemInfo_GetGraphicsDeviceName);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsDeviceType", &SystemInfo_GetGraphicsDeviceType);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsDeviceVersion", &SystemInfo_GetGraphicsDeviceVersion);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsShaderLevel", &SystemInfo_GetGraphicsShaderLevel);
    AddCoreBinding("KestuEngine.SystemInfo::HasRenderTextureNative", &SystemInfo_HasRenderTextureNative);
    AddCoreBinding("KestuEngine.SystemInfo::SupportsTextureFormatNative", &SystemInfo_SupportsTextureFormatNative);
    AddCoreBinding("KestuEngine.SystemInfo::IsFormatSupported", &SystemInfo_IsFormatSupported);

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
