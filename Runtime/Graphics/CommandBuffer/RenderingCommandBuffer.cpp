#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferState.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassApplication.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Utilities/FormatString.h"

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const char* name)
    : ThreadSharedObject<RenderingCommandBuffer>(label)
    , m_Stream(label)
    , m_PropertySheets(label)
    , m_NodeEntries(label)
    , m_TextureIDs(label)
    , m_MaterialIDs(label)
    , m_RenderTextureIDs(label)
    , m_Cleared(0)
    , m_Name(name != nullptr ? name : "", label)
    , m_Fences(label)
    , m_CallbackHandles(label)
    , m_NativePointers(label)
    , m_QueueType(kCommandQueueGraphics)
    , m_Flags(0)
{
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source)
    : ThreadSharedObject<RenderingCommandBuffer>(label)
    , m_Stream(label)
    , m_PropertySheets(label)
    , m_NodeEntries(label)
    , m_TextureIDs(label)
    , m_MaterialIDs(label)
    , m_RenderTextureIDs(label)
    , m_Cleared(source.m_Cleared)
    , m_Name(source.m_Name.c_str(), label)
    , m_Fences(label)
    , m_CallbackHandles(label)
    , m_NativePointers(label)
    , m_QueueType(kCommandQueueGraphics)
    , m_Flags(source.m_Flags)
{
    m_Stream.reserve(source.m_Stream.capacity());
    m_Stream.assign(source.m_Stream.begin(), source.m_Stream.end());
    m_NodeEntries.assign(source.m_NodeEntries.begin(), source.m_NodeEntries.end());
    m_TextureIDs.assign(source.m_TextureIDs.begin(), source.m_TextureIDs.end());
    m_MaterialIDs.assign(source.m_MaterialIDs.begin(), source.m_MaterialIDs.end());
    m_RenderTextureIDs.assign(source.m_RenderTextureIDs.begin(), source.m_RenderTextureIDs.end());
    m_NativePointers.assign(source.m_NativePointers.begin(), source.m_NativePointers.end());
    for (ShaderPropertySheet* sheet : source.m_PropertySheets)
        AddPropertySheet(sheet);
    for (AsyncCommandEntry* fence : source.m_Fences)
        AddFence(fence);
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    Clear();
}

void RenderingCommandBuffer::AddPropertySheet(ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
        sheet->AddRef();
    m_PropertySheets.push_back(sheet);
}

void RenderingCommandBuffer::AddFence(AsyncCommandEntry* fence)
{
    if (fence != nullptr)
        fence->referenceCount.fetch_add(1);
    m_Fences.push_back(fence);
}

void RenderingCommandBuffer::ReleasePropertySheets()
{
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        if (sheet != nullptr)
            sheet->Release();
    m_PropertySheets.clear();
}

void RenderingCommandBuffer::ReleaseFences()
{
    for (AsyncCommandEntry* fence : m_Fences)
        if (fence != nullptr)
            ReleaseAsyncCommandEntry(fence);
    m_Fences.clear();
}

void RenderingCommandBuffer::ReleaseCallbackHandles()
{
    m_CallbackHandles.clear();
}

void RenderingCommandBuffer::Clear()
{
    m_Stream.clear();
    m_NodeEntries.clear();
    ReleasePropertySheets();
    m_TextureIDs.clear();
    m_MaterialIDs.clear();
    m_RenderTextureIDs.clear();
    m_NativePointers.clear();
    ReleaseFences();
    ReleaseCallbackHandles();
    m_Cleared = 1;
}

void RenderingCommandBuffer::Execute(ShaderPassContext& passContext, RenderNodeQueue& queue, uint32_t executeFlags, int32_t queueType)
{
    Execute(passContext, queue, executeFlags, nullptr, queueType, nullptr);
}

void RenderingCommandBuffer::Execute(ShaderPassContext& passContext, RenderNodeQueue& queue, uint32_t executeFlags,
    dynamic_array<TempRTPair>* outsideTemporaries, int32_t queueType, RenderTexture* targetOverride)
{
    CommandBufferState* state = CommandBufferState::Create(*this, queue, outsideTemporaries, targetOverride);
    ExecuteCommands(passContext, queue, *state, executeFlags, queueType);
    CommandBufferState::Destroy(state);
}

