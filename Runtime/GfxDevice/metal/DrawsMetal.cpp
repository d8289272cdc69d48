// The Metal device's draws: the per-draw pipeline, depth-stencil and raster state, the vertex
// streams, and the draw calls with their frame statistics.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Quads arrive as triangles.
uint32_t PrimitiveTypeMetal(GfxPrimitiveType topology)
{
    static const uint32_t kTable[6] = {mtl::MTLPrimitiveTypeTriangle, mtl::MTLPrimitiveTypeTriangleStrip, mtl::MTLPrimitiveTypeTriangle,
                                       mtl::MTLPrimitiveTypeLine,     mtl::MTLPrimitiveTypeLineStrip,     mtl::MTLPrimitiveTypePoint};
    return topology >= 0 && topology < 6 ? kTable[topology] : mtl::MTLPrimitiveTypeTriangle;
}

// The Metal buffer behind a device buffer and the offset of its data, marked as used by the
// current frame; null for none.
void* UseBufferMetal(GfxBuffer* buffer, uint64_t& offset)
{
    offset = 0;
    BufferMetal* metal = static_cast<BufferMetal*>(buffer);
    if (metal == nullptr || metal->allocation.buffer == nullptr)
        return nullptr;
    offset = uint64_t(metal->allocation.offset) + metal->dataOffset;
    metal->allocation.frame = GetMetalFrameCounter();
    return metal->allocation.buffer;
}

}

void CountDrawMetal(GfxDeviceStats::Counters& stats, GfxPrimitiveType topology, uint64_t counted, uint64_t vertexCount, uint64_t instances, bool firstRange)
{
    const uint64_t primitives = instances * CountDrawPrimitives(topology, counted);
    ++stats.drawCalls;
    stats.primitives += primitives;
    stats.primitivesSecond += primitives;
    stats.vertices += instances * vertexCount;
    if (firstRange)
        ++stats.batches;
}

uint16_t GfxDeviceMetalBase::GetFirstFreeVertexBufferIndexMetal() const
{
    int32_t first = 0;
    if (const GpuProgramParameters* parameters = m_StageParameters[kShaderVertex])
    {
        for (const GpuProgramConstantBuffer& buffer : parameters->GetConstantBuffers())
            first = std::max(first, buffer.bindIndex + 1);
    }
    return uint16_t(std::clamp(first, 0, 30));
}

uint64_t GfxDeviceMetalBase::GetRemapKeyMetal() const
{
    if (m_SubPassInputMap == kIdentitySubPassMapMetal && m_SubPassOutputMap == kIdentitySubPassMapMetal)
        return kMetalNoRemapKey;
    return uint64_t(m_SubPassOutputMap) << 32 | m_SubPassInputMap;
}

