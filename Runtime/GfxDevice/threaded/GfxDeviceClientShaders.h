// The threaded client's shader program, property, display-list, statistics, debug-name and
// plugin-event commands: how the client writes them and how the worker replays them.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

class GfxDeviceWorker;

// The commands among these whose worker side is the default one: (command, operation).
#define GFX_SHADER_DEFAULT_COMMANDS(X)                                \
    X(ResetFrameStats, ResetFrameStats)                               \
    X(SaveFrameStats, SaveFrameStats)                                 \
    X(RestoreFrameStats, RestoreFrameStats)                           \
    X(DestroySubProgram, DestroySubProgram)                           \
    X(DestroyGpuProgram, DestroyGpuProgram)                           \
    X(InvokeNativePluginRenderCallbacks, InvokeNativePluginRenderCallbacks) \
    X(IssuePluginRenderCallback, IssuePluginRenderCallback)

// The record after GfxCommand::SetShadersMainThread: then, per stage with a program, its value
// size and that many value bytes.
struct GfxShadersPayload
{
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
};
static_assert(sizeof(GfxShadersPayload) == 96, "six programs, then six parameter sets");

// The plugin parameter records travel as opaque copies.
constexpr uint32_t kGfxPluginEventRecordSize = 32;
constexpr uint32_t kGfxPluginTextureUpdateRecordSize = 48;
// Longer debug names are cut to this many bytes, terminator included.
constexpr uint32_t kGfxMaxObjectNameBytes = 4096;

// Prepares the values of every stage with a program into one block (label TempAlloc) and
// points each such stage's entry at its part; other stages get null.
void PrepareStageProgramValues(const GfxShadersPayload& stages, const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                               dynamic_array<uint8_t>& block, const uint8_t* values[kShaderTypeCount]);

// The worker's side of these commands (and of the display-list commands). False when the id
// is none of them; endsLoop becomes true at the end of a display list.
bool RunGfxShaderCommand(GfxDeviceWorker& worker, GfxDevice& real, GfxCommand command, ThreadedStreamBuffer& stream, bool& endsLoop);

// A recorded operation whose worker side is the default: written while recording, else the
// real device's operation at once.
template<auto Operation, GfxCommand Command, bool Publish, bool OneShot>
struct GfxClientRecordedCall
{
    template<typename... Args>
    static void Call(GfxDeviceClient& client, GfxDevice& real, const Args&... arguments)
    {
        if constexpr (OneShot)
            client.GetCurrentContext().oneShot = true;
        if (!client.IsRecording())
            return (real.*Operation)(arguments...);
        WriteGfxDefaultCommand<Operation>(*client.GetCurrentStream(), Command, arguments...);
        if constexpr (Publish)
            PublishGfxStream(*client.GetCurrentStream());
    }
};

template<>
struct GfxClientForward<&GfxDevice::InvokeNativePluginRenderCallbacks>
    : GfxClientRecordedCall<&GfxDevice::InvokeNativePluginRenderCallbacks, GfxCommand::InvokeNativePluginRenderCallbacks, true, false>
{
};
template<>
struct GfxClientForward<&GfxDevice::IssuePluginRenderCallback>
    : GfxClientRecordedCall<&GfxDevice::IssuePluginRenderCallback, GfxCommand::IssuePluginRenderCallback, true, false>
{
};
template<>
struct GfxClientForward<&GfxDevice::DestroySubProgram>
    : GfxClientRecordedCall<&GfxDevice::DestroySubProgram, GfxCommand::DestroySubProgram, true, true>
{
};

#define GFX_CLIENT_SHADER_OP(name, result, ...)                                   \
    template<>                                                                     \
    struct GfxClientForward<&GfxDevice::name>                                      \
    {                                                                              \
        static result Call(GfxDeviceClient& client, GfxDevice& real, __VA_ARGS__); \
    };
#define GFX_CLIENT_SHADER_OP0(name, result)                      \
    template<>                                                    \
    struct GfxClientForward<&GfxDevice::name>                     \
    {                                                             \
        static result Call(GfxDeviceClient& client, GfxDevice& real); \
    };
GFX_CLIENT_SHADER_OP(SetShadersMainThread, void, const GfxPassPrograms* programs, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
GFX_CLIENT_SHADER_OP(IsShaderActive, bool, ShaderType stage)
GFX_CLIENT_SHADER_OP(SetShaderPropertiesCopied, void, const ShaderPropertySheet& properties)
GFX_CLIENT_SHADER_OP(SetShaderPropertiesShared, void, const ShaderPropertySheet& properties)
GFX_CLIENT_SHADER_OP(DestroyGpuProgram, void, GpuProgram* program)
GFX_CLIENT_SHADER_OP0(ResetFrameStats, void)
GFX_CLIENT_SHADER_OP0(SaveFrameStats, void)
GFX_CLIENT_SHADER_OP0(RestoreFrameStats, void)
GFX_CLIENT_SHADER_OP(SetTextureName, void, TextureID texture, const char* name)
GFX_CLIENT_SHADER_OP(SetRenderSurfaceName, void, RenderSurfaceBase* surface, const char* name)
GFX_CLIENT_SHADER_OP(SetBufferName, void, GfxBuffer* buffer, const char* name)
GFX_CLIENT_SHADER_OP(SetGpuProgramName, void, GpuProgram* program, const char* name)
GFX_CLIENT_SHADER_OP(IssuePluginEventAndData, void, NativePluginEventAndDataCallback callback, int32_t eventID, void* data, uint64_t dataSize)
GFX_CLIENT_SHADER_OP(IssuePluginEvent, void, NativePluginEventAndDataCallback callback, void* value)
GFX_CLIENT_SHADER_OP(IssuePluginCustomTextureUpdate, void, NativePluginEventAndDataCallback callback, TextureID texture, const void* parameters)
#undef GFX_CLIENT_SHADER_OP
#undef GFX_CLIENT_SHADER_OP0
