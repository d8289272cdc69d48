#include "Runtime/Camera/BatchedMeshDrawing.h"
#include <algorithm>
#include <bit>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/TransformType.h"

namespace
{
constexpr uint32_t kBatchColorTexCoordMask = 0xFF8u;
// Draw ranges of ordinary static-batch runs stay on the stack (about 2000 bytes).
constexpr size_t kStaticBatchStackRanges = 2000 / sizeof(DrawBuffersRange);

const MeshRenderingData* BatchedMeshDataOf(const RenderNode& node)
{
    return static_cast<const MeshRenderingData*>(node.rendererKindData);
}

// The geometry the node's snapshot holds (null without one): batches read it, never the live
// mesh, which may have been edited since.
SharedMeshData* BatchedSharedDataOf(const RenderNode& node)
{
    const MeshRenderingData* data = BatchedMeshDataOf(node);
    return data != nullptr ? data->GetSharedMeshData() : nullptr;
}

const SubMesh& BatchedSubMeshOf(const SharedMeshData& shared, int32_t slot)
{
    return shared.m_SubMeshes[std::min<size_t>(size_t(std::max(slot, 0)), shared.m_SubMeshes.size() - 1)];
}

bool IsMirrored(const RenderNode& node)
{
    return (node.rendererData.transformType & kOddNegativeScaleTransform) != 0;
}

// The channels a batch vertex carries of a mesh with these channels: position, the requested
// normal and tangent, and the widened colour and texture block; skin channels never.
uint32_t BatchGivenChannels(uint32_t meshChannels, uint32_t widenedChannels)
{
    return meshChannels & (widenedChannels | ChannelBit(kShaderChannelVertex)) & ~kSkinChannelsMask;
}

bool IsChannelAt(const VertexChannelInfo& channel, uint32_t offset, uint32_t format, uint32_t dimension)
{
    return channel.stream == 0 && channel.offset == offset && channel.format == format && (channel.dimension & 0xF) == dimension;
}

// How the batch's vertex writer reads a mesh: positions (float x 3) from byte 0 of stream 0, the
// normal at 12 and the tangent at 24 when they are batched, and the colour and texture channels
// packed behind each other in the same stream. False for any other layout (the node is then
// drawn singly).
bool ReadBatchSourceLayout(const VertexData& data, uint32_t requestedChannels, uint32_t widenedChannels, uint64_t& streamInfo, uint32_t& transformFlags)
{
    const uint32_t given = BatchGivenChannels(data.GetChannelMask(), widenedChannels);
    const uint32_t stride = data.GetStream(0).stride;
    if ((given & ChannelBit(kShaderChannelVertex)) == 0 || data.GetStream(0).offset != 0 || stride > 0xFF ||
        !IsChannelAt(data.GetChannel(kShaderChannelVertex), 0, kVertexFormatFloat, 3))
        return false;
    if ((given & ChannelBit(kShaderChannelNormal)) != 0 && !IsChannelAt(data.GetChannel(kShaderChannelNormal), 12, kVertexFormatFloat, 3))
        return false;
    if ((given & ChannelBit(kShaderChannelTangent)) != 0 && !IsChannelAt(data.GetChannel(kShaderChannelTangent), 24, kVertexFormatFloat, 4))
        return false;
    uint32_t blockOffset = 0;
    uint32_t blockBytes = 0;
    for (int32_t channel = kShaderChannelColor; channel < kShaderChannelBlendWeights; ++channel)
    {
        if ((given & ChannelBit(channel)) == 0)
            continue;
        const VertexChannelInfo& info = data.GetChannel(channel);
        if (blockBytes == 0)
            blockOffset = info.offset;
        if (info.stream != 0 || info.offset != blockOffset + blockBytes)
            return false;
        blockBytes += GetChannelSize(info);
    }
    // The writer copies whole words of the block.
    if (blockBytes > 0xFF || (blockBytes & 3) != 0)
        return false;
    streamInfo = MakeDynamicBatchStreamInfo(blockOffset, blockBytes, stride, stride);
    transformFlags = 0;
    if ((requestedChannels & ChannelBit(kShaderChannelNormal)) != 0)
        transformFlags |= uint32_t(kDynamicBatchNormals) | ((given & ChannelBit(kShaderChannelNormal)) == 0 ? uint32_t(kDynamicBatchNormalsMissing) : 0u);
    if ((requestedChannels & ChannelBit(kShaderChannelTangent)) != 0)
        transformFlags |= uint32_t(kDynamicBatchTangents) | ((given & ChannelBit(kShaderChannelTangent)) == 0 ? uint32_t(kDynamicBatchTangentsMissing) : 0u);
    return true;
}

void DrawBatchedNodeSingly(GfxDevice& device, const RenderNode* nodes, const RenderNodeRunItem& item, uint32_t requestedChannels)
{
    const RenderNode& node = nodes[item.nodeIndex];
    device.SetWorldMatrixAndType(node.rendererData.worldMatrix, node.rendererData.transformType);
    MeshRenderNodeDraw(nodes, item.nodeIndex, requestedChannels, item.materialIndex);
}
} // namespace

