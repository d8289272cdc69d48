#include "Runtime/Graphics/CommandBuffer/CommandBufferState.h"
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
const CommandBufferCameraServices* s_CommandBufferCameraServices = nullptr;

// Nodes made for mesh entries own a snapshot of the mesh in the queue's pages.
void DestroyCommandBufferMeshNodeData(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNodes()[nodeIndex];
    if (node.rendererKindData != nullptr)
        static_cast<MeshRenderingData*>(node.rendererKindData)->~MeshRenderingData();
    node.rendererKindData = nullptr;
}

void ClearCommandBufferNode(RenderNode& node)
{
    node.cleanupCallback = nullptr;
    node.customProperties = nullptr;
    node.customPropertiesFlags = 0;
    node.customPropertiesVersion = 0;
}
} // namespace

void SetCommandBufferCameraServices(const CommandBufferCameraServices* services)
{
    s_CommandBufferCameraServices = services;
}

const CommandBufferCameraServices* GetCommandBufferCameraServices()
{
    return s_CommandBufferCameraServices;
}

CommandBufferState::CommandBufferState(MemLabelId label)
    : ownTemporaries(MemLabelIdentifier::DynamicArray)
    , renderTextures(label)
    , textures(label)
    , materials(label)
    , shaders(label)
    , materialData(label)
    , nodeIndices(label)
{
}

CommandBufferState::~CommandBufferState() = default;

CommandBufferState* CommandBufferState::Create(RenderingCommandBuffer& buffer, RenderNodeQueue& queue, dynamic_array<TempRTPair>* outsideTemporaries,
    RenderTexture* targetOverride)
{
    CommandBufferState* state = KESTU_NEW(CommandBufferState, MemLabelIdentifier::TempAlloc, MemLabelIdentifier::TempAlloc);
    state->buffer = &buffer;
    for (int32_t id : buffer.GetRenderTextureIDs())
        state->renderTextures.push_back(ResolveReference<RenderTexture>(id));
    for (int32_t id : buffer.GetTextureIDs())
        state->textures.push_back(ResolveReference<Texture>(id));
    for (int32_t id : buffer.GetMaterialIDs())
    {
        Material* material = ResolveReference<Material>(id);
        state->materials.push_back(material);
        state->shaders.push_back(material != nullptr ? material->GetShader() : nullptr);
        state->materialData.push_back(material != nullptr ? material->AcquireSharedMaterialData() : nullptr);
    }
    state->temporaries = outsideTemporaries != nullptr ? outsideTemporaries : &state->ownTemporaries;

    const CommandBufferCameraServices* services = s_CommandBufferCameraServices;
    if (services == nullptr || services->getBuiltinRenderTextures == nullptr || !services->getBuiltinRenderTextures(state->builtins))
        for (RenderTexture*& builtin : state->builtins)
            builtin = nullptr;
    if (targetOverride != nullptr)
        state->builtins[kBuiltinRTCameraTarget] = targetOverride;

    state->pageBuffer = LinearPageBuffer(&queue.GetBlockMemory());
    const dynamic_array<CommandBufferNodeEntry>& entries = buffer.GetNodeEntries();
    if (!entries.empty())
    {
        if (services != nullptr && services->initLightProbeContext != nullptr)
            services->initLightProbeContext(state->lightProbes);
        state->lightProbesFilled = true;
    }

    dynamic_array<RenderNode>& nodes = queue.GetNodes();
    const uint32_t firstNode = uint32_t(nodes.size());
    nodes.resize_uninitialized(firstNode + entries.size());
    state->nodeIndices.resize_uninitialized(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const CommandBufferNodeEntry& entry = entries[i];
        const uint32_t nodeIndex = firstNode + uint32_t(i);
        RenderNode& node = nodes[nodeIndex];
        node = RenderNode{};
        int32_t result = -1;
        Renderer* renderer = ResolveReference<Renderer>(entry.rendererID);
        Mesh* mesh = ResolveReference<Mesh>(entry.meshID);
        Material* material = state->GetMaterial(entry.materialIndex);
        SharedMaterialData* data = state->GetMaterialData(entry.materialIndex);
        const bool instanced = (entry.flags & 1) != 0;
        if (renderer != nullptr && material != nullptr)
        {
            renderer->UpdateTransformInfo();
            RenderNodeFillState fill;
            fill.nextIndex = nodeIndex;
            fill.buffer = &state->pageBuffer;
            fill.lightProbeContext = &state->lightProbes;
            result = renderer->AddAsRenderNode(queue, fill);
        }
        else if (mesh != nullptr && material != nullptr && (!instanced || (data != nullptr && data->enableInstancing)))
        {
            mesh->CreateMesh();
            void* memory = state->pageBuffer.Allocate(sizeof(MeshRenderingData));
            if (memory != nullptr)
            {
                node.rendererKindData = new (memory) MeshRenderingData(mesh);
                node.customProperties = nullptr;
                node.customPropertiesFlags = 0;
                node.cleanupCallback = &DestroyCommandBufferMeshNodeData;
                result = int32_t(nodeIndex);
            }
        }
        else if (mesh != nullptr && material != nullptr && instanced)
        {
            LogMessageOnce(FormatString("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.",
                               material->GetName()),
                kLogModeError, material->GetInstanceID());
        }
        if (result < 0)
            ClearCommandBufferNode(nodes[nodeIndex]);
        state->nodeIndices[i] = result;
    }
    state->setUp = 1;
    return state;
}

