// A recorded list of rendering commands that the engine replays at fixed points of a camera's or
// a light's rendering (the event lists). The commands are records in one byte stream; the
// resources they name (render textures, textures, materials, renderers, meshes, property sheets,
// fences) sit in lists beside the stream and are named by index. Executing the buffer runs the
// commands in stream order against the device, a pass context and a render node queue, then puts
// the device back. No operation here records commands: buffers come from the recording side of
// the scripting interface and from copying. An empty stream executes at once, touching nothing.
//
// Stream form: each command starts 4-byte aligned with its kind (int32, 0 to 49); records that
// hold a pointer start 8-byte aligned after the kind; the next command starts at the next 4-byte
// boundary. Every index, count and pointer read from the stream is checked before use: a record
// running past the stream's end stops the execution with an error.
//
// Reference counted (atomically): the holder that drops the last reference destroys the buffer
// and frees it with the memory label it was allocated with. Executed on the main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/SharedObject.h"

class RenderNodeQueue;
class ShaderPropertySheet;
struct AsyncCommandEntry;
struct ShaderPassContext;
struct TempRTPair;
class RenderTexture;

// The device queue a buffer runs on.
enum CommandQueueType : int32_t
{
    kCommandQueueGraphics = 3,
};

// The command kinds, stored at the start of every command.
namespace RenderingCommand
{
enum Kind : int32_t
{
    DrawRenderer = 0,
    DrawMesh = 1,
    DrawProcedural = 2,
    DrawProceduralIndirect = 3,
    DrawMeshInstanced = 4,
    DrawMeshInstancedIndirect = 5,
    SetComputeValueParam = 6,
    SetComputeTextureParam = 7,
    SetComputeBufferParam = 8,
    DispatchCompute = 9,
    CopyCounterValue = 10,
    SetRenderTarget = 11,
    SetRenderTargetMulti = 12,
    SetRandomWriteTarget = 13,
    SetRandomWriteTargetBuffer = 14,
    ClearRandomWriteTargets = 15,
    SetViewport = 16,
    EnableScissorRect = 17,
    DisableScissorRect = 18,
    CopyTexture = 19,
    ConvertTextureCommand = 20,
    Blit = 21,
    ClearRenderTarget = 22,
    GetTemporaryRT = 23,
    ReleaseTemporaryRT = 24,
    SetGlobalFloat = 25,
    SetGlobalVector = 26,
    SetGlobalMatrix = 27,
    SetGlobalTexture = 28,
    SetGlobalBuffer = 29,
    SetGlobalFloatArray = 30,
    SetGlobalVectorArray = 31,
    SetGlobalMatrixArray = 32,
    SetShaderKeyword = 33,
    SetViewProjectionMatrices = 34,
    SetGlobalDepthBias = 35,
    SetShadowSamplingMode = 36,
    IssuePluginEvent = 37,
    ReservedMarker0 = 38,
    ReservedMarker1 = 39,
    InsertFence = 40,
    WaitOnFence = 41,
    GenerateMips = 42,
    ResolveAntiAliasedSurface = 43,
    IssuePluginEventAndData = 44,
    IssuePluginCustomBlit = 45,
    IssuePluginCustomTextureUpdate = 46,
    SetUserBackfaceMode = 47,
    RequestBufferReadback = 48,
    RequestTextureReadback = 49,
    KindCount = 50,
};
} // namespace RenderingCommand

// A renderer or a mesh to draw, with the material it draws with.
struct CommandBufferNodeEntry
{
    int32_t rendererID = 0;
    int32_t meshID = 0;
    int32_t materialIndex = 0;
    // Bit 0: drawn instanced.
    uint8_t flags = 0;
};