uint32_t WidenBatchChannels(uint32_t requestedChannels)
{
    const uint32_t block = requestedChannels & kBatchColorTexCoordMask;
    if (block == 0)
        return requestedChannels;
    const uint32_t low = uint32_t(std::countr_zero(block));
    const uint32_t high = 31u - uint32_t(std::countl_zero(block));
    return requestedChannels | (((2u << high) - 1u) & ~((1u << low) - 1u));
}

bool CanDynamicBatchSubMesh(const SharedMeshData& shared, uint32_t channelMask, uint32_t vertexCount, uint32_t baseVertex)
{
    return !shared.GetIndexBuffer().empty() && vertexCount <= kDynamicBatchMeshVertexLimit && shared.m_VertexData.GetDataPtr() != nullptr &&
           uint32_t(std::popcount(channelMask)) * vertexCount <= kDynamicBatchMeshChannelVertexLimit && shared.m_IndexFormat == Mesh::kIndexFormat16 &&
           baseVertex == 0;
}

uint32_t DrawStaticBatchRun(GfxDevice& device, const Matrix4x4f& worldMatrix, const SubMesh* subMeshes, uint32_t subMeshCount, const MeshDrawBindings& binding,
    const RenderNodeRunItem* entries, int32_t count)
{
    if (subMeshes == nullptr || subMeshCount == 0 || entries == nullptr || count <= 0)
        return 0;
    device.SetWorldMatrixAndType(worldMatrix, 0);
    const bool tessellation = IsTessellationActive(device);
    DrawBuffersRange stackRanges[kStaticBatchStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(MemLabelIdentifier::TempAlloc);
    DrawBuffersRange* ranges = stackRanges;
    if (size_t(count) > kStaticBatchStackRanges)
    {
        heapRanges.resize_uninitialized(size_t(count));
        ranges = heapRanges.data();
    }
    const uint32_t indexSize = binding.indexStride != 0 ? binding.indexStride : 2;
    uint32_t rangeCount = 0;
    const SubMesh* previous = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const SubMesh& subMesh = subMeshes[std::min<uint32_t>(uint32_t(std::max(entries[i].materialIndex, 0)), subMeshCount - 1)];
        // Only triangle lists join: a quad range is drawn through its triangle copy, whose
        // indices lie elsewhere.
        const bool joins = previous != nullptr && subMesh.topology == kPrimitiveTriangles && previous->topology == kPrimitiveTriangles &&
                           uint64_t(subMesh.firstByte) == uint64_t(previous->firstByte) + uint64_t(indexSize) * previous->indexCount;
        if (joins)
        {
            DrawBuffersRange& range = ranges[rangeCount - 1];
            range.indexCount += subMesh.indexCount;
            const uint32_t first = std::min(range.firstVertex, subMesh.firstVertex);
            const uint32_t end = std::max(range.firstVertex + range.vertexCount, subMesh.firstVertex + subMesh.vertexCount);
            range.firstVertex = first;
            range.vertexCount = end - first;
        }
        else
            ranges[rangeCount++] = Mesh::GetSubMeshDrawRange(subMesh, tessellation);
        previous = &subMesh;
    }
    DrawBuffersWithIndexBuffer(device, binding, ranges, int32_t(rangeCount));
    return rangeCount;
}

