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

enum RenderingCommandKind : int32_t
{
    kCommandDrawRenderer = 0,
    kCommandDrawMesh = 1,
    kCommandDrawProcedural = 2,
    kCommandDrawProceduralIndirect = 3,
    kCommandDrawMeshInstanced = 4,
    kCommandDrawMeshInstancedIndirect = 5,
    kCommandSetComputeValueParam = 6,
    kCommandSetComputeTextureParam = 7,
    kCommandSetComputeBufferParam = 8,
    kCommandDispatchCompute = 9,
    kCommandCopyCounterValue = 10,
    kCommandSetRenderTarget = 11,
    kCommandSetRenderTargetMulti = 12,
    kCommandSetRandomWriteTarget = 13,
    kCommandSetRandomWriteTargetBuffer = 14,
    kCommandClearRandomWriteTargets = 15,
    kCommandSetViewport = 16,
    kCommandEnableScissorRect = 17,
    kCommandDisableScissorRect = 18,
    kCommandCopyTexture = 19,
    kCommandConvertTexture = 20,
    kCommandBlit = 21,
    kCommandClearRenderTarget = 22,
    kCommandGetTemporaryRT = 23,
    kCommandReleaseTemporaryRT = 24,
    kCommandSetGlobalFloat = 25,
    kCommandSetGlobalVector = 26,
    kCommandSetGlobalMatrix = 27,
    kCommandSetGlobalTexture = 28,
    kCommandSetGlobalBuffer = 29,
    kCommandSetGlobalFloatArray = 30,
    kCommandSetGlobalVectorArray = 31,
    kCommandSetGlobalMatrixArray = 32,
    kCommandSetShaderKeyword = 33,
    kCommandSetViewProjectionMatrices = 34,
    kCommandSetGlobalDepthBias = 35,
    kCommandSetShadowSamplingMode = 36,
    kCommandIssuePluginEvent = 37,
    kCommandReservedMarker0 = 38,
    kCommandReservedMarker1 = 39,
    kCommandInsertFence = 40,
    kCommandWaitOnFence = 41,
    kCommandGenerateMips = 42,
    kCommandResolveAntiAliasedSurface = 43,
    kCommandIssuePluginEventAndData = 44,
    kCommandIssuePluginCustomBlit = 45,
    kCommandIssuePluginCustomTextureUpdate = 46,
    kCommandSetUserBackfaceMode = 47,
    kCommandRequestBufferReadback = 48,
    kCommandRequestTextureReadback = 49,
    kRenderingCommandKindCount = 50,
};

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
