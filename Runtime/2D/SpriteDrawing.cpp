#include "Runtime/2D/SpriteDrawing.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Geometry/TransformVertexRun.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
FastPropertyName s_RendererColorName;
FastPropertyName s_FlipName;
// The neutral colour and flips the dynamic and batched draws apply: one sheet built at start and
// only read afterwards, instead of a sheet built per draw.
ShaderPropertySheet* s_NeutralColorAndFlip = nullptr;

constexpr int32_t kNotReady = -2;
// The declaration cache the sprite draws use.
constexpr int32_t kSpriteDeclarationTable = 2;
// Channels 3 to 11: colour and the texture coordinates.
constexpr uint32_t kBatchWidenedRange = 0xFF8u;

// How the vertex writer reads a sprite mesh and what it writes.
struct SpriteVertexLayout
{
    VertexChannelsInfo channels;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint32_t sourceStride = 0;
    uint32_t blockOffset = 0;
    uint32_t blockBytes = 0;
    uint64_t sourceOptions = 0;
    // Position and one texture coordinate in 20 bytes: the writer's sprite kernel.
    bool spriteForm = false;
};

bool IsFloatChannel(const VertexChannelInfo& channel, uint32_t dimension, uint32_t offset)
{
    return channel.stream == 0 && channel.format == kVertexFormatFloat && (channel.dimension & 0xF) == dimension && channel.offset == offset;
}

// The layout of the mesh's vertices as the writer reads them (stream 0: a float position at 0,
// an optional float normal at 12 and tangent behind it, then the texture coordinates packed to the
// end of the vertex) and the layout it writes: the same channels with an 8-bit colour. False for
// any other source layout, which cannot be drawn through the dynamic buffer.
bool GetSpriteVertexLayout(const VertexData& vertices, SpriteVertexLayout& layout)
{
    const uint32_t mask = vertices.GetChannelMask() & ~kSkinChannelsMask;
    const uint32_t stride = vertices.GetStream(0).stride;
    if ((mask & ChannelBit(kShaderChannelVertex)) == 0 || !IsFloatChannel(vertices.GetChannel(kShaderChannelVertex), 3, 0))
        return false;
    uint32_t offset = 12;
    layout.sourceOptions = 0;
    if ((mask & ChannelBit(kShaderChannelNormal)) != 0)
    {
        if (!IsFloatChannel(vertices.GetChannel(kShaderChannelNormal), 3, offset))
            return false;
        layout.sourceOptions |= kVertexSourceNormal;
        offset += 12;
    }
    if ((mask & ChannelBit(kShaderChannelTangent)) != 0)
    {
        if (!IsFloatChannel(vertices.GetChannel(kShaderChannelTangent), 4, offset))
            return false;
        layout.sourceOptions |= kVertexSourceTangent | (offset == 24 ? kVertexSourceTangentAt24 : 0);
        offset += 16;
    }
    // The mesh's own colour gives way to the renderer's; the texture coordinates follow packed.
    if ((mask & ChannelBit(kShaderChannelColor)) != 0)
    {
        const VertexChannelInfo& color = vertices.GetChannel(kShaderChannelColor);
        if (color.stream != 0 || color.offset != offset)
            return false;
        offset += GetChannelSize(color);
    }
    layout.blockOffset = offset;
    for (int32_t channel = kShaderChannelTexCoord0; channel < kShaderChannelTexCoord0 + kShaderChannelTexCoordCount; ++channel)
    {
        if ((mask & ChannelBit(channel)) == 0)
            continue;
        const VertexChannelInfo& info = vertices.GetChannel(channel);
        if (info.stream != 0 || info.offset != offset)
            return false;
        offset += GetChannelSize(info);
    }
    layout.blockBytes = offset - layout.blockOffset;
    if (offset != stride || (layout.blockBytes & 3) != 0)
        return false;
    layout.sourceStride = stride;
    VertexChannelFormats formats = GetVertexChannelFormats(vertices);
    formats.Set(kShaderChannelColor, kVertexFormatColor, 4);
    layout.channelMask = (mask & (ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) | kTexCoordChannelsMask)) |
        ChannelBit(kShaderChannelColor);
    layout.stride = BuildVertexChannelsLayout(layout.channels, formats, layout.channelMask, 0, 0);
    layout.spriteForm = layout.sourceOptions == 0 && stride == 20 && layout.blockBytes == 8 && layout.blockOffset == 12;
    return true;
}