void DrawDynamicBatchNodes(GfxDevice& device, const RenderNode* nodes, const RenderNodeRunItem* entries, int32_t count, uint32_t requestedChannels, uint32_t commonChannels,
    const VertexChannelFormats& channelFormats, GfxPrimitiveType primitiveType)
{
    if (nodes == nullptr || entries == nullptr || count <= 0)
        return;
    const uint32_t widened = WidenBatchChannels(requestedChannels);
    const uint32_t given = BatchGivenChannels(commonChannels, widened);
    VertexChannelsInfo channels;
    const uint32_t stride = BuildVertexChannelsLayout(channels, channelFormats, given, 0, (requestedChannels | widened) & ~given);
    VertexDeclaration* declaration = GetVertexDeclarationCached(device, channels, 1);
    dynamic_array<DynamicBatchSource> sources(MemLabelIdentifier::TempAlloc);
    sources.reserve(size_t(count));
    bool warned = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[entries[i].nodeIndex];
        SharedMeshData* shared = BatchedSharedDataOf(node);
        if (shared == nullptr || shared->m_SubMeshes.empty())
            continue;
        const VertexData& vertices = shared->m_VertexData;
        DynamicBatchSource source;
        if (BatchGivenChannels(vertices.GetChannelMask(), widened) != given ||
            !ReadBatchSourceLayout(vertices, requestedChannels, widened, source.streamInfo, source.transformFlags))
        {
            if (!warned)
                WarningString("Dynamic batching: a mesh whose vertex layout the batch cannot read is left out of the batch");
            warned = true;
            continue;
        }
        const SubMesh& subMesh = BatchedSubMeshOf(*shared, entries[i].materialIndex);
        // The batch holds a reference to the snapshot's geometry while its jobs read it.
        source.mesh = shared;
        source.worldMatrix = node.rendererData.worldMatrix;
        source.geometry.vertexData = vertices.GetDataPtr();
        source.geometry.vertexDataSize = size_t(vertices.GetDataSize());
        source.geometry.indexData = shared->GetIndexBuffer().data();
        source.geometry.indexDataSize = shared->GetIndexBuffer().size();
        source.geometry.firstIndexByte = subMesh.firstByte;
        source.geometry.indexCount = subMesh.indexCount;
        source.geometry.firstVertex = subMesh.firstVertex;
        source.geometry.vertexCount = subMesh.vertexCount;
        sources.push_back(source);
    }
    if (!sources.empty())
        DrawDynamicBatch(device, sources.data(), uint32_t(sources.size()), requestedChannels, stride, declaration, primitiveType, GetJobQueueWorkerCount());
}