bool GfxDeviceMetalBase::PrepareDrawStateMetal(VertexDeclaration* declaration, const VertexStreamSource* streams, int32_t streamCount, bool beforeDrawCall, metal::PipeKey& key)
{
    // The pass format is the open pass's: a draw opens its pass first.
    EnsureRenderPassMetal();
    void* encoder = m_Encoder.GetRenderEncoder();
    if (encoder == nullptr)
        return false;
    std::memset(&key, 0, sizeof(key));
    key.vertexProgram = m_StagePrograms[kShaderVertex];
    key.fragmentProgram = m_StagePrograms[kShaderFragment];
    key.vertexDeclaration = declaration;
    key.blendState = m_Encoder.blendState;
    key.remapKey = GetRemapKeyMetal();
    key.passFormatIndex = m_Encoder.passFormatIndex;
    key.streamBaseIndex = GetFirstFreeVertexBufferIndexMetal();
    for (int32_t s = 0; s < 4; ++s)
    {
        key.streamStrides[s] = metal::PipeKey::kStreamNotBound;
        if (streams == nullptr || s >= streamCount || streams[s].buffer == nullptr)
            continue;
        // The key holds a stride in a byte, 255 meaning no stream.
        if (streams[s].stride >= metal::PipeKey::kStreamNotBound)
        {
            ErrorStringMsg("Metal: vertex stream %d has a stride of %u bytes, more than the 254 a pipeline takes; the draw is skipped", s, streams[s].stride);
            return false;
        }
        key.streamStrides[s] = uint8_t(streams[s].stride);
    }
    const GpuProgramMetal* vertex = dynamic_cast<const GpuProgramMetal*>(key.vertexProgram);
    key.tessellated = vertex != nullptr && vertex->m_PatchType != 0 ? 1 : 0;

    void* pipeline = GetRenderPipelineStateMetal(key);
    if (pipeline == nullptr)
        return false;
    if (beforeDrawCall)
        BeforeDrawCall();
    if (pipeline != m_LastPipelineState)
    {
        ApiMetal::SetRenderPipelineState(encoder, pipeline);
        m_LastPipelineState = pipeline;
    }
    if (TakeDepthStencilStateDirty())
    {
        const RenderSurfaceMetal* depth = AsMetalSurface(m_Encoder.currentSetup.depth);
        DepthStencilKey depthStencil;
        std::memset(&depthStencil, 0, sizeof(depthStencil));
        depthStencil.depthState = m_Encoder.depthState;
        depthStencil.stencilState = m_Encoder.stencilState;
        depthStencil.invertProjection = GetInvertProjectionMatrix() ? 1 : 0;
        depthStencil.hasDepthTexture = depth != nullptr && depth->texture != nullptr ? 1 : 0;
        depthStencil.hasStencilTexture = depth != nullptr && depth->stencilTexture != nullptr ? 1 : 0;
        void* state = GetDepthStencilStateMetal(*m_StateCaches, depthStencil);
        if (depthStencil.hasDepthTexture != 0 && state != nullptr)
            ApiMetal::SetDepthStencilState(encoder, state);
        // The device's reference: the encoder state's is unknown (-1) once a pass opens.
        ApiMetal::SetStencilReferenceValue(encoder, uint32_t(std::max(GetStencilRef(), 0)));
    }
    if (m_Encoder.rasterState != nullptr && TakeRasterStateDirty())
    {
        const GfxRasterState& raster = m_Encoder.rasterState->sourceState;
        const int32_t cull = m_State.forcedCullMode != kCullUnknown ? m_State.forcedCullMode : int32_t(raster.cullMode);
        ApiMetal::SetCullMode(encoder, GetCullModeMetal(cull));
        const bool counterClockwise = (m_NormalizationBackface != GetInvertProjectionMatrix()) != GetUserBackfaceMode();
        ApiMetal::SetFrontFacingWinding(encoder, counterClockwise ? mtl::MTLWindingCounterClockwise : mtl::MTLWindingClockwise);
        ApiMetal::SetDepthBias(encoder, -(float(raster.depthBias) + m_State.globalDepthBias), -(raster.slopeScaledDepthBias + m_State.globalSlopeDepthBias), 0.0f);
        ApiMetal::SetDepthClipMode(encoder, raster.depthClip ? mtl::MTLDepthClipModeClip : mtl::MTLDepthClipModeClamp);
        ApiMetal::SetTriangleFillMode(encoder, m_Wireframe ? mtl::MTLTriangleFillModeLines : mtl::MTLTriangleFillModeFill);
    }
    return true;
}

void GfxDeviceMetalBase::DrawRangesMetal(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                                         int32_t rangeCount, const metal::PipeKey& key, uint32_t instanceShift)
{
    void* encoder = m_Encoder.GetRenderEncoder();
    if (encoder == nullptr || ranges == nullptr)
        return;
    uint64_t indexBase = 0;
    void* indices = UseBufferMetal(indexBuffer, indexBase);
    streamCount = streams != nullptr ? std::clamp(streamCount, 0, 4) : 0;
    GfxDeviceStats::Counters& stats = m_Stats.counters;
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        WriteDrawCallConstantsMetal(range.baseInstance, range.instanceCount);
        for (int32_t s = 0; s < streamCount; ++s)
        {
            uint64_t base = 0;
            if (void* buffer = UseBufferMetal(streams[s].buffer, base))
                SetBufferBindingMetal(1, int32_t(key.streamBaseIndex) + s, buffer, base + uint64_t(range.baseVertex) * streams[s].stride, false);
        }
        BindPendingBuffersMetal(false, 1, 2);
        const uint64_t instances = uint64_t(std::max<uint32_t>(range.instanceCount, 1)) << instanceShift;
        if (indices != nullptr)
            ApiMetal::DrawIndexedPrimitives(encoder, PrimitiveTypeMetal(range.topology), range.indexCount, indexStride == 4 ? mtl::MTLIndexTypeUInt32 : mtl::MTLIndexTypeUInt16, indices,
                                            indexBase + range.firstIndexByte, instances);
        else
            ApiMetal::DrawPrimitives(encoder, PrimitiveTypeMetal(range.topology), range.firstVertex, range.vertexCount, instances);
        CountDrawMetal(stats, range.topology, indices != nullptr ? range.indexCount : range.vertexCount, range.vertexCount, instances, r == 0);
    }
}