uint32_t PackColor(const ColorRGBA32& color)
{
    uint32_t packed;
    std::memcpy(&packed, &color, 4);
    return packed;
}

ColorRGBA32 NodeColor(const SpriteNodeData& data)
{
    return GetSpriteRendererVertexColor(data.color);
}

Matrix4x4f FlipMatrix(const SpriteNodeData& data)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = data.flipX != 0 ? -1.0f : 1.0f;
    m.Get(1, 1) = data.flipY != 0 ? -1.0f : 1.0f;
    return m;
}

// The world matrix times the flip matrix: the flips negate the first two columns, so no product
// is formed (a batch of ten thousand sprites made one each).
void FlippedWorldMatrix(const Matrix4x4f& world, const SpriteNodeData& data, Matrix4x4f& out)
{
    out = world;
    for (int32_t row = 0; row < 4; ++row)
    {
        if (data.flipX != 0)
            out.Get(row, 0) = -world.Get(row, 0);
        if (data.flipY != 0)
            out.Get(row, 1) = -world.Get(row, 1);
    }
}

// The writer's options for the layout with the colour baked in.
uint64_t WriterOptions(const SpriteVertexLayout& layout, uint32_t color)
{
    uint64_t options = layout.sourceOptions | kVertexConstantColor | TransformVertexColorOption(color);
    if (layout.spriteForm)
        options |= kVertexNegativeConstants;
    return options;
}

void SetColorAndFlip(GfxDevice& device, const Vector4f& color, const Vector4f& flip)
{
    ShaderPropertySheet sheet(MemLabelIdentifier::TempAlloc);
    sheet.SetVector(s_RendererColorName, color);
    sheet.SetVector(s_FlipName, flip);
    device.SetShaderPropertiesCopied(sheet);
}

const Vector4f kNeutralColor(1.0f, 1.0f, 1.0f, 1.0f);
const Vector4f kNeutralFlip(1.0f, 1.0f, 0.0f, 0.0f);

void SetNeutralColorAndFlip(GfxDevice& device)
{
    if (s_NeutralColorAndFlip != nullptr)
        device.SetShaderPropertiesCopied(*s_NeutralColorAndFlip);
    else
        SetColorAndFlip(device, kNeutralColor, kNeutralFlip);
}

void BindMaskInteraction(GfxDevice& device, int32_t maskInteraction)
{
    if (maskInteraction != 0)
        device.SetStencilState(SpriteRenderer::GetMaskInteractionStencilState(maskInteraction), 1);
}

const SpriteNodeData* NodeDataOf(const RenderNode& node)
{
    const SpriteNodeData* data = static_cast<const SpriteNodeData*>(node.rendererKindData);
    return data != nullptr && data->mesh != nullptr ? data : nullptr;
}

// Sort bounds around the pivot (each flipped axis mirrors it): simple sprites from their own
// pivot-centred bounds, sliced and tiled ones from the renderer's local box.
void SetPivotSortingBounds(const SpriteRenderer& renderer, const Sprite& sprite, RenderNode& node)
{
    const bool flipX = renderer.GetFlipX(), flipY = renderer.GetFlipY();
    AABB local;
    if (renderer.GetDrawMode() == kSpriteDrawModeSimple)
        local = sprite.GetBounds(flipX, flipY, true);
    else
    {
        const AABB& box = node.rendererData.localAABB;
        Vector2f p = sprite.GetPivot();
        if (flipX)
            p.x = 1.0f - p.x;
        if (flipY)
            p.y = 1.0f - p.y;
        local.m_Center = Vector3f(box.m_Center.x + (2.0f * p.x - 1.0f) * box.m_Extent.x, box.m_Center.y + (2.0f * p.y - 1.0f) * box.m_Extent.y, box.m_Center.z);
        local.m_Extent = Vector3f((std::fabs(p.x - 0.5f) + 0.5f) * box.m_Extent.x, (std::fabs(p.y - 0.5f) + 0.5f) * box.m_Extent.y, box.m_Extent.z);
    }
    node.rendererData.localAABB = local;
    TransformAABB(local, node.rendererData.worldMatrix, node.rendererData.worldAABB);
}

