// Test hooks (KestuTest.Readbacks, not fakes of engine bodies): scripts reach the readback
// manager only through command buffers, so the C# tests make their requests through these, the
// way a command buffer's readback command does (a request, then its callback attached), on a
// recording device whose readbacks finish at the next update. The polling in the player loop,
// the callbacks and the recycling are the engine's.
#include <memory>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
std::unique_ptr<GfxDeviceRecorder> s_ReadbackDevice;

void Readbacks_UseRecordingDevice(int32_t updatesToFinish)
{
    if (s_ReadbackDevice == nullptr)
        s_ReadbackDevice = std::make_unique<GfxDeviceRecorder>();
    s_ReadbackDevice->SetRecording(false);
    s_ReadbackDevice->readbackSupported = true;
    s_ReadbackDevice->readbackUpdatesToFinish = updatesToFinish;
    SetGfxDevice(s_ReadbackDevice.get());
}

void Readbacks_EndRecordingDevice()
{
    if (AsyncReadbackManager* manager = GetAsyncReadbackManager())
        manager->ReleaseAll();
    if (GetGfxDevice() == s_ReadbackDevice.get())
        SetGfxDevice(nullptr);
}

uint8_t Readbacks_HasManager()
{
    return GetAsyncReadbackManager() != nullptr ? 1 : 0;
}

// The whole of mip 0 as RGBA32; the callback attached as a command buffer attaches it.
void Readbacks_RequestTexture(ScriptingObjectPtr texture, ScriptingObjectPtr callback, AsyncReadbackManager::Request* request)
{
    *request = AsyncReadbackManager::Request();
    AsyncReadbackManager* manager = GetAsyncReadbackManager();
    Texture* native = ScriptingObjectToNative<Texture>(texture);
    if (manager == nullptr || native == nullptr)
        return;
    *request = manager->RequestTexture(native, 0, 0, native->GetDataWidth(), 0, native->GetDataHeight(), 0, 1, kTexFormatRGBA32);
    if (request->record != nullptr)
        manager->SetCallback(request->record, callback);
}

void Readbacks_SetCallback(const AsyncReadbackManager::Request* request, ScriptingObjectPtr callback)
{
    if (GetAsyncReadbackManager() != nullptr && AsyncReadbackManager::Resolve(*request) != nullptr)
        GetAsyncReadbackManager()->SetCallback(request->record, callback);
}

// -1 for a stale pair.
int32_t Readbacks_Status(const AsyncReadbackManager::Request* request)
{
    const AsyncReadbackRequestData* data = AsyncReadbackManager::Resolve(*request);
    return data != nullptr ? data->GetStatus() : -1;
}

int32_t Readbacks_ByteAt(const AsyncReadbackManager::Request* request, int32_t index)
{
    const AsyncReadbackRequestData* data = AsyncReadbackManager::Resolve(*request);
    if (data == nullptr || index < 0 || uint64_t(index) >= data->GetCapacity())
        return -1;
    return static_cast<const uint8_t*>(data->GetData())[index];
}

void Readbacks_UnloadDomain()
{
    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
}

void RegisterReadbackHooks()
{
    ScriptingAddInternalCall("KestuTest.Readbacks::UseRecordingDevice", reinterpret_cast<const void*>(&Readbacks_UseRecordingDevice));
    ScriptingAddInternalCall("KestuTest.Readbacks::EndRecordingDevice", reinterpret_cast<const void*>(&Readbacks_EndRecordingDevice));
    ScriptingAddInternalCall("KestuTest.Readbacks::HasManager", reinterpret_cast<const void*>(&Readbacks_HasManager));
    ScriptingAddInternalCall("KestuTest.Readbacks::RequestTexture", reinterpret_cast<const void*>(&Readbacks_RequestTexture));
    ScriptingAddInternalCall("KestuTest.Readbacks::SetCallback", reinterpret_cast<const void*>(&Readbacks_SetCallback));
    ScriptingAddInternalCall("KestuTest.Readbacks::Status", reinterpret_cast<const void*>(&Readbacks_Status));
    ScriptingAddInternalCall("KestuTest.Readbacks::ByteAt", reinterpret_cast<const void*>(&Readbacks_ByteAt));
    ScriptingAddInternalCall("KestuTest.Readbacks::UnloadDomain", reinterpret_cast<const void*>(&Readbacks_UnloadDomain));
}

[[maybe_unused]] const bool s_ReadbackHooksAdded = AddManagedTestHostExtension({&RegisterReadbackHooks, nullptr});
}