void GfxDeviceMetalBase::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                                     int32_t rangeCount, VertexDeclaration* declaration)
{
    if (ranges == nullptr || rangeCount <= 0)
        return;
    m_StereoSupport.DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                                     int32_t rangeCount, VertexDeclaration* declaration, bool drawBothEyes)
{
    metal::PipeKey key;
    if (!PrepareDrawStateMetal(declaration, streams, streamCount, true, key))
        return;
    const uint32_t shift = drawBothEyes && GetSinglePassStereo() == 2 ? 1 : 0;
    if (key.tessellated != 0)
    {
        DrawBuffersWireframe(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, key, shift);
        return;
    }
    DrawRangesMetal(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, key, drawBothEyes && GetSinglePassStereo() == 2 ? 1 : 0);
}

void GfxDeviceMetalBase::BindRandomWriteTargetsMetal()
{
    for (int32_t slot = 0; slot <= m_HighestRandomWriteSlot && slot < kRandomWriteSlotCountMetal; ++slot)
    {
        if (m_RandomWriteTextures[slot] != 0)
        {
            GfxTextureBinding binding;
            binding.texture = m_RandomWriteTextures[slot];
            binding.unit = slot;
            SetTextures(kShaderFragment, 1, &binding);
            continue;
        }
        BufferMetal* buffer = m_RandomWriteBuffers[slot] != 0 ? FindComputeBufferMetal(m_RandomWriteBuffers[slot]) : nullptr;
        if (buffer == nullptr || buffer->allocation.buffer == nullptr)
            continue;
        buffer->allocation.frame = GetMetalFrameCounter();
        // At the region's start, as kernels see it: the counter word first.
        SetBufferBindingMetal(2, slot, buffer->allocation.buffer, buffer->allocation.offset, false);
        buffer->gpuWritePending = 1;
        AssignRetainedMetal(buffer->lastGpuWriter, m_Encoder.GetMainCommandBuffer());
    }
}

void GfxDeviceMetalBase::AfterDrawCall()
{
    m_StereoSupport.AfterDrawCall();
}

// Side-by-side stereo draws a geometry-less range once per eye, preparing the state again for the
// second; instanced stereo doubles the instances instead.
void GfxDeviceMetalBase::DrawNullGeometryPerEyeMetal(GfxBuffer* indexBuffer, uint32_t indexStride, const DrawBuffersRange& range, metal::PipeKey& key)
{
    const uint32_t shift = GetSinglePassStereo() == 2 ? 1 : 0;
    const int32_t eyes = GetSinglePassStereo() == 1 ? 2 : 1;
    const int32_t mask = GetStereoActiveEye();
    for (int32_t eye = 0; eye < eyes; ++eye)
    {
        if (eye == 1)
        {
            m_StereoSupport.SwitchEye();
            PrepareDrawStateMetal(nullptr, nullptr, 0, false, key);
        }
        if (ShouldDrawForStereoEye(*this, eye, mask, false))
            DrawRangesMetal(indexBuffer, indexStride, nullptr, 0, &range, 1, key, shift);
    }
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawNullGeometry(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    metal::PipeKey key;
    if (vertexCount < 0 || !PrepareDrawStateMetal(nullptr, nullptr, 0, true, key))
        return;
    DrawBuffersRange range;
    range.topology = topology;
    range.vertexCount = uint32_t(vertexCount);
    range.instanceCount = uint32_t(std::max(instanceCount, 0));
    if (key.tessellated != 0)
    {
        DrawBuffersWireframe(nullptr, 0, nullptr, 0, &range, 1, key, GetSinglePassStereo() == 2 ? 1 : 0);
        AfterDrawCall();
        return;
    }
    DrawNullGeometryPerEyeMetal(nullptr, 0, range, key);
}

void GfxDeviceMetalBase::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t firstIndex)
{
    metal::PipeKey key;
    if (indexBuffer == nullptr || indexCount < 0 || firstIndex < 0 || !PrepareDrawStateMetal(nullptr, nullptr, 0, true, key))
        return;
    const uint32_t stride = indexBuffer->GetDesc().stride == 4 ? 4 : 2;
    DrawBuffersRange range;
    range.topology = topology;
    range.indexCount = uint32_t(indexCount);
    range.firstIndexByte = uint32_t(firstIndex) * stride;
    range.instanceCount = uint32_t(std::max(instanceCount, 0));
    if (key.tessellated != 0)
    {
        DrawBuffersWireframe(indexBuffer, stride, nullptr, 0, &range, 1, key, GetSinglePassStereo() == 2 ? 1 : 0);
        AfterDrawCall();
        return;
    }
    DrawNullGeometryPerEyeMetal(indexBuffer, stride, range, key);
}