bool IsSpriteEntry(const SceneNode& node)
{
    return node.renderer != nullptr && node.renderer->GetRendererType() == kRendererSprite;
}
} // namespace

void InitializeSpriteDrawing()
{
    s_RendererColorName.Init("_RendererColor");
    s_FlipName.Init("_Flip");
    if (s_NeutralColorAndFlip == nullptr)
    {
        s_NeutralColorAndFlip = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites);
        s_NeutralColorAndFlip->SetVector(s_RendererColorName, kNeutralColor);
        s_NeutralColorAndFlip->SetVector(s_FlipName, kNeutralFlip);
    }
    RegisterRendererTypeCallbacks(kRendererSprite, &SpriteBuildNodesMainThread, &SpriteBuildNodesJob, nullptr, nullptr);
}

void CleanupSpriteDrawing()
{
    RegisterRendererTypeCallbacks(kRendererSprite, nullptr, nullptr, nullptr, nullptr);
    if (s_NeutralColorAndFlip != nullptr)
        s_NeutralColorAndFlip->Release();
    s_NeutralColorAndFlip = nullptr;
}

// --- node building ---

int32_t AddSpriteRenderNode(SpriteRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFillState& state, SpriteNodeBuildKind build)
{
    if (renderer.GetMaterialCount() >= 2)
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, renderer.GetInstanceID(), SpriteRenderer::kManyMaterialsWarning,
            renderer.GetGameObjectPtr() != nullptr ? renderer.GetGameObject().GetName() : "");
        return -1;
    }
    if (build == kSpriteNodeBuildJob)
    {
        // Reads only: a renderer whose data must be prepared, uploaded or loaded is the main
        // thread's.
        if (renderer.GetSprite() == nullptr)
            return -1;
        if (!renderer.PrepareRenderData(true) || !renderer.AreMaterialsReady())
            return kNotReady;
    }
    else
    {
        renderer.RefreshSprite(true);
        if (renderer.GetSprite() == nullptr || !renderer.PrepareRenderData(false))
            return -1;
    }
    Sprite& sprite = *renderer.GetSprite();
    SpriteRenderData* renderData = renderer.GetRenderDataForDrawing();
    // A job fill counts its references in the state's batch once the node is made; the other
    // fills take the mesh's at once.
    RenderNodeReferenceBatch* batch = state.references;
    SpriteMeshData* mesh = renderData == nullptr ? nullptr : batch != nullptr ? renderData->GetSharedMeshData() : renderData->AcquireSharedMeshData();
    const auto dropMesh = [&] {
        if (mesh != nullptr && batch == nullptr)
            mesh->Release();
    };
    if (mesh == nullptr || state.buffer == nullptr)
    {
        dropMesh();
        return -1;
    }
    const bool oneIndexedRange = mesh->subMeshes.size() == 1 && mesh->GetIndexCount() != 0;
    if (!oneIndexedRange || mesh->vertices.GetVertexCount() == 0)
    {
        if (!oneIndexedRange && build != kSpriteNodeBuildRendererFill)
            DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, renderer.GetInstanceID(), "%s", kIncompleteSpriteMeshWarning);
        dropMesh();
        return -1;
    }

    RenderNodeFillState fill = state;
    const int32_t index = renderer.Renderer::AddAsRenderNode(queue, fill);
    SpriteNodeData* nodeData = index >= 0 ? static_cast<SpriteNodeData*>(state.buffer->Allocate(sizeof(SpriteNodeData))) : nullptr;
    if (nodeData == nullptr)
    {
        dropMesh();
        return -1;
    }
    RenderNode& node = queue.GetNodes()[size_t(index)];
    RenderNode::ClearProbeData(node);
    if (build != kSpriteNodeBuildRendererFill && renderer.GetSpriteSortPoint() == 1)
        SetPivotSortingBounds(renderer, sprite, node);

    SpriteMeshBuffers* buffers = renderData->GetBuffers();
    if (batch != nullptr)
    {
        batch->Add(mesh);
        batch->Add(buffers);
    }
    else if (buffers != nullptr)
        buffers->AddRef();
    *nodeData = SpriteNodeData{buffers, mesh, renderer.GetColor(), uint8_t(renderer.GetFlipX() ? 1 : 0), uint8_t(renderer.GetFlipY() ? 1 : 0),
        renderer.GetMaskInteraction(), nullptr};
    node.rendererKindValue = int32_t(sprite.GetSpriteID());
    node.rendererKindData = nodeData;
    node.cleanupCallback = &SpriteNodeCleanup;
    if (nodeData->deformedBuffer != nullptr)
    {
        node.drawCallback = &SpriteDrawStatic;
        node.runCallback = nullptr;
        node.runFlags = 0;
    }
    else
    {
        node.drawCallback = &SpriteDrawDynamic;
        node.runCallback = &SpriteDrawRun;
        node.instancedPrepareCallback = &PrepareSpriteInstancedGeometry;
        node.runFlags = build == kSpriteNodeBuildRendererFill ? kSpriteRunFlagsRendererFill : kSpriteRunFlagsBuilt;
    }
    return index;
}