void DrawMeshNodesBatched(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t requestedChannels, bool dynamicBatching)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || nodes == nullptr || items == nullptr || count <= 0)
        return;
    // The run shares its property block: set once for all of it.
    RenderNode::ApplyCustomProperties(nodes[items[0].nodeIndex], items[0].materialIndex, *device);
    const uint32_t widened = WidenBatchChannels(requestedChannels);
    const uint32_t widenedBlock = widened & kBatchColorTexCoordMask;
    int32_t i = 0;
    while (i < count)
    {
        const RenderNode& node = nodes[items[i].nodeIndex];
        const MeshRenderingData* data = BatchedMeshDataOf(node);
        const SharedMeshData* shared = data != nullptr ? data->GetSharedMeshData() : nullptr;
        MeshDrawBindings binding;
        if (shared == nullptr || shared->m_SubMeshes.empty() || !SetupMeshDrawBuffers(binding, *device, *data, requestedChannels, 0, false))
        {
            ++i;
            continue;
        }
        const SubMesh& subMesh = BatchedSubMeshOf(*shared, items[i].materialIndex);
        const bool strip = subMesh.topology == kPrimitiveTriangleStrip;
        const uint32_t indexCount = subMesh.indexCount + (strip ? 1 : 0);
        const uint32_t channels = shared->m_VertexData.GetChannelMask();

        if (node.rendererData.staticBatchSubMeshCount != 0)
        {
            uint64_t runIndices = uint64_t(subMesh.indexCount) + (strip ? 3 : 0);
            int32_t end = i + 1;
            for (; end < count; ++end)
            {
                const RenderNode& next = nodes[items[end].nodeIndex];
                const MeshRenderingData* nextData = BatchedMeshDataOf(next);
                const SharedMeshData* nextShared = nextData != nullptr ? nextData->GetSharedMeshData() : nullptr;
                if (next.rendererKindValue != node.rendererKindValue || nextShared == nullptr)
                    break;
                if (nextShared->m_SubMeshes.empty())
                    continue;
                const SubMesh& nextSubMesh = BatchedSubMeshOf(*nextShared, items[end].materialIndex);
                MeshDrawBindings nextBinding;
                if (nextSubMesh.topology != subMesh.topology || !SetupMeshDrawBuffers(nextBinding, *device, *nextData, requestedChannels, 0, false) ||
                    nextBinding.indexBuffer != binding.indexBuffer || (nextShared->m_VertexData.GetChannelMask() & requestedChannels) != (channels & requestedChannels))
                    break;
                const uint64_t added = uint64_t(nextSubMesh.indexCount) + (strip ? 3 : 0);
                if (runIndices + added > kStaticBatchRunIndexLimit)
                    break;
                runIndices += added;
            }
            DrawStaticBatchRun(*device, node.rendererData.worldMatrix, shared->m_SubMeshes.data(), uint32_t(shared->m_SubMeshes.size()), binding, items + i, end - i);
            i = end;
            continue;
        }

        uint64_t streamInfo = 0;
        uint32_t transformFlags = 0;
        if (binding.indexBuffer == nullptr || data->GetAdditionalSharedMeshData() != nullptr || subMesh.topology == kPrimitiveLineStrip || !dynamicBatching ||
            indexCount >= kDynamicBatchRunIndexLimit || IsMirrored(node) || !CanDynamicBatchSubMesh(*shared, requestedChannels, subMesh.vertexCount, subMesh.baseVertex) ||
            !ReadBatchSourceLayout(shared->m_VertexData, requestedChannels, widened, streamInfo, transformFlags))
        {
            DrawBatchedNodeSingly(*device, nodes, items[i], requestedChannels);
            ++i;
            continue;
        }

        const VertexChannelFormats formats = GetVertexChannelFormats(shared->m_VertexData);
        const uint32_t common = channels & widened;
        uint32_t runVertices = subMesh.vertexCount;
        uint32_t runIndices = subMesh.indexCount + (strip ? 3 : 0);
        int32_t joined = 1;
        int32_t end = i + 1;
        for (; end < count; ++end)
        {
            const RenderNode& next = nodes[items[end].nodeIndex];
            const MeshRenderingData* nextData = BatchedMeshDataOf(next);
            const SharedMeshData* nextShared = nextData != nullptr ? nextData->GetSharedMeshData() : nullptr;
            const RendererType type = next.rendererData.GetRendererType();
            if (next.rendererData.staticBatchSubMeshCount != 0 || IsMirrored(next) || (type != kRendererMesh && type < 12) || nextShared == nullptr ||
                nextData->GetAdditionalSharedMeshData() != nullptr)
                break;
            if (nextShared->m_SubMeshes.empty())
                continue;
            const SubMesh& nextSubMesh = BatchedSubMeshOf(*nextShared, items[end].materialIndex);
            uint64_t nextStreamInfo = 0;
            uint32_t nextTransformFlags = 0;
            if (nextSubMesh.topology != subMesh.topology || !CanDynamicBatchSubMesh(*nextShared, requestedChannels, nextSubMesh.vertexCount, nextSubMesh.baseVertex) ||
                !ReadBatchSourceLayout(nextShared->m_VertexData, requestedChannels, widened, nextStreamInfo, nextTransformFlags))
                break;
            const uint32_t vertices = runVertices + nextSubMesh.vertexCount;
            const uint32_t indices = runIndices + nextSubMesh.indexCount + (strip ? 3 : 0);
            if (vertices >= kDynamicBatchRunVertexLimit || indices > kDynamicBatchRunIndexLimit)
                break;
            MeshDrawBindings nextBinding;
            if (!SetupMeshDrawBuffers(nextBinding, *device, *nextData, requestedChannels, 0, false) || nextBinding.indexBuffer == nullptr)
                break;
            const VertexChannelFormats nextFormats = GetVertexChannelFormats(nextShared->m_VertexData);
            bool sameFormats = true;
            for (int32_t channel = kShaderChannelColor; channel < kShaderChannelBlendWeights; ++channel)
                if ((widenedBlock & ChannelBit(channel)) != 0 && nextFormats.formats[channel] != formats.formats[channel])
                    sameFormats = false;
            if (!sameFormats || (nextShared->m_VertexData.GetChannelMask() & widened) != common)
                break;
            runVertices = vertices;
            runIndices = indices;
            ++joined;
        }
        if (joined == 1)
            DrawBatchedNodeSingly(*device, nodes, items[i], requestedChannels);
        else if (runVertices != 0 && runIndices != 0)
            DrawDynamicBatchNodes(*device, nodes, items + i, end - i, requestedChannels, common, formats, GfxPrimitiveType(subMesh.topology));
        i = end;
    }
}