class RenderingCommandBuffer : public ThreadSharedObject<RenderingCommandBuffer>
{
public:
    // label: the memory the buffer was allocated with, which frees it. An empty buffer on the
    // graphics queue.
    RenderingCommandBuffer(MemLabelId label, const char* name);
    // The copy a copied event list holds: the stream (with the source's capacity), the resource
    // lists (sheets and fences gain a reference), the cleared flag, the name and the flags; the
    // queue type of a copy is the graphics queue.
    RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source);
    virtual ~RenderingCommandBuffer();

    // Runs the commands with the pass context and node queue. Execute flags bit 0 leaves the
    // device as the commands left it. The outside list, when given, holds the temporaries taken
    // and outlives the execution; the override, when given, stands for built-in type 2.
    virtual void Execute(ShaderPassContext& passContext, RenderNodeQueue& queue, uint32_t executeFlags, int32_t queueType);
    void Execute(ShaderPassContext& passContext, RenderNodeQueue& queue, uint32_t executeFlags, dynamic_array<TempRTPair>* outsideTemporaries,
        int32_t queueType, RenderTexture* targetOverride);

    // The stream and every list emptied (sheets and fences lose the buffer's reference); marks
    // the buffer cleared.
    void Clear();

    const basic_string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    int32_t GetQueueType() const { return m_QueueType; }
    void SetQueueType(int32_t queueType) { m_QueueType = queueType; }
    // Bit 0 is asked of every buffer a camera holds.
    int32_t GetFlags() const { return m_Flags; }
    void SetFlags(int32_t flags) { m_Flags = flags; }
    bool WasCleared() const { return m_Cleared != 0; }

    // What a recorder fills. The buffer takes one reference to each sheet and fence entry put in
    // the lists (AddPropertySheet, AddFence); the pointer list names the pointers (plug-in
    // callbacks and their data, device buffers, readback textures and managed readback callbacks)
    // the stream may carry: a pointer not listed there is refused.
    dynamic_array<uint8_t>& GetCommandStream() { return m_Stream; }
    const dynamic_array<uint8_t>& GetCommandStream() const { return m_Stream; }
    dynamic_array<CommandBufferNodeEntry>& GetNodeEntries() { return m_NodeEntries; }
    const dynamic_array<CommandBufferNodeEntry>& GetNodeEntries() const { return m_NodeEntries; }
    dynamic_array<int32_t>& GetTextureIDs() { return m_TextureIDs; }
    const dynamic_array<int32_t>& GetTextureIDs() const { return m_TextureIDs; }
    dynamic_array<int32_t>& GetMaterialIDs() { return m_MaterialIDs; }
    const dynamic_array<int32_t>& GetMaterialIDs() const { return m_MaterialIDs; }
    dynamic_array<int32_t>& GetRenderTextureIDs() { return m_RenderTextureIDs; }
    const dynamic_array<int32_t>& GetRenderTextureIDs() const { return m_RenderTextureIDs; }
    dynamic_array<const void*>& GetNativePointers() { return m_NativePointers; }
    const dynamic_array<const void*>& GetNativePointers() const { return m_NativePointers; }
    const dynamic_array<ShaderPropertySheet*>& GetPropertySheets() const { return m_PropertySheets; }
    const dynamic_array<AsyncCommandEntry*>& GetFences() const { return m_Fences; }
    void AddPropertySheet(ShaderPropertySheet* sheet);
    void AddFence(AsyncCommandEntry* fence);

private:
    // The loop over the stream, on the pass context, node queue and execution state.
    void ExecuteCommands(ShaderPassContext& passContext, RenderNodeQueue& queue, struct CommandBufferState& state, uint32_t executeFlags,
        int32_t queueType);
    void ReleaseFences();
    void ReleaseCallbackHandles();
    void ReleasePropertySheets();

    dynamic_array<uint8_t> m_Stream;
    dynamic_array<ShaderPropertySheet*> m_PropertySheets;
    dynamic_array<CommandBufferNodeEntry> m_NodeEntries;
    dynamic_array<int32_t> m_TextureIDs;
    dynamic_array<int32_t> m_MaterialIDs;
    dynamic_array<int32_t> m_RenderTextureIDs;
    uint8_t m_Cleared;
    basic_string m_Name;
    dynamic_array<AsyncCommandEntry*> m_Fences;
    // Managed readback callbacks are never recorded in this build (no recording side): the list
    // stays empty.
    dynamic_array<uint32_t> m_CallbackHandles;
    dynamic_array<const void*> m_NativePointers;
    int32_t m_QueueType;
    int32_t m_Flags;
};