void SpriteBuildNodesMainThread(RenderNodeQueue& queue, const SceneNode& node, RenderNodeFillState& state, void*)
{
    if (!IsSpriteEntry(node) || (node.flags & SceneNode::kRemovalPendingBit) != 0)
        return;
    const int32_t made = AddSpriteRenderNode(*static_cast<SpriteRenderer*>(node.renderer), queue, state, kSpriteNodeBuildMainThread);
    if (made < 0)
        return;
    queue.GetNodes()[size_t(made)].lodMask = node.lodMask;
    state.nextIndex = uint32_t(made) + 1;
}

void SpriteBuildNodesJob(RenderNodeJobState& state, void*)
{
    // The run's nodes share few meshes, buffers and materials: their references are taken per
    // object when the run ends.
    RenderNodeReferenceBatch references;
    while (state.position < state.end)
    {
        const SceneNode& node = state.CurrentNode();
        if (!IsSpriteEntry(node))
            break;
        if ((node.flags & SceneNode::kRemovalPendingBit) != 0)
        {
            ++state.position;
            continue;
        }
        RenderNodeFillState fill = state.NextFillState();
        fill.references = &references;
        const int32_t made = AddSpriteRenderNode(*static_cast<SpriteRenderer*>(node.renderer), *state.queue, fill, kSpriteNodeBuildJob);
        if (made == kNotReady)
        {
            state.DeferCurrent();
            continue;
        }
        if (made >= 0)
        {
            state.queue->GetNodes()[size_t(made)].lodMask = node.lodMask;
            ++state.producedCount;
        }
        ++state.position;
    }
}

// --- draws ---

