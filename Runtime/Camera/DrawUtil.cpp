#include "Runtime/Camera/DrawUtil.h"
#include <algorithm>
#include "Runtime/2D/LineRenderNodeData.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// The refusals of these helpers name no source file.
void LogDrawError(const char* message)
{
    DebugStringToFile(message, kLogModeError, "", 0);
}

void CountProceduralDraw(GfxDevice& device, uint64_t primitives)
{
    GfxDeviceStats::Counters& counters = device.GetFrameStats().counters;
    ++counters.drawCalls;
    ++counters.batches;
    counters.vertices += primitives;
    counters.primitives += primitives;
    counters.primitivesSecond += primitives;
}

// The node's vertices as one triangle strip, from the first whole vertex at or after its byte
// offset.
DrawBuffersRange LineNodeRange(const LineRenderNodeData& data, uint32_t stride)
{
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    const uint32_t offset = uint32_t(std::max(data.vertexByteOffset, 0));
    range.firstVertex = uint32_t((uint64_t(offset) + stride - 1) / stride);
    range.vertexCount = uint32_t(std::max(data.vertexCount, 0));
    return range;
}

const LineRenderNodeData* LineDataOf(const RenderNode& node)
{
    return static_cast<const LineRenderNodeData*>(node.rendererKindData);
}

VertexDeclaration* LineDeclaration(GfxDevice& device, bool withLightingData, uint32_t shaderChannelMask)
{
    MeshVertexFormat* format = GetLineVertexFormat(withLightingData).GetVertexFormat();
    return format != nullptr ? format->GetVertexDeclaration(device, shaderChannelMask) : nullptr;
}
} // namespace

void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    GfxDevice* device = GetGfxDevice();
    // Counts come from scripts (command buffers): nothing to draw is not an error.
    if (device == nullptr || vertexCount <= 0 || instanceCount <= 0)
        return;
    if (instanceCount >= 2 && !GetGraphicsCaps().SupportsInstancing())
    {
        LogDrawError("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    const uint64_t drawn = uint64_t(vertexCount) * uint64_t(instanceCount);
    if (topology != kPrimitiveQuads || GetGraphicsCaps().hasNativeQuads || IsTessellationActive(*device))
    {
        device->DrawNullGeometry(topology, vertexCount, instanceCount);
        CountProceduralDraw(*device, drawn);
        return;
    }
    if (vertexCount < 4)
        return;
    const int32_t quads = vertexCount / 4;
    if (quads > kMaxProceduralQuadsWith16BitIndices && !GetGraphicsCaps().has32BitIndexBuffers)
    {
        LogDrawError("Too much quads for DrawProcedural (platform does not support 32bits index buffer)");
        return;
    }
    const int64_t indexCount = int64_t(quads) * 6;
    GfxBuffer* indices = indexCount <= INT32_MAX ? GetQuadsIndexBuffer(*device, uint32_t(quads)) : nullptr;
    if (indices == nullptr)
    {
        LogDrawError("Unable to create ProceduralQuad Index Buffer");
        return;
    }
    device->DrawIndexedNullGeometry(kPrimitiveTriangles, indices, int32_t(indexCount), instanceCount, 0);
    CountProceduralDraw(*device, drawn);
}

void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.SupportsInstancing() || !caps.SupportsIndirectArgumentsBuffer())
    {
        LogDrawError("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (argumentBuffer == 0)
    {
        LogDrawError("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    if (topology == kPrimitiveQuads && !caps.hasNativeQuads)
    {
        LogDrawError("DrawProceduralIndirect can't draw quads if platform does not support quad topology");
        return;
    }
    device->DrawNullGeometryIndirect(topology, argumentBuffer, argumentOffset);
    // The counts are in the buffer: one of each.
    CountProceduralDraw(*device, 1);
}

void DrawMeshSubMesh(const MeshDrawBindings& bindings, const Mesh& mesh, int32_t subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || mesh.GetSubMeshCount() == 0)
        return;
    const uint32_t subMesh = std::min<uint32_t>(uint32_t(std::max(subMeshIndex, 0)), mesh.GetSubMeshCount() - 1);
    const DrawBuffersRange range = mesh.GetSubMeshDrawRange(subMesh, IsTessellationActive(*device));
    if (range.vertexCount == 0)
        return;
    DrawBuffersWithIndexBuffer(*device, bindings, &range, 1);
}

void DrawMeshWithBindings(uint32_t shaderChannelMask, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    MeshDrawBindings bindings;
    if (mesh.SetupBuffers(bindings, *device, shaderChannelMask, additionalStreams))
        DrawMeshSubMesh(bindings, mesh, subMeshIndex);
}

void DrawMeshImmediate(uint32_t shaderChannelMask, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& worldMatrix, int32_t transformType)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f saved = device->GetWorldMatrix();
    device->SetWorldMatrixAndType(worldMatrix, transformType);
    if (subMeshIndex == -1)
    {
        for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
            DrawMeshWithBindings(shaderChannelMask, mesh, int32_t(i));
    }
    else
        DrawMeshWithBindings(shaderChannelMask, mesh, subMeshIndex);
    device->SetWorldMatrix(saved);
}

void DrawMeshImmediateDefault(uint32_t shaderChannelMask, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& worldMatrix)
{
    DrawMeshImmediate(shaderChannelMask, mesh, subMeshIndex, worldMatrix, 1);
}

void MeshRenderNodeDraw(const RenderNode* nodes, int32_t nodeIndex, uint32_t shaderChannelMask, int32_t subsetIndex)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes[nodeIndex];
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.rendererKindData);
    if (device == nullptr || data == nullptr)
        return;
    MeshDrawBindings bindings;
    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(-1);
    if (!SetupMeshDrawForSubMesh(bindings, range, *device, *data, shaderChannelMask, uint32_t(std::max(subsetIndex, 0))))
        return;
    RenderNode::ApplyCustomProperties(node, subsetIndex, *device);
    DrawBuffersWithIndexBuffer(*device, bindings, &range, 1);
}

void MeshRenderNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNodes()[nodeIndex];
    if (MeshRenderingData* data = static_cast<MeshRenderingData*>(node.rendererKindData))
        data->~MeshRenderingData();
    node.rendererKindData = nullptr;
}

void LineRenderNodeDraw(const RenderNode* nodes, int32_t nodeIndex, uint32_t shaderChannelMask, int32_t subsetIndex)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes[nodeIndex];
    const LineRenderNodeData* data = LineDataOf(node);
    if (device == nullptr || data == nullptr)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    RenderNode::ApplyCustomProperties(node, subsetIndex, *device);
    const uint32_t stride = data->withLightingData ? kLineVertexWithLightingDataStride : kLineVertexStride;
    const DrawBuffersRange range = LineNodeRange(*data, stride);
    VertexDeclaration* declaration = LineDeclaration(*device, data->withLightingData, shaderChannelMask);
    device->DrawBuffersFromGeometryJob(data->vertexBuffer, stride, GeometryBufferReference(), 0, data->fence, &range, 1, declaration);
}

namespace
{
// The render loops' single draw gives no channel mask: the strip offers every channel it has.
void LineRenderNodeDrawSingle(const RenderNode& node, int32_t materialIndex)
{
    const LineRenderNodeData* data = LineDataOf(node);
    if (data != nullptr)
        LineRenderNodeDraw(&node, 0, GetLineVertexFormat(data->withLightingData).GetChannelMask(), materialIndex);
}

const bool s_LineRenderNodeDrawInstalled = (SetLineRenderNodeDrawFunction(&LineRenderNodeDrawSingle), true);
} // namespace

void LineRenderNodeDrawBatched(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || count <= 0)
        return;
    const LineRenderNodeData* first = LineDataOf(nodes[items[0].nodeIndex]);
    if (first == nullptr)
        return;
    // The batching code only puts nodes of one vertex size into a run.
    const uint32_t stride = first->withLightingData ? kLineVertexWithLightingDataStride : kLineVertexStride;
    // Line vertices are in world space.
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    constexpr int32_t kStackRanges = 62;
    DrawBuffersRange stackRanges[kStackRanges];
    DrawBuffersRange* ranges = count <= kStackRanges ? stackRanges
                                                     : static_cast<DrawBuffersRange*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, sizeof(DrawBuffersRange) * size_t(count)));
    int32_t rangeCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[items[i].nodeIndex];
        const LineRenderNodeData* data = LineDataOf(node);
        RenderNode::ApplyCustomProperties(node, items[i].materialIndex, *device);
        if (data == nullptr)
            continue;
        Assert(data->withLightingData == first->withLightingData);
        ranges[rangeCount++] = LineNodeRange(*data, stride);
    }
    VertexDeclaration* declaration = LineDeclaration(*device, first->withLightingData, shaderChannelMask);
    device->DrawBuffersFromGeometryJob(first->vertexBuffer, stride, GeometryBufferReference(), 0, first->fence, ranges, rangeCount, declaration);
    if (ranges != stackRanges)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, ranges);
}