// ---------------------------------------------------------------------------------------------
// Indirect draws

namespace
{
// The arguments' words at the offset of a compute buffer's data; false when they do not fit.
bool ReadIndirectArgumentsMetal(BufferMetal& arguments, uint32_t offset, uint32_t* words, uint32_t count)
{
    const uint64_t size = arguments.GetDesc().size;
    if (arguments.allocation.contents == nullptr || (offset & 3u) != 0 || uint64_t(offset) + count * 4u > size)
    {
        ErrorStringMsg("Metal: indirect draw arguments at offset %u do not fit the %llu bytes of their buffer; nothing is drawn", offset, static_cast<unsigned long long>(size));
        return false;
    }
    std::memcpy(words, arguments.allocation.contents + arguments.allocation.offset + arguments.dataOffset + offset, count * 4u);
    return true;
}
}

void GfxDeviceMetal::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, VertexDeclaration* declaration, GfxPrimitiveType topology,
                                         ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    const ComputeBufferMapMetal::const_iterator found = m_ComputeBuffers.find(argumentBuffer);
    if (found == m_ComputeBuffers.end() || found->second == nullptr)
        return;
    BufferMetal& arguments = *found->second;
    metal::PipeKey key;
    if (!PrepareDrawStateMetal(declaration, streams, streamCount, true, key))
        return;
    void* encoder = m_Encoder.GetRenderEncoder();
    streamCount = streams != nullptr ? std::clamp(streamCount, 0, 4) : 0;
    for (int32_t s = 0; s < streamCount; ++s)
    {
        uint64_t base = 0;
        if (void* buffer = UseBufferMetal(streams[s].buffer, base))
            SetBufferBindingMetal(1, int32_t(key.streamBaseIndex) + s, buffer, base, false);
    }
    WriteDrawCallConstantsMetal(0, 1);
    BindPendingBuffersMetal(false, 1, 2);
    uint64_t indexBase = 0;
    void* indices = UseBufferMetal(indexBuffer, indexBase);
    const uint32_t indexType = indexBuffer != nullptr && indexBuffer->GetDesc().stride == 4 ? mtl::MTLIndexTypeUInt32 : mtl::MTLIndexTypeUInt16;
    const int32_t stereo = GetSinglePassStereo();
    const int32_t eyes = stereo == 1 || stereo == 2 ? 2 : 1;
    const int32_t mask = GetStereoActiveEye();
    for (int32_t eye = 0; eye < eyes; ++eye)
    {
        if (eye == 1)
        {
            m_StereoSupport.SwitchEye();
            PrepareDrawStateMetal(declaration, streams, streamCount, false, key);
            BindPendingBuffersMetal(false, 1, 2);
        }
        if (eyes == 2 && (mask & (1 << eye)) == 0)
            continue;
        uint64_t argumentsBase = 0;
        void* argumentsBuffer = UseBufferMetal(&arguments, argumentsBase);
        if (GetGraphicsCaps().metal.hasIndirectDraw && argumentsBuffer != nullptr)
        {
            if (indices != nullptr)
                ApiMetal::DrawIndexedPrimitivesIndirect(encoder, PrimitiveTypeMetal(topology), indexType, indices, indexBase, argumentsBuffer, argumentsBase + argumentOffset);
            else
                ApiMetal::DrawPrimitivesIndirect(encoder, PrimitiveTypeMetal(topology), argumentsBuffer, argumentsBase + argumentOffset);
            continue;
        }
        uint32_t words[3] = {};
        if (!ReadIndirectArgumentsMetal(arguments, argumentOffset, words, indices != nullptr ? 2 : 3))
            break;
        if (indices != nullptr)
            ApiMetal::DrawIndexedPrimitives(encoder, PrimitiveTypeMetal(topology), words[0], indexType, indices, indexBase, words[1]);
        else
            ApiMetal::DrawPrimitives(encoder, PrimitiveTypeMetal(topology), words[2], words[0], words[1]);
    }
    AfterDrawCall();
}

void GfxDeviceMetal::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    DrawBuffersIndirect(nullptr, nullptr, 0, nullptr, topology, argumentBuffer, argumentOffset);
}