void SpriteDrawDynamic(const RenderNode& node, int32_t materialIndex)
{
    GfxDevice* device = GetGfxDevice();
    const SpriteNodeData* data = NodeDataOf(node);
    if (device == nullptr || data == nullptr)
        return;
    const SpriteMeshData& mesh = *data->mesh;
    SpriteVertexLayout layout;
    if (!GetSpriteVertexLayout(mesh.vertices, layout))
        return;
    const uint32_t vertexCount = mesh.vertices.GetVertexCount();
    const uint32_t indexCount = uint32_t(mesh.indexData.size() / 2);
    // Loaded meshes are validated and generated ones exact: every index names a vertex.
    Assert(std::all_of(mesh.GetIndices(), mesh.GetIndices() + indexCount, [&](uint16_t i) { return i < vertexCount; }));
    DynamicVBO* vbo = GetDynamicVBO(*device);
    DynamicVBOChunk chunk;
    if (vbo == nullptr || !vbo->GetChunk(layout.stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    std::memcpy(chunk.indices, mesh.GetIndices(), size_t(indexCount) * 2);
    const uint8_t* source = mesh.vertices.GetDataPtr();
    TransformVertexRun(chunk.vertices, FlipMatrix(*data), int32_t(vertexCount), source, int32_t(layout.sourceStride),
        layout.blockBytes != 0 ? source + layout.blockOffset : nullptr, int32_t(layout.sourceStride), int32_t(layout.blockBytes),
        WriterOptions(layout, PackColor(NodeColor(*data))));
    vbo->ReleaseChunk(vertexCount, indexCount);
    RenderNode::ApplyCustomProperties(node, materialIndex, *device);
    BindMaskInteraction(*device, data->maskInteraction);
    SetNeutralColorAndFlip(*device);
    vbo->DrawChunk(GetVertexDeclarationCached(*device, layout.channels, kSpriteDeclarationTable));
}

namespace
{
// The static buffers' streams (the deformed buffer in place of the first), declaration and the
// first submesh's range, a quads submesh as triangles; false when there is nothing to draw.
bool SetupStaticSpriteGeometry(const SpriteNodeData& data, GfxDevice& device, MeshDrawBindings& bindings, DrawBuffersRange& range)
{
    if (data.buffers == nullptr || data.buffers->vertexFormat == nullptr)
        return false;
    const SpriteMeshData& mesh = *data.mesh;
    if (mesh.vertices.GetVertexCount() == 0 || mesh.subMeshes.empty())
        return false;
    const SpriteMeshBuffers& buffers = *data.buffers;
    MeshVertexFormat& format = *buffers.vertexFormat;
    const uint32_t channels = format.GetAvailableChannels() & ~kSkinChannelsMask;
    const uint32_t streamCount = std::min<uint32_t>(std::max<uint32_t>(format.GetStreamCount(channels), data.deformedBuffer != nullptr ? 1u : 0u),
        uint32_t(kVertexStreamCount));
    bindings.streams.count = streamCount;
    for (uint32_t s = 0; s < streamCount; ++s)
        bindings.streams.streams[s] = VertexStreamSource{buffers.vertexBuffers[s], buffers.strides[s]};
    if (data.deformedBuffer != nullptr)
        bindings.streams.streams[0].buffer = data.deformedBuffer;
    if (streamCount == 0 && buffers.indexBuffer == nullptr)
        return false;
    bindings.indexBuffer = buffers.indexBuffer;
    bindings.indexStride = 2;
    bindings.declaration = format.GetVertexDeclaration(device, channels);

    const SharedMeshDataBase::SubMesh& subMesh = mesh.subMeshes[0];
    range.topology = GfxPrimitiveType(subMesh.topology);
    range.firstIndexByte = subMesh.firstIndexByte;
    range.indexCount = subMesh.indexCount;
    if (subMesh.topology == kPrimitiveQuads)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = subMesh.triangulatedFirstByte;
        range.indexCount = subMesh.triangulatedIndexCount;
    }
    range.baseVertex = subMesh.baseVertex;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    return true;
}
} // namespace

void SpriteDrawStatic(const RenderNode& node, int32_t materialIndex)
{
    GfxDevice* device = GetGfxDevice();
    const SpriteNodeData* data = NodeDataOf(node);
    MeshDrawBindings bindings;
    DrawBuffersRange range;
    if (device == nullptr || data == nullptr || !SetupStaticSpriteGeometry(*data, *device, bindings, range))
        return;
    RenderNode::ApplyCustomProperties(node, materialIndex, *device);
    const ColorRGBA32 color = NodeColor(*data);
    SetColorAndFlip(*device, Vector4f(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f),
        Vector4f(1.0f - 2.0f * data->flipX, 1.0f - 2.0f * data->flipY, 0.0f, 0.0f));
    BindMaskInteraction(*device, data->maskInteraction);
    device->DrawBuffers(bindings.indexBuffer, bindings.indexStride, bindings.streams.streams, int32_t(bindings.streams.count), &range, 1,
        bindings.declaration);
}

bool PrepareSpriteInstancedGeometry(const void* customData, uint32_t, uint32_t, MeshDrawBindings& bindings, DrawBuffersRange& range, uint32_t&)
{
    const SpriteNodeData* data = static_cast<const SpriteNodeData*>(customData);
    GfxDevice* device = GetGfxDevice();
    return data != nullptr && data->mesh != nullptr && device != nullptr && SetupStaticSpriteGeometry(*data, *device, bindings, range);
}

bool IsSpriteRenderNode(const RenderNode& node)
{
    return node.drawCallback == &SpriteDrawDynamic || node.drawCallback == &SpriteDrawStatic;
}

uint32_t WidenSpriteBatchChannels(uint32_t shaderChannelMask)
{
    const uint32_t range = shaderChannelMask & kBatchWidenedRange;
    if (range == 0)
        return shaderChannelMask;
    const int32_t low = std::countr_zero(range);
    const int32_t high = 31 - std::countl_zero(range);
    const uint32_t filled = (high == 31 ? ~0u : ((1u << (high + 1)) - 1u)) & ~((1u << low) - 1u);
    return shaderChannelMask | filled;
}

namespace
{
// What batching compares between the nodes of a group.
struct BatchKey
{
    uint32_t meshChannels;
    VertexChannelFormats formats;
};

bool CanStartBatch(const SpriteNodeData& data, uint32_t widenedCount, const SpriteVertexLayout& layout)
{
    const uint32_t vertices = data.mesh->vertices.GetVertexCount();
    const uint32_t indices = data.mesh->GetIndexCount();
    // The device's batch bakes the colour into sprite-form vertices only.
    return layout.spriteForm && vertices <= kSpriteBatchMaxVertices && indices != 0 && vertices * widenedCount <= kSpriteBatchMaxChannelVertices &&
        indices < kSpriteBatchMaxIndices;
}

bool SameBatchChannels(const BatchKey& first, const SpriteMeshData& mesh, uint32_t widened)
{
    if ((mesh.vertices.GetChannelMask() & widened) != first.meshChannels)
        return false;
    const VertexChannelFormats formats = GetVertexChannelFormats(mesh.vertices);
    for (int32_t channel = kShaderChannelColor; channel < kShaderChannelBlendWeights; ++channel)
        if ((widened & ChannelBit(channel)) != 0 && formats.formats[channel] != first.formats.formats[channel])
            return false;
    return true;
}

void DrawAlone(GfxDevice& device, const RenderNode& node, int32_t materialIndex)
{
    device.SetWorldMatrixAndType(node.rendererData.worldMatrix, node.rendererData.transformType);
    if (node.drawCallback != nullptr)
        node.drawCallback(node, materialIndex);
}
} // namespace

void SpriteDrawRun(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool dynamicBatching)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || nodes == nullptr || items == nullptr || count <= 0)
        return;
    SetNeutralColorAndFlip(*device);
    const uint32_t widened = WidenSpriteBatchChannels(shaderChannelMask);
    const uint32_t widenedCount = uint32_t(std::popcount(widened));
    int32_t i = 0;
    while (i < count)
    {
        const RenderNode& first = nodes[items[i].nodeIndex];
        const SpriteNodeData* firstData = NodeDataOf(first);
        SpriteVertexLayout layout;
        if (!dynamicBatching || firstData == nullptr || !GetSpriteVertexLayout(firstData->mesh->vertices, layout) ||
            !CanStartBatch(*firstData, widenedCount, layout))
        {
            DrawAlone(*device, first, items[i].materialIndex);
            ++i;
            continue;
        }
        const BatchKey key{firstData->mesh->vertices.GetChannelMask() & widened, GetVertexChannelFormats(firstData->mesh->vertices)};
        uint32_t vertices = firstData->mesh->vertices.GetVertexCount();
        uint32_t indices = firstData->mesh->GetIndexCount();
        int32_t end = i + 1;
        while (end < count)
        {
            const SpriteNodeData* next = NodeDataOf(nodes[items[end].nodeIndex]);
            if (next == nullptr || next->maskInteraction != firstData->maskInteraction)
                break;
            // Nodes of one sprite share its mesh, which the first node's checks passed already.
            SpriteVertexLayout nextLayout;
            if (next->mesh != firstData->mesh &&
                (!GetSpriteVertexLayout(next->mesh->vertices, nextLayout) || !CanStartBatch(*next, widenedCount, nextLayout) || !SameBatchChannels(key, *next->mesh, widened)))
                break;
            const uint32_t nextVertices = vertices + next->mesh->vertices.GetVertexCount();
            const uint32_t nextIndices = indices + next->mesh->GetIndexCount();
            if (nextVertices > kSpriteBatchMaxCombinedVertices || nextIndices > kSpriteBatchMaxIndices)
                break;
            vertices = nextVertices;
            indices = nextIndices;
            ++end;
        }
        // The nodes of a run share their property block (the batcher cuts runs where it changes):
        // the group samples the first node's textures, as a single draw does.
        RenderNode::ApplyCustomProperties(first, items[i].materialIndex, *device);
        SetNeutralColorAndFlip(*device);
        BindMaskInteraction(*device, firstData->maskInteraction);
        if (vertices != 0 && indices != 0)
        {
            VertexDeclaration* declaration = GetVertexDeclarationCached(*device, layout.channels, kSpriteDeclarationTable);
            device->BeginDynamicBatching(layout.channelMask, layout.channelMask, layout.stride, declaration, vertices, indices, kPrimitiveTriangles);
            const uint64_t streamInfo = MakeDynamicBatchStreamInfo(layout.blockOffset, layout.blockBytes, layout.sourceStride, layout.sourceStride);
            // Runs of sprites mostly share a colour: it is converted once per change.
            ColorRGBAf lastColor = firstData->color;
            uint32_t packedColor = PackColor(NodeColor(*firstData));
            for (int32_t k = i; k < end; ++k)
            {
                const RenderNode& node = nodes[items[k].nodeIndex];
                const SpriteNodeData& data = *NodeDataOf(node);
                Matrix4x4f matrix;
                FlippedWorldMatrix(node.rendererData.worldMatrix, data, matrix);
                if (std::memcmp(&data.color, &lastColor, sizeof(ColorRGBAf)) != 0)
                {
                    lastColor = data.color;
                    packedColor = PackColor(NodeColor(data));
                }
                const SpriteMeshData& mesh = *data.mesh;
                device->DynamicBatchMesh(matrix, mesh.vertices.GetDataPtr(), 0, mesh.vertices.GetVertexCount(), mesh.GetIndices(), mesh.GetIndexCount(), streamInfo,
                    uint64_t(packedColor) << 32 | kDynamicBatchColorsMissing);
            }
            device->EndDynamicBatching(0);
        }
        i = end;
    }
}

void SpriteNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (nodeIndex >= queue.GetNodeCount())
        return;
    RenderNode& node = queue.GetNodes()[nodeIndex];
    SpriteNodeData* data = static_cast<SpriteNodeData*>(node.rendererKindData);
    if (data == nullptr)
        return;
    if (data->mesh != nullptr)
        data->mesh->Release();
    if (data->buffers != nullptr)
        data->buffers->Release();
    data->mesh = nullptr;
    data->buffers = nullptr;
    node.rendererKindData = nullptr;
}

namespace
{
// The sprite rows of instanced batches read the sprite nodes' flips and colours.
void ReadSpriteInstanceValues(const RenderNode& node, uint8_t& flipX, uint8_t& flipY, ColorRGBAf& color)
{
    const SpriteNodeData* sprite = static_cast<const SpriteNodeData*>(node.rendererKindData);
    flipX = sprite->flipX;
    flipY = sprite->flipY;
    color = sprite->color;
}
const SpriteInstanceAccess kSpriteInstanceAccess = {&IsSpriteRenderNode, &ReadSpriteInstanceValues};
const bool s_SpriteInstanceAccessInstalled = (SetSpriteInstanceAccess(&kSpriteInstanceAccess), true);
} // namespace