namespace
{
// The stream read within its bounds: a read past the end fails and reads nothing.
class CommandStreamReader
{
public:
    CommandStreamReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool AtEnd() const { return m_Position >= m_Size; }
    size_t GetPosition() const { return m_Position; }
    void Align(size_t alignment) { m_Position = (m_Position + alignment - 1) & ~(alignment - 1); }
    bool Has(size_t bytes) const { return m_Position <= m_Size && m_Size - m_Position >= bytes; }
    bool Read(void* out, size_t bytes)
    {
        if (!Has(bytes))
            return false;
        std::memcpy(out, m_Data + m_Position, bytes);
        m_Position += bytes;
        return true;
    }
    template<class T>
    bool Read(T& out)
    {
        return Read(&out, sizeof(T));
    }
    // The next bytes in place; null past the end.
    const uint8_t* Take(size_t bytes)
    {
        if (!Has(bytes))
            return nullptr;
        const uint8_t* at = m_Data + m_Position;
        m_Position += bytes;
        return at;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

struct CommandTargetID
{
    int32_t index;
    int32_t type;
    int32_t name;
};

struct DrawRendererRecord
{
    int32_t material;
    int16_t submesh;
    int16_t pass;
    int32_t entry;
};
struct DrawMeshRecord
{
    float matrix[16];
    int32_t material;
    int16_t submesh;
    int16_t pass;
    int32_t sheet;
    int32_t entry;
};
struct DrawProceduralRecord
{
    float matrix[16];
    int32_t material;
    int32_t pass;
    int32_t topology;
    int32_t vertexCount;
    int32_t instanceCount;
    int32_t sheet;
};
struct DrawProceduralIndirectRecord
{
    float matrix[16];
    int32_t material;
    int32_t pass;
    int32_t topology;
    uint32_t buffer;
    uint32_t offset;
    int32_t sheet;
};
struct DrawMeshInstancedRecord
{
    int32_t material;
    int16_t submesh;
    int16_t pass;
    int32_t sheet;
    int32_t entry;
};
struct DrawMeshInstancedIndirectRecord
{
    int32_t material;
    int16_t submesh;
    int16_t pass;
    uint32_t buffer;
    uint32_t offset;
    int32_t sheet;
    int32_t entry;
};
struct ComputeValueHeader
{
    int32_t shader;
    int32_t name;
    int32_t byteCount;
};
struct ComputeTextureRecord
{
    int32_t shader;
    int32_t kernel;
    int32_t name;
    int32_t textureID;
    int32_t type;
    int32_t textureName;
    int32_t mip;
};
struct ComputeBufferRecord
{
    int32_t shader;
    int32_t kernel;
    int32_t name;
    uint32_t buffer;
};
struct DispatchRecord
{
    int32_t shader;
    int32_t kernel;
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t buffer;
    uint32_t offset;
};
struct CopyCounterRecord
{
    uint64_t source;
    uint64_t destination;
    uint32_t offset;
};
constexpr size_t kCopyCounterRecordBytes = 20;
struct SetRenderTargetRecord
{
    CommandTargetID target;
    int32_t mip;
    int32_t face;
    int32_t slice;
    uint8_t colorLoad;
    uint8_t colorStore;
    uint8_t depthLoad;
    uint8_t depthStore;
};
struct SetRenderTargetMultiRecord
{
    int32_t count;
    int32_t indices[8];
    int32_t types[8];
    int32_t names[8];
    CommandTargetID depth;
    int32_t mip;
    int32_t face;
    int32_t slice;
    uint8_t colorLoad[8];
    uint8_t colorStore[8];
    uint8_t depthLoad;
    uint8_t depthStore;
    uint8_t padding[2];
};
struct RandomWriteTargetRecord
{
    int32_t slot;
    CommandTargetID target;
};
struct RandomWriteBufferRecord
{
    int32_t slot;
    uint8_t keepCounter;
    uint8_t padding[3];
    uint64_t buffer;
};
struct RectRecord
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
struct CopyTextureRecord
{
    CommandTargetID source;
    int32_t sourceElement;
    int32_t sourceMip;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    CommandTargetID destination;
    int32_t destinationElement;
    int32_t destinationMip;
    int32_t destinationX;
    int32_t destinationY;
    int32_t mode;
};
struct ConvertTextureRecord
{
    int32_t source;
    int32_t sourceElement;
    int32_t destination;
    int32_t destinationElement;
};
struct BlitRecord
{
    CommandTargetID source;
    CommandTargetID destination;
    int32_t material;
    int32_t pass;
    float scale[2];
    float offset[2];
};
struct ClearRecord
{
    float color[4];
    float depth;
    uint32_t flags;
    int32_t stencil;
};
struct GetTemporaryRecord
{
    int32_t name;
    RenderTextureDesc desc;
    int32_t filterMode;
    uint8_t stereo;
    uint8_t padding[3];
};
struct NameValueRecord
{
    int32_t name;
    float value;
};
struct NameVectorRecord
{
    int32_t name;
    float value[4];
};
struct NameMatrixRecord
{
    int32_t name;
    float value[16];
};
struct NameTextureRecord
{
    int32_t name;
    CommandTargetID texture;
};
struct NameBufferRecord
{
    int32_t name;
    uint32_t buffer;
};
struct NameCountRecord
{
    int32_t name;
    int32_t count;
};
struct KeywordRecord
{
    int32_t index;
    uint8_t enable;
    uint8_t padding[3];
};
struct ViewProjectionRecord
{
    float projection[16];
    float view[16];
    uint8_t hasProjection;
    uint8_t hasView;
    uint8_t padding[2];
};
struct DepthBiasRecord
{
    float bias;
    float slopeBias;
};
struct ShadowSamplingRecord
{
    CommandTargetID target;
    int32_t mode;
};
struct PluginEventRecord
{
    uint64_t callback;
    int32_t eventID;
    int32_t padding;
};
struct FenceRecord
{
    uint64_t entry;
    int32_t stage;
    int32_t padding;
};
struct ResolveRecord
{
    int32_t texture;
    int32_t target;
};
struct PluginEventAndDataRecord
{
    uint64_t callback;
    int32_t eventID;
    int32_t padding;
    uint64_t data;
};
struct PluginCustomBlitRecord
{
    uint64_t callback;
    uint32_t command;
    int32_t sourceType;
    int32_t sourceName;
    int32_t sourceID;
    int32_t destinationType;
    int32_t destinationName;
    int32_t destinationID;
    uint32_t commandParameter;
    uint32_t commandFlags;
    int32_t padding;
};
struct PluginTextureUpdateRecord
{
    uint64_t callback;
    uint32_t valueA;
    uint32_t valueB;
    uint8_t layout;
    uint8_t padding[7];
};
struct BufferReadbackRecord
{
    uint64_t buffer;
    uint32_t size;
    uint32_t offset;
    uint64_t callback;
};
struct TextureReadbackRecord
{
    uint64_t texture;
    int32_t mip;
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t format;
    uint64_t callback;
};
static_assert(sizeof(DrawMeshRecord) == 80 && sizeof(DrawProceduralRecord) == 88 && sizeof(SetRenderTargetMultiRecord) == 144, "stored record sizes");
static_assert(sizeof(GetTemporaryRecord) == 56 && sizeof(ViewProjectionRecord) == 132 && sizeof(PluginCustomBlitRecord) == 48, "stored record sizes");
static_assert(sizeof(TextureReadbackRecord) == 48 && sizeof(PluginTextureUpdateRecord) == 24, "stored record sizes");

bool CommandKindHoldsPointer(int32_t kind)
{
    return kind == RenderingCommand::CopyCounterValue || kind == RenderingCommand::SetRandomWriteTargetBuffer || (kind >= RenderingCommand::IssuePluginEvent && kind <= RenderingCommand::WaitOnFence) ||
        (kind >= RenderingCommand::IssuePluginEventAndData && kind <= RenderingCommand::IssuePluginCustomTextureUpdate) || kind == RenderingCommand::RequestBufferReadback ||
        kind == RenderingCommand::RequestTextureReadback;
}

// Kinds an asynchronous compute queue can run.
bool CommandKindRunsOnAsyncQueue(int32_t kind)
{
    return (kind >= RenderingCommand::SetComputeValueParam && kind <= RenderingCommand::CopyCounterValue) || kind == RenderingCommand::CopyTexture ||
        (kind >= RenderingCommand::IssuePluginEvent && kind <= RenderingCommand::WaitOnFence);
}

const char* const kCommandDrawNames[] = {"DrawRenderer", "DrawMesh", "DrawProcedural", "DrawProceduralIndirect", "DrawMeshInstanced", "DrawMeshInstancedIndirect"};

FastPropertyName CommandPropertyName(int32_t index)
{
    FastPropertyName name;
    name.index = index;
    return name;
}

Matrix4x4f CommandMatrix(const float values[16])
{
    Matrix4x4f matrix;
    std::memcpy(matrix.GetPtr(), values, sizeof(float) * 16);
    return matrix;
}

// The pass context, device and state one execution works with.
struct CommandExecution
{
    RenderingCommandBuffer& buffer;
    ShaderPassContext& context;
    RenderNodeQueue& queue;
    CommandBufferState& state;
    GfxDevice& device;
    bool targetsChanged = false;
    bool scissorTouched = false;
    RenderTexture* shadowSampling = nullptr;
    int32_t shadowSamplingFilter = 0;

    const char* Name() const { return buffer.GetName().c_str(); }
    ShaderPropertySheet* Sheet(int32_t index) const
    {
        const dynamic_array<ShaderPropertySheet*>& sheets = buffer.GetPropertySheets();
        return index >= 0 && size_t(index) < sheets.size() ? sheets[size_t(index)] : nullptr;
    }
    // A pointer the stream carries, only when the buffer lists it.
    bool IsListedPointer(uint64_t value) const
    {
        if (value == 0)
            return false;
        for (const void* pointer : buffer.GetNativePointers())
            if (reinterpret_cast<uintptr_t>(pointer) == value)
                return true;
        return false;
    }
    AsyncCommandEntry* ListedFence(uint64_t value) const
    {
        for (AsyncCommandEntry* fence : buffer.GetFences())
            if (fence != nullptr && reinterpret_cast<uintptr_t>(fence) == value)
                return fence;
        return nullptr;
    }
    void RefusePointer(int32_t kind)
    {
        LogMessageOnce(FormatString("RenderingCommandBuffer: command %d in %s names a pointer the buffer does not hold", kind, Name()), kLogModeError, 0);
    }
};

// The passes of one draw command, with the material's keywords merged for its duration.
template<class DrawPass>
void RunCommandDrawPasses(CommandExecution& run, int32_t kind, int32_t materialIndex, int32_t pass, int32_t instancingMode, DrawPass&& drawPass)
{
    SharedMaterialData* data = run.state.GetMaterialData(materialIndex);
    Shader* shader = run.state.GetShader(materialIndex);
    if (data == nullptr)
        return;
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    const int32_t passCount = subShader != nullptr ? subShader->GetPassCount() : 0;
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        LogMessageOnce(FormatString("RenderingCommandBuffer: invalid pass index %i in %s", pass, kCommandDrawNames[kind]), kLogModeError, 0);
        return;
    }
    const ShaderKeywordSet saved = run.context.keywords;
    for (int word = 0; word < 4; ++word)
        run.context.keywords.words[word] |= data->keywords.words[word];
    if (instancingMode == kInstancingModeGPU)
    {
        ShaderKeywordSetNoOpHook(&run.context.keywords);
        SetInstancingKeywords(run.context.keywords, kInstancingModeGPU);
    }
    else if (instancingMode == kInstancingModeProcedural)
        run.context.keywords.Enable(ShaderKeyword(kProceduralInstancingOnKeyword));
    const int32_t first = pass == -1 ? 0 : pass;
    const int32_t end = pass == -1 ? passCount : pass + 1;
    for (int32_t p = first; p < end; ++p)
    {
        ShaderLab::SubProgramSet programs;
        const uint32_t channels = ApplyMaterialPassWithKeywords(*data, run.context, shader, subShader->GetPass(p), p, nullptr, &programs);
        if (channels == ShaderLab::kNoDrawChannels)
            continue;
        drawPass(channels, programs);
    }
    run.context.keywords = saved;
}

const MeshRenderingData* CommandNodeMeshData(CommandExecution& run, int32_t nodeIndex)
{
    const RenderNode& node = run.queue.GetNodes()[size_t(nodeIndex)];
    return node.renderer == nullptr ? static_cast<const MeshRenderingData*>(node.rendererKindData) : nullptr;
}

void DrawCommandMeshSubmesh(CommandExecution& run, const MeshRenderingData& mesh, uint32_t channels, int32_t submesh, ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
        run.device.SetShaderPropertiesShared(*sheet);
    MeshDrawBindings bindings;
    DrawBuffersRange range;
    if (SetupMeshDrawForSubMesh(bindings, range, run.device, mesh, channels, uint32_t(submesh)))
        DrawBuffersWithIndexBuffer(run.device, bindings, &range, 1);
}

void ResolveTargetForCommand(CommandExecution& run, const CommandTargetID& id, const char* message, RenderTexture*& out, bool& found)
{
    out = run.state.GetRenderTexture(id.index);
    found = run.state.GetAndCheckRT(id.type, CommandPropertyName(id.name), message, out);
}

void ApplyCommandLoadStore(RenderTargetSetup& setup, int32_t index, uint8_t load, uint8_t store)
{
    if (load == 2)
        setup.colorLoadAction[index] = RenderBufferLoadAction(load);
    if (store == 3)
        setup.colorStoreAction[index] = RenderBufferStoreAction(store);
}

void ApplyCommandDepthLoadStore(RenderTargetSetup& setup, uint8_t load, uint8_t store)
{
    if (load == 2)
        setup.depthLoadAction = RenderBufferLoadAction(load);
    if (store == 3)
        setup.depthStoreAction = RenderBufferStoreAction(store);
}

void SetGlobalTextureCommand(CommandExecution& run, const NameTextureRecord& record)
{
    const TexturePropertyName name(CommandPropertyName(record.name));
    Texture* texture = run.state.GetTexture(record.texture.index);
    if (record.texture.type == -1)
    {
        run.context.properties.SetTexture(name, texture);
        return;
    }
    if (run.state.GetAndCheckRT(record.texture.type, CommandPropertyName(record.texture.name), "SetGlobalTexture", texture))
        run.context.properties.SetTexture(name, texture);
}

void BlitCommand(CommandExecution& run, const BlitRecord& record)
{
    Texture* source = run.state.GetTexture(record.source.index);
    const bool activeSource = source == nullptr && record.source.type == kBuiltinRTCurrentActive;
    if (source == nullptr && !activeSource)
        run.state.GetAndCheckRT(record.source.type, CommandPropertyName(record.source.name), "Blit source", source);
    else if (activeSource)
        source = RenderTexture::GetActive();
    Material* material = run.state.GetMaterial(record.material);
    uint32_t flags = record.destination.type != kBuiltinRTCurrentActive ? kBlitBindDestination : 0;
    if (!activeSource && source != nullptr && material != nullptr && material->GetProperties().HasProperty(FastPropertyName("_MainTex")))
        flags |= kBlitSetMainTexture;
    RenderTexture* destination = run.state.GetRenderTexture(record.destination.index);
    if (!run.state.GetAndCheckRT(record.destination.type, CommandPropertyName(record.destination.name), "Blit destination", destination))
        return;
    const int32_t slice = record.destination.type == kBuiltinRTCurrentActive ? run.device.GetActiveDepthSlice() : 0;
    SharedMaterialData* data = run.state.GetMaterialData(record.material);
    if (material == nullptr || data == nullptr)
        Blit(run.context, source, destination, slice, Vector2f(record.scale[0], record.scale[1]), Vector2f(record.offset[0], record.offset[1]), flags);
    else
        BlitWithShaderPasses(run.context, source, destination, slice, *data, "(Unknown material)", run.state.GetShader(record.material),
            int32_t(int16_t(record.pass & 0xFFFF)), flags, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    run.targetsChanged = true;
}

void CopyTextureCommand(CommandExecution& run, const CopyTextureRecord& record)
{
    Texture* source = run.state.GetTexture(record.source.index);
    bool found = true;
    if (source == nullptr)
        found = run.state.GetAndCheckRT(record.source.type, CommandPropertyName(record.source.name), "Copy source", source);
    Texture* destination = run.state.GetTexture(record.destination.index);
    if (destination == nullptr)
    {
        found = run.state.GetAndCheckRT(record.destination.type, CommandPropertyName(record.destination.name), "Copy destination", destination) && found;
        if (destination != nullptr && destination->Is<RenderTexture>())
            RenderTexture::CreateIfNeeded(static_cast<RenderTexture*>(destination));
    }
    if (!found)
        return;
    switch (record.mode)
    {
        case 1:
            CopyTexture(source, destination);
            break;
        case 2:
            CopyTextureElement(source, record.sourceElement, destination, record.destinationElement);
            break;
        case 3:
            CopyTextureMip(source, record.sourceElement, record.sourceMip, destination, record.destinationElement, record.destinationMip);
            break;
        case 4:
            CopyTextureRegion(source, record.sourceElement, record.sourceMip, record.sourceX, record.sourceY, record.width, record.height, destination,
                record.destinationElement, record.destinationMip, record.destinationX, record.destinationY);
            break;
        default:
            break;
    }
}

void GetTemporaryCommand(CommandExecution& run, const GetTemporaryRecord& record)
{
    if (!RenderBufferManagerExists())
        return;
    RenderTextureDesc desc = record.desc;
    RenderTexture* texture = RenderTexture::CreateIfNeeded(GetRenderBufferManager().GetTempBufferDesc(desc));
    if (texture == nullptr)
        return;
    texture->SetFilterMode(record.filterMode);
    TempRTPair pair;
    pair.name = CommandPropertyName(record.name);
    pair.texture = texture;
    run.state.temporaries->push_back(pair);
    run.context.properties.SetTexture(TexturePropertyName(pair.name), texture);
}

void ReleaseTemporaryCommand(CommandExecution& run, int32_t name)
{
    TempRTPair* pair = run.state.FindTempRTPair(CommandPropertyName(name));
    if (pair == nullptr)
        return;
    if (RenderBufferManagerExists() && pair->texture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(pair->texture);
    dynamic_array<TempRTPair>& pairs = *run.state.temporaries;
    *pair = pairs.back();
    pairs.pop_back();
}

void ShadowSamplingCommand(CommandExecution& run, const ShadowSamplingRecord& record)
{
    RenderTexture* texture = run.state.GetRenderTexture(record.target.index);
    if (!run.state.GetAndCheckRT(record.target.type, CommandPropertyName(record.target.name), "Shadowmap", texture) || texture == nullptr)
        return;
    if (!texture->IsDepthTexture())
        return;
    run.shadowSampling = texture;
    run.shadowSamplingFilter = texture->GetFilterMode();
    texture->SetSamplerUsage(record.mode);
    if (record.mode == 1)
        texture->SetFilterMode(0);
}

// A request that was not made, or is already stale, hears its callback at once; otherwise the
// callback waits on the request. A callback of 0 is none.
void AttachCommandReadbackCallback(const AsyncReadbackManager::Request& request, uint64_t callback)
{
    ScriptingObjectPtr delegate = reinterpret_cast<ScriptingObjectPtr>(static_cast<uintptr_t>(callback));
    AsyncReadbackManager* manager = GetAsyncReadbackManager();
    if (manager == nullptr || AsyncReadbackManager::Resolve(request) == nullptr)
        InvokeAsyncReadbackCallback(request, delegate);
    else
        manager->SetCallback(request.record, delegate);
}

// The source may be 0 (the manager reports it); any other pointer, and the callback, must be
// listed by the buffer.
bool CommandReadbackPointersListed(const CommandExecution& run, uint64_t source, uint64_t callback)
{
    return (source == 0 || run.IsListedPointer(source)) && (callback == 0 || run.IsListedPointer(callback));
}

void BufferReadbackCommand(CommandExecution& run, int32_t kind, const BufferReadbackRecord& record)
{
    if (!CommandReadbackPointersListed(run, record.buffer, record.callback))
    {
        run.RefusePointer(kind);
        return;
    }
    AsyncReadbackManager* manager = GetAsyncReadbackManager();
    GfxBuffer* buffer = reinterpret_cast<GfxBuffer*>(static_cast<uintptr_t>(record.buffer));
    const AsyncReadbackManager::Request request = manager != nullptr ? manager->RequestBuffer(buffer, record.size, record.offset) : AsyncReadbackManager::Request();
    AttachCommandReadbackCallback(request, record.callback);
}

void TextureReadbackCommand(CommandExecution& run, int32_t kind, const TextureReadbackRecord& record)
{
    if (!CommandReadbackPointersListed(run, record.texture, record.callback))
    {
        run.RefusePointer(kind);
        return;
    }
    AsyncReadbackManager* manager = GetAsyncReadbackManager();
    Texture* texture = reinterpret_cast<Texture*>(static_cast<uintptr_t>(record.texture));
    const AsyncReadbackManager::Request request = manager != nullptr
        ? manager->RequestTexture(texture, record.mip, record.x, record.width, record.y, record.height, record.z, record.depth, TextureFormat(record.format))
        : AsyncReadbackManager::Request();
    AttachCommandReadbackCallback(request, record.callback);
}

bool RunCommandBufferCommand(CommandExecution& run, CommandStreamReader& reader, int32_t kind)
{
    GfxDevice& device = run.device;
    switch (kind)
    {
        case RenderingCommand::DrawRenderer:
        {
            DrawRendererRecord record;
            if (!reader.Read(record))
                return false;
            const int32_t nodeIndex = run.state.GetNodeIndex(record.entry);
            if (nodeIndex < 0)
                return true;
            const RenderNode& node = run.queue.GetNodes()[size_t(nodeIndex)];
            device.SetWorldMatrixAndType(node.rendererData.worldMatrix, node.rendererData.transformType);
            int32_t submesh = record.submesh;
            if (node.materialCount != 0 && submesh >= node.materialCount)
                submesh = node.materialCount - 1;
            submesh += node.rendererData.staticBatchFirstSubMesh;
            RunCommandDrawPasses(run, kind, record.material, record.pass, kInstancingModeNone, [&](uint32_t, const ShaderLab::SubProgramSet&) {
                const RenderNode& drawn = run.queue.GetNodes()[size_t(nodeIndex)];
                if (drawn.drawCallback != nullptr)
                    drawn.drawCallback(drawn, submesh);
            });
            return true;
        }
        case RenderingCommand::DrawMesh:
        {
            DrawMeshRecord record;
            if (!reader.Read(record))
                return false;
            const int32_t nodeIndex = run.state.GetNodeIndex(record.entry);
            if (nodeIndex < 0)
                return true;
            const MeshRenderingData* mesh = CommandNodeMeshData(run, nodeIndex);
            if (mesh == nullptr)
                return true;
            const Matrix4x4f matrix = CommandMatrix(record.matrix);
            device.SetWorldMatrixAndType(matrix, matrix.HasUniformScale(0.00001f));
            ShaderPropertySheet* sheet = run.Sheet(record.sheet);
            RunCommandDrawPasses(run, kind, record.material, record.pass, kInstancingModeNone,
                [&](uint32_t channels, const ShaderLab::SubProgramSet&) { DrawCommandMeshSubmesh(run, *mesh, channels, record.submesh, sheet); });
            return true;
        }
        case RenderingCommand::DrawProcedural:
        case RenderingCommand::DrawProceduralIndirect:
        {
            DrawProceduralIndirectRecord indirect;
            DrawProceduralRecord direct;
            const bool isDirect = kind == RenderingCommand::DrawProcedural;
            if (!(isDirect ? reader.Read(direct) : reader.Read(indirect)))
                return false;
            const float* values = isDirect ? direct.matrix : indirect.matrix;
            const int32_t material = isDirect ? direct.material : indirect.material;
            if (run.state.GetMaterial(material) == nullptr)
                return true;
            device.SetWorldMatrixAndType(CommandMatrix(values), 1);
            ShaderPropertySheet* sheet = run.Sheet(isDirect ? direct.sheet : indirect.sheet);
            const int32_t topology = isDirect ? direct.topology : indirect.topology;
            if (topology < 0 || topology > kPrimitivePoints)
                return true;
            RunCommandDrawPasses(run, kind, material, isDirect ? direct.pass : indirect.pass, kInstancingModeNone, [&](uint32_t, const ShaderLab::SubProgramSet&) {
                if (sheet != nullptr)
                    device.SetShaderPropertiesShared(*sheet);
                const CommandBufferCameraServices* services = GetCommandBufferCameraServices();
                if (services == nullptr)
                    return;
                if (isDirect && services->drawProcedural != nullptr)
                    services->drawProcedural(GfxPrimitiveType(topology), direct.vertexCount, direct.instanceCount);
                else if (!isDirect && services->drawProceduralIndirect != nullptr)
                    services->drawProceduralIndirect(GfxPrimitiveType(topology), indirect.buffer, indirect.offset);
            });
            return true;
        }
        case RenderingCommand::DrawMeshInstanced:
        case RenderingCommand::DrawMeshInstancedIndirect:
        {
            DrawMeshInstancedRecord instanced;
            DrawMeshInstancedIndirectRecord indirect;
            const bool isDirect = kind == RenderingCommand::DrawMeshInstanced;
            if (!(isDirect ? reader.Read(instanced) : reader.Read(indirect)))
                return false;
            const int32_t nodeIndex = run.state.GetNodeIndex(isDirect ? instanced.entry : indirect.entry);
            if (nodeIndex < 0)
                return true;
            const MeshRenderingData* mesh = CommandNodeMeshData(run, nodeIndex);
            if (mesh == nullptr)
                return true;
            ShaderPropertySheet* sheet = run.Sheet(isDirect ? instanced.sheet : indirect.sheet);
            const int32_t submesh = isDirect ? instanced.submesh : indirect.submesh;
            RunCommandDrawPasses(run, kind, isDirect ? instanced.material : indirect.material, isDirect ? instanced.pass : indirect.pass,
                isDirect ? kInstancingModeGPU : kInstancingModeProcedural, [&](uint32_t channels, const ShaderLab::SubProgramSet& programs) {
                    if (isDirect)
                    {
                        // The applied programs say where the per-instance values go.
                        const GpuProgramParameters* stages[ShaderLab::kShaderStageCount] = {};
                        for (int32_t stage = 0; stage < ShaderLab::kShaderStageCount; ++stage)
                            stages[stage] = programs.stages[stage] != nullptr ? &programs.stages[stage]->GetParameters() : nullptr;
                        InstancedPropertyLayout layout;
                        layout.InitFromProgramStages(stages, ShaderLab::kShaderStageCount);
                        if (layout.GetMaxInstances() > 0 && sheet != nullptr)
                            DrawMeshInstancedFromSheet(layout, *sheet, InstancedDrawProbeValues(), *mesh, uint32_t(submesh), channels);
                        return;
                    }
                    MeshDrawBindings bindings;
                    DrawBuffersRange range;
                    if (!SetupMeshDrawForSubMesh(bindings, range, device, *mesh, channels, uint32_t(submesh)))
                        return;
                    if (sheet != nullptr)
                        device.SetShaderPropertiesShared(*sheet);
                    device.DrawBuffersIndirect(bindings.indexBuffer, bindings.streams.streams, int32_t(bindings.streams.count), bindings.declaration,
                        kPrimitiveTriangles, indirect.buffer, indirect.offset);
                });
            return true;
        }
        case RenderingCommand::SetComputeValueParam:
        {
            ComputeValueHeader header;
            if (!reader.Read(header) || header.byteCount < 0)
                return false;
            const uint8_t* bytes = reader.Take(size_t(header.byteCount));
            if (bytes == nullptr)
                return false;
            ComputeShader* shader = ResolveReference<ComputeShader>(header.shader);
            if (shader != nullptr)
                shader->SetValueParam(device, CommandPropertyName(header.name), header.byteCount, bytes);
            return true;
        }
        case RenderingCommand::SetComputeTextureParam:
        {
            ComputeTextureRecord record;
            if (!reader.Read(record))
                return false;
            Texture* texture = ResolveReference<Texture>(record.textureID);
            if (texture == nullptr)
            {
                RenderTexture* target = nullptr;
                run.state.GetAndCheckRT(record.type, CommandPropertyName(record.textureName), "SetComputeTextureParam", target);
                texture = RenderTexture::CreateIfNeeded(target);
            }
            if (texture == nullptr)
                texture = GetBuiltinBlackTexture();
            int32_t mip = record.mip;
            if (texture != nullptr && (record.mip < 0 || record.mip >= texture->GetMipmapCount()))
            {
                ErrorStringMsg("Attempting to bind MIP %d of Texture ID %d as an UAV, but the texture only has %d MIP levels!", record.mip,
                    int32_t(texture->GetTextureID()), texture->GetMipmapCount());
                mip = 0;
            }
            ComputeShader* shader = ResolveReference<ComputeShader>(record.shader);
            if (shader != nullptr && texture != nullptr)
                shader->SetTextureParam(record.kernel, CommandPropertyName(record.name), texture->GetTextureID(), texture->GetDimension(), mip, 0, !texture->GetRandomWrite());
            return true;
        }
        case RenderingCommand::SetComputeBufferParam:
        {
            ComputeBufferRecord record;
            if (!reader.Read(record))
                return false;
            ComputeShader* shader = ResolveReference<ComputeShader>(record.shader);
            if (shader != nullptr)
                shader->SetKernelResource(record.kernel, CommandPropertyName(record.name), record.buffer);
            return true;
        }
        case RenderingCommand::DispatchCompute:
        {
            DispatchRecord record;
            if (!reader.Read(record))
                return false;
            ComputeShader* shader = ResolveReference<ComputeShader>(record.shader);
            if (shader != nullptr && record.buffer == 0)
                shader->Dispatch(device, record.kernel, record.x, record.y, record.z, &run.context);
            else if (shader != nullptr)
                shader->DispatchIndirect(device, record.kernel, record.buffer, record.offset, &run.context);
            return true;
        }
        case RenderingCommand::CopyCounterValue:
        {
            CopyCounterRecord record;
            if (!reader.Read(&record, kCopyCounterRecordBytes))
                return false;
            if (!run.IsListedPointer(record.source) || !run.IsListedPointer(record.destination))
                run.RefusePointer(kind);
            else
                device.CopyComputeBufferCount(reinterpret_cast<GfxBuffer*>(record.source), reinterpret_cast<GfxBuffer*>(record.destination), record.offset);
            return true;
        }
        case RenderingCommand::SetRenderTarget:
        {
            SetRenderTargetRecord record;
            if (!reader.Read(record))
                return false;
            RenderTexture* target = nullptr;
            bool found = false;
            ResolveTargetForCommand(run, record.target, "SetRenderTarget", target, found);
            if (!found)
                return true;
            RenderTargetSetup setup = RenderTexture::MakeRenderTargetSetup(target, record.mip, record.face, record.slice, 0);
            ApplyCommandLoadStore(setup, 0, record.colorLoad, record.colorStore);
            ApplyCommandDepthLoadStore(setup, record.depthLoad, record.depthStore);
            RenderTexture::ActivateSetup(setup, target, 0);
            run.targetsChanged = true;
            return true;
        }
        case RenderingCommand::SetRenderTargetMulti:
        {
            SetRenderTargetMultiRecord record;
            if (!reader.Read(record))
                return false;
            if (record.count < 1 || record.count > 8)
                return true;
            RenderSurfaceBase* colors[8] = {};
            bool allFound = true;
            for (int32_t i = 0; i < record.count; ++i)
            {
                RenderTexture* texture = nullptr;
                bool found = false;
                ResolveTargetForCommand(run, CommandTargetID{record.indices[i], record.types[i], record.names[i]}, "SetRenderTarget color buffer", texture, found);
                allFound = allFound && found;
                texture = RenderTexture::CreateIfNeeded(texture);
                colors[i] = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
            }
            RenderTexture* depthTexture = nullptr;
            bool depthFound = false;
            ResolveTargetForCommand(run, record.depth, "SetRenderTarget depth buffer", depthTexture, depthFound);
            depthTexture = RenderTexture::CreateIfNeeded(depthTexture);
            RenderSurfaceBase* depth = depthTexture != nullptr ? depthTexture->GetDepthSurface() : device.GetBackBufferDepthSurface();
            if (!allFound || !depthFound)
                return true;
            RenderTargetSetup setup = CreateRenderTargetSetup(record.count, colors, depth, record.mip, record.face, record.slice, 0);
            for (int32_t i = 0; i < record.count; ++i)
                ApplyCommandLoadStore(setup, i, record.colorLoad[i], record.colorStore[i]);
            ApplyCommandDepthLoadStore(setup, record.depthLoad, record.depthStore);
            RenderTexture::ActivateSetup(setup, nullptr, 0);
            run.targetsChanged = true;
            return true;
        }
        case RenderingCommand::SetRandomWriteTarget:
        {
            RandomWriteTargetRecord record;
            if (!reader.Read(record))
                return false;
            if (record.slot < 0 || record.slot > 7)
                return true;
            RenderTexture* texture = nullptr;
            bool found = false;
            ResolveTargetForCommand(run, record.target, "SetRWTexture target", texture, found);
            if (!found)
                return true;
            if (texture == nullptr)
                device.SetRandomWriteTargetTexture(record.slot, 0);
            else if (!texture->GetRandomWrite())
            {
                LogMessageOnce(FormatString("CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not have random write enabled",
                                   texture->GetName()),
                    kLogModeError, texture->GetInstanceID());
                device.SetRandomWriteTargetTexture(record.slot, 0);
            }
            else
            {
                RenderTexture::CreateIfNeeded(texture);
                device.SetRandomWriteTargetTexture(record.slot, texture->GetTextureID());
            }
            return true;
        }
        case RenderingCommand::SetRandomWriteTargetBuffer:
        {
            RandomWriteBufferRecord record;
            if (!reader.Read(record))
                return false;
            if (record.slot < 0 || record.slot > 7 || !run.IsListedPointer(record.buffer))
            {
                run.RefusePointer(kind);
                return true;
            }
            GfxBuffer* buffer = reinterpret_cast<GfxBuffer*>(record.buffer);
            if (record.keepCounter == 0)
                device.SetComputeBufferCounterValue(buffer, 0);
            device.SetRandomWriteTargetBuffer(record.slot, buffer);
            return true;
        }
        case RenderingCommand::ClearRandomWriteTargets:
            device.ClearRandomWriteTargets();
            return true;
        case RenderingCommand::SetViewport:
        case RenderingCommand::EnableScissorRect:
        {
            RectRecord record;
            if (!reader.Read(record))
                return false;
            const RectInt rect(record.x, record.y, record.width, record.height);
            if (kind == RenderingCommand::SetViewport)
                device.SetViewport(rect);
            else
            {
                device.SetScissorRect(rect);
                run.scissorTouched = true;
            }
            return true;
        }
        case RenderingCommand::DisableScissorRect:
            device.DisableScissor();
            run.scissorTouched = true;
            return true;
        case RenderingCommand::CopyTexture:
        {
            CopyTextureRecord record;
            if (!reader.Read(record))
                return false;
            CopyTextureCommand(run, record);
            return true;
        }
        case RenderingCommand::ConvertTextureCommand:
        {
            ConvertTextureRecord record;
            if (!reader.Read(record))
                return false;
            Texture* source = run.state.GetTexture(record.source);
            Texture* destination = run.state.GetTexture(record.destination);
            if (source != nullptr && destination != nullptr)
                ConvertTexture(source, record.sourceElement, destination, record.destinationElement);
            return true;
        }
        case RenderingCommand::Blit:
        {
            BlitRecord record;
            if (!reader.Read(record))
                return false;
            BlitCommand(run, record);
            return true;
        }
        case RenderingCommand::ClearRenderTarget:
        {
            ClearRecord record;
            if (!reader.Read(record))
                return false;
            GraphicsHelper::Clear(record.flags, record.color, record.depth, record.stencil);
            return true;
        }
        case RenderingCommand::GetTemporaryRT:
        {
            GetTemporaryRecord record;
            if (!reader.Read(record))
                return false;
            GetTemporaryCommand(run, record);
            return true;
        }
        case RenderingCommand::ReleaseTemporaryRT:
        {
            int32_t name;
            if (!reader.Read(name))
                return false;
            ReleaseTemporaryCommand(run, name);
            return true;
        }
        case RenderingCommand::SetGlobalFloat:
        {
            NameValueRecord record;
            if (!reader.Read(record))
                return false;
            run.context.properties.SetFloat(CommandPropertyName(record.name), record.value);
            return true;
        }
        case RenderingCommand::SetGlobalVector:
        {
            NameVectorRecord record;
            if (!reader.Read(record))
                return false;
            const Vector4f value(record.value[0], record.value[1], record.value[2], record.value[3]);
            const uint32_t tag = uint32_t(record.name) >> 30;
            const uint32_t index = uint32_t(record.name) & 0x3FFFFFFFu;
            BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
            if (record.name != -1 && tag == 1)
            {
                if (index < uint32_t(BuiltinShaderParamValues::kVectorCount))
                {
                    builtins.vectors[index] = value;
                    builtins.dirty = 1;
                }
            }
            else
                run.context.properties.SetVector(CommandPropertyName(record.name), value);
            return true;
        }
        case RenderingCommand::SetGlobalMatrix:
        {
            NameMatrixRecord record;
            if (!reader.Read(record))
                return false;
            const Matrix4x4f value = CommandMatrix(record.value);
            const uint32_t tag = uint32_t(record.name) >> 30;
            const uint32_t index = uint32_t(record.name) & 0x3FFFFFFFu;
            BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
            if (record.name != -1 && tag == 2)
            {
                if (index < uint32_t(BuiltinShaderParamValues::kMatrixCount))
                {
                    builtins.matrices[index] = value;
                    builtins.dirty = 1;
                }
            }
            else
                run.context.properties.SetMatrix(CommandPropertyName(record.name), value);
            return true;
        }
        case RenderingCommand::SetGlobalTexture:
        {
            NameTextureRecord record;
            if (!reader.Read(record))
                return false;
            SetGlobalTextureCommand(run, record);
            return true;
        }
        case RenderingCommand::SetGlobalBuffer:
        {
            NameBufferRecord record;
            if (!reader.Read(record))
                return false;
            run.context.properties.SetBuffer(CommandPropertyName(record.name), record.buffer);
            return true;
        }
        case RenderingCommand::SetGlobalFloatArray:
        case RenderingCommand::SetGlobalVectorArray:
        case RenderingCommand::SetGlobalMatrixArray:
        {
            NameCountRecord record;
            if (!reader.Read(record) || record.count < 0)
                return false;
            const size_t element = kind == RenderingCommand::SetGlobalFloatArray ? 4 : kind == RenderingCommand::SetGlobalVectorArray ? 16 : 64;
            if (size_t(record.count) > (SIZE_MAX / element))
                return false;
            const uint8_t* values = reader.Take(size_t(record.count) * element);
            if (values == nullptr)
                return false;
            if (record.count == 0)
                return true;
            // Array kinds of the sheet: 0 float, 1 vector, 2 matrix.
            const int32_t arrayKind = kind - RenderingCommand::SetGlobalFloatArray;
            // The sheet copies the bytes itself.
            run.context.properties.SetArrayProperty(CommandPropertyName(record.name), arrayKind, values, record.count);
            return true;
        }
        case RenderingCommand::SetShaderKeyword:
        {
            KeywordRecord record;
            if (!reader.Read(record))
                return false;
            const uint32_t index = uint32_t(record.index);
            const uint32_t word = index / 64;
            if (word < 4)
            {
                const uint64_t bit = uint64_t(1) << (index % 64);
                if (record.enable == 1)
                    run.context.keywords.words[word] |= bit;
                else
                    run.context.keywords.words[word] &= ~bit;
            }
            return true;
        }
        case RenderingCommand::SetViewProjectionMatrices:
        {
            ViewProjectionRecord record;
            if (!reader.Read(record))
                return false;
            if (record.hasProjection)
            {
                device.SetProjectionMatrix(CommandMatrix(record.projection));
                if (record.hasView)
                    device.SetViewMatrix(CommandMatrix(record.view));
                else
                    device.UpdateViewProjectionMatrix();
            }
            else if (record.hasView)
                device.SetViewMatrix(CommandMatrix(record.view));
            return true;
        }
        case RenderingCommand::SetGlobalDepthBias:
        {
            DepthBiasRecord record;
            if (!reader.Read(record))
                return false;
            device.SetGlobalDepthBias(record.bias, record.slopeBias);
            return true;
        }
        case RenderingCommand::SetShadowSamplingMode:
        {
            ShadowSamplingRecord record;
            if (!reader.Read(record))
                return false;
            ShadowSamplingCommand(run, record);
            return true;
        }
        case RenderingCommand::IssuePluginEvent:
        {
            PluginEventRecord record;
            if (!reader.Read(record))
                return false;
            if (!run.IsListedPointer(record.callback))
                run.RefusePointer(kind);
            else
                device.IssuePluginRenderCallback(reinterpret_cast<NativePluginRenderUserCallback>(record.callback),
                    reinterpret_cast<void*>(intptr_t(record.eventID)));
            return true;
        }
        case RenderingCommand::ReservedMarker0:
        case RenderingCommand::ReservedMarker1:
        {
            uint64_t marker;
            return reader.Read(marker);
        }
        case RenderingCommand::InsertFence:
        case RenderingCommand::WaitOnFence:
        {
            FenceRecord record;
            if (!reader.Read(record))
                return false;
            AsyncCommandEntry* fence = run.ListedFence(record.entry);
            if (fence == nullptr)
                run.RefusePointer(kind);
            else if (kind == RenderingCommand::InsertFence)
                device.BeginAsyncCommand(fence, record.stage == 1);
            else
                device.EndAsyncCommand(fence, record.stage == 1);
            return true;
        }
        case RenderingCommand::GenerateMips:
        {
            int32_t id;
            if (!reader.Read(id))
                return false;
            if (RenderTexture* texture = ResolveReference<RenderTexture>(id))
                texture->GenerateMips();
            return true;
        }
        case RenderingCommand::ResolveAntiAliasedSurface:
        {
            ResolveRecord record;
            if (!reader.Read(record))
                return false;
            RenderTexture* texture = ResolveReference<RenderTexture>(record.texture);
            if (texture == nullptr)
                return true;
            RenderTexture* target = ResolveReference<RenderTexture>(record.target);
            if (record.target == 0)
                texture->ResolveAntiAliasedSurface();
            else if (target != nullptr)
                texture->ResolveAntiAliasedSurfaceInto(*target);
            return true;
        }
        case RenderingCommand::IssuePluginEventAndData:
        {
            PluginEventAndDataRecord record;
            if (!reader.Read(record))
                return false;
            if (!run.IsListedPointer(record.callback) || (record.data != 0 && !run.IsListedPointer(record.data)))
                run.RefusePointer(kind);
            else
                device.IssuePluginEventAndData(reinterpret_cast<NativePluginEventAndDataCallback>(record.callback), record.eventID,
                    reinterpret_cast<void*>(record.data), 0);
            return true;
        }
        case RenderingCommand::IssuePluginCustomBlit:
        {
            PluginCustomBlitRecord record;
            if (!reader.Read(record))
                return false;
            if (!run.IsListedPointer(record.callback))
            {
                run.RefusePointer(kind);
                return true;
            }
            Texture* source = run.state.GetTextureFromIdentifier(record.sourceType, CommandPropertyName(record.sourceName), record.sourceID,
                "Plugin Custom Blit Source");
            Texture* destination = run.state.GetTextureFromIdentifier(record.destinationType, CommandPropertyName(record.destinationName),
                record.destinationID, "Plugin Custom Blit Destination");
            uint8_t block[28] = {};
            const uint32_t sourceID = source != nullptr ? uint32_t(source->GetTextureID()) : 0;
            RenderSurfaceBase* surface = destination != nullptr && destination->Is<RenderTexture>() ? static_cast<RenderTexture*>(destination)->GetColorSurface() : nullptr;
            std::memcpy(block, &sourceID, 4);
            std::memcpy(block + 8, &surface, 8);
            std::memcpy(block + 16, &record.command, 4);
            std::memcpy(block + 20, &record.commandParameter, 4);
            std::memcpy(block + 24, &record.commandFlags, 4);
            device.IssuePluginEvent(reinterpret_cast<NativePluginEventAndDataCallback>(record.callback), block);
            return true;
        }
        case RenderingCommand::IssuePluginCustomTextureUpdate:
        {
            PluginTextureUpdateRecord record;
            if (!reader.Read(record))
                return false;
            if (!run.IsListedPointer(record.callback))
            {
                run.RefusePointer(kind);
                return true;
            }
            uint8_t block[48] = {};
            block[0] = record.layout;
            if (record.layout != 0)
            {
                const uint64_t a = record.valueA;
                std::memcpy(block + 16, &a, 8);
                std::memcpy(block + 24, &record.valueB, 4);
            }
            else
            {
                std::memcpy(block + 16, &record.valueB, 4);
                std::memcpy(block + 20, &record.valueA, 4);
            }
            device.IssuePluginCustomTextureUpdate(reinterpret_cast<NativePluginEventAndDataCallback>(record.callback), 0, block);
            return true;
        }
        case RenderingCommand::SetUserBackfaceMode:
        {
            uint8_t invert;
            if (!reader.Read(invert))
                return false;
            device.SetUserBackfaceMode(invert != 0);
            return true;
        }
        case RenderingCommand::RequestBufferReadback:
        {
            BufferReadbackRecord record;
            if (!reader.Read(record))
                return false;
            BufferReadbackCommand(run, kind, record);
            return true;
        }
        case RenderingCommand::RequestTextureReadback:
        {
            TextureReadbackRecord record;
            if (!reader.Read(record))
                return false;
            TextureReadbackCommand(run, kind, record);
            return true;
        }
        default:
            return false;
    }
}
} // namespace

void RenderingCommandBuffer::ExecuteCommands(ShaderPassContext& passContext, RenderNodeQueue& queue, CommandBufferState& state, uint32_t executeFlags,
    int32_t queueType)
{
    if (m_Stream.empty())
        return;
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;

    float savedBias = 0.0f;
    float savedSlopeBias = 0.0f;
    device.GetGlobalDepthBias(savedBias, savedSlopeBias);
    const bool savedScissorEnabled = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    RenderSurfaceBase* savedColors[RenderTargetSetup::kMaxColorAttachments] = {};
    RenderSurfaceBase* savedDepth = nullptr;
    const int32_t savedColorCount = device.GetActiveRenderSurfaces(savedColors, &savedDepth);
    RenderTexture* savedOwner = RenderTexture::GetActive(0);
    const int32_t savedCubeFace = device.GetActiveCubeFace();
    const uint8_t savedFlag = passContext.applyStencil;
    passContext.applyStencil = 1;
    if (queueType != kCommandQueueGraphics)
        device.SetAsyncCommandValue(queueType);

    CommandExecution run{*this, passContext, queue, state, device};
    CommandStreamReader reader(m_Stream.data(), m_Stream.size());
    int32_t previous = RenderingCommand::KindCount;
    while (true)
    {
        reader.Align(4);
        if (reader.AtEnd())
            break;
        int32_t kind = 0;
        if (!reader.Read(kind))
        {
            LogMessageOnce(FormatString("RenderingCommandBuffer: the command stream of %s ends inside a command", m_Name.c_str()), kLogModeError, 0);
            break;
        }
        if (kind < 0 || kind >= RenderingCommand::KindCount)
        {
            LogMessageOnce(FormatString("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", kind, previous, m_Name.c_str()),
                kLogModeError, 0);
            break;
        }
        if (CommandKindHoldsPointer(kind))
            reader.Align(8);
        if (!RunCommandBufferCommand(run, reader, kind))
        {
            LogMessageOnce(FormatString("RenderingCommandBuffer: the command stream of %s ends inside a command", m_Name.c_str()), kLogModeError, 0);
            break;
        }
        if (queueType != kCommandQueueGraphics && !CommandKindRunsOnAsyncQueue(kind))
            LogMessageOnce(FormatString("Command buffer %s contains at least one command (command type: %d) that is not suitable to be executed in async compute: "
                                        "(previous command: %d)",
                               m_Name.c_str(), kind, previous),
                kLogModeError, 0);
        previous = kind;
    }

    if (queueType != kCommandQueueGraphics)
        device.SetAsyncCommandValue(kCommandQueueGraphics);
    if ((executeFlags & 1) != 0)
        return;
    if (run.shadowSampling != nullptr)
    {
        run.shadowSampling->SetSamplerUsage(0);
        run.shadowSampling->SetFilterMode(run.shadowSamplingFilter);
    }
    if (run.targetsChanged)
        RenderTexture::SetActiveMRT(savedColorCount, savedColors, savedDepth, savedOwner, 0, savedCubeFace, 0, 0);
    passContext.applyStencil = savedFlag;
    device.SetGlobalDepthBias(savedBias, savedSlopeBias);
    if (run.scissorTouched)
    {
        if (savedScissorEnabled)
            device.SetScissorRect(savedScissor);
        else
            device.DisableScissor();
    }
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