void GfxDeviceMetal::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    const ComputeBufferMapMetal::const_iterator found = m_ComputeBuffers.find(argumentBuffer);
    if (indexBuffer == nullptr || found == m_ComputeBuffers.end() || found->second == nullptr)
        return;
    metal::PipeKey key;
    if (!PrepareDrawStateMetal(nullptr, nullptr, 0, true, key))
        return;
    uint64_t indexBase = 0;
    uint64_t argumentsBase = 0;
    void* indices = UseBufferMetal(indexBuffer, indexBase);
    void* argumentsBuffer = UseBufferMetal(found->second, argumentsBase);
    if (indices != nullptr && argumentsBuffer != nullptr)
        ApiMetal::DrawIndexedPrimitivesIndirect(m_Encoder.GetRenderEncoder(), PrimitiveTypeMetal(topology), indexBuffer->GetDesc().stride == 4 ? mtl::MTLIndexTypeUInt32 : mtl::MTLIndexTypeUInt16,
                                                indices, indexBase, argumentsBuffer, argumentsBase + argumentOffset);
    AfterDrawCall();
}

// ---------------------------------------------------------------------------------------------
// Batches

namespace
{
void BindByMaskMetal(GfxDeviceMetalBase& device, uint32_t mask, void* buffer, uint64_t offset)
{
    if ((mask & (1u << 25)) != 0)
        device.SetBufferBindingMetal(1, int32_t((mask >> 4) & 15u), buffer, offset, false);
    if ((mask & (1u << 26)) != 0)
        device.SetBufferBindingMetal(2, int32_t((mask >> 8) & 15u), buffer, offset, false);
}
}

void GfxDeviceMetalBase::DrawItemBatch(const GfxDrawItemBatch* record)
{
    if (record == nullptr)
        return;
    DrawBatchMetal batch;
    std::memcpy(&batch, record, sizeof(batch));
    if (batch.items == nullptr)
        return;
    BeforeDrawCall();
    MetalConstantBufferManager& manager = m_Encoder.constantBuffers;
    MetalConstantPool& pool = manager.pools[2];
    const uint32_t blockStride = (batch.dataSize + 63u) & ~63u;
    const uint64_t total = uint64_t(blockStride) * batch.drawCount + batch.extraReadSize;
    uint8_t* blocks = nullptr;
    if (batch.data != nullptr && batch.dataSize != 0 && manager.scratch != nullptr && total <= 0xFFFFFFFFull)
    {
        MetalScratchAllocation allocation;
        blocks = static_cast<uint8_t*>(AllocateScratchMetal(*manager.scratch, uint32_t(total), &allocation, 64));
        if (blocks != nullptr)
        {
            for (uint32_t i = 0; i < batch.drawCount; ++i)
                std::memcpy(blocks + uint64_t(i) * blockStride, batch.data + uint64_t(i) * batch.dataSize, batch.dataSize);
            std::memset(blocks + uint64_t(blockStride) * batch.drawCount, 0, batch.extraReadSize);
            pool.chunk = allocation;
            pool.contents = blocks;
        }
    }
    const DrawBatchMeshMetal* mesh = nullptr;
    uint32_t nextMesh = 0;
    for (uint32_t i = 0; i < batch.drawCount; ++i)
    {
        const DrawBatchItemMetal& item = batch.items[i];
        const bool itemBackface = (item.flags & 2u) != 0;
        if (itemBackface != m_NormalizationBackface)
            SetNormalizationBackface(itemBackface);
        if (batch.textures != nullptr && item.textureCount != 0)
            SetTextures(kShaderFragment, int32_t(item.textureCount), batch.textures + item.firstTexture);
        if ((item.flags & 1u) != 0 && batch.meshes != nullptr)
            mesh = &batch.meshes[nextMesh++];
        if (mesh == nullptr || batch.ranges == nullptr)
            continue;
        metal::PipeKey key;
        if (!PrepareDrawStateMetal(mesh->declaration, mesh->streams, mesh->streamCount, false, key))
            continue;
        if (blocks != nullptr)
            BindByMaskMetal(*this, batch.dataBindMask, pool.chunk.buffer, uint64_t(pool.chunk.offset) + uint64_t(i) * blockStride);
        if ((item.flags & 4u) != 0)
        {
            uint64_t offset = 0;
            if (void* buffer = UseBufferMetal(item.materialBuffer, offset))
                BindByMaskMetal(*this, batch.materialBindMask, buffer, offset + item.materialOffset);
            if (batch.textures != nullptr && item.vertexTextureCount != 0)
                SetTextures(kShaderVertex, int32_t(item.vertexTextureCount), batch.textures + item.firstVertexTexture);
        }
        DrawRangesMetal(mesh->indexBuffer, mesh->indexStride, mesh->streams, mesh->streamCount, batch.ranges + item.firstRange, int32_t(item.rangeCount), key, 0);
    }
    KESTU_FREE(MemLabelIdentifier::GfxDevice, batch.items);
    AfterDrawCall();
}