void CommandBufferState::Destroy(CommandBufferState* state)
{
    if (state == nullptr)
        return;
    ReleaseTempRTs(state->ownTemporaries);
    for (SharedMaterialData* data : state->materialData)
        if (data != nullptr)
            data->Release();
    KESTU_DELETE(state, MemLabelIdentifier::TempAlloc);
}

void CommandBufferState::ReleaseTempRTs(dynamic_array<TempRTPair>& pairs)
{
    if (RenderBufferManagerExists())
        for (const TempRTPair& pair : pairs)
            if (pair.texture != nullptr)
                GetRenderBufferManager().ReleaseTempBuffer(pair.texture);
    pairs.free_storage();
}

RenderTexture* CommandBufferState::GetRenderTexture(int32_t index) const
{
    return index >= 0 && size_t(index) < renderTextures.size() ? renderTextures[size_t(index)] : nullptr;
}

Texture* CommandBufferState::GetTexture(int32_t index) const
{
    return index >= 0 && size_t(index) < textures.size() ? textures[size_t(index)] : nullptr;
}

Material* CommandBufferState::GetMaterial(int32_t index) const
{
    return index >= 0 && size_t(index) < materials.size() ? materials[size_t(index)] : nullptr;
}

Shader* CommandBufferState::GetShader(int32_t index) const
{
    return index >= 0 && size_t(index) < shaders.size() ? shaders[size_t(index)] : nullptr;
}

SharedMaterialData* CommandBufferState::GetMaterialData(int32_t index) const
{
    return index >= 0 && size_t(index) < materialData.size() ? materialData[size_t(index)] : nullptr;
}

int32_t CommandBufferState::GetNodeIndex(int32_t entry) const
{
    return entry >= 0 && size_t(entry) < nodeIndices.size() ? nodeIndices[size_t(entry)] : -1;
}

TempRTPair* CommandBufferState::FindTempRTPair(FastPropertyName name)
{
    if (!setUp)
    {
        ErrorStringMsg("CommandBufferState %s FindTempRTPair %s called while command buffer is not setup for execution", buffer->GetName().c_str(),
            name.GetName());
        return nullptr;
    }
    for (TempRTPair& pair : *temporaries)
        if (pair.name == name)
            return &pair;
    return nullptr;
}

bool CommandBufferState::GetAndCheckRT(int32_t type, FastPropertyName name, const char* message, Texture*& inOut)
{
    if (!setUp)
    {
        ErrorStringMsg("CommandBufferState %s GetAndCheckRT called while command buffer is not setup for execution", buffer->GetName().c_str());
        return false;
    }
    if (type == kBuiltinRTCurrentActive)
    {
        inOut = RenderTexture::GetActive();
        return true;
    }
    if (type >= kBuiltinRTCameraTarget && type <= kBuiltinRTLastBuiltin)
    {
        inOut = builtins[type];
        if (type == kBuiltinRTCameraTarget || inOut != nullptr)
            return true;
        LogMessageOnce(FormatString("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type, buffer->GetName().c_str(),
                           message),
            kLogModeScriptingWarning, 0);
        return false;
    }
    if (name.index == -1)
        return true;
    TempRTPair* pair = FindTempRTPair(name);
    if (pair != nullptr && pair->texture != nullptr)
    {
        inOut = pair->texture;
        return true;
    }
    inOut = nullptr;
    LogMessageOnce(FormatString("CommandBuffer: temporary render texture %s not found while executing %s (%s)", name.GetName(), buffer->GetName().c_str(),
                       message),
        kLogModeScriptingWarning, 0);
    return false;
}

bool CommandBufferState::GetAndCheckRT(int32_t type, FastPropertyName name, const char* message, RenderTexture*& inOut)
{
    Texture* texture = inOut;
    const bool found = GetAndCheckRT(type, name, message, texture);
    // Built-in and temporary results are render textures; a listed one the caller's own.
    inOut = texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
    return found;
}

Texture* CommandBufferState::GetTextureFromIdentifier(int32_t type, FastPropertyName name, int32_t instanceID, const char* message)
{
    if (instanceID != 0)
        return ResolveReference<Texture>(instanceID);
    Texture* texture = nullptr;
    GetAndCheckRT(type, name, message, texture);
    return texture;
}
